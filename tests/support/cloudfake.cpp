#include "cloudfake.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <stdexcept>

namespace hl::test {

// ================================================================ request and response helpers

QByteArray TFakeRequest::Header(const QByteArray& name) const
{
    // Header names compare case-insensitively and the first match wins; an absent header gives an
    // empty array.
    for (const auto& [k, v] : Headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

bool TFakeRequest::HasHeader(const QByteArray& name) const
{
    for (const auto& h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The target up to, but not including, the first '?'; the whole target when there is none.
QByteArray TFakeRequest::Path() const
{
    const qsizetype q = Target.indexOf('?');
    return q < 0 ? Target : Target.left(q);
}

QByteArray TFakeRequest::Query() const
{
    const qsizetype q = Target.indexOf('?');
    return q < 0 ? QByteArray() : Target.mid(q + 1);
}

// Splits the query on '&' and turns '+' into a space before percent-decoding key and value; the
// first pair whose decoded key equals key wins. A pair without '=' has an empty value, like an
// absent key.
QString TFakeRequest::QueryValue(const QString& key) const
{
    for (const QByteArray& pair : Query().split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        k.replace('+', ' ');
        v.replace('+', ' ');
        if (QString::fromUtf8(QByteArray::fromPercentEncoding(k)) == key)
            return QString::fromUtf8(QByteArray::fromPercentEncoding(v));
    }
    return {};
}

QJsonValue TFakeRequest::Json() const
{
    QJsonParseError err {};
    // Wrapping the body in brackets lets a bare scalar parse: the body "x" becomes ["x"] and
    // yields the string x. An empty body or two values give an array that is not size 1, hence
    // Undefined.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + Body + ']', &err);
    if (err.error != QJsonParseError::NoError || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

TFakeResponse TFakeResponse::Json(const QJsonValue& value, int status)
{
    TFakeResponse r;
    r.Status = status;
    // An array stays an array; any other value goes through toObject.
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    r.Body = doc.toJson(QJsonDocument::Compact);
    return r;
}

TFakeResponse TFakeResponse::Text(const QByteArray& body, int status, const QByteArray& contentType)
{
    TFakeResponse r;
    r.Status = status;
    r.Body = body;
    r.ContentType = contentType;
    return r;
}

TFakeResponse TFakeResponse::Error(int status, const QString& message)
{
    // The error body: code and message, plus an errors list with one entry whose domain is global
    // and reason invalid.
    QJsonObject inner { { QStringLiteral("code"), status }, { QStringLiteral("message"), message },
        { QStringLiteral("errors"),
            QJsonArray { QJsonObject { { QStringLiteral("message"), message },
                { QStringLiteral("domain"), QStringLiteral("global") },
                { QStringLiteral("reason"), QStringLiteral("invalid") } } } } };
    return Json(QJsonObject { { QStringLiteral("error"), inner } }, status);
}

// Answered by aborting the socket, without any response bytes.
TFakeResponse TFakeResponse::Drop()
{
    TFakeResponse r;
    r.Kind = frDrop;
    return r;
}

// With holdOpen the body stays unterminated after these chunks until CloseHeld or DropHeld.
TFakeResponse TFakeResponse::Chunked(QList<QByteArray> chunks, bool holdOpen)
{
    TFakeResponse r;
    r.Kind = frChunked;
    r.Chunks = std::move(chunks);
    r.HoldOpen = holdOpen;
    return r;
}

// Appends rather than replaces, so a name can repeat; returning *this lets calls chain.
TFakeResponse& TFakeResponse::WithHeader(const QByteArray& name, const QByteArray& value)
{
    Headers.append({ name, value });
    return *this;
}

// ================================================================ state shared with the server thread

struct TCloudFake::TState {
    mutable std::mutex Mutex;
    std::deque<TFakeResponse> Queue;
    QList<TCloudFake::THandler> Handlers;
    QList<TFakeRequest> Requests;
    QByteArray DateHeader;
    int HeldOpen = 0;
};

namespace {

    // Statuses not listed get the phrase "Status"; a response's own Reason overrides this.
    QByteArray ReasonPhrase(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 409:
            return "Conflict";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
        }
    }

    // The C locale keeps day and month names English whatever the test's locale is; the time is
    // UTC, hence the fixed GMT.
    QByteArray HttpDate()
    {
        return QLocale::c()
                   .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
                   .toLatin1()
            + " GMT";
    }

    // Set on a socket while its body is held open.
    constexpr const char* kHeldOpen = "hlHeldOpen";

    // One connection: parses requests as they arrive and answers each.
    class TConnection : public QObject {
    public:
        TConnection(QTcpSocket* socket, int number, std::shared_ptr<TCloudFake::TState> state,
            QList<QPointer<QTcpSocket>>* held)
            : QObject(socket)
            , fSocket(socket)
            , fNumber(number)
            , fState(std::move(state))
            , fHeld(held)
        {
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this] { OnData(); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }

    private:
        // Keeps answering complete requests from the buffer; after the first answer fClosed is
        // set, so further requests on the same connection are ignored.
        void OnData()
        {
            fBuffer += fSocket->readAll();
            while (!fClosed) {
                TFakeRequest req;
                if (!TakeRequest(req))
                    return;
                Answer(req);
            }
        }

        // Takes one complete request off the buffer; false while it is incomplete.
        bool TakeRequest(TFakeRequest& req)
        {
            // Waits for the full head; lines are split on '\n' and trimmed, which also removes the
            // '\r'.
            const qsizetype headEnd = fBuffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return false;
            const QList<QByteArray> lines = fBuffer.left(headEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            req.Method = requestLine.value(0);
            req.Target = requestLine.value(1);
            req.Connection = fNumber;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                // A header line without ':' or starting with one is skipped.
                if (colon > 0)
                    req.Headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
            }
            qsizetype pos = headEnd + 4;
            // Chunked body: each size line is hex, anything after ';' is ignored, and the zero
            // chunk ends it. Example: "5\r\nhello\r\n0\r\n\r\n" needs 1+2+5+2 = 10 bytes for the
            // first chunk, and pos ends at 15, the whole buffer.
            if (req.Header("Transfer-Encoding").toLower().contains("chunked")) {
                QByteArray body;
                while (true) {
                    const qsizetype lineEnd = fBuffer.indexOf("\r\n", pos);
                    if (lineEnd < 0)
                        return false;
                    bool ok = false;
                    const qsizetype size
                        = fBuffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
                    // A size line that is not hex is treated like an incomplete request.
                    if (!ok)
                        return false;
                    if (fBuffer.size() < lineEnd + 2 + size + 2)
                        return false;
                    body += fBuffer.mid(lineEnd + 2, size);
                    pos = lineEnd + 2 + size + 2;
                    if (size == 0)
                        break;
                }
                req.Body = body;
            } else {
                // Without Content-Length the length is 0 and the body is empty.
                const qsizetype length = req.Header("Content-Length").toLongLong();
                if (fBuffer.size() < pos + length)
                    return false;
                req.Body = fBuffer.mid(pos, length);
                pos += length;
            }
            // Only the consumed bytes are removed, so bytes that arrive later stay in the buffer.
            fBuffer.remove(0, pos);
            return true;
        }

        // Records the request before choosing, so both queued and handled requests count. The
        // handlers are copied out under the lock and called after it is released, so a handler may
        // call the fake's locking methods without deadlocking.
        TFakeResponse Choose(const TFakeRequest& req)
        {
            QList<TCloudFake::THandler> handlers;
            {
                std::lock_guard lock(fState->Mutex);
                fState->Requests.append(req);
                if (!fState->Queue.empty()) {
                    TFakeResponse r = std::move(fState->Queue.front());
                    fState->Queue.pop_front();
                    return r;
                }
                handlers = fState->Handlers;
            }
            // Newest handler first; the first that returns a response decides.
            for (qsizetype i = handlers.size() - 1; i >= 0; --i)
                if (auto r = handlers[i](req))
                    return *r;
            return TFakeResponse::Error(404, QStringLiteral("NOT_FOUND"));
        }

        // A delayed answer checks that the socket still exists; the timer is owned by this
        // connection, which dies with its socket.
        void Answer(const TFakeRequest& req)
        {
            const TFakeResponse r = Choose(req);
            fClosed = true; // one request per connection: every answer closes it
            if (r.DelayMs > 0) {
                QPointer<QTcpSocket> socket = fSocket;
                QTimer::singleShot(r.DelayMs, this, [this, r, socket] {
                    if (socket)
                        Write(r);
                });
                return;
            }
            Write(r);
        }

        // Writes the status line, an optional Date (the SetDateHeader value, else the current
        // time), Content-Type, extra headers and always Connection: close.
        void Write(const TFakeResponse& r)
        {
            if (r.Kind == TFakeResponse::frDrop) {
                fSocket->abort();
                return;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(r.Status) + ' '
                + (r.Reason.isEmpty() ? ReasonPhrase(r.Status) : r.Reason) + "\r\n";
            if (r.WithDate) {
                QByteArray date;
                {
                    std::lock_guard lock(fState->Mutex);
                    date = fState->DateHeader;
                }
                head += "Date: " + (date.isEmpty() ? HttpDate() : date) + "\r\n";
            }
            if (!r.ContentType.isEmpty())
                head += "Content-Type: " + r.ContentType + "\r\n";
            for (const auto& [k, v] : r.Headers)
                head += k + ": " + v + "\r\n";
            head += "Connection: close\r\n";
            if (r.Kind == TFakeResponse::frChunked) {
                head += "Transfer-Encoding: chunked\r\n\r\n";
                fSocket->write(head);
                // Repeat above 1 streams the chunks; a held-open response ignores Repeat and
                // writes them once.
                if (r.Repeat > 1 && !r.HoldOpen) {
                    Stream(r.Chunks, r.Repeat);
                    return;
                }
                for (const QByteArray& c : r.Chunks)
                    fSocket->write(QByteArray::number(c.size(), 16) + "\r\n" + c + "\r\n");
                // The held socket joins the server's list and the count goes up; flush sends the
                // chunks now, and no terminating chunk is written.
                if (r.HoldOpen) {
                    fHeld->append(fSocket);
                    fSocket->setProperty(kHeldOpen, true);
                    // A client that closes the connection ends what was held open.
                    QObject::connect(fSocket, &QTcpSocket::disconnected, this, [this] {
                        if (!fSocket->property(kHeldOpen).toBool())
                            return;
                        fSocket->setProperty(kHeldOpen, false);
                        std::lock_guard lock(fState->Mutex);
                        --fState->HeldOpen;
                    });
                    std::lock_guard lock(fState->Mutex);
                    ++fState->HeldOpen;
                    fSocket->flush();
                    return;
                }
                fSocket->write("0\r\n\r\n");
            } else {
                head += "Content-Length: " + QByteArray::number(r.Body.size()) + "\r\n\r\n";
                // The head goes out at once, and the body then follows one byte per DripMs.
                if (r.DripMs > 0 && !r.Body.isEmpty()) {
                    fSocket->write(head);
                    Drip(r.Body, r.DripMs);
                    return;
                }
                fSocket->write(head + r.Body);
            }
            // Closes gracefully after pending bytes are written.
            fSocket->disconnectFromHost();
        }

        // A long chunked body, written as the client takes it: a few chunks
        // are in flight at most. A client that aborts ends it.
        void Stream(const QList<QByteArray>& chunks, qint64 repeat)
        {
            constexpr qint64 kInFlight = 4 * 1024 * 1024;
            QByteArray round;
            for (const QByteArray& c : chunks)
                round += QByteArray::number(c.size(), 16) + "\r\n" + c + "\r\n";
            auto left = std::make_shared<qint64>(repeat);
            QPointer<QTcpSocket> socket = fSocket;
            auto more = [socket, round, left] {
                if (!socket || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                while (*left > 0 && socket->bytesToWrite() < kInFlight) {
                    socket->write(round);
                    --*left;
                }
                if (*left == 0) {
                    --*left;
                    socket->write("0\r\n\r\n");
                    socket->disconnectFromHost();
                }
            };
            QObject::connect(fSocket, &QTcpSocket::bytesWritten, this, more);
            more();
        }

        // A server that answers slowly but never falls silent.
        void Drip(QByteArray rest, int intervalMs)
        {
            QPointer<QTcpSocket> socket = fSocket;
            QTimer::singleShot(intervalMs, this, [this, socket, rest, intervalMs] {
                if (!socket || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                socket->write(rest.left(1));
                socket->flush();
                if (rest.size() > 1)
                    Drip(rest.mid(1), intervalMs);
                else
                    socket->disconnectFromHost();
            });
        }

        QTcpSocket* fSocket;
        int fNumber;
        std::shared_ptr<TCloudFake::TState> fState;
        // Points into the owning TServer's list, which lives on the same thread.
        QList<QPointer<QTcpSocket>>* fHeld;
        QByteArray fBuffer;
        bool fClosed = false;
    };

    // Lives in the fake's thread; every method runs there, through blocking queued calls.
    class TServer : public QObject {
    public:
        explicit TServer(std::shared_ptr<TCloudFake::TState> state)
            : fState(std::move(state))
        {
        }

        // Port 0 lets the system pick a free port; 0 is returned when listening fails. Connections
        // are numbered from 1 in order of acceptance, and the number ends up in each request's
        // Connection.
        quint16 Listen()
        {
            fServer = new QTcpServer(this);
            if (!fServer->listen(QHostAddress::LocalHost, 0))
                return 0;
            QObject::connect(fServer, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket* s = fServer->nextPendingConnection())
                    new TConnection(s, ++fConnections, fState, &fHeld);
            });
            return fServer->serverPort();
        }

        // Writes one more chunk to every held socket that still exists.
        void PushChunk(const QByteArray& chunk)
        {
            for (const auto& s : fHeld)
                if (s) {
                    s->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
                    s->flush();
                }
        }

        // Clears the mark first, so the disconnect handler does not lower the count again, then
        // ends each body properly before closing.
        void CloseHeld()
        {
            for (const auto& s : fHeld)
                if (s) {
                    s->setProperty(kHeldOpen, false);
                    s->write("0\r\n\r\n");
                    s->disconnectFromHost();
                }
            fHeld.clear();
            std::lock_guard lock(fState->Mutex);
            fState->HeldOpen = 0;
        }

        // Aborts held sockets without a terminating chunk, so clients see a cut-off body.
        void DropHeld()
        {
            for (const auto& s : fHeld)
                if (s) {
                    s->setProperty(kHeldOpen, false);
                    s->abort();
                }
            fHeld.clear();
            std::lock_guard lock(fState->Mutex);
            fState->HeldOpen = 0;
        }

    private:
        std::shared_ptr<TCloudFake::TState> fState;
        QTcpServer* fServer = nullptr;
        QList<QPointer<QTcpSocket>> fHeld;
        int fConnections = 0;
    };

} // namespace

// ================================================================ the fake

TCloudFake::TCloudFake()
    : fState(std::make_shared<TState>())
{
    // The server has no parent so it can move to the thread. The blocking call waits for Listen to
    // run on that thread, so fPort is set before the constructor checks it.
    fThread = new QThread;
    fThread->setObjectName(QStringLiteral("CloudFake"));
    auto* server = new TServer(fState);
    server->moveToThread(fThread);
    fServer = server;
    fThread->start();
    QMetaObject::invokeMethod(
        server, [this, server] { fPort = server->Listen(); }, Qt::BlockingQueuedConnection);
    if (fPort == 0)
        throw std::runtime_error("The cloud fake cannot listen on 127.0.0.1");
}

TCloudFake::~TCloudFake()
{
    // The server and its sockets are deleted on their own thread before that thread is stopped and
    // joined.
    QMetaObject::invokeMethod(
        fServer, [server = fServer] { delete server; }, Qt::BlockingQueuedConnection);
    fThread->quit();
    fThread->wait();
    delete fThread;
}

QString TCloudFake::HostPort() const { return QStringLiteral("127.0.0.1:%1").arg(fPort); }
QString TCloudFake::BaseURL() const { return QStringLiteral("http://") + HostPort(); }

// Queued responses are used once each, first in, first out, ahead of any handler.
void TCloudFake::Enqueue(TFakeResponse response)
{
    std::lock_guard lock(fState->Mutex);
    fState->Queue.push_back(std::move(response));
}

// A handler added later is tried before earlier ones.
void TCloudFake::AddHandler(THandler handler)
{
    std::lock_guard lock(fState->Mutex);
    fState->Handlers.append(std::move(handler));
}

void TCloudFake::ClearHandlers()
{
    std::lock_guard lock(fState->Mutex);
    fState->Handlers.clear();
}

// An empty value goes back to the current time on each response.
void TCloudFake::SetDateHeader(const QByteArray& date)
{
    std::lock_guard lock(fState->Mutex);
    fState->DateHeader = date;
}

QList<TFakeRequest> TCloudFake::Requests() const
{
    std::lock_guard lock(fState->Mutex);
    return fState->Requests;
}

int TCloudFake::RequestCount() const
{
    std::lock_guard lock(fState->Mutex);
    return static_cast<int>(fState->Requests.size());
}

// Throws rather than returning an empty request when none has arrived.
TFakeRequest TCloudFake::LastRequest() const
{
    std::lock_guard lock(fState->Mutex);
    if (fState->Requests.isEmpty())
        throw std::runtime_error("The cloud fake has received no request");
    return fState->Requests.last();
}

void TCloudFake::ClearRequests()
{
    std::lock_guard lock(fState->Mutex);
    fState->Requests.clear();
}

// qWaitFor runs the caller's event loop while polling; requests from earlier in the test count too
// unless ClearRequests was called.
bool TCloudFake::WaitForRequests(int n, int timeoutMs) const
{
    return QTest::qWaitFor([this, n] { return RequestCount() >= n; }, timeoutMs);
}

// Blocks until the server thread has written the chunk.
void TCloudFake::PushChunk(const QByteArray& chunk)
{
    auto* server = static_cast<TServer*>(fServer);
    QMetaObject::invokeMethod(
        server, [server, chunk] { server->PushChunk(chunk); }, Qt::BlockingQueuedConnection);
}

void TCloudFake::CloseHeld()
{
    auto* server = static_cast<TServer*>(fServer);
    QMetaObject::invokeMethod(
        server, [server] { server->CloseHeld(); }, Qt::BlockingQueuedConnection);
}

void TCloudFake::DropHeld()
{
    auto* server = static_cast<TServer*>(fServer);
    QMetaObject::invokeMethod(
        server, [server] { server->DropHeld(); }, Qt::BlockingQueuedConnection);
}

// Goes down when a client disconnects from a held body, and goes to 0 on CloseHeld or DropHeld.
int TCloudFake::HeldOpenCount() const
{
    std::lock_guard lock(fState->Mutex);
    return fState->HeldOpen;
}

} // namespace hl::test
