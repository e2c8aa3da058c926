#pragma once
// A loopback TCP proxy in front of a service on 127.0.0.1 that stands in for a
// bad network: it cuts every open connection, stalls all traffic for a while,
// takes connections only to close them (offline), answers listen-session
// starts with "200 OK" and an empty body and a session's polls as unknown to
// the server, and drips the server's bytes one at
// a time. Everything else passes unchanged.
//
// It runs on a thread of its own, so that the GUI thread's and workers'
// synchronous requests pass while the test waits.

#include <QString>

#include <atomic>
#include <memory>

class QThread;
class QObject;

namespace hl::test {

class TFaultProxy {
public:
    explicit TFaultProxy(quint16 targetPort);
    ~TFaultProxy();
    TFaultProxy(const TFaultProxy&) = delete;
    TFaultProxy& operator=(const TFaultProxy&) = delete;

    quint16 Port() const { return fPort; }
    QString HostPort() const; // "127.0.0.1:port"
    QString BaseURL() const; // "http://127.0.0.1:port"

    // Cuts every open connection, both ways, without an end.
    void CutAll();
    // Holds every byte, both ways, for so long; connections stay open.
    void Stall(int ms);
    bool Stalled() const; // a stall holds the traffic now
    // While offline, new connections are closed at once and open ones cut.
    void SetOffline(bool offline);
    // The next n listen-session starts are answered "200 OK" with an empty body.
    void AnswerSessionStartsEmpty(int n);
    // The next n polls of a listen session are answered as a server that no
    // longer knows the session does ("400 Bad Request").
    void AnswerPollsUnknownSession(int n);
    // The server's bytes reach the client one at a time, this far apart (0: off).
    void SetDrip(int ms);
    // Each request line, answer status line and cut goes to stderr, timed.
    void SetTrace(bool on);

    int Connections() const; // accepted so far
    int EmptySessionAnswers() const; // sent so far
    int SessionStarts() const; // listen-session starts passed to the service so far

    struct TState; // shared with the proxy's thread

private:
    std::shared_ptr<TState> fState;
    QThread* fThread = nullptr;
    QObject* fServer = nullptr;
    quint16 fPort = 0;
};

} // namespace hl::test
