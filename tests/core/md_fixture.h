/*
 * Supplies MdTest, a temporary database with a master-data context. The context's outbox, main
 * window, delayed update, views and SID generator are recording fakes. The cost tree, master data
 * and target time objects are built on that context. The Add helpers insert rows directly with SQL
 * rather than through TMasterData, while Int, Text and Dump read the database back. TMdViews and
 * TMdSettings are the local fakes for the views and the target-time settings.
 */
#pragma once
// A fresh database with the master-data classes wired to recording fakes.

#include "core/costtree.h"
#include "core/db.h"
#include "core/masterdata.h"
#include "core/md_common.h"
#include "core/targettime.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <QProcess>
#include <QSet>
#include <QStringList>

#include <optional>
#include <utility>

namespace hl::test {

// Each refresh appends its name to Calls in call order, and the person id is -1 until set.
class TMdViews : public IMasterDataViews {
public:
    void RefreshCatTable() override { Calls << QStringLiteral("CatTable"); }
    void RefreshJournalEditorCats() override { Calls << QStringLiteral("EditorCats"); }
    void RefreshPersTable() override { Calls << QStringLiteral("PersTable"); }
    void RefreshWorkingHoursPersons() override { Calls << QStringLiteral("WorkingHoursPersons"); }
    void RefreshGroupTable() override { Calls << QStringLiteral("GroupTable"); }
    void RefreshJournalEditorCosts() override { Calls << QStringLiteral("EditorCosts"); }
    void RefreshPTimeTable() override { Calls << QStringLiteral("PTimeTable"); }
    int PersonID() const override { return Person; }
    void SetPersonID(int id) override { Person = id; }

    int Person = -1;
    QStringList Calls;
};

// Settings and a holiday calendar with fixed holidays by (month, day) and
// dated holidays by day number; weekends only when asked for.
class TMdSettings : public ITargetTimeSettings {
public:
    bool InhibtFDPlan() const override { return Inhibit; }
    bool SollSPlaner() const override { return Seasonal; }
    bool UseIndustrieMinutes() const override { return Industrial; }
    // withWeekend makes only Sundays (dayOfWeek 7) non-working, so Saturdays still count as work
    // days. A fixed holiday matches its month and day in any year, while a dated one matches a
    // single day number.
    bool IsWorkDay(int dayNo, bool withWeekend) const override
    {
        const QDate d = DayNoToQDate(dayNo);
        if (withWeekend && d.dayOfWeek() == 7)
            return false;
        if (Fixed.contains(qMakePair(d.month(), d.day())))
            return false;
        return !Dated.contains(dayNo);
    }

    bool Inhibit = false;
    bool Seasonal = false;
    bool Industrial = false;
    // 1 August is a holiday unless a test changes the set.
    QSet<QPair<int, int>> Fixed { qMakePair(8, 1) };
    QSet<int> Dated;
};

class MdTest : public TempDbTest {
protected:
    // ctx, tree, md and target are declared in this order after the fakes, so each is built after
    // what it takes; the fakes are then wired into ctx before any test body runs.
    MdTest()
        : ctx(db, audit, clock)
        , tree(ctx)
        , md(ctx, tree)
        , target(ctx, md, settings)
    {
        ctx.CurrentUserName = QStringLiteral("anna@example.org");
        ctx.Outbox = &outbox;
        mainWindow.Show(0, 7);
        ctx.MainWindow = &mainWindow;
        ctx.DelayedUpdate = &delayed;
        ctx.Views = &views;
        // SIDs come out as NEWSID1, NEWSID2 and so on, counted per fixture instance.
        ctx.GenerateSID = [this] { return QStringLiteral("NEWSID%1").arg(++sidCounter); };
    }

    void AddPers(int id, const QString& first, const QString& last, const QString& sid, int style = 0)
    {
        db.exec(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style, SyncID) VALUES (?, ?, ?, ?, ?)"),
            { id, first, last, style, sid });
    }
    void AddCat(int id, const QString& shortText, const QString& text, const QString& sid)
    {
        db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText, CatText, SyncID) VALUES (?, ?, ?, ?)"),
            { id, shortText, text, sid });
    }
    // parent: nullopt stores NULL.
    void AddGroup(int id, const QString& name, std::optional<int> parent, const QString& sid = QString())
    {
        // A NULL parent differs from parent 0, which other tests pass for the root.
        db.exec(QStringLiteral("INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (?, ?, ?, ?)"),
            { id, name, parent ? QVariant(*parent) : QVariant(), sid });
    }
    // attrib: nullopt stores NULL.
    void AddCost(
        int id, const QString& name, int group, std::optional<int> attrib = 0, const QString& sid = {}, int color = 0)
    {
        // Address is always addr.
        db.exec(QStringLiteral("INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, Address, SyncID) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            { id, name, color, group, attrib ? QVariant(*attrib) : QVariant(), QStringLiteral("addr"), sid });
    }
    void AddJournal(int day, int start, int pers, int cost, int time, int cat = -1)
    {
        // EndTime is start plus time and Time100Min is time, so start 100 with time 50 ends at
        // 150; the category defaults to -1.
        db.exec(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, CatId) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            { day, start, pers, cost, start + time, time, cat });
    }
    void AddPlan(int pers, const TWeekPlan& days)
    {
        db.exec(QStringLiteral("INSERT INTO PTime (PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            { pers, days[0], days[1], days[2], days[3], days[4], days[5], days[6] });
    }
    void AddSeason(int day, int pers, int value)
    {
        db.exec(QStringLiteral("INSERT INTO STime (ActDate, PersID, Day) VALUES (?, ?, ?)"), { day, pers, value });
    }
    int Int(const QString& sql, std::initializer_list<QVariant> params = {})
    {
        const auto v = db.scalar(sql, params);
        return v ? v->toInt() : -999;
    }
    QString Text(const QString& sql, std::initializer_list<QVariant> params = {})
    {
        const auto v = db.scalar(sql, params);
        return v ? v->toString() : QStringLiteral("<none>");
    }
    // The whole database as the sqlite3 command line writes it.
    QString Dump()
    {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), { dbFile(), QStringLiteral(".dump") });
        // The expectation fails after 30 s, but the output read so far is still returned.
        EXPECT_TRUE(p.waitForFinished(30000)) << "sqlite3 command line missing or hanging";
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    TRecordingAudit audit;
    TFixedClock clock;
    TRecordingOutbox outbox;
    TFakeMainWindow mainWindow;
    TRecordingDelayed delayed;
    TMdViews views;
    TMdSettings settings;
    // Feeds GenerateSID above.
    int sidCounter = 0;
    TMasterDataContext ctx;
    TCostTree tree;
    TMasterData md;
    TTargetTime target;
};

} // namespace hl::test
