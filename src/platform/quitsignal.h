#pragma once
// The termination signals of the session (log-out, shut-down, kill) end the
// program through its message loop, so that its shut-down runs as after a
// close of the main window instead of the process just vanishing.

#include <QObject>

namespace hl {

class TQuitOnSignal : public QObject {
    Q_OBJECT
public:
    // Catches SIGTERM, SIGINT and SIGHUP for the lifetime of this object; one
    // object per process. quitApplication: a signal also quits the application.
    explicit TQuitOnSignal(bool quitApplication = true, QObject* parent = nullptr);
    ~TQuitOnSignal() override;

Q_SIGNALS:
    // A termination signal arrived.
    void Terminating(int signalNumber);

private:
    void OnSignal();
    bool fQuitApplication;
};

} // namespace hl
