/*
 * Listens to a real-time database path on its own thread. run loops over RunConnection, which
 * opens one server-sent-event GET and feeds its bytes to TRTDBEventParser. Each finished event
 * goes through OnEvent into a subscriber callback via Notify. The parser keeps the partial line
 * and the pending event fields between Receive calls, so a chunk may split anywhere. Between
 * connections run renews a revoked token, reports when the connection is lost and pauses with
 * doubling delays. RegisterEvents sets the path and callbacks that run and RunConnection read.
 */
#include "cloud/rtdblistener.h"

#include "cloud/request.h"
#include "cloud/restshared.h"
#include "platform/errortext.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

namespace hl {

namespace {

    // Numbers each listener's fEventName; atomic, so listeners built on different threads never
    // draw the same number.
    std::atomic<int> gListenerCount { 0 };

} // namespace

// =================================================================== parser

void TRTDBEventParser::Reset()
{
    // Called at the start of each connection, so a half line or a half-built event from a broken
    // stream never joins the next stream.
    fLine.clear();
    fName.clear();
    fData.clear();
    fHasData = false;
    fAfterCR = false;
}

void TRTDBEventParser::Receive(const QByteArray& Bytes)
{
    // start is the first byte of this chunk that is not yet part of a finished line.
    qsizetype start = 0;
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        const char c = Bytes[i];
        if (fAfterCR && c == '\n') {
            // the LF of a CR LF whose CR ended the line already
            fAfterCR = false;
            start = i + 1;
            continue;
        }
        // Any byte other than that LF ends the pending CR state, so a lone CR also ends a line.
        fAfterCR = false;
        if (c != '\n' && c != '\r')
            continue;
        // The held-over partial line is joined with this chunk's part: "da" followed by "ta: x\n"
        // yields the line "data: x".
        fLine.append(Bytes.constData() + start, i - start);
        fAfterCR = c == '\r';
        start = i + 1;
        const QByteArray line = std::exchange(fLine, QByteArray());
        Line(line);
    }
    // What follows the last terminator waits in fLine for the next chunk.
    fLine.append(Bytes.constData() + start, Bytes.size() - start);
}

void TRTDBEventParser::Line(const QByteArray& Line)
{
    if (Line.isEmpty()) {
        // the end of an event; its fields are gone before anyone hears of it
        if (fName.isEmpty() && !fHasData)
            return;
        const QString name = QString::fromUtf8(std::exchange(fName, QByteArray()));
        const QByteArray data = std::exchange(fData, QByteArray());
        fHasData = false;
        if (fOnEvent)
            fOnEvent(name, data);
        return;
    }
    if (Line.startsWith(':'))
        return; // a comment
    const qsizetype colon = Line.indexOf(':');
    // A line without a colon is a field name with an empty value.
    const QByteArray field = colon < 0 ? Line : Line.left(colon);
    QByteArray value = colon < 0 ? QByteArray() : Line.mid(colon + 1);
    // Only one leading space is removed: "data:  x" gives " x".
    if (value.startsWith(' '))
        value.remove(0, 1);
    // Any field name other than event and data is ignored.
    if (field == "event") {
        fName = value;
    } else if (field == "data") {
        // Data lines join with newlines: "data: a" then "data: b" gives "a\nb". fHasData tells an
        // empty first data line apart from no data at all.
        if (fHasData)
            fData += '\n';
        fData += value;
        fHasData = true;
    }
}

// =================================================================== thread

TRTDBListenerThread::TRTDBListenerThread(
    const QString& RequestBase, IFirebaseAuthenticationPtr Auth, TQueryParams ExtraQuery, TRTDBListenerTiming Timing)
    : TListenerThread(Timing.StopStepMs)
    , fBaseURL(RequestBase.endsWith(u'/') ? RequestBase.chopped(1) : RequestBase)
    , fAuth(std::move(Auth))
    , fExtraQuery(std::move(ExtraQuery))
    , fTiming(Timing)
    , fEventName(QStringLiteral("RTDBListenerGetFini") + QString::number(gListenerCount++))
    , fParser([this](const QString& Name, const QByteArray& Data) { OnEvent(Name, Data); })
{
    // fBaseURL drops one trailing slash because the encoded path starts with "/", so a base ending
    // in a slash does not produce "//".
    setObjectName(QStringLiteral("Vessra.RTListenerThread"));
    // The termination handler runs on the thread that owns this object (the GUI's).
    connect(this, &QThread::finished, this, [this] { OnEndThread(); });
}

TRTDBListenerThread::~TRTDBListenerThread()
{
    if (isRunning()) {
        // A running listener is told to stop before the wait below, which would otherwise last
        // until run returns on its own.
        RequestStop();
        CancelWait();
    }
    // Also a thread that is just finishing: it uses this object to its end.
    wait();
}

void TRTDBListenerThread::RegisterEvents(const TRequestResourceParam& ResParams, TOnReceiveEvent OnListenEvent,
    TOnStopListenEvent OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
    TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents, QObject* Context)
{
    SetContext(Context);
    fResParams = ResParams;
    // ".json" goes on the last element; an empty path becomes ".json" alone, the database root.
    TRequestResourceParam path = ResParams;
    if (path.isEmpty())
        path << QStringLiteral(".json");
    else
        path.last() += QStringLiteral(".json");
    fURL = fBaseURL + RestShared::EncodeResourceParams(path);
    // The elements joined with commas identify this listener in error texts and in the end
    // callback.
    fRequestID = ResParams.join(u',');
    fOnListenEvent = std::move(OnListenEvent);
    fOnStopListening = std::move(OnStopListening);
    // Clearing the older callback leaves one end callback. The older overload below passes an
    // empty new one, so OnEndThread takes the older form.
    fOnStopListeningDeprecated = nullptr;
    fOnListenError = std::move(OnError);
    fOnAuthRevoked = std::move(OnAuthRevoked);
    fOnConnectionStateChange = std::move(OnConnectionStateChange);
    fDoNotSynchronizeEvents = DoNotSynchronizeEvents;
}

void TRTDBListenerThread::RegisterEvents(const TRequestResourceParam& ResParams, TOnReceiveEvent OnListenEvent,
    TOnRTDBStopListenNotify OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
    TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents, QObject* Context)
{
    RegisterEvents(ResParams, std::move(OnListenEvent), TOnStopListenEvent(), std::move(OnError),
        std::move(OnAuthRevoked), std::move(OnConnectionStateChange), DoNotSynchronizeEvents, Context);
    fOnStopListeningDeprecated = std::move(OnStopListening);
}

// ------------------------------------------------------------------ events

void TRTDBListenerThread::Notify(std::function<void()> Event)
{
    // After the application has terminated, events are dropped rather than delivered.
    if (!TFirebaseHelpers::AppIsTerminated())
        Deliver(std::move(Event), fDoNotSynchronizeEvents);
}

void TRTDBListenerThread::SetConnected(bool Connected)
{
    fConnected = Connected;
    // The callback and the value are captured by copy, so a later RegisterEvents does not change a
    // call that is already queued.
    if (fOnConnectionStateChange)
        Notify([cb = fOnConnectionStateChange, Connected] { cb(Connected); });
}

void TRTDBListenerThread::ReportError(const QString& Text)
{
    // Without an error callback, or once the application has terminated, the failure only reaches
    // the log.
    if (!fOnListenError || TFirebaseHelpers::AppIsTerminated()) {
        TFirebaseHelpers::Log(QStringLiteral("RTDBListenerThread.OnEndListenerGet ")
            + QStringLiteral("Event listener start for %1 failed: %2").arg(fRequestID, Text));
        return;
    }
    Notify([cb = fOnListenError, id = fRequestID, Text] { cb(id, Text); });
}

void TRTDBListenerThread::OnEvent(const QString& Name, const QByteArray& Data)
{
    // A keep-alive reaches no subscriber, but it counts as an event, so the connection ends as
    // eNormal rather than eEmpty.
    if (Name == QLatin1String("keep-alive")) {
        fLastKeepAliveMsg = TFirebaseHelpers::NowLocal();
        fEventsThisConnection = true;
        return;
    }
    if (Name == QLatin1String("auth_revoked")) {
        // the GET ends now; the token is renewed before the next one
        fRequireTokenRenew = true;
        // Ends the WaitOnLoop in RunConnection, which then sees fRequireTokenRenew and returns
        // eRevoked.
        QuitWait();
        return;
    }
    fEventsThisConnection = true;
    if (Name == QLatin1String("cancel")) {
        // The server ends the stream, e.g. when the rules no longer allow
        // the read; its data says why (a JSON text, or null).
        QJsonParseError err {};
        // The brackets let a bare JSON text parse as an array element. A string gives its text;
        // null, empty data or unparsable data gives "no reason given"; any other JSON, such as an
        // object, gives the raw bytes.
        const QJsonDocument why = QJsonDocument::fromJson("[" + Data + "]", &err);
        const QJsonValue v = err.error == QJsonParseError::NoError ? why.array().at(0) : QJsonValue();
        QString text = v.isString()         ? v.toString()
            : v.isNull() || v.isUndefined() ? QString()
                                            : QString::fromUtf8(Data);
        if (text.isEmpty())
            text = QStringLiteral("no reason given");
        const QString msg = QStringLiteral("Event listener for %1 cancelled: %2").arg(fRequestID, text);
        if (fOnListenError && !TFirebaseHelpers::AppIsTerminated())
            Notify([cb = fOnListenError, id = fRequestID, msg] { cb(id, msg); });
        else
            TFirebaseHelpers::Log(QStringLiteral("RTDBListenerThread.OnEvent ") + msg);
        return;
    }
    // Only objects are changes; anything else is dropped without holding up
    // what follows.
    QJsonParseError err {};
    const QJsonDocument doc = QJsonDocument::fromJson(Data, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject() || !fOnListenEvent)
        return;
    // The subscriber gets the event name, the registered path and the object, all copied into the
    // queued call.
    Notify([cb = fOnListenEvent, Name, params = fResParams, obj = doc.object()] { cb(Name, params, obj); });
}

void TRTDBListenerThread::OnEndThread()
{
    // No end callback once the application has terminated or while Silenced() is true.
    if (TFirebaseHelpers::AppIsTerminated() || Silenced())
        return;
    // After the current message, and only while its owner lives.
    if (fOnStopListening) {
        Post([cb = fOnStopListening, id = fRequestID] { cb(id); });
    } else if (fOnStopListeningDeprecated) {
        // The QPointer becomes null if this listener is deleted before the posted call runs; the
        // older callback's contract promises a null sender in that case.
        QPointer<TRTDBListenerThread> self(this);
        Post([cb = fOnStopListeningDeprecated, self] { cb(self.data()); });
    }
}

// ------------------------------------------------------------------ stopping

void TRTDBListenerThread::StopListener(int TimeOutInMS)
{
    RequestStop();
    WaitRunning(TimeOutInMS);
}

// ------------------------------------------------------------------ the thread

void TRTDBListenerThread::RenewToken()
{
    // The service has revoked the token whatever its expiry says.
    bool passed = false;
    try {
        // A changed refresh count after the call means another caller renewed the token, which
        // also counts as passed.
        const quint32 before = fAuth ? fAuth->GetTokenRefreshCount() : 0;
        // a token that another caller renewed meanwhile counts as well
        passed = fAuth && (fAuth->RenewRevokedTokenSynchronous() || fAuth->GetTokenRefreshCount() != before);
    } catch (const std::exception& e) {
        TFirebaseHelpers::Log(QStringLiteral("RTDBListenerThread.RenewToken ") + ErrorText(e));
    }
    // A failed renewal is not tried again before the next connection: that
    // one is refused again and the pauses grow.
    fRequireTokenRenew = false;
    // passed is false without an auth client, after an exception, or when neither renewal nor a
    // changed count occurred.
    if (fOnAuthRevoked)
        Notify([cb = fOnAuthRevoked, passed] { cb(passed); });
}

void TRTDBListenerThread::OnRecData(QNetworkReply* Reply)
{
    // Only a known status outside 2xx marks the bytes as an error body; while no status is known
    // yet, the bytes go to the parser.
    const QVariant status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray bytes = Reply->readAll();
    if (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300)) {
        // The cap is checked before appending, so the body can pass 4096 by one chunk: 4000 plus a
        // 1000-byte chunk gives 5000, and nothing more is added after that.
        if (fErrorBody.size() < 4096)
            fErrorBody += bytes;
        return;
    }
    // Set before the stop check, so the silence test in RunConnection sees traffic even while the
    // listener is stopping.
    fLastReceivedMsg = TFirebaseHelpers::NowLocal();
    if (fStopWaiting)
        return;
    if (!fConnected)
        SetConnected(true);
    try {
        // A parser exception is reported, and the connection goes on with the next chunk.
        fParser.Receive(bytes);
    } catch (const std::exception& e) {
        if (fOnListenError && !TFirebaseHelpers::AppIsTerminated())
            Notify([cb = fOnListenError, id = fRequestID, msg = ErrorText(e)] {
                cb(id, QStringLiteral("Exception in event parser: ") + msg);
            });
        else
            TFirebaseHelpers::Log(
                QStringLiteral("RTDBListenerThread.OnRecData Exception in event parser: ") + ErrorText(e));
    }
}

TRTDBListenerThread::TEnd TRTDBListenerThread::RunConnection()
{
    fEventsThisConnection = false;
    fErrorBody.clear();
    fParser.Reset();
    // The token is read anew for each connection, so a renewed token takes effect on the next GET.
    // An empty token adds no auth parameter.
    const QString token = fAuth ? fAuth->Token() : QString();
    TRequestResourceParam path = fResParams;
    if (path.isEmpty())
        path << QStringLiteral(".json");
    else
        path.last() += QStringLiteral(".json");
    const QString url
        = TFirebaseRequest::BuildURL(fBaseURL, path, &fExtraQuery, !token.isEmpty(), RestShared::FormEncode(token));
    QNetworkRequest req(QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode));
    req.setRawHeader("Accept", "text/event-stream");
    // the service answers a stream with a redirect to the database's own server
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The reply is deleted on every return from this method.
    std::unique_ptr<QNetworkReply> reply(fNam->get(req));
    QNetworkReply* r = reply.get();
    QObject::connect(r, &QNetworkReply::readyRead, r, [this, r] { OnRecData(r); });

    bool silent = false;
    for (;;) {
        const TDateTime roundStart = TFirebaseHelpers::NowLocal();
        // Each round waits at most SilenceMs. The loop goes on only while the wait timed out and
        // some byte arrived during that round.
        const bool timedOut = WaitOnLoop(fTiming.SilenceMs, r);
        if (!timedOut || fStopWaiting || fRequireTokenRenew)
            break;
        // With SilenceMs 30000, keep-alives every few seconds keep the loop going; one whole round
        // without a byte leaves fLastReceivedMsg older than roundStart.
        if (fLastReceivedMsg < roundStart) {
            silent = true; // a whole wait without a byte: the connection is dead
            break;
        }
    }
    if (!r->isFinished()) {
        // An aborted reply is classified in this order: a stop first, then a revocation, then
        // silence.
        r->abort();
        if (fStopWaiting)
            return eStopped;
        if (fRequireTokenRenew)
            return eRevoked;
        if (silent)
            return eSilent;
    }
    // Bytes still buffered when the reply ends go to the parser, so the stream's last event is not
    // lost.
    if (r->bytesAvailable() > 0)
        OnRecData(r);
    if (fStopWaiting)
        return eStopped;
    if (fRequireTokenRenew)
        return eRevoked;
    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP status no answer arrived. The subscriber learns of this through the
    // connection state, not through the error callback.
    if (!statusAttr.isValid())
        return eError; // no answer: the connection state tells the subscriber
    const int status = statusAttr.toInt();
    if (status < 200 || status >= 300) {
        ReportError(r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        return eError;
    }
    if (r->error() != QNetworkReply::NoError)
        return eError; // cut in the middle of the stream
    // A clean end with no event gives eEmpty, so run pauses before asking again.
    return fEventsThisConnection ? eNormal : eEmpty;
}

void TRTDBListenerThread::run()
{
    // A stop requested before the thread started ends run at once.
    if (fStopWaiting)
        return;
    // State is reset here so a thread object started again begins fresh.
    fConnected = false;
    fRequireTokenRenew = false;
    fLastKeepAliveMsg = 0;
    fLastReceivedMsg = 0;
    // The manager lives on this thread's stack; fNam points to it only while run lasts and is
    // cleared at the end.
    QNetworkAccessManager nam;
    fNam = &nam;
    OpenWaits();
    int pauseMs = 0;
    try {
        while (!isInterruptionRequested() && !fStopWaiting) {
            if (fRequireTokenRenew)
                RenewToken();
            if (fStopWaiting)
                break;
            const TEnd end = RunConnection();
            if (end == eStopped || fStopWaiting)
                break;
            // Only eError reports a lost connection; a revoked, empty or silent stream leaves
            // fConnected as it was.
            if (end == eError && fConnected)
                SetConnected(false);
            if (end == eError || end == eRevoked || end == eEmpty) {
                // not back to back: a refused or empty stream would be asked for again at once
                pauseMs = pauseMs == 0 ? fTiming.FirstPauseMs : std::min(pauseMs * 2, fTiming.MaxPauseMs);
                Pause(pauseMs);
            } else {
                pauseMs = 0;
            }
        }
    } catch (const std::exception& e) {
        // An exception ends listening altogether rather than starting another connection.
        const QString msg = QStringLiteral("Event listener for %1 failed: %2").arg(fRequestID, ErrorText(e));
        if (fOnListenError && !TFirebaseHelpers::AppIsTerminated())
            Notify([cb = fOnListenError, id = fRequestID, msg] { cb(id, msg); });
        else
            TFirebaseHelpers::Log(QStringLiteral("RTDBListenerThread.Listener ") + msg);
    }
    CloseWaits();
    fNam = nullptr;
}

} // namespace hl
