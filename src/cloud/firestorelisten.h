#pragma once
// The listen channel of one Firestore database: a web-channel session over
// HTTP (one handshake POST, then long-poll GETs that stream length-prefixed
// messages of numbered telegrams), one target per subscribed document or
// query, resume tokens, reconnection after a closed or silent connection and
// renewal after a token refresh.
//
// The thread owns its network access object and event loop. Changed documents
// reach the GUI thread with a blocking call, all those of one received chunk
// together (the listener waits until the handlers have run); everything else
// is queued behind them. Either runs only while the
// handlers' owner (the context given at registration) lives. A stop never deadlocks: the
// stopping GUI thread keeps processing the calls it waits for.

#include "cloud/cloudtypes.h"
#include "cloud/firestoredocument.h"
#include "cloud/firestorejson.h"
#include "cloud/firestorequery.h"
#include "cloud/listenerthread.h"
#include "cloud/requestapi.h"

#include <QByteArray>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;

namespace hl {

class TFSListenerThread;
// Sender: null once a listener that was let go has deleted itself.
using TOnStopListenNotify = std::function<void(TFSListenerThread* Sender)>;

// Time constants of the channel; tests shorten them.
struct TFSListenerTiming {
    int PauseMs = 2000; // after a failed handshake, and after a silent connection
    // Failures in a row double the pause up to this; small enough that the
    // channel is back within seconds once the network is.
    int MaxPauseMs = 5000;
    int PollRoundMs = 61000; // one round of waiting for a poll; a silent round ends it
    int StopStepMs = 5; // steps of a stop's wait
    int TerminateMs = 2000; // the longest wait for the answer to a session's end
};

// A handler bound to a member function of an object. Two such handlers are
// the same when object and member function are, so a subscription repeated
// with the same handlers is recognised (closures cannot be compared).
template <class Sig> struct TListenerMethod;
template <class... A> struct TListenerMethod<void(A...)> {
    const void* Owner = nullptr;
    QByteArray Method;
    std::function<void(A...)> Call;
    void operator()(A... a) const { Call(std::forward<A>(a)...); }
};

template <class C, class... A> std::function<void(A...)> ListenerMethod(C* Owner, void (C::*Method)(A...))
{
    TListenerMethod<void(A...)> m;
    m.Owner = Owner;
    m.Method = QByteArray(reinterpret_cast<const char*>(&Method), sizeof(Method));
    m.Call = [Owner, Method](A... a) { (Owner->*Method)(std::forward<A>(a)...); };
    return m;
}

enum TTargetKind { tkDocument, tkQuery };

// The target has delivered everything it matches up to this server time
// (UTC): a consistent snapshot of the server, not the newest document seen.
using TOnTargetSnapshot = std::function<void(TDateTime ReadTimeUTC)>;

struct TTarget {
    quint32 TargetID = 0;
    TOnChangedDocument OnChangedDoc;
    TOnDeletedDocument OnDeletedDoc;
    TOnTargetSnapshot OnSnapshot;
    TTargetKind TargetKind = tkDocument;
    QString DocumentPath; // document targets: "/" + each path element
    QString QueryJSON; // query targets: the query with its "parent", as JSON text
};
using TTargets = std::vector<TTarget>;

// What the telegram interpreter reports to its owner.
class IFSChannelSink {
public:
    virtual ~IFSChannelSink() = default;
    virtual void KeepAlive() = 0;
    virtual void CloseRequested() = 0;
    virtual void ResumeToken(const QString& Token) = 0;
    virtual void DocumentChanged(const TJsonNode& Document, const std::vector<quint32>& TargetIds) = 0;
    virtual void DocumentDeleted(
        const QString& DocumentName, TDateTime ReadTimeUTC, const std::vector<quint32>& TargetIds)
        = 0;
    // "RESET": the documents of these targets (all targets when empty) are
    // sent again in full up to the next "CURRENT"; what is not sent again
    // has gone.
    virtual void TargetReset(const std::vector<quint32>& TargetIds) = 0;
    virtual void TargetCurrent(const std::vector<quint32>& TargetIds, TDateTime ReadTimeUTC) = 0;
    // "ADD": the server has taken the targets; "REMOVE": it has dropped them
    // (a refusal, if any, follows as AccessRefused or ReportError).
    virtual void TargetAdded(const std::vector<quint32>& TargetIds) { (void)TargetIds; }
    virtual void TargetRemoved(const std::vector<quint32>& TargetIds) { (void)TargetIds; }
    // A read time without a change of state: the targets named (all of them
    // for an empty list) stand at a consistent snapshot of that time.
    virtual void ConsistentAt(const std::vector<quint32>& TargetIds, TDateTime ReadTimeUTC)
    {
        (void)TargetIds;
        (void)ReadTimeUTC;
    }
    virtual void TokenExpired() = 0;
    virtual void ReportError(const QString& Text) = 0;
    virtual void PendingDocumentChanges(bool Pending) = 0;
    // The server's rules refuse the listen (a target removed for want of
    // permission, or a refusing status). Detail: the server's own text.
    virtual void AccessRefused(const QString& Detail) { ReportError(Detail); }
};

// Cuts the received text into messages and telegrams and interprets each
// telegram once. Raises EFirestoreListener with the texts of the channel.
//
// The text is walked by position: a message or telegram is never copied out
// together with what follows it, so a backlog of many thousand telegrams
// costs time in proportion to its length.
class TFSChannelParser {
public:
    explicit TFSChannelParser(IFSChannelSink& Sink)
        : fSink(Sink)
    {
    }

    // Received, decoded text: takes every complete message and parses it.
    void Receive(const QString& Text);
    // Received bytes of the current poll. One streaming decoder per poll, so
    // a character split between two chunks arrives whole.
    void ReceiveBytes(const QByteArray& Bytes);
    // Messages are parsed until none is complete; a parse error ends the
    // loop and is reported as "Exception in event parser: ...".
    void ProcessPartialResponse();
    // The next complete message ("length\n" + that many characters), if any.
    bool TakeNextMessage(QString& Message);
    void ParseMessageBatch(const QString& Message);
    // "[n,[" or "[n,{" at the start: the number (-1 when it is none) and the rest.
    static int ReadTelegramNumber(const QString& Text, QString& Rest);
    // The JSON value at the start of Text (line feeds outside strings
    // dropped) and the rest after it.
    QString CutJSONValue(const QString& Text, QString& Rest);
    void Interprete(const QString& Value);

    void Reset(bool KeepTelegramNo);
    // Replaces what waits to be parsed (the handshake's reply is cut with
    // the same framing).
    void Load(const QString& Text);
    // What waits to be parsed.
    QString PartialResp() const { return fPartialResp.mid(fReadPos); }
    int LastTelegramNo() const { return fLastTelegramNo; }
    int MsgSize() const { return fMsgSize; }
    // A set flag ends the parsing between two telegrams: a stop does not
    // wait for a backlog.
    void SetStopFlag(const std::atomic<bool>* Stop) { fStop = Stop; }

private:
    bool Stopped() const { return fStop && fStop->load(std::memory_order_relaxed); }
    // Drops what waits, asks for a new session and raises What + its start.
    [[noreturn]] void OutOfStep(const QString& What);
    // The next complete message as position and length in fPartialResp.
    bool NextMessage(qsizetype& Start, qsizetype& Length);
    // The telegrams of one batch ("[" telegram, ... "]"); Offset: where it
    // starts in fPartialResp, -1 when it is not from there.
    void ParseBatch(QStringView Batch, qsizetype Offset);
    static int ReadNumberAt(QStringView Text, qsizetype& Pos);
    // The value starting at From; returns the position of its last character.
    static qsizetype CutValueAt(QStringView Text, qsizetype From, QString& Value);
    static qsizetype LastChangeMarker(QStringView Text, qsizetype From = 0);
    void ScanMarkers();
    // Whether document changes wait behind position After of the batch.
    void ReportPending(qsizetype BatchMarker, qsizetype After);
    void HandleTargetChangeMsg(const TJsonNode& Change);
    void HandleDocChanged(const TJsonNode& Change);
    void HandleDocDeleted(const TJsonNode& Change);
    void HandleStatusMsg(const TJsonNode& Status, const QString& Whole);

    IFSChannelSink& fSink;
    QStringDecoder fDecoder { QStringDecoder::Utf8 };
    QString fPartialResp;
    qsizetype fReadPos = 0; // start of what is not yet taken
    qsizetype fScanned = 0; // markers are known up to here
    qsizetype fLastMarker = -1; // the last document change in fPartialResp
    int fMsgSize = -1;
    int fLastTelegramNo = 0;
    const std::atomic<bool>* fStop = nullptr;
};

class TFSListenerThread : public TListenerThread, private IFSChannelSink {
    Q_OBJECT
public:
    // ServiceURL: scheme and host of the document service (empty: the
    // configured endpoint).
    TFSListenerThread(const QString& ProjectID, const QString& DatabaseID, IFirebaseAuthenticationPtr Auth,
        const QString& ServiceURL = {}, TFSListenerTiming Timing = {});
    ~TFSListenerThread() override;

    quint32 SubscribeDocument(
        const QStringList& DocumentPath, TOnChangedDocument OnChangedDoc, TOnDeletedDocument OnDeletedDoc);
    quint32 SubscribeQuery(IStructuredQueryPtr Query, const QStringList& DocumentPath, TOnChangedDocument OnChangedDoc,
        TOnDeletedDocument OnDeletedDoc);
    void Unsubscribe(quint32 TargetID);
    // Hears when the target stands at a consistent snapshot, after the
    // changes that lead up to it.
    void SetSnapshotHandler(quint32 TargetID, TOnTargetSnapshot OnSnapshot);
    // Context: the owner of the handlers, living on the GUI thread; what
    // reaches that thread after its end is dropped. Null: this listener.
    void RegisterEvents(TOnStopListenEvent OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
        TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents, QObject* Context = nullptr);
    void RegisterEvents(TOnStopListenNotify OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
        TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents, QObject* Context = nullptr);

    // GUI thread: asks the thread to end and waits up to TimeOutInMS while
    // processing the GUI's events. Never raises.
    void StopListener(int TimeOutInMS);
    // For a listener that may never have been started.
    void StopNotStarted();
    // Waits, processing the GUI's events, until the thread has ended, or at
    // most TimeOutInMS when that is not negative; true when it has ended.
    bool WaitForEnd(int TimeOutInMS = -1);
    // Lets go of a listener whose thread has not ended in time (it may wait
    // for the network): nothing more reaches a subscriber that named no
    // context (one that did hears on while it lives), and the object deletes
    // itself once its thread has ended.
    static void Release(std::unique_ptr<TFSListenerThread> Listener) { ReleaseThread(Listener.release()); }
    bool IsRunning() const { return isRunning(); }

    std::unique_ptr<TTargets> CloneTargets() const;
    void RestoreClonedTargets(std::unique_ptr<TTargets> Targets);
    const TTargets& Targets() const { return fTargets; }

    // More changed documents follow: in what is received, or handed to the
    // GUI thread and not yet taken by their handlers.
    bool PendingDocumentChanges() const { return fPendingDocumentChanges || fChunkLeft > 0; }
    // Local time of the last received bytes (0 at first).
    TDateTime LastReceivedMsg() const { return fLastReceivedMsg; }
    QString RequestID() const { return fRequestID; }
    QString ResumeToken() const
    {
        QMutexLocker lock(&fTokenLock);
        return fResumeToken;
    }

    // The handshake body for the current targets and resume token.
    QByteArray BuildAddTargetBody() const;

    // What the subscriber hears when the server's rules refuse the listen.
    static QString AccessRefusedText(const QString& Detail);

protected:
    void run() override;

private:
    // IFSChannelSink (listener thread)
    void KeepAlive() override;
    void CloseRequested() override;
    void ResumeToken(const QString& Token) override
    {
        QMutexLocker lock(&fTokenLock);
        fResumeToken = Token;
    }
    void DocumentChanged(const TJsonNode& Document, const std::vector<quint32>& TargetIds) override;
    void DocumentDeleted(
        const QString& DocumentName, TDateTime ReadTimeUTC, const std::vector<quint32>& TargetIds) override;
    void TargetReset(const std::vector<quint32>& TargetIds) override;
    void TargetCurrent(const std::vector<quint32>& TargetIds, TDateTime ReadTimeUTC) override;
    void TargetAdded(const std::vector<quint32>& TargetIds) override;
    void TargetRemoved(const std::vector<quint32>& TargetIds) override;
    void ConsistentAt(const std::vector<quint32>& TargetIds, TDateTime ReadTimeUTC) override;
    void TokenExpired() override { fRequireTokenRenew = true; }
    void ReportError(const QString& Text) override { ReportErrorInThread(Text); }
    void PendingDocumentChanges(bool Pending) override { fPendingDocumentChanges = Pending; }
    void AccessRefused(const QString& Detail) override;

    // The targets a change names, all of them for an empty list.
    std::vector<quint32> TargetsOf(const std::vector<quint32>& TargetIds) const;
    TTarget* FindTarget(quint32 TargetID);
    void DeliverDeleted(TTarget& Target, const QString& DocumentName, TDateTime ReadTimeUTC);
    void CheckNotRunning(const char* Msg) const;
    quint32 AddTarget(TTarget Target);
    void ResetChannelState(int Level);
    bool OpenChannelSession();
    // One round of the loop: a session if none is open, then one poll.
    void RunRound();
    // The session is lost or could not be opened: not connected, then a
    // pause that grows with the failures in a row.
    void SessionLost();
    void BackoffPause();
    // The server has confirmed a target of this session: connected.
    void SessionConfirmed();
    // Whatever follows a target's "ADD" without removing it confirms it (a
    // refusal removes the target in the same breath, and may be followed by
    // keep-alives that prove nothing).
    void ConfirmIfAdded()
    {
        if (fAddedPending)
            SessionConfirmed();
    }
    void DeliverSnapshot(quint32 TargetID, TDateTime ReadTimeUTC);
    void SetNotConnected();
    // Ends the current session at the server, which otherwise keeps it (and
    // what it holds for it) after the client has gone on without it. Wait:
    // sent from here before going on; else handed to the request layer, so
    // that a stop does not wait for the server.
    void TerminateSession(bool Wait);
    // The parameters of a request within the current session.
    TQueryParams SessionParams(const QString& RID, const QString& Type) const;
    QString ChannelURL(const TQueryParams& Query) const;
    void ParseSessionReply(const IFirebaseResponse& Response);
    void RunPoll();
    void OnRecData(QNetworkReply* Reply);
    void OnEndListenerGet(QNetworkReply* Reply);
    void OnPollHeader(QNetworkReply* Reply);
    void PollCut();
    void ReportErrorInThread(const QString& Text);
    void SetConnected(bool Connected);
    void OnEndThread();
    // Runs an event on the GUI thread, queued behind the changed documents
    // received before it.
    void Deliver(std::function<void()> Event, bool Blocking)
    {
        FlushChanges();
        TListenerThread::Deliver(std::move(Event), fDoNotSynchronizeEvents, Blocking);
    }
    // Hands the collected document changes to the GUI thread in one blocking
    // call; at the end of each received chunk, and before any other event.
    void FlushChanges();
    IFirebaseResponsePtr Exchange(const QByteArray& Verb, const QString& Url, const QByteArray& Body, bool WithToken);

    QString fDatabase;
    QString fServiceURL;
    IFirebaseAuthenticationPtr fAuth;
    TFSListenerTiming fTiming;
    quint32 fLastTokenRefreshCount = 0;
    QString fSID;
    QString fGSessionID;
    QString fRequestID;

    QNetworkAccessManager* fNam = nullptr; // listener thread only
    QNetworkReply* fPoll = nullptr; // the running long poll
    QByteArray fErrorBody; // start of the poll's body, for error details

    TOnStopListenEvent fOnStopListening;
    TOnStopListenNotify fOnStopListeningDeprecated;
    TOnRequestError fOnListenError;
    TOnAuthRevokedEvent fOnAuthRevoked;
    TOnConnectionStateChange fOnConnectionStateChange;
    bool fDoNotSynchronizeEvents = false;

    std::atomic<TDateTime> fLastKeepAliveMsg { 0 };
    std::atomic<TDateTime> fLastReceivedMsg { 0 };
    std::atomic<bool> fConnected { false };
    std::atomic<bool> fRequireTokenRenew { false };
    std::atomic<bool> fCloseRequest { false };
    std::atomic<bool> fPendingDocumentChanges { false };
    std::atomic<bool> fPollCancelled { false };
    // Listener thread only: failures in a row (for the pause), whether the
    // current poll got any of the channel's bytes, whether the round
    // failed, whether a refusal was reported since the channel last listened,
    // and whether the server has confirmed a target of the current session
    // (or has added one that nothing has followed yet).
    int fFailures = 0;
    bool fPollGotData = false;
    bool fRoundFailed = false;
    bool fRefusalReported = false;
    bool fSessionConfirmed = false;
    bool fAddedPending = false;
    // A poll cut by the network polls the same session again: the server
    // keeps the session and what it sends meanwhile. A session given up
    // instead may live on at the server, which then serves every later
    // change to it as well (the emulator never lets go of one), so each cut
    // would make every commit dearer. fPollResumed: the running poll is such
    // a second poll, whose "unknown session" answer asks for a new session.
    bool fResumePoll = false;
    bool fPollResumed = false;

    TFSChannelParser fParser;
    mutable QMutex fTokenLock; // the token is read by other threads too
    QString fResumeToken;
    TTargets fTargets;

    // What each target has delivered during this run (listener thread only):
    // document name and update time. A document sent again unchanged (after
    // a reset or a new session) is not delivered twice, and one that a reset
    // leaves out is delivered as deleted. Current: the target has been
    // "CURRENT" since it was last added or reset in this session, so that a
    // read time stands for all it matches; Snapshot: the last read time
    // delivered.
    struct TTargetDocs {
        std::map<QString, QString> Known;
        std::set<QString> Seen;
        bool Resetting = false;
        bool Current = false;
        TDateTime Snapshot = 0;
    };
    std::map<quint32, TTargetDocs> fTargetDocs;

    // The changes of the chunk being read, not yet handed over (listener
    // thread only), and how many handed over the GUI thread has not yet taken.
    struct TChunkChange {
        TOnChangedDocument Handler;
        IFirestoreDocumentPtr Doc;
    };
    static constexpr std::size_t kMaxChunkChanges = 256;
    std::vector<TChunkChange> fChunk;
    std::atomic<int> fChunkLeft { 0 };
};

} // namespace hl
