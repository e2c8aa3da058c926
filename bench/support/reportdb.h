#pragma once
// Master data the report and export benchmarks share: six folders in two
// levels, 30 cost centres spread over them, 20 persons and five categories;
// a year of journal entries on them; and the database they stand in.

#include "core/audit.h"
#include "core/clock.h"
#include "core/costtree.h"
#include "core/db.h"
#include "core/encodings.h"
#include "core/schema.h"
#include "reports/dbreportsource.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace hl::bench {

class TNoAudit : public IAuditTrail {
public:
    void AuditTrail(TAuditTrigger, TAuditImportancy, const QString&, TDateTime) override { }
};

inline void FillReportMasterData(TDatabase& db)
{
    for (int g = 1; g <= 6; ++g)
        db.exec(QStringLiteral("INSERT INTO CostGrp(GroupID, GroupName, Parent) VALUES (?, ?, ?)"),
            { g, QStringLiteral("Folder %1").arg(g), g <= 3 ? 0 : g - 3 });
    for (int c = 1; c <= 30; ++c)
        db.exec(QStringLiteral("INSERT INTO Cost(CostId, CostName, Color, GroupID, Attrib) VALUES (?, ?, 0, ?, 0)"),
            { c, QStringLiteral("Cost centre %1").arg(c), 1 + c % 6 });
    for (int p = 1; p <= 20; ++p)
        db.exec(QStringLiteral("INSERT INTO Pers(PersID, FirstName, LastName, Style) VALUES (?, ?, ?, 0)"),
            { p, QStringLiteral("First%1").arg(p), QStringLiteral("Last%1").arg(p) });
    for (int k = 1; k <= 5; ++k)
        db.exec(QStringLiteral("INSERT INTO Cat(CatId, CatText, ShortText) VALUES (?, ?, ?)"),
            { k, QStringLiteral("Category %1").arg(k), QStringLiteral("C%1").arg(k) });
}

// How a person's working day of the year looks: Entries entries of Length
// units, the first at FirstStart and one every Step.
struct TJournalDayShape {
    int Entries = 0;
    int FirstStart = 0;
    int Step = 0;
    int Length = 0;
    QString Text; // %1 is the entry's number in the day
    bool SomeUncategorised = false; // every sixth entry of a day without category
};

// Entries for the 20 persons on every working day of [firstDay, firstDay +
// days), on the 30 cost centres in turn; returns how many.
inline int FillReportJournal(TDatabase& db, int firstDay, int days, const TJournalDayShape& shape)
{
    TStatement ins(db,
        QStringLiteral("INSERT INTO Journal(ActDate, StartTime, PersId, CostId, EndTime, Time100Min, "
                       "Text, CatId) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    int rows = 0;
    for (int d = firstDay; d < firstDay + days; ++d) {
        if (DayNoToQDate(d).dayOfWeek() > 5)
            continue;
        for (int p = 1; p <= 20; ++p) {
            for (int e = 0; e < shape.Entries; ++e) {
                const int start = shape.FirstStart + e * shape.Step;
                ins.reset();
                ins.bind(1, d).bind(2, start).bind(3, p).bind(4, 1 + (d + p * 7 + e) % 30);
                ins.bind(5, start + shape.Length).bind(6, shape.Length);
                ins.bind(7, shape.Text.arg(e));
                ins.bind(8, shape.SomeUncategorised && e % 6 == 5 ? -1 : 1 + (p + e) % 5);
                ins.exec();
                ++rows;
            }
        }
    }
    return rows;
}

// A new database in a temporary folder with the shared master data and what
// fill adds, written in one transaction; the cost tree and a report source
// whose default target time is defaultSoll stand on it.
struct TReportDb {
    QTemporaryDir Dir;
    TDatabase Db;
    TNoAudit Audit;
    std::unique_ptr<TMasterDataContext> Ctx;
    std::unique_ptr<TCostTree> Tree;
    std::unique_ptr<TDbReportSource> Source;

    TReportDb(const std::function<void(TDatabase&)>& fill, TDefaultSoll defaultSoll)
    {
        Db.open(Dir.filePath(QStringLiteral("Horalog.sdb")), TDatabase::OpenMode::ReadWriteCreate);
        CreateSchema(Db);
        TTransaction t(Db);
        FillReportMasterData(Db);
        fill(Db);
        t.commit();
        Ctx = std::make_unique<TMasterDataContext>(Db, Audit, TSystemClock::Instance());
        Tree = std::make_unique<TCostTree>(*Ctx);
        Source = std::make_unique<TDbReportSource>(
            Db, *Tree, std::move(defaultSoll), [] { return TSystemClock::Instance().NowDateTime(); });
    }
};

} // namespace hl::bench
