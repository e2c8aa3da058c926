// The listen channel's changed documents on their way to the GUI thread: the
// changes of one received chunk are handed over together, in one blocking
// call, so that a busy GUI thread takes a whole chunk per turn of its event
// loop instead of one document.
#include "cloud/firestorelisten.h"

#include "platform/errortext.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace hl {

namespace {

    // Document changes handed to the GUI thread while the listener waits.
    struct TBlockingCall {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        bool Abandoned = false;
        QStringList Failures;
    };

} // namespace

void TFSListenerThread::DocumentChanged(const TJsonNode& Document, const std::vector<quint32>& TargetIds)
{
    ConfirmIfAdded();
    // The document object is made only for a delivery: a service that sends
    // the whole result set again costs a look-up per unchanged document.
    IFirestoreDocumentPtr doc;
    const TJsonNode* nameNode = Document.Find(QStringLiteral("name"));
    QString name = nameNode && nameNode->IsString() ? nameNode->AsString() : QString();
    if (name.isEmpty()) {
        doc = TFirestoreDocument::CreateFromJSONObj(Document);
        name = doc->DocumentName(true);
    }
    const TJsonNode* updateTime = Document.Find(QStringLiteral("updateTime"));
    const QString version = updateTime && updateTime->IsString() ? updateTime->AsString() : QString();
    for (const quint32 id : TargetIds) {
        TTarget* target = FindTarget(id);
        if (!target || fStopWaiting)
            continue;
        TTargetDocs& docs = fTargetDocs[id];
        if (docs.Resetting)
            docs.Seen.insert(name);
        auto known = docs.Known.find(name);
        if (known != docs.Known.end() && !version.isEmpty() && known->second == version)
            continue; // delivered before, unchanged
        if (!doc)
            doc = TFirestoreDocument::CreateFromJSONObj(Document);
        docs.Known[name] = version;
        if (!target->OnChangedDoc)
            continue;
        QCoreApplication* app = QCoreApplication::instance();
        if (fDoNotSynchronizeEvents || !app || QThread::currentThread() == app->thread()) {
            target->OnChangedDoc(doc);
            continue;
        }
        fChunk.push_back({ target->OnChangedDoc, doc });
        // A long backlog still reaches the GUI thread in steps that keep it
        // responsive.
        if (fChunk.size() >= kMaxChunkChanges)
            FlushChanges();
    }
}

void TFSListenerThread::FlushChanges()
{
    if (fChunk.empty())
        return;
    std::vector<TChunkChange> chunk;
    chunk.swap(fChunk);
    QCoreApplication* app = QCoreApplication::instance();
    if (fStopWaiting || !app)
        return;
    // The handlers run on the GUI thread while this thread waits; their
    // failures come back here to be reported. Until a handler has taken its
    // document, the ones after it count as unprocessed, so that a receiver
    // gathering a burst knows that more are coming. The wait gives up when a
    // stop is requested, because the GUI thread may be the one stopping (even
    // from inside a handler); a change not yet handed over is then dropped
    // rather than delivered after the stop.
    auto call = std::make_shared<TBlockingCall>();
    fChunkLeft = static_cast<int>(chunk.size());
    QPointer<TFSListenerThread> self(this); // read on the GUI thread, which owns it
    QMetaObject::invokeMethod(
        app,
        [call, self, owner = Context(), chunk = std::move(chunk)] {
            QStringList failures;
            for (const TChunkChange& change : chunk) {
                {
                    std::lock_guard lock(call->Lock);
                    if (call->Abandoned || !self || !owner || self->fStopWaiting) {
                        call->Abandoned = true;
                        if (self)
                            self->fChunkLeft = 0;
                        call->Done.notify_all();
                        return;
                    }
                    --self->fChunkLeft;
                }
                try {
                    change.Handler(change.Doc);
                } catch (const std::exception& e) {
                    failures << ErrorText(e);
                }
            }
            std::lock_guard lock(call->Lock);
            call->Failures = failures;
            call->Finished = true;
            call->Done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->Lock);
    while (!call->Finished) {
        if (fStopWaiting || call->Abandoned) {
            call->Abandoned = true;
            fChunkLeft = 0;
            return;
        }
        call->Done.wait_for(lock, std::chrono::milliseconds(fTiming.StopStepMs));
    }
    const QStringList failures = call->Failures;
    lock.unlock();
    for (const QString& failure : failures)
        ReportErrorInThread(QStringLiteral("Exception in event interpreter: ") + failure);
}

} // namespace hl
