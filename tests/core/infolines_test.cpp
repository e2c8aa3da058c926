// The engine's lines of the information dialog and the problem report, read
// from the parts of the engine they show: the account, the watermark and the
// counters, each its own number so that two read the wrong way round show.
#include "core/infolines.h"
#include "core/syncengine.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace hl;

namespace {

// Only AuthUID and AuthState feed the lines; State is set per case, and the other members return
// empty values or do nothing.
class TAccount : public ISyncAccount {
public:
    bool CheckFBID(const QString&) const override { return true; }
    void StartUserLogin(const QString&, const QString&, TOnAuthenticated) override { }
    void ChangeOwnPassword(const QString&, TOnSyncOk, TOnSyncFailed) override { }
    TAuthState AuthState() const override { return State; }
    QString AuthFailReason() const override { return {}; }
    QString AuthUID() const override { return QStringLiteral("uid-7"); }
    QString AuthEMail() const override { return {}; }
    QString UserInfo() const override { return {}; }

    TAuthState State = asLoggedIn;
};

class TWatermark : public ISyncWatermark {
public:
    // Last is set by each case before the lines are read.
    QDateTime LastUTCSynch() const override { return Last; }
    void SetLastUTCSynch(const QDateTime& utc) override { Last = utc; }
    QStringList LastUTCSynchIDs() const override { return {}; }
    void SetLastUTCSynchIDs(const QStringList&) override { }

    QDateTime Last;
};

// Cat returns 6, yet the expected Rcv line lists it after CGrp=8. This shows the line's order is
// not the order of the numbers.
class TCounters : public ISyncCounters {
public:
    int PendingQueueCmd() const override { return 1; }
    int TotalProcessedQueueCmd() const override { return 2; }
    int UpdatedJournals() const override { return 3; }
    int UpdatedExpenses() const override { return 4; }
    int UpdatedPersonel() const override { return 5; }
    int UpdatedCat() const override { return 6; }
    int UpdatedCost() const override { return 7; }
    int UpdatedCostGrp() const override { return 8; }
    int UpdatedPSTime() const override { return 9; }
    int UpdatedControl() const override { return 10; }
    int UpdatedDelayed() const override { return 11; }
    int UpdatedGUI() const override { return 12; }
};

} // namespace

TEST(InfoLinesTest, TheEngineLinesShowEachPartInItsPlace)
{
    TAccount account;
    TWatermark watermark;
    const TCounters counters;
    // The expectation formats this UTC time as local time with the default locale's short format,
    // so it holds in any zone or locale.
    const QDateTime last(QDate(2026, 3, 18), QTime(9, 15), Qt::UTC);
    const struct {
        const char* Name;
        bool ProblemReport;
        QDateTime Last;
        TAuthState State;
        QStringList Lines;
    } cases[] = {
        { "information dialog", false, last, asLoggedIn,
            { "UID: uid-7", "LastSynch: " + QLocale().toString(last.toLocalTime(), QLocale::ShortFormat),
                "Sending Sync: pending=1, processed=2", "Rcv: Jour=3,Exps=4,Pers=5,Cost=7,CGrp=8,Cat=6,PSTm=9,Ctrl=10",
                "Upd: 12 (Delayed: 11)", "AuthState: LoggedIn" } },
        // Its readers know the line of the received changes without a
        // separator before "PSTime=", and no Control count.
        { "problem report, nothing received yet", true, QDateTime(), asFailed,
            { "UID: uid-7", "LastSynch: ", "Sending Sync: pending=1, processed=2",
                "Rcv: Jour=3,Exps=4,Pers=5,Cost=7,CGrp=8,Cat=6PSTime=9", "Upd: 12 (Delayed: 11)",
                "AuthState: Failed" } },
    };
    // The same account and watermark objects serve both cases, so each case sets both fields
    // before the call.
    for (const auto& c : cases) {
        watermark.Last = c.Last;
        account.State = c.State;
        EXPECT_EQ(EngineStateLines(account, watermark, counters, c.ProblemReport), c.Lines) << c.Name;
    }
}
