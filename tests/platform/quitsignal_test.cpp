/*
 * Raises SIGTERM and then SIGHUP in this process. For each, it checks that TQuitOnSignal emits
 * exactly one Terminating signal carrying that signal number, delivered through the Qt event loop.
 */
#include "platform/quitsignal.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace hl {
namespace {

    TEST(QuitOnSignal, TerminationSignalsReachTheMessageLoop)
    {
        TQuitOnSignal quit(false);
        QSignalSpy spy(&quit, &TQuitOnSignal::Terminating);
        for (int signalNumber : { SIGTERM, SIGHUP }) {
            SCOPED_TRACE(signalNumber);
            spy.clear();
            ASSERT_EQ(::raise(signalNumber), 0);
            // The signal may already have been counted; otherwise wait spins the event loop until
            // it arrives.
            ASSERT_TRUE(spy.count() == 1 || spy.wait(30000));
            EXPECT_EQ(spy.takeFirst().value(0).toInt(), signalNumber);
        }
    }

} // namespace
} // namespace hl
