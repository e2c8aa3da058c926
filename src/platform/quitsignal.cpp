/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal through a socket pair. The C handler writes
 * the signal number as one byte to the write end. A QSocketNotifier on the read end wakes the
 * message loop, and OnSignal reads the byte, emits Terminating and, if asked, exits the
 * application. The socket pair and the saved handlers are process-wide statics, so the constructor
 * refuses a second object while one exists. The destructor puts the previous handlers back before
 * closing both ends and then marks the pair unused again, so a later object can be made.
 */
#include "platform/quitsignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace hl {

namespace {

    constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };
    // Both ends at -1 mean that no TQuitOnSignal exists; the constructor tests the read end for
    // this.
    int gPipe[2] = { -1, -1 };
    // The handlers in place before the constructor, at the same index as their signal in kSignals;
    // the destructor restores them from here.
    struct sigaction gPrevious[std::size(kSignals)];

    // Only what is allowed in a signal handler: write the number to the pipe;
    // the message loop reads it.
    extern "C" void OnTerminationSignal(int signalNumber)
    {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // The result is ignored: the write end is non-blocking, so when the socket buffer is full
        // the byte is dropped instead of the handler blocking.
        [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    }

} // namespace

TQuitOnSignal::TQuitOnSignal(bool quitApplication, QObject* parent)
    : QObject(parent)
    , fQuitApplication(quitApplication)
{
    // A second object would overwrite the shared socket pair and saved handlers.
    if (gPipe[0] >= 0)
        throw std::logic_error("only one TQuitOnSignal per process");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPipe) != 0)
        throw std::runtime_error("no socket pair for the termination signals");
    ::fcntl(gPipe[1], F_SETFL, ::fcntl(gPipe[1], F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TQuitOnSignal::OnSignal);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action = {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls interrupted by one of these signals resume instead of
        // failing with EINTR elsewhere in the program.
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
    }
}

TQuitOnSignal::~TQuitOnSignal()
{
    // The handlers are restored first, so no handler can write to a descriptor that is already
    // closed.
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TQuitOnSignal::OnSignal()
{
    unsigned char byte = 0;
    // A failed or empty read emits nothing.
    if (::read(gPipe[0], &byte, 1) != 1)
        return;
    Q_EMIT Terminating(byte);
    if (fQuitApplication)
        QCoreApplication::exit(0);
}

} // namespace hl
