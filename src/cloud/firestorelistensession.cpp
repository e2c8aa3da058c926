// The listen channel's session: the handshake that opens it with the
// targets, its reply, and the request that ends it at the server.
#include "cloud/firestorelisten.h"

#include "cloud/endpoints.h"
#include "cloud/replylimits.h"
#include "cloud/request.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace hl {

namespace {

    // The inside of a JSON string literal (no quotes), pure ASCII.
    QString JsonInner(const QString& text)
    {
        QByteArray quoted;
        AppendJsonString(quoted, text);
        return QString::fromLatin1(quoted.mid(1, quoted.size() - 2));
    }

} // namespace

// Builds the form body of the handshake: "count=N&ofs=0", then one reqI___data__ field per target,
// each holding a URL-encoded JSON addTarget message. With two targets it reads
// "count=2&ofs=0&req0___data__=…&req1___data__=…".
QByteArray TFSListenerThread::BuildAddTargetBody() const
{
    QByteArray body = QStringLiteral("count=%1&ofs=0").arg(fTargets.size()).toLatin1();
    const QString token = ResumeToken();
    // Every target gets the same resume token when one is held. With an empty token the field is
    // left out entirely.
    const QString resume
        = token.isEmpty() ? QString() : QStringLiteral(",\"resumeToken\":\"") + JsonInner(token) + u'"';
    const QString database = JsonInner(fDatabase);
    for (size_t i = 0; i < fTargets.size(); ++i) {
        const TTarget& t = fTargets[i];
        QString json;
        // A document target names one document as the escaped database, then "/documents", then
        // its path. A query target embeds QueryJSON unescaped, so that text must already be valid
        // JSON.
        if (t.TargetKind == tkDocument)
            json = QStringLiteral("{\"database\":\"") + database
                + QStringLiteral("\",\"addTarget\":{\"documents\":{\"documents\":[\"") + database
                + QStringLiteral("/documents") + JsonInner(t.DocumentPath) + QStringLiteral("\"]},\"targetId\":")
                + QString::number(t.TargetID) + resume + QStringLiteral("}}");
        else
            json = QStringLiteral("{\"database\":\"") + database + QStringLiteral("\",\"addTarget\":{\"query\":")
                + t.QueryJSON + QStringLiteral(",\"targetId\":") + QString::number(t.TargetID) + resume
                + QStringLiteral("}}");
        body += QStringLiteral("&req%1___data__=").arg(i).toLatin1();
        body += TFirebaseHelpers::EncodeFormParam(json).toLatin1();
    }
    return body;
}

// One blocking HTTP exchange on the listener's own network manager. It throws if the wait ends
// before the reply finishes, if a reply limit trips, or if no HTTP status arrived; otherwise any
// status, including errors, comes back as a response.
IFirebaseResponsePtr TFSListenerThread::Exchange(
    const QByteArray& Verb, const QString& Url, const QByteArray& Body, bool WithToken)
{
    // A lambda, so the identical request can be sent a second time after a token refresh.
    auto once = [&]() -> IFirebaseResponsePtr {
        QNetworkRequest req(QUrl::fromEncoded(Url.toLatin1(), QUrl::StrictMode));
        req.setTransferTimeout(static_cast<int>(TFirebaseRequest::TransferTimeout().count()));
        ReplyLimits::SameOriginOnly(req);
        req.setRawHeader("Content-Type", "text/plain");
        // The bearer header is added only when the caller asks for it and the auth object reports
        // itself authenticated; otherwise the request goes out without one.
        if (WithToken && fAuth && fAuth->Authenticated())
            req.setRawHeader("Authorization", "Bearer " + TFirebaseHelpers::EncodeFormParam(fAuth->Token()).toLatin1());
        // The reply is owned here and deleted when the lambda returns or throws.
        std::unique_ptr<QNetworkReply> reply(fNam->sendCustomRequest(req, Verb, Body));
        ReplyLimits::Bound(reply.get(), TFirebaseRequest::TransferTimeout(), ReplyLimits::kSmallAnswer);
        WaitOnLoop(-1, reply.get());
        // A wait that came back with the reply still running means the listener is stopping: the
        // reply is aborted and the stop is reported as an EFirestoreListener.
        if (!reply->isFinished()) {
            reply->abort();
            throw EFirestoreListener(QStringLiteral("Listener stopped"));
        }
        // The limit check runs before the status check, so a reply cut off by ReplyLimits reports
        // the limit's own message rather than the generic network error.
        if (const QString limit = ReplyLimits::Failure(reply.get()); !limit.isEmpty())
            throw EFirebaseResponse(limit);
        // No status attribute means no HTTP answer came at all (refused, offline, timed out).
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            throw EFirebaseResponse(reply->errorString());
        THttpAnswer a;
        a.StatusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.StatusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        a.Headers = reply->rawHeaderPairs();
        a.Content = ReplyLimits::ReadAll(reply.get());
        return std::make_shared<TFirebaseResponse>(a);
    };
    // At most one retry. A 401 on the first try triggers a synchronous token check and refresh,
    // and the second answer is returned whatever its status.
    IFirebaseResponsePtr resp = once();
    if (WithToken && fAuth && resp->StatusIsUnauthorized()) {
        // Comparing refresh counts also treats a token that changed during the call as new, even
        // when this call itself returns false.
        const quint32 before = fAuth->GetTokenRefreshCount();
        const bool refreshed = fAuth->CheckAndRefreshTokenSynchronous(!fAuth->Authenticated());
        if (refreshed || fAuth->GetTokenRefreshCount() != before)
            resp = once();
    }
    return resp;
}

// The channel handshake with request number 0. It returns false when the server cannot be reached
// or refuses; the caller then pauses and tries again. It returns true once the session ids are
// parsed. A malformed reply throws out of this method, because ParseSessionReply runs outside the
// try block.
bool TFSListenerThread::OpenChannelSession()
{
    ResetChannelState(1);
    TQueryParams query;
    query.insert(QStringLiteral("database"), { fDatabase });
    query.insert(QStringLiteral("VER"), { QStringLiteral("8") });
    query.insert(QStringLiteral("RID"), { QStringLiteral("0") });
    query.insert(QStringLiteral("CVER"), { QStringLiteral("22") });
    query.insert(QStringLiteral("X-HTTP-Session-Id"), { QStringLiteral("gsessionid") });
    query.insert(QStringLiteral("$httpHeaders"),
        { QStringLiteral("X-Goog-Api-Client:gl-js/ file(8.2.3\r\nContent-Type:text/plain") });
    const QString url = ChannelURL(query);
    IFirebaseResponsePtr resp;
    try {
        resp = Exchange("POST", url, BuildAddTargetBody(), true);
    } catch (const std::exception&) {
        // No answer at all (offline, refused, stopped): the round pauses and
        // tries again; the connection state already tells the subscriber.
        return false;
    }
    // A 403 goes to AccessRefused with the server's message, not to the generic start-failure
    // report.
    if (resp->StatusCode() == 403) {
        AccessRefused(resp->ErrorMsgOrStatusText());
        return false;
    }
    if (!resp->StatusOk()) {
        ReportErrorInThread(QStringLiteral("Event listener start failed: %1").arg(resp->StatusText()));
        return false;
    }
    // Records the token refresh count this session was opened with.
    if (fAuth)
        fLastTokenRefreshCount = fAuth->GetTokenRefreshCount();
    ParseSessionReply(*resp);
    return true;
}

// Takes the first channel message of the handshake reply and checks its outer shape. For m =
// [[0,["c","<SID>",…]]], mid(5, size-8) strips the 5-character prefix and the 3-character suffix.
// The second comma-separated item must be a quoted string of at least 24 characters, so the SID
// inside has at least 22.
void TFSListenerThread::ParseSessionReply(const IFirebaseResponse& Response)
{
    fParser.Load(Response.ContentAsString());
    QString message;
    bool complete = false;
    try {
        // If the framing is incomplete or invalid, no message is taken and the whole reply body is
        // checked as-is instead.
        complete = fParser.TakeNextMessage(message);
    } catch (const EFirestoreListener&) {
        complete = false;
    }
    // The parser is emptied whether or not a message was taken, so nothing from the handshake
    // stays in it for the stream.
    fParser.Reset(true);
    if (!complete)
        message = Response.ContentAsString();
    // The message is checked through a copy, so the error texts quote it exactly as received.
    QString m = message;
    // The service ends the reply with a line feed; its emulator does not.
    if (m.endsWith(u'\n'))
        m.chop(1);
    if (!m.startsWith(QLatin1String("[[0,[")))
        throw EFirestoreListener(QStringLiteral("Invalid SID response start: ") + message);
    if (!m.endsWith(QLatin1String("]]]")))
        throw EFirestoreListener(QStringLiteral("Invalid SID response end: ") + message);
    const QString inner = m.mid(5, m.size() - 8);
    const QStringList parts = inner.split(u',');
    if (parts.size() < 2)
        throw EFirestoreListener(QStringLiteral("Invalid SID response array size: ") + inner);
    const QString sid = parts[1];
    if (sid.size() <= 23 || !sid.startsWith(u'"') || !sid.endsWith(u'"'))
        throw EFirestoreListener(QStringLiteral("Invalid SID ") + sid + QStringLiteral(" response : ") + inner);
    fSID = sid.mid(1, sid.size() - 2);
    // gsessionid comes from a response header rather than the body; SessionParams sends it back on
    // each later request.
    fGSessionID = Response.HeaderValue(QStringLiteral("x-http-session-id"));
}

// The query of every request after the handshake: the database, both session ids, and the caller's
// request number and type.
TQueryParams TFSListenerThread::SessionParams(const QString& RID, const QString& Type) const
{
    TQueryParams query;
    query.insert(QStringLiteral("database"), { fDatabase });
    query.insert(QStringLiteral("gsessionid"), { fGSessionID });
    query.insert(QStringLiteral("VER"), { QStringLiteral("8") });
    query.insert(QStringLiteral("RID"), { RID });
    query.insert(QStringLiteral("SID"), { fSID });
    query.insert(QStringLiteral("TYPE"), { Type });
    return query;
}

// The Listen/channel URL shared by the handshake and the end-of-session request.
QString TFSListenerThread::ChannelURL(const TQueryParams& Query) const
{
    return TFirebaseRequest::BuildURL(fServiceURL + QStringLiteral("/google.firestore.v1.Firestore"),
        { QStringLiteral("Listen"), QStringLiteral("channel") }, &Query, false, QString());
}

void TFSListenerThread::TerminateSession(bool Wait)
{
    // Without a session, a network manager or a running app there is nothing to end. The SID is
    // still cleared, so a repeated call does nothing.
    if (fSID.isEmpty() || !fNam || TFirebaseHelpers::AppIsTerminated()) {
        fSID.clear();
        return;
    }
    // The channel's end of a session: a forward-channel request of the
    // type "terminate" with the next request number (the handshake had 0).
    const TQueryParams query = SessionParams(QStringLiteral("1"), QStringLiteral("terminate"));
    // Both ids are cleared before anything is sent, so the session counts as ended even if the
    // request fails.
    fSID.clear();
    fGSessionID.clear();
    if (!Wait) {
        // This thread ends now; the request layer sends it on the GUI
        // thread, and nobody waits for its answer.
        TFirebaseRequest request(fServiceURL + QStringLiteral("/google.firestore.v1.Firestore"),
            QStringLiteral("FSListener end of session"));
        request.SetTimeout(std::chrono::milliseconds(fTiming.TerminateMs));
        request.SendRequest({ QStringLiteral("Listen"), QStringLiteral("channel") }, rmGET, TJSONBody(), &query,
            tmNoToken, TOnFirebaseResp(), TOnRequestError(), TOnSuccess());
        return;
    }
    // The waiting variant sends a plain GET through this thread's own manager, with TerminateMs as
    // its transfer timeout.
    QNetworkRequest req(QUrl::fromEncoded(ChannelURL(query).toLatin1(), QUrl::StrictMode));
    req.setTransferTimeout(fTiming.TerminateMs);
    const std::unique_ptr<QNetworkReply> reply(fNam->get(req));
    // Its own wait, which neither a stop nor a cancel ends (a stop may come
    // while it runs): the request is to go out before the next handshake,
    // and its time is bounded.
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer bounds the wait to TerminateMs even if finished never fires; whichever comes first
    // quits the loop.
    QTimer::singleShot(fTiming.TerminateMs, &loop, &QEventLoop::quit);
    // A reply that had already finished before the connect would never signal again, and the loop
    // would then sit out the whole timeout.
    if (!reply->isFinished())
        loop.exec();
    // After a timeout the reply is aborted; the unique_ptr then deletes it.
    if (!reply->isFinished())
        reply->abort();
}

} // namespace hl
