#pragma once
// What the listeners of the document and the real-time database services
// share: a thread with its own event loop whose waits a stop ends at once,
// callbacks handed to the GUI thread, and letting go of a thread that is
// still busy (it may wait for the network) without blocking the caller.

#include <QMutex>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class QEventLoop;
class QNetworkReply;

namespace hl {

class TListenerThread : public QThread {
public:
    // A stop has been asked for.
    bool IsStopped() const { return fStopWaiting; }
    // GUI thread, before the start: what stands for the handle of callers
    // that name no owner (null: the listener itself). Like the release, its
    // end silences them.
    void SetGuard(QObject* Guard)
    {
        fGuard = Guard ? Guard : this;
        if (!fOwnContext)
            fContext = fGuard;
    }

protected:
    explicit TListenerThread(int StopStepMs)
        : fStopStepMs(StopStepMs)
    {
    }

    // Listener thread, at the start and the end of its run: the object that
    // a stop's cancel is posted to.
    void OpenWaits();
    void CloseWaits();
    // Listener thread: waits for the reply (if any) or Ms (none: no limit);
    // a stop, QuitWait or CancelWait end it. True when the time ran out.
    bool WaitOnLoop(int Ms, QNetworkReply* Reply);
    void Pause(int Ms) { WaitOnLoop(Ms, nullptr); }
    // Any thread: ends the listener thread's current wait.
    void CancelWait();
    // Listener thread.
    void QuitWait();
    // Sets the stop flag; the first time also asks the thread to end and
    // cancels its wait.
    void RequestStop();
    // GUI thread: waits up to TimeOutInMS for the end of the thread while
    // processing the GUI's events (the thread may wait for them); from half
    // the time on the wait is cancelled again in every step.
    void WaitRunning(int TimeOutInMS);
    // GUI thread, before the start: the object whose life bounds the
    // callbacks (null: the guard). An event that is still queued when it
    // goes is dropped: a gone owner hears nothing.
    void SetContext(QObject* Context)
    {
        fContext = Context ? Context : fGuard.data();
        fOwnContext = Context != nullptr;
    }
    // Runs an event on the GUI thread: directly when asked for (or already
    // there), else queued or blocking. Nothing runs once silenced.
    void Deliver(std::function<void()> Event, bool Direct, bool Blocking = false);
    // Always queued (or blocking) to the GUI thread, never run at once.
    void Post(std::function<void()> Event, bool Blocking = false);
    // What a queued event checks on the GUI thread before it runs.
    QPointer<QObject> Context() const { return fContext; }
    // The release silences the callers that named no owner (the handle they
    // held was the only guard they had); an owner that named itself hears
    // every callback while it lives, the stop's included.
    bool Silenced() const { return !fOwnContext && fReleased->load(); }
    // Lets go: the object deletes itself once its thread has ended.
    static void ReleaseThread(TListenerThread* Listener);
    // True once the thread is wholly over, or never started. isRunning()
    // turns false as the thread begins to finish, before its finished
    // signal goes out: whoever moves on at that moment (and deletes the
    // object) loses the end's handler. So the short rest is waited for.
    bool EndedFully();

    std::atomic<bool> fStopWaiting { false };
    int fStopStepMs;

private:
    std::shared_ptr<std::atomic<bool>> fReleased = std::make_shared<std::atomic<bool>>(false);
    // Set on the GUI thread while the thread is not running; the thread
    // only copies it.
    QPointer<QObject> fGuard { this };
    QPointer<QObject> fContext { this };
    bool fOwnContext = false;
    QMutex fWaitLock;
    QPointer<QObject> fWaiter;
    QEventLoop* fCurrentLoop = nullptr; // listener thread only
};

} // namespace hl
