#include "cloud/listenerthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QTimer>

namespace hl {

void TListenerThread::OpenWaits()
{
    QMutexLocker lock(&fWaitLock);
    fWaiter = new QObject();
}

void TListenerThread::CloseWaits()
{
    QMutexLocker lock(&fWaitLock);
    delete fWaiter.data();
    fWaiter = nullptr;
}

bool TListenerThread::WaitOnLoop(int Ms, QNetworkReply* Reply)
{
    QEventLoop loop;
    fCurrentLoop = &loop;
    // checked once the loop is known: a cancel posted from now on ends it
    if (fStopWaiting || (Reply && Reply->isFinished())) {
        fCurrentLoop = nullptr;
        return false;
    }
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (Reply)
        QObject::connect(Reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (Ms >= 0)
        timer.start(Ms);
    loop.exec();
    fCurrentLoop = nullptr;
    return timedOut;
}

void TListenerThread::CancelWait()
{
    QMutexLocker lock(&fWaitLock);
    if (fWaiter)
        QMetaObject::invokeMethod(
            fWaiter, [this] { QuitWait(); }, Qt::QueuedConnection);
}

void TListenerThread::QuitWait()
{
    if (fCurrentLoop)
        fCurrentLoop->quit();
}

void TListenerThread::RequestStop()
{
    if (fStopWaiting.exchange(true))
        return;
    requestInterruption();
    CancelWait();
}

void TListenerThread::WaitRunning(int TimeOutInMS)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (isRunning() && elapsed.elapsed() < TimeOutInMS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(static_cast<unsigned long>(fStopStepMs));
        if (elapsed.elapsed() * 2 > TimeOutInMS)
            CancelWait();
    }
    // let the termination handler run while this object surely exists
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread() && EndedFully())
        QCoreApplication::sendPostedEvents(this);
}

void TListenerThread::Deliver(std::function<void()> Event, bool Direct, bool Blocking)
{
    if (Silenced())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (Direct || !app || QThread::currentThread() == app->thread()) {
        Event();
        return;
    }
    Post(std::move(Event), Blocking);
}

void TListenerThread::Post(std::function<void()> Event, bool Blocking)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Posted to the application, which outlives every owner, and checked
    // there: the owner may be destroyed on the GUI thread at any moment
    // while this thread posts. An owner of its own is not silenced by the
    // release: only its life bounds what it hears.
    std::shared_ptr<std::atomic<bool>> released = fOwnContext ? nullptr : fReleased;
    QMetaObject::invokeMethod(
        app,
        [released = std::move(released), owner = fContext, event = std::move(Event)] {
            if ((!released || !released->load()) && owner)
                event();
        },
        Blocking ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

bool TListenerThread::EndedFully()
{
    if (isRunning())
        return false;
    wait();
    return true;
}

void TListenerThread::ReleaseThread(TListenerThread* Listener)
{
    if (!Listener)
        return;
    Listener->fReleased->store(true);
    Listener->RequestStop();
    Listener->CancelWait();
    // Connected before looking: a thread that ends in between is deleted
    // either way (a second deleteLater is harmless).
    QObject::connect(Listener, &QThread::finished, Listener, &QObject::deleteLater);
    if (Listener->EndedFully())
        Listener->deleteLater();
}

} // namespace hl
