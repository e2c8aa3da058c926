// The listen channel's thread: its session, long poll, targets, reconnects
// and the handlers it calls back on the owner's thread.
#include "cloud/firestorelisten.h"

#include "cloud/endpoints.h"
#include "cloud/replylimits.h"
#include "cloud/request.h"
#include "platform/errortext.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace hl {

namespace {

    [[noreturn]] void RaiseListener(const QString& msg) { throw EFirestoreListener(msg); }

    template <class Sig> bool SameHandler(const std::function<Sig>& a, const std::function<Sig>& b)
    {
        if (!a && !b)
            return true;
        if (!a || !b || a.target_type() != b.target_type())
            return false;
        if (const auto* ma = a.template target<TListenerMethod<Sig>>()) {
            const auto* mb = b.template target<TListenerMethod<Sig>>();
            return mb && ma->Owner == mb->Owner && ma->Method == mb->Method;
        }
        // Plain functions can be compared; closures cannot, so they never count
        // as the same handler (a second subscription is kept rather than lost).
        using FnPtr = Sig*;
        const FnPtr* fa = a.template target<FnPtr>();
        const FnPtr* fb = b.template target<FnPtr>();
        return fa && fb && *fa == *fb;
    }

} // namespace

// =================================================================== listener thread

TFSListenerThread::TFSListenerThread(const QString& ProjectID, const QString& DatabaseID,
    IFirebaseAuthenticationPtr Auth, const QString& ServiceURL, TFSListenerTiming Timing)
    : TListenerThread(Timing.StopStepMs)
    , fDatabase(QStringLiteral("projects/") + ProjectID + QStringLiteral("/databases/") + DatabaseID)
    , fServiceURL(ServiceURL.isEmpty() ? TCloudEndpoints::FromEnvironment().FirestoreURL : ServiceURL)
    , fAuth(std::move(Auth))
    , fTiming(Timing)
    , fParser(*this)
{
    setObjectName(QStringLiteral("Vessra.FSListenerThread"));
    fParser.SetStopFlag(&fStopWaiting);
    // The termination handler runs on the thread that owns this object (the GUI's).
    connect(this, &QThread::finished, this, [this] { OnEndThread(); });
}

TFSListenerThread::~TFSListenerThread()
{
    if (isRunning()) {
        RequestStop();
        WaitForEnd();
    }
    // A thread still finishing uses this object until its very end.
    wait();
}

void TFSListenerThread::CheckNotRunning(const char* Msg) const
{
    if (isRunning())
        RaiseListener(QString::fromLatin1(Msg));
}

quint32 TFSListenerThread::AddTarget(TTarget Target)
{
    for (const TTarget& t : fTargets)
        if (t.TargetKind == Target.TargetKind && t.DocumentPath == Target.DocumentPath
            && t.QueryJSON == Target.QueryJSON && SameHandler(t.OnChangedDoc, Target.OnChangedDoc)
            && SameHandler(t.OnDeletedDoc, Target.OnDeletedDoc))
            return t.TargetID;
    // 2, 4, 6, ... and never the id of a target that is still there
    quint32 id = 2 * static_cast<quint32>(fTargets.size()) + 2;
    auto taken = [&](quint32 candidate) {
        return std::any_of(
            fTargets.begin(), fTargets.end(), [candidate](const TTarget& t) { return t.TargetID == candidate; });
    };
    while (taken(id))
        id += 2;
    Target.TargetID = id;
    fTargets.push_back(std::move(Target));
    return id;
}

quint32 TFSListenerThread::SubscribeDocument(
    const QStringList& DocumentPath, TOnChangedDocument OnChangedDoc, TOnDeletedDocument OnDeletedDoc)
{
    CheckNotRunning("SubscribeDocument must not be called for started Listener");
    TTarget t;
    t.TargetKind = tkDocument;
    for (const QString& p : DocumentPath)
        t.DocumentPath += u'/' + p;
    t.OnChangedDoc = std::move(OnChangedDoc);
    t.OnDeletedDoc = std::move(OnDeletedDoc);
    return AddTarget(std::move(t));
}

quint32 TFSListenerThread::SubscribeQuery(IStructuredQueryPtr Query, const QStringList& DocumentPath,
    TOnChangedDocument OnChangedDoc, TOnDeletedDocument OnDeletedDoc)
{
    CheckNotRunning("SubscribeQuery must not be called for started Listener");
    TJsonNode query = Query->AsJSON();
    QString parent = fDatabase + QStringLiteral("/documents");
    for (const QString& p : DocumentPath)
        parent += u'/' + p;
    query.Add(QStringLiteral("parent"), TJsonNode::MakeString(parent));
    TTarget t;
    t.TargetKind = tkQuery;
    t.QueryJSON = QString::fromLatin1(query.ToJson());
    t.OnChangedDoc = std::move(OnChangedDoc);
    t.OnDeletedDoc = std::move(OnDeletedDoc);
    return AddTarget(std::move(t));
}

void TFSListenerThread::Unsubscribe(quint32 TargetID)
{
    CheckNotRunning("Unsubscribe must not be called for started Listener");
    for (auto it = fTargets.begin(); it != fTargets.end(); ++it)
        if (it->TargetID == TargetID) {
            fTargets.erase(it);
            return;
        }
}

void TFSListenerThread::SetSnapshotHandler(quint32 TargetID, TOnTargetSnapshot OnSnapshot)
{
    CheckNotRunning("SetSnapshotHandler must not be called for started Listener");
    if (TTarget* target = FindTarget(TargetID))
        target->OnSnapshot = std::move(OnSnapshot);
}

void TFSListenerThread::RegisterEvents(TOnStopListenEvent OnStopListening, TOnRequestError OnError,
    TOnAuthRevokedEvent OnAuthRevoked, TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents,
    QObject* Context)
{
    CheckNotRunning("RegisterEvents must not be called for started Listener");
    SetContext(Context);
    fOnStopListening = std::move(OnStopListening);
    fOnStopListeningDeprecated = nullptr;
    fOnListenError = std::move(OnError);
    fOnAuthRevoked = std::move(OnAuthRevoked);
    fOnConnectionStateChange = std::move(OnConnectionStateChange);
    fDoNotSynchronizeEvents = DoNotSynchronizeEvents;
    ResetChannelState(2);
    fRequestID = QStringLiteral("FSListener for %1 target(s)").arg(fTargets.size());
}

void TFSListenerThread::RegisterEvents(TOnStopListenNotify OnStopListening, TOnRequestError OnError,
    TOnAuthRevokedEvent OnAuthRevoked, TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents,
    QObject* Context)
{
    RegisterEvents(TOnStopListenEvent(), std::move(OnError), std::move(OnAuthRevoked),
        std::move(OnConnectionStateChange), DoNotSynchronizeEvents, Context);
    fOnStopListeningDeprecated = std::move(OnStopListening);
}

std::unique_ptr<TTargets> TFSListenerThread::CloneTargets() const { return std::make_unique<TTargets>(fTargets); }

void TFSListenerThread::RestoreClonedTargets(std::unique_ptr<TTargets> Targets)
{
    CloudAssert(fTargets.empty(), "RestoreClonedTargets expects empty target list");
    CloudAssert(Targets != nullptr, "RestoreClonedTargets missing targets argument");
    fTargets = std::move(*Targets);
}

void TFSListenerThread::ResetChannelState(int Level)
{
    // The stop flag is never reset here: a stop requested at any moment holds.
    fParser.Reset(Level == 0);
    fLastKeepAliveMsg = 0;
    fCloseRequest = false;
    fPendingDocumentChanges = false;
    if (Level >= 1) {
        // a reset that a session left unfinished says nothing about the next one
        for (auto& [id, docs] : fTargetDocs) {
            docs.Resetting = false;
            docs.Current = false;
            docs.Seen.clear();
        }
        fSID.clear();
        fGSessionID.clear();
        fSessionConfirmed = false;
        fAddedPending = false;
    }
    if (Level >= 2) {
        // fConnected is what the subscriber was told; a new session alone
        // changes nothing about that, so only a new run starts it afresh
        fConnected = false;
        fTargetDocs.clear();
        ResumeToken(QString());
        fLastReceivedMsg = 0;
        fRequireTokenRenew = false;
        fFailures = 0;
        fRefusalReported = false;
    }
}

// ------------------------------------------------------------------ events

void TFSListenerThread::ReportErrorInThread(const QString& Text)
{
    if (!fOnListenError || TFirebaseHelpers::AppIsTerminated()) {
        TFirebaseHelpers::Log(QStringLiteral("FSListenerThread.ReportErrorInThread ") + Text);
        return;
    }
    Deliver([cb = fOnListenError, id = fRequestID, Text] { cb(id, Text); }, false);
}

void TFSListenerThread::SetConnected(bool Connected)
{
    fConnected = Connected;
    if (fOnConnectionStateChange && !TFirebaseHelpers::AppIsTerminated())
        Deliver([cb = fOnConnectionStateChange, Connected] { cb(Connected); }, false);
}

void TFSListenerThread::KeepAlive()
{
    fLastKeepAliveMsg = TFirebaseHelpers::NowLocal();
    ConfirmIfAdded();
}

QString TFSListenerThread::AccessRefusedText(const QString& Detail)
{
    QString text = QStringLiteral("Access refused by the server's rules: the signed-in user may not be a member of "
                                  "this account (see docs/cloud-project.md)");
    if (!Detail.trimmed().isEmpty())
        text += QStringLiteral(" [") + Detail.trimmed() + u']';
    return text;
}

void TFSListenerThread::AccessRefused(const QString& Detail)
{
    // Reported once while the refusal lasts: each new session would repeat it.
    if (!fRefusalReported)
        ReportErrorInThread(AccessRefusedText(Detail));
    fRefusalReported = true;
    fAddedPending = false;
    fRoundFailed = true;
    fCloseRequest = true;
    SetNotConnected();
    QuitWait();
}

void TFSListenerThread::SessionConfirmed()
{
    fAddedPending = false;
    if (fSessionConfirmed)
        return;
    fSessionConfirmed = true;
    fFailures = 0;
    // a refusal after this one is news again
    fRefusalReported = false;
    if (!fConnected && !fStopWaiting && !fCloseRequest)
        SetConnected(true);
}

void TFSListenerThread::SetNotConnected()
{
    if (fConnected && !fStopWaiting)
        SetConnected(false);
    fConnected = false;
}

void TFSListenerThread::BackoffPause()
{
    const int first = std::max(1, fTiming.PauseMs);
    const int most = std::max(first, fTiming.MaxPauseMs);
    qint64 ms = first;
    for (int i = 0; i < fFailures && ms < most; ++i)
        ms *= 2;
    ++fFailures;
    Pause(static_cast<int>(std::min<qint64>(ms, most)));
}

void TFSListenerThread::SessionLost()
{
    fCloseRequest = true;
    if (fStopWaiting)
        return;
    SetNotConnected();
    BackoffPause();
}

void TFSListenerThread::OnEndThread()
{
    if (TFirebaseHelpers::AppIsTerminated() || Silenced())
        return;
    // After the current message, and only while its owner lives.
    if (fOnStopListening) {
        Post([cb = fOnStopListening, id = fRequestID] { cb(id); });
    } else if (fOnStopListeningDeprecated) {
        QPointer<TFSListenerThread> self(this);
        Post([cb = fOnStopListeningDeprecated, self] { cb(self.data()); });
    }
    if (!fStopWaiting && fOnListenError && Context())
        fOnListenError(fRequestID, QStringLiteral("Listener unexpected stopped"));
}

// ------------------------------------------------------------------ stopping

void TFSListenerThread::CloseRequested()
{
    fCloseRequest = true;
    QuitWait(); // the poll ends now; the next round opens a new session
}

void TFSListenerThread::StopListener(int TimeOutInMS)
{
    RequestStop();
    WaitRunning(TimeOutInMS);
}

void TFSListenerThread::StopNotStarted()
{
    RequestStop();
    if (isRunning())
        WaitForEnd();
}

bool TFSListenerThread::WaitForEnd(int TimeOutInMS)
{
    QCoreApplication* app = QCoreApplication::instance();
    const bool onGui = app && QThread::currentThread() == app->thread();
    if (!onGui) {
        if (TimeOutInMS < 0)
            return wait();
        return wait(QDeadlineTimer(TimeOutInMS));
    }
    QElapsedTimer elapsed;
    elapsed.start();
    while (!EndedFully()) {
        if (TimeOutInMS >= 0 && elapsed.elapsed() >= TimeOutInMS)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(static_cast<unsigned long>(fTiming.StopStepMs));
        CancelWait();
    }
    // let the termination handler run while this object still exists
    QCoreApplication::sendPostedEvents(this);
    return true;
}

// ------------------------------------------------------------------ the thread

void TFSListenerThread::OnRecData(QNetworkReply* Reply)
{
    try {
        if (TFirebaseHelpers::AppIsTerminated())
            return;
        fLastReceivedMsg = TFirebaseHelpers::NowLocal();
        if (fStopWaiting) {
            Reply->abort();
            return;
        }
        const QByteArray bytes = Reply->readAll();
        const QVariant status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300)) {
            // an error page: kept for the report at the end of the poll
            if (fErrorBody.size() < 65536)
                fErrorBody += bytes;
            return;
        }
        fPollGotData = fPollGotData || !bytes.isEmpty();
        fParser.ReceiveBytes(bytes);
    } catch (const std::exception& e) {
        if (fOnListenError && !TFirebaseHelpers::AppIsTerminated())
            ReportErrorInThread(QStringLiteral("Exception in listener: ") + ErrorText(e));
        else
            TFirebaseHelpers::Log(QStringLiteral("FSListenerThread.OnRecData ") + ErrorText(e));
    }
    // Before the thread goes back to reading: the chunk's changes in one go.
    FlushChanges();
}

void TFSListenerThread::OnEndListenerGet(QNetworkReply* Reply)
{
    try {
        if (TFirebaseHelpers::AppIsTerminated() || fPollCancelled)
            return;
        const QVariant statusAttr = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttr.isValid()) {
            // no answer, or the connection broke before one
            PollCut();
            return;
        }
        const int status = statusAttr.toInt();
        if (Reply->error() != QNetworkReply::NoError && status >= 200 && status < 300) {
            // Cut after the header: a network error, not the end of a poll.
            PollCut();
            return;
        }
        // A 400 to a poll after a cut, or to one that goes on from a
        // telegram of this session, says the server no longer knows the
        // session: a new one follows, unreported. The telegram counts as
        // well because the network layer hands over some cuts of a chunked
        // poll as a poll that ended.
        if ((fPollResumed || fParser.LastTelegramNo() > 0) && status == 400) {
            fCloseRequest = true;
            return;
        }
        if (status >= 300 || (status < 200 && !fCloseRequest)) {
            QString text = Reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            const QString body = QString::fromUtf8(fErrorBody + Reply->readAll());
            const QString sentence = QStringLiteral("That\u2019s an error.");
            const qsizetype at = body.indexOf(sentence);
            if (at >= 0) {
                const qsizetype p = body.indexOf(QLatin1String("<p>"), at + sentence.size());
                if (p >= 0) {
                    const qsizetype end = body.indexOf(u'<', p + 3);
                    text += QStringLiteral(", Details: ") + body.mid(p + 3, end < 0 ? -1 : end - p - 3).trimmed();
                }
            }
            if (status == 403)
                AccessRefused(text);
            else
                ReportErrorInThread(text);
            fCloseRequest = true;
            fRoundFailed = true;
        }
    } catch (const std::exception& e) {
        TFirebaseHelpers::Log(QStringLiteral("FSListenerThread.OnEndListenerGet Exception ") + ErrorText(e));
    }
}

void TFSListenerThread::PollCut()
{
    if (fSID.isEmpty())
        fCloseRequest = true;
    else
        fResumePoll = true;
}

void TFSListenerThread::OnPollHeader(QNetworkReply* Reply)
{
    // A session polled again after a cut is open once the server answers.
    const QVariant status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (fPollResumed && status.isValid() && status.toInt() >= 200 && status.toInt() < 300 && !fConnected
        && fSessionConfirmed && !fStopWaiting && !fCloseRequest)
        SetConnected(true);
}

void TFSListenerThread::RunPoll()
{
    fPollResumed = fResumePoll;
    fResumePoll = false;
    fPollCancelled = false;
    fPollGotData = false;
    fErrorBody.clear();
    TQueryParams query = SessionParams(QStringLiteral("rpc"), QStringLiteral("xmlhttp"));
    query.insert(QStringLiteral("AID"), { QString::number(fParser.LastTelegramNo()) });
    QNetworkRequest req(QUrl::fromEncoded(ChannelURL(query).toLatin1(), QUrl::StrictMode));
    req.setRawHeader("Accept", "*/*");
    ReplyLimits::SameOriginOnly(req);
    std::unique_ptr<QNetworkReply> poll;
    if (!fCloseRequest) {
        poll.reset(fNam->get(req));
        QNetworkReply* p = poll.get();
        QObject::connect(p, &QNetworkReply::metaDataChanged, p, [this, p] { OnPollHeader(p); });
        QObject::connect(p, &QNetworkReply::readyRead, p, [this, p] { OnRecData(p); });
        QObject::connect(p, &QNetworkReply::finished, p, [this, p] {
            if (p->bytesAvailable() > 0)
                OnRecData(p);
            OnEndListenerGet(p);
        });
        bool timedOut = false;
        do {
            const TDateTime roundStart = TFirebaseHelpers::NowLocal();
            timedOut = WaitOnLoop(fTiming.PollRoundMs, p);
            if (timedOut && fLastReceivedMsg < roundStart) {
                // a whole round without a byte: the connection is dead, and
                // the next is not tried back to back
                fCloseRequest = true;
                fRoundFailed = true;
                fPollCancelled = true;
                p->abort();
            }
        } while (timedOut && !fCloseRequest && !isInterruptionRequested() && !fStopWaiting);
        if (!p->isFinished()) {
            fPollCancelled = true;
            p->abort();
        }
    }
    if (fCloseRequest && !fStopWaiting && !fRequireTokenRenew) {
        SetNotConnected();
        // A session that brought nothing (silent, refused, cut at once, an
        // error page) is not renewed back to back: the pause grows with each
        // such failure in a row. One that brought data is renewed at once.
        if (!fPollGotData || fRoundFailed)
            BackoffPause();
        else
            fFailures = 0;
    } else if (fResumePoll && !fStopWaiting) {
        SetNotConnected();
        if (!fPollGotData)
            BackoffPause();
        else
            fFailures = 0;
    } else if (!fConnected && !fStopWaiting && fSessionConfirmed) {
        SetConnected(true);
    }
}

void TFSListenerThread::RunRound()
{
    fRoundFailed = false;
    const bool refreshed = fAuth && fAuth->GetTokenRefreshCount() > fLastTokenRefreshCount;
    if (refreshed || fSID.isEmpty() || fCloseRequest) {
        TerminateSession(true); // the one given up, if any
        // Connected only once the server confirms a target of the new
        // session: a handshake is answered even where the rules refuse.
        if (!OpenChannelSession()) {
            SessionLost();
            return;
        }
    } else {
        ResetChannelState(0);
    }
    if (fStopWaiting)
        return;
    try {
        RunPoll();
    } catch (const std::exception& e) {
        ReportErrorInThread(
            QStringLiteral("Event listener failed: %1").arg(QStringLiteral("InnerException=") + ErrorText(e)));
        SessionLost();
    }
    if (fRequireTokenRenew && !fStopWaiting) {
        try {
            // Forced: after a failed refresh the authentication no longer
            // asks for one by itself, and the channel would stay refused
            // for good. A token that someone else has renewed meanwhile
            // counts as well.
            if (fAuth
                && (fAuth->CheckAndRefreshTokenSynchronous(true)
                    || fAuth->GetTokenRefreshCount() > fLastTokenRefreshCount))
                fRequireTokenRenew = false;
        } catch (const std::exception&) {
            // the flag stays: renewal failed
        }
        if (fOnAuthRevoked && !TFirebaseHelpers::AppIsTerminated())
            Deliver([cb = fOnAuthRevoked, passed = !fRequireTokenRenew] { cb(passed); }, false);
        if (fRequireTokenRenew) {
            // not back to back: pause, then a new session
            fCloseRequest = true;
            BackoffPause();
        }
    }
}

void TFSListenerThread::run()
{
    if (fStopWaiting)
        return;
    ResetChannelState(2);
    QNetworkAccessManager nam;
    fNam = &nam;
    OpenWaits();
    // Only a stop ends the channel: a bad reply, a cut or a parse error loses
    // the session, and a new one follows after a pause.
    while (!isInterruptionRequested() && !fStopWaiting) {
        try {
            RunRound();
        } catch (const std::exception& e) {
            ReportErrorInThread(QStringLiteral("Event listener failed: %1").arg(ErrorText(e)));
            try {
                SessionLost();
            } catch (const std::exception&) {
                Pause(fTiming.PauseMs);
            }
        }
    }
    TerminateSession(false);
    CloseWaits();
    fNam = nullptr;
}

} // namespace hl
