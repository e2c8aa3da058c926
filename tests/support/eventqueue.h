#pragma once
// Waiting for what is already queued, instead of waiting for time to pass.

#include <QTest>
#include <QTimer>

#include <memory>

namespace hl::test {

// Runs the event loop until every call and zero timer queued before this one
// has run: a zero timer queued now comes after them. That is the moment to
// check that something queued did not happen. False after timeoutMs.
inline bool RunQueuedEvents(int timeoutMs = 10000)
{
    auto ran = std::make_shared<bool>(false);
    QTimer::singleShot(0, [ran] { *ran = true; });
    return QTest::qWaitFor([ran] { return *ran; }, timeoutMs);
}

} // namespace hl::test
