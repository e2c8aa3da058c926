#pragma once
// A loopback HTTP/1.1 server standing in for the cloud services. It records
// every request (method, raw target, headers, body) and answers from a script
// of queued answers, from handlers (one hook per request, so later tests can
// serve documents, listen channels or storage from state), or with 404.
// Answers can be error statuses, dropped connections, chunked bodies and
// bodies held open for more chunks.
//
// The server runs on a thread of its own, so that synchronous requests of the
// GUI thread or of workers that the GUI thread waits for are answered too.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace hl::test {

struct TFakeRequest {
    QByteArray Method;
    QByteArray Target; // exactly as sent: path and query, still encoded
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    int Connection = 0; // number of the connection it came on (1, 2, ...)

    QByteArray Header(const QByteArray& name) const; // case-blind; empty when missing
    bool HasHeader(const QByteArray& name) const;
    QByteArray Path() const; // the target up to "?"
    QByteArray Query() const; // the target after "?"
    // One query parameter, percent- and form-decoded (first occurrence).
    QString QueryValue(const QString& key) const;
    QJsonValue Json() const; // the body parsed, Undefined when it is no JSON
};

struct TFakeResponse {
    enum TKind {
        frAnswer, // status, headers and body with Content-Length
        frDrop, // close the connection without any answer
        frChunked, // body as chunks; closed afterwards unless HoldOpen
    };
    TKind Kind = frAnswer;
    int Status = 200;
    QByteArray Reason; // empty: the usual phrase for the status
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    QList<QByteArray> Chunks;
    bool HoldOpen = false; // chunked: keep the body open for PushChunk
    // Chunked: the chunks are sent this many times over, written only as the
    // client takes them, so that an answer of any size costs the fake no
    // memory (not with HoldOpen).
    qint64 Repeat = 1;
    bool WithDate = true; // add a "Date" header (the fake's clock)
    int DelayMs = 0; // answer only after this time (the fake keeps serving others)
    int DripMs = 0; // plain answers: the body one byte at a time, this far apart
    QByteArray ContentType = "application/json; charset=UTF-8";

    static TFakeResponse Json(const QJsonValue& value, int status = 200);
    static TFakeResponse Text(const QByteArray& body, int status = 200, const QByteArray& contentType = "text/plain");
    // {"error":{"code":status,"message":message,...}} as the Google services answer.
    static TFakeResponse Error(int status, const QString& message);
    static TFakeResponse Drop();
    static TFakeResponse Chunked(QList<QByteArray> chunks, bool holdOpen = false);
    TFakeResponse& WithHeader(const QByteArray& name, const QByteArray& value);
};

class TCloudFake {
public:
    // A handler answers the requests it knows and returns nothing for others.
    using THandler = std::function<std::optional<TFakeResponse>(const TFakeRequest&)>;

    TCloudFake();
    ~TCloudFake();
    TCloudFake(const TCloudFake&) = delete;
    TCloudFake& operator=(const TCloudFake&) = delete;

    quint16 Port() const { return fPort; }
    QString HostPort() const; // "127.0.0.1:port"
    QString BaseURL() const; // "http://127.0.0.1:port"

    // Answers in order for the next requests (before any handler).
    void Enqueue(TFakeResponse response);
    // Handlers run on the fake's thread for requests the queue does not
    // answer; the last one added is asked first.
    void AddHandler(THandler handler);
    void ClearHandlers();
    // The "Date" header written into answers (RFC 1123); default: the real time.
    void SetDateHeader(const QByteArray& date);

    QList<TFakeRequest> Requests() const;
    int RequestCount() const;
    TFakeRequest LastRequest() const; // raises when there is none
    void ClearRequests();
    // Waits (running the caller's event loop) until at least n requests arrived.
    bool WaitForRequests(int n, int timeoutMs = 30000) const;

    // Chunked bodies that are held open: write one more chunk, or end them.
    void PushChunk(const QByteArray& chunk);
    void CloseHeld();
    // Cuts them without their end, as a broken connection does.
    void DropHeld();
    int HeldOpenCount() const;

    struct TState; // shared with the server thread

private:
    std::shared_ptr<TState> fState;
    QThread* fThread = nullptr;
    QObject* fServer = nullptr;
    quint16 fPort = 0;
};

} // namespace hl::test
