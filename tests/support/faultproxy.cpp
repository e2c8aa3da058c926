/*
 * Runs a loopback TCP proxy on a thread of its own, between test clients and a service port, and
 * injects faults into the traffic. TFaultProxy lives on the test thread and writes fault settings
 * into a TState that both threads share through atomics. TProxyServer, moved to the proxy thread,
 * accepts connections and makes one TPipe for each. A TPipe buffers the bytes from each side and
 * moves them in Pump, which reads the settings every time, so a new setting applies at the next
 * pump without a call into the proxy thread. Only construction, destruction and CutAll call into
 * that thread, and each of them blocks until it is done.
 */
#include "faultproxy.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace hl::test {

// Fault settings come from the test thread and counters from the proxy thread; atomics let both
// threads read them without locks. Target is set before the proxy thread starts listening and
// never changes afterwards.
struct TFaultProxy::TState {
    quint16 Target = 0;
    // 0 means no stall, because the current monotonic time is always past it.
    std::atomic<qint64> StallUntilMs { 0 }; // on the monotonic clock
    std::atomic<bool> Offline { false };
    std::atomic<int> EmptyStarts { 0 };
    std::atomic<int> DripMs { 0 };
    std::atomic<int> Connections { 0 };
    std::atomic<int> EmptyAnswers { 0 };
    std::atomic<int> UnknownPolls { 0 };
    std::atomic<int> SessionStarts { 0 };
    std::atomic<bool> Trace { false };
    // Hands each pipe its number for the trace, counting from 0 in each proxy.
    std::atomic<int> NextPipe { 0 };
    // A copy of the listening port, used only to label trace lines.
    std::atomic<int> Port { 0 };
};

namespace {

    // Monotonic milliseconds; Stall runs on the test thread and Pump on the proxy thread, and both
    // compare against this one clock.
    qint64 NowMs() { return QDeadlineTimer::current().deadline(); }

    // Prints the port, the pipe, milliseconds since the first traced line, the direction, the
    // first line of bytes (cut at 120 characters) and the Content-Length value in brackets. The 15
    // skipped is the length of "ontent-Length: ", which leaves out the first letter so that either
    // case of it matches.
    void Trace(const TFaultProxy::TState& state, int pipe, const char* dir, const QByteArray& bytes)
    {
        if (!state.Trace.load())
            return;
        // Set once, by the first call that gets past the check, and shared by every proxy in the
        // process.
        static const qint64 start = NowMs();
        const qsizetype end = bytes.indexOf("\r\n");
        const qsizetype length = bytes.indexOf("ontent-Length: ");
        const QByteArray size
            = length < 0 ? QByteArray() : bytes.mid(length + 15, bytes.indexOf("\r\n", length) - length - 15);
        std::fprintf(stderr, "proxy %d %5d %7lld %s %s [%s]\n", state.Port.load(), pipe,
            static_cast<long long>(NowMs() - start), dir,
            bytes.left(std::min<qsizetype>(end < 0 ? 120 : end, 120)).constData(), size.constData());
    }

    // One client connection and its connection to the service.
    class TPipe : public QObject {
    public:
        // Takes over the accepted client socket and starts connecting to the target at once;
        // client bytes that arrive before that connection is up wait in fToServer.
        TPipe(QTcpSocket* client, std::shared_ptr<TFaultProxy::TState> state, QObject* parent)
            : QObject(parent)
            , fClient(client)
            , fState(std::move(state))
            , fNo(fState->NextPipe.fetch_add(1))
        {
            // With this parent, deleting the pipe also frees both sockets.
            fClient->setParent(this);
            fServer = new QTcpSocket(this);
            connect(fClient, &QTcpSocket::readyRead, this, [this] {
                fToServer += fClient->readAll();
                Pump();
            });
            connect(fServer, &QTcpSocket::readyRead, this, [this] {
                fToClient += fServer->readAll();
                Pump();
            });
            connect(fServer, &QTcpSocket::connected, this, [this] { Pump(); });
            // An end on one side ends the other once what it sent has passed.
            connect(fClient, &QTcpSocket::disconnected, this, [this] { Close(); });
            connect(fServer, &QTcpSocket::disconnected, this, [this] {
                fServerGone = true;
                Pump();
            });
            // A failed connect counts as the service being gone, so the pipe closes once any
            // buffered answer bytes have reached the client.
            connect(fServer, &QTcpSocket::errorOccurred, this, [this] {
                fServerGone = true;
                Pump();
            });
            fServer->connectToHost(QHostAddress::LocalHost, fState->Target);
        }

        // Aborts both sides with no orderly end and deletes the pipe on the next turn of the event
        // loop.
        void Cut()
        {
            Trace(*fState, fNo, "CUT", QByteArray());
            fClient->abort();
            fServer->abort();
            deleteLater();
        }

        // Moves what waits as far as the faults allow.
        void Pump()
        {
            // After Answer nothing more moves; the client's disconnect then closes the pipe.
            if (fClosed || fAnswered)
                return;
            // During a stall the bytes keep piling up in both buffers and move on at the first
            // pump after the stall ends.
            if (NowMs() < fState->StallUntilMs.load())
                return; // the proxy's timer pumps again
            // A request's first bytes come at the start of what waits (the
            // client sends one request at a time on a connection).
            if (!fToServer.isEmpty() && IsPoll(fToServer) && Take(fState->UnknownPolls)) {
                return Answer("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            }
            if (!fToServer.isEmpty() && IsSessionStart(fToServer) && Take(fState->EmptyStarts)) {
                // Counted only when the empty answer goes out; session starts that pass through
                // are counted below instead.
                fState->EmptyAnswers.fetch_add(1);
                return Answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            }
            // Until the service connection is up the bytes stay in fToServer; the connected signal
            // pumps them on.
            if (fServer->state() == QAbstractSocket::ConnectedState && !fToServer.isEmpty()) {
                if (IsRequestStart(fToServer))
                    Trace(*fState, fNo, "->", fToServer);
                // Counted only when its bytes go to the service, so SessionStarts leaves out the
                // starts that were answered empty.
                if (IsSessionStart(fToServer))
                    fState->SessionStarts.fetch_add(1);
                fServer->write(fToServer);
                fToServer.clear();
            }
            if (!fToClient.isEmpty()) {
                const int drip = fState->DripMs.load();
                // Traced only when the buffer begins with a status line; with drip on, the first
                // byte sent removes the "H", so each answer is traced once.
                if (fToClient.startsWith("HTTP/"))
                    Trace(*fState, fNo, "<-", fToClient);
                if (drip <= 0) {
                    fClient->write(fToClient);
                    fToClient.clear();
                } else if (NowMs() >= fNextDrip) {
                    fClient->write(fToClient.left(1));
                    fToClient.remove(0, 1);
                    fNextDrip = NowMs() + drip;
                }
            }
            // Ends the client side only after every buffered answer byte, dripped or not, has been
            // written.
            if (fServerGone && fToClient.isEmpty()) {
                fClient->disconnectFromHost();
                Close();
            }
        }

    private:
        // Recognises a request's first bytes by the method; used only to decide what to trace.
        static bool IsRequestStart(const QByteArray& bytes)
        {
            for (const char* verb : { "GET ", "POST ", "PATCH ", "DELETE ", "PUT " })
                if (bytes.startsWith(verb))
                    return true;
            return false;
        }
        // Searches only the request line, so a header or body that contains the same text can't
        // match.
        static bool IsSessionStart(const QByteArray& bytes)
        {
            if (!bytes.startsWith("POST "))
                return false;
            const qsizetype lineEnd = bytes.indexOf("\r\n");
            const QByteArray line = bytes.left(lineEnd < 0 ? bytes.size() : lineEnd);
            return line.contains("/Listen/channel") && line.contains("RID=0");
        }
        // Answers in the service's place and ends the connection once the
        // client has the answer (the client's end deletes the pipe).
        void Answer(const char* answer)
        {
            fAnswered = true;
            fServer->abort();
            fClient->write(answer);
            fClient->disconnectFromHost();
        }
        static bool IsPoll(const QByteArray& bytes)
        {
            if (!bytes.startsWith("GET "))
                return false;
            const qsizetype lineEnd = bytes.indexOf("\r\n");
            const QByteArray line = bytes.left(lineEnd < 0 ? bytes.size() : lineEnd);
            return line.contains("/Listen/channel") && line.contains("RID=rpc");
        }
        // Decrements count if it is above 0 and reports whether it did. When another thread
        // changes the value, compare_exchange_weak loads the new value into n and the loop tries
        // again, so two pipes can't both take the last fault.
        static bool Take(std::atomic<int>& count)
        {
            int n = count.load();
            while (n > 0)
                if (count.compare_exchange_weak(n, n - 1))
                    return true;
            return false;
        }
        // The client's disconnect and the service-gone path can both arrive; the flag queues
        // deleteLater only once.
        void Close()
        {
            if (fClosed)
                return;
            fClosed = true;
            deleteLater();
        }

        QTcpSocket* fClient;
        QTcpSocket* fServer;
        std::shared_ptr<TFaultProxy::TState> fState;
        QByteArray fToServer;
        QByteArray fToClient;
        // Monotonic time before which no dripped byte goes; 0 lets the first byte go at once.
        qint64 fNextDrip = 0;
        bool fServerGone = false;
        bool fClosed = false;
        // Set by Answer; from then on Pump does nothing.
        bool fAnswered = false;
        int fNo = 0;
    };

    // Lives on the proxy thread with its listener, timer and pipes as children, so deleting it
    // there frees them all.
    class TProxyServer : public QObject {
    public:
        explicit TProxyServer(std::shared_ptr<TFaultProxy::TState> state)
            : fState(std::move(state))
        {
        }

        quint16 Listen()
        {
            fListener = new QTcpServer(this);
            connect(fListener, &QTcpServer::newConnection, this, [this] {
                // Drains every pending connection on each signal. While offline each one is
                // counted and then aborted at once.
                while (QTcpSocket* s = fListener->nextPendingConnection()) {
                    fState->Connections.fetch_add(1);
                    if (fState->Offline.load()) {
                        s->abort();
                        s->deleteLater();
                        continue;
                    }
                    // Each pipe is a child of the server and is tracked through a QPointer, which
                    // goes null once the pipe deletes itself.
                    fPipes << new TPipe(s, fState, this);
                }
            });
            // Stalls and drips end on time even when no byte comes.
            fTimer = new QTimer(this);
            connect(fTimer, &QTimer::timeout, this, [this] { ForEach([](TPipe* p) { p->Pump(); }); });
            // 10 ms is the finest step for stall ends and drips when no other event pumps.
            fTimer->start(10);
            // Port 0 lets the system pick a free port; a result of 0 means listen failed, and the
            // constructor turns that into an exception.
            return fListener->listen(QHostAddress::LocalHost, 0) ? fListener->serverPort() : 0;
        }

        void CutAll()
        {
            ForEach([](TPipe* p) { p->Cut(); });
        }

    private:
        // Drops the pointers to pipes already deleted, then calls f on a copy of the list, so
        // pipes added or deleted during the calls don't disturb the loop.
        template <class F> void ForEach(F f)
        {
            fPipes.removeAll(nullptr);
            for (const QPointer<TPipe>& p : QList<QPointer<TPipe>>(fPipes))
                if (p)
                    f(p.data());
        }

        std::shared_ptr<TFaultProxy::TState> fState;
        QTcpServer* fListener = nullptr;
        QTimer* fTimer = nullptr;
        QList<QPointer<TPipe>> fPipes;
    };

} // namespace

// The thread starts before the blocking invoke, because that call waits until the proxy thread's
// event loop runs Listen. Listen runs there so that the listener, the timer and the sockets belong
// to that thread; fPort is written there and read here only after the call has returned.
TFaultProxy::TFaultProxy(quint16 targetPort)
    : fState(std::make_shared<TState>())
{
    fState->Target = targetPort;
    fThread = new QThread;
    fThread->setObjectName(QStringLiteral("FaultProxy"));
    auto* server = new TProxyServer(fState);
    server->moveToThread(fThread);
    fServer = server;
    fThread->start();
    QMetaObject::invokeMethod(
        server, [this, server] { fPort = server->Listen(); }, Qt::BlockingQueuedConnection);
    fState->Port = fPort;
    if (fPort == 0)
        throw std::runtime_error("The fault proxy cannot listen on 127.0.0.1");
}

// Deletes the server on its own thread, where its sockets and timer live, and only then stops the
// thread; the shared state stays alive through fState.
TFaultProxy::~TFaultProxy()
{
    QMetaObject::invokeMethod(
        fServer, [server = fServer] { delete server; }, Qt::BlockingQueuedConnection);
    fThread->quit();
    fThread->wait();
    delete fThread;
}

QString TFaultProxy::HostPort() const { return QStringLiteral("127.0.0.1:%1").arg(fPort); }
QString TFaultProxy::BaseURL() const { return QStringLiteral("http://") + HostPort(); }

// Returns only after every pipe has aborted; the pipes themselves are freed on the proxy thread's
// next turn.
void TFaultProxy::CutAll()
{
    QMetaObject::invokeMethod(
        fServer, [server = static_cast<TProxyServer*>(fServer)] { server->CutAll(); }, Qt::BlockingQueuedConnection);
}

// A new call replaces the end, so Stall(0) ends a stall at once; each pipe resumes at its next
// pump.
void TFaultProxy::Stall(int ms) { fState->StallUntilMs = NowMs() + ms; }
bool TFaultProxy::Stalled() const { return NowMs() < fState->StallUntilMs.load(); }

// The flag is set before the cut, so a client that reconnects after being cut is refused.
void TFaultProxy::SetOffline(bool offline)
{
    fState->Offline = offline;
    if (offline)
        CutAll();
}

// Sets the count rather than adding to it; whatever was left of the old count is replaced.
void TFaultProxy::AnswerSessionStartsEmpty(int n) { fState->EmptyStarts = n; }
void TFaultProxy::SetDrip(int ms) { fState->DripMs = ms; }
void TFaultProxy::SetTrace(bool on) { fState->Trace = on; }
// Counts every accepted connection, including those refused while offline.
int TFaultProxy::Connections() const { return fState->Connections.load(); }
int TFaultProxy::EmptySessionAnswers() const { return fState->EmptyAnswers.load(); }
void TFaultProxy::AnswerPollsUnknownSession(int n) { fState->UnknownPolls = n; }
int TFaultProxy::SessionStarts() const { return fState->SessionStarts.load(); }

} // namespace hl::test
