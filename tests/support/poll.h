#pragma once
// Waiting for a condition that no event announces. Qt Core only: the
// benchmarks that start emulators use it too.

#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace hl::test {

// For a condition that no event of this thread announces (another process,
// or a thread while this one must not turn its event loop): asked again every
// few milliseconds until it holds, false after timeoutMs. The step is only
// the polling rate; nothing depends on its length.
inline bool PollUntil(const std::function<bool()>& done, int timeoutMs, int stepMs = 5)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(stepMs));
    }
    return true;
}

} // namespace hl::test
