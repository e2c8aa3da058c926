/*
 * Builds a fixed test database for the PDF report tests and the objects that read it. SetUpWith
 * runs the base temp-database setup and inserts three cost groups (group 2 nested under group 1),
 * three cost centres, two persons and two categories. It then builds the master-data context, the
 * cost tree and the report source in that order, each from the one before. The target callback is
 * moved into the source, and the source's now callback reads the fixed clock. SetUpWith must run
 * before Add or any use of ctx, tree or source, because those pointers stay null until then.
 */
#pragma once
// A small database of folders, cost centres, two persons and two categories
// for the reports that are written to PDF and read back with poppler.

#include "repfixtures.h"

#include "core/costtree.h"
#include "core/db.h"
#include "reports/dbreportsource.h"
#include "reports/reportsettings.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <functional>
#include <memory>

namespace hl::test {

class TPdfReportTest : public TempDbTest {
protected:
    // One hour in journal and target units, so 8 * H is an eight-hour day.
    static constexpr int H = 10000;

    // target: the hours a person owes on a day, in 1/10000 hour.
    void SetUpWith(std::function<int(TDateTime)> target)
    {
        TempDbTest::SetUp();
        db.execScript(QStringLiteral(
            "INSERT INTO CostGrp(GroupID, GroupName, Parent, SyncID) VALUES (1, 'Projects', 0, 'g1'), "
            "(2, 'Web', 1, 'g2'), (3, 'Admin', 0, 'g3');"
            "INSERT INTO Cost(CostId, CostName, Color, GroupID, Attrib) VALUES (1, 'Alpha', 0, 2, 0), "
            "(2, 'Beta', 0, 1, 0), (3, 'Office', 0, 3, NULL);"
            "INSERT INTO Pers(PersID, FirstName, LastName, Style) VALUES (1, 'Anna', 'Adler', 0), "
            "(2, 'Bert', 'Brandt', 1);"
            "INSERT INTO Cat(CatId, CatText, ShortText) VALUES (1, 'Development', 'DEV'), (2, 'Meeting', 'MTG');"));
        ctx = std::make_unique<TMasterDataContext>(db, audit, clock);
        tree = std::make_unique<TCostTree>(*ctx);
        source
            = std::make_unique<TDbReportSource>(db, *tree, std::move(target), [this] { return clock.NowDateTime(); });
        settings.SumCat = 1;
        settings.ApplyLayout();
    }

    // Time100Min is stored as end - start: 8 * H to 18 * H gives 100000, ten hours. A null
    // QVariant for cat leaves the category NULL.
    void Add(int day, int start, int end, int pers, int cost, const QString& text, const QVariant& cat)
    {
        db.exec(QStringLiteral("INSERT INTO Journal(ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, "
                               "CatId) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            { day, start, pers, cost, end, end - start, text, cat });
    }

    TRecordingAudit audit;
    TFixedClock clock;
    TScriptedPrompt prompt;
    TReportSettings settings;
    std::unique_ptr<TMasterDataContext> ctx;
    std::unique_ptr<TCostTree> tree;
    std::unique_ptr<TDbReportSource> source;
};

} // namespace hl::test
