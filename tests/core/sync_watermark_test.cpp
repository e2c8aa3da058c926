// The receive watermark is kept in the commit of the change it covers: after a
// crash an installation neither reads everything again nor skips a change
// that was not stored.
#include "core/datastores.h"
#include "core/db.h"
#include "core/syncreceive.h"
#include "core/syncstore.h"
#include "support/demodb.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace hl::test {
namespace {

    // Each test gets a fresh demo database and one receiver working on that database's stores, so
    // rows and Control values from one test never reach another.
    class SyncWatermarkTest : public ::testing::Test {
    protected:
        QString Value(const char* sql)
        {
            const auto v = demo.DM().Db().scalar(QString::fromLatin1(sql));
            return v ? v->toString() : QStringLiteral("<none>");
        }
        // Hands the receiver one category change and returns whether it was applied. The SID also
        // serves as the document id, and uaGUIDelayed is passed as the update mode.
        bool Cat(const QString& sid, int id)
        {
            return receiver.OnReceived(
                TCategoryChange { sid, QStringLiteral("Received"), QStringLiteral("RC"), id }, sid, uaGUIDelayed);
        }

        TDemoData demo;
        TSyncReceiver receiver { demo.Stores() };
    };

    TEST_F(SyncWatermarkTest, TheWatermarkIsStoredWithTheChangeAndNotWithoutIt)
    {
        // A receive mark is a UTC time with milliseconds plus the ids of the documents it covers.
        // Control is expected to hold the time as ISO text ending in Z, and the ids joined by
        // commas.
        const TReceiveMark first { QDateTime(QDate(2026, 3, 18), QTime(8, 0, 1, 250), Qt::UTC),
            { QStringLiteral("D1"), QStringLiteral("D2") } };
        // The ASSERT inside the lambda only leaves the lambda, not the test; a change that is not
        // applied is still reported as a failure.
        receiver.ReceiveInOneCommit(first, [&] { ASSERT_TRUE(Cat(QStringLiteral("WM1"), 50)); });
        EXPECT_EQ(Value("SELECT count(*) FROM Cat WHERE SyncID = 'WM1'"), QStringLiteral("1"));
        EXPECT_EQ(Value("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.LastJournalId'"),
            QStringLiteral("2026-03-18T08:00:01.250Z"));
        EXPECT_EQ(
            Value("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.LastJournalIds'"), QStringLiteral("D1,D2"));

        // A commit that fails keeps neither the change nor the later watermark.
        const TReceiveMark second { QDateTime(QDate(2026, 3, 18), QTime(8, 0, 2), Qt::UTC), { QStringLiteral("D3") } };
        // The callback applies the change and then throws. Afterwards there is no WM2 row and the
        // time from the first mark is still stored, so the change and the watermark go back
        // together.
        EXPECT_THROW(receiver.ReceiveInOneCommit(second,
                         [&] {
                             Cat(QStringLiteral("WM2"), 51);
                             throw std::runtime_error("disk full");
                         }),
            std::runtime_error);
        EXPECT_EQ(Value("SELECT count(*) FROM Cat WHERE SyncID = 'WM2'"), QStringLiteral("0"));
        EXPECT_EQ(Value("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.LastJournalId'"),
            QStringLiteral("2026-03-18T08:00:01.250Z"));

        // An own document passes with nothing to apply and still moves the watermark.
        receiver.ReceiveInOneCommit(second, {});
        // An empty callback still stores the mark, and the new ids replace "D1,D2" instead of
        // being added to them.
        EXPECT_EQ(Value("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.LastJournalIds'"), QStringLiteral("D3"));
    }

    TEST_F(SyncWatermarkTest, AChangeNotAppliedIsWrittenWholeIntoTheAuditTrail)
    {
        // The entry names its person and cost centre only by SID. The expected audit text holds
        // both SIDs, the date and times as plain numbers, the text, and the document id in
        // brackets at the end.
        const TSyncChange change = TJournalEntry { .PersSID = QStringLiteral("SP"),
            .CostSID = QStringLiteral("SC"),
            .ActDate = 46100,
            .StartTime = 80000,
            .EndTime = 90000,
            .Text = QStringLiteral("their text") };
        receiver.OnChangeNotApplied(change, QStringLiteral("DOC9"), TNotAppliedReason::HeldBack);
        EXPECT_EQ(Value("SELECT count(*) FROM AuditTrail WHERE Message LIKE 'Received change held back%' "
                        "AND Message LIKE '%person SP, cost center SC%46100/80000/90000%their text%(DOC9)'"),
            QStringLiteral("1"));
    }

} // namespace
} // namespace hl::test
