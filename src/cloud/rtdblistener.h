#pragma once
// The listener of one real-time database path: a streaming GET whose body is
// event-stream text ("event:" and "data:" lines, an empty line ends an
// event). Change events reach the caller's callback; keep-alives only show
// that the connection lives; a revoked token is renewed before the next
// connection. The stream is reopened after its end, after silence, and
// (with growing pauses) after errors.
//
// The thread owns its network access object and event loop. Callbacks are
// queued to the GUI thread unless the caller asks for them on the listener
// thread; the end callback is always queued. Queued callbacks run only while
// their owner (the context given at registration, else the listener) lives.

#include "cloud/cloudtypes.h"
#include "cloud/listenerthread.h"
#include "cloud/rtdbapi.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace hl {

// Time constants of the listener; tests shorten them.
struct TRTDBListenerTiming {
    int SilenceMs = 61000; // a connection without any byte for this long is reopened
    int FirstPauseMs = 2000; // before reconnecting after an error, a revoked token or an empty stream
    int MaxPauseMs = 60000; // the pause doubles up to this
    int StopStepMs = 5; // steps of a stop's wait
};

// Cuts event-stream text into events as the bytes arrive. Only the line
// not yet complete and the fields of the event not yet ended are kept.
class TRTDBEventParser {
public:
    // An event ended: its name and its data (data lines joined by a line feed).
    using TOnEvent = std::function<void(const QString& Name, const QByteArray& Data)>;
    explicit TRTDBEventParser(TOnEvent OnEvent)
        : fOnEvent(std::move(OnEvent))
    {
    }

    void Receive(const QByteArray& Bytes);
    void Reset();
    // Bytes kept for the next call (a line not yet complete).
    qsizetype Pending() const { return fLine.size(); }

private:
    void Line(const QByteArray& Line);

    TOnEvent fOnEvent;
    QByteArray fLine;
    QByteArray fName;
    QByteArray fData;
    bool fHasData = false;
    bool fAfterCR = false; // a CR ended the last line; an LF right after it belongs to it
};

class TRTDBListenerThread : public TListenerThread {
    Q_OBJECT
public:
    // RequestBase: scheme and host the GET goes to; ExtraQuery: parameters
    // every GET carries besides "auth" (the "ns" of a local server).
    TRTDBListenerThread(const QString& RequestBase, IFirebaseAuthenticationPtr Auth, TQueryParams ExtraQuery = {},
        TRTDBListenerTiming Timing = {});
    ~TRTDBListenerThread() override;

    void RegisterEvents(const TRequestResourceParam& ResParams, TOnReceiveEvent OnListenEvent,
        TOnStopListenEvent OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
        TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents, QObject* Context = nullptr);
    void RegisterEvents(const TRequestResourceParam& ResParams, TOnReceiveEvent OnListenEvent,
        TOnRTDBStopListenNotify OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
        TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents, QObject* Context = nullptr);

    // Asks the thread to end wherever it is and waits up to TimeOutInMS,
    // processing the calling thread's events. Never raises.
    void StopListener(int TimeOutInMS);
    bool IsRunning() const { return isRunning(); }
    // Local time of the last received bytes (0 at first).
    TDateTime GetLastReceivedMsg() const { return fLastReceivedMsg; }
    TDateTime GetLastKeepAliveMsg() const { return fLastKeepAliveMsg; }
    QString RequestID() const { return fRequestID; }
    TRequestResourceParam ResourceParams() const { return fResParams; }
    // Name of the event that marks the end of a GET: numbered per process.
    QString GetFinishedEventName() const { return fEventName; }
    // The address of the stream without the token.
    QString URL() const { return fURL; }

    // Lets go of a listener: nothing more reaches callbacks registered
    // without a context (with one, they run while it lives), and the object
    // deletes itself once its thread has ended.
    static void Release(std::unique_ptr<TRTDBListenerThread> Listener) { ReleaseThread(Listener.release()); }

protected:
    void run() override;

private:
    enum TEnd { eNormal, eEmpty, eError, eRevoked, eSilent, eStopped };
    TEnd RunConnection();
    void OnRecData(QNetworkReply* Reply);
    void OnEvent(const QString& Name, const QByteArray& Data);
    void RenewToken();
    void SetConnected(bool Connected);
    void ReportError(const QString& Text);
    void Notify(std::function<void()> Event);
    void OnEndThread();

    QString fBaseURL;
    QString fURL;
    QString fRequestID;
    IFirebaseAuthenticationPtr fAuth;
    TQueryParams fExtraQuery;
    TRequestResourceParam fResParams;
    TRTDBListenerTiming fTiming;
    QString fEventName;

    TOnReceiveEvent fOnListenEvent;
    TOnStopListenEvent fOnStopListening;
    TOnRTDBStopListenNotify fOnStopListeningDeprecated;
    TOnRequestError fOnListenError;
    TOnAuthRevokedEvent fOnAuthRevoked;
    TOnConnectionStateChange fOnConnectionStateChange;
    bool fDoNotSynchronizeEvents = false;

    std::atomic<TDateTime> fLastKeepAliveMsg { 0 };
    std::atomic<TDateTime> fLastReceivedMsg { 0 };
    std::atomic<bool> fConnected { false };
    std::atomic<bool> fRequireTokenRenew { false };

    // listener thread only
    QNetworkAccessManager* fNam = nullptr;
    bool fEventsThisConnection = false;
    QByteArray fErrorBody;
    TRTDBEventParser fParser;
};

} // namespace hl
