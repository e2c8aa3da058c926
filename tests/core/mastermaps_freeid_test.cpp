// Journal entries that name a deleted person, category or cost centre (left
// behind by an older program, which kept them at a delete): the id stays
// taken while they name it, so that neither a new local record nor a received
// one shows them as its own.
#include "core/datastores.h"
#include "core/db.h"
#include "core/masterdata.h"
#include "support/demodb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

namespace hl::test {
namespace {

    // kMe is the origin of local writes and the user named at each delete, while kDoc is a
    // different origin, so Receive takes its record as coming from another installation.
    const QString kMe = QStringLiteral("anna");
    const QString kDoc = QStringLiteral("doc9");

    // One case per kind of master record, so that the single test body runs unchanged for persons,
    // categories and cost centres.
    struct TFreedIdCase {
        const char* Name;
        const char* Column; // the Journal column that names the record
        // Returns the id the master data would hand out next for this kind.
        std::function<int(TMasterData&)> FreeId;
        // Write stores the record locally under a chosen id, and Receive takes it as sent by the
        // given origin, which also chose the id; both report success.
        std::function<bool(TMasterData&, const QString& sid, int id, const QString& origin)> Write;
        std::function<bool(TMasterData&, const QString& sid, int id, const QString& origin)> Receive;
        std::function<bool(TMasterData&, const QString& sid)> Remove;
        // Reads back the id under which a sid ended up, which after Receive may differ from the id
        // that was sent.
        std::function<bool(TMasterData&, const QString& sid, int& id)> IdOf;
    };

    // Lets gtest print a failing case by its name rather than as raw bytes.
    void PrintTo(const TFreedIdCase& c, std::ostream* os) { *os << c.Name; }

    const TFreedIdCase kCases[] = {
        { "person", "PersId", [](TMasterData& md) { return md.GetFreePersId(); },
            [](TMasterData& md, const QString& sid, int id, const QString& origin) {
                return md.InsertOrUpdatePersonel(sid, QStringLiteral("Old"), QStringLiteral("Timer"), {}, {}, {}, 0,
                    0.0, 0, id, origin, uaCloudSynch);
            },
            [](TMasterData& md, const QString& sid, int id, const QString& origin) {
                return md.ReceivePersonel(sid, QStringLiteral("New"), QStringLiteral("Comer"), {}, {}, {}, 0, 0.0, 0,
                    id, origin, uaGUIDelayed);
            },
            [](TMasterData& md, const QString& sid) { return md.DeletePersonel(sid, kMe, uaCloudSynch); },
            [](TMasterData& md, const QString& sid, int& id) { return md.TryGetPersonIDbySID(sid, id); } },
        { "category", "CatId", [](TMasterData& md) { return md.GetFreeCatId(); },
            [](TMasterData& md, const QString& sid, int id, const QString& origin) {
                return md.InsertOrUpdateCat(
                    sid, QStringLiteral("Old"), QStringLiteral("OLD"), id, origin, uaCloudSynch);
            },
            [](TMasterData& md, const QString& sid, int id, const QString& origin) {
                return md.ReceiveCat(sid, QStringLiteral("New"), QStringLiteral("NEW"), id, origin, uaGUIDelayed);
            },
            [](TMasterData& md, const QString& sid) { return md.DeleteCat(sid, kMe, uaCloudSynch); },
            [](TMasterData& md, const QString& sid, int& id) { return md.TryGetCatIDbySID(sid, id); } },
        { "cost centre", "CostId", [](TMasterData& md) { return md.GetFreeCostId(); },
            [](TMasterData& md, const QString& sid, int id, const QString& origin) {
                return md.InsertOrUpdateCost(
                    sid, QStringLiteral("Old"), 0, 0, id, 0, {}, origin, true, false, uaCloudSynch);
            },
            [](TMasterData& md, const QString& sid, int id, const QString& origin) {
                return md.ReceiveCost(sid, {}, QStringLiteral("New"), 0, 0, id, {}, {}, origin, uaGUIDelayed);
            },
            [](TMasterData& md, const QString& sid) { return md.DeleteCost(sid, kMe, uaCloudSynch); },
            [](TMasterData& md, const QString& sid, int& id) { return md.TryGetCostIDbySID(sid, id); } },
    };

    class FreedIdTest : public ::testing::TestWithParam<TFreedIdCase> {
    protected:
        // Counts the Journal rows whose given column holds id; the column name is spliced into the
        // SQL text because SQLite can bind only values, and it only ever comes from kCases.
        int Entries(const char* column, int id)
        {
            return demo.DM()
                .Db()
                .scalar(QStringLiteral("SELECT count(*) FROM Journal WHERE %1 = ?").arg(QLatin1String(column)), { id })
                ->toInt();
        }

        // A fresh demo database with its data stores for each test, so ids handed out in one case
        // never leak into another.
        TDemoData demo;
    };

    TEST_P(FreedIdTest, TheIdOfADeletedRecordWithEntriesIsNotTakenAgain)
    {
        const TFreedIdCase& c = GetParam();
        TMasterData& md = demo.Stores().Master();
        TDatabase& db = demo.DM().Db();
        const QString oldSid = md.GenerateSID();
        // old is free at this point, so the record written next takes it.
        const int old = c.FreeId(md);
        ASSERT_TRUE(c.Write(md, oldSid, old, kMe));
        ASSERT_TRUE(c.Remove(md, oldSid));
        // An entry of the deleted record, with the ids of the demo for the others.
        const QString column = QLatin1String(c.Column);
        // Only the column of the case names old; the others get ids the demo has (person 1, the
        // smallest cost centre) and CatId -1 for an entry without a category.
        db.exec(
            QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                           "VALUES (46100, 100000, ?, ?, 110000, 10000, 'left behind', ?)"),
            { column == QLatin1String("PersId") ? old : 1,
                column == QLatin1String("CostId") ? old
                                                  : db.scalar(QStringLiteral("SELECT MIN(CostId) FROM Cost"))->toInt(),
                column == QLatin1String("CatId") ? old : -1 });
        // Checks that the entry landed in the right column before the test relies on it.
        ASSERT_EQ(Entries(c.Column, old), 1);

        // A new local record.
        const int fresh = c.FreeId(md);
        // The entry still names old after the delete, so the next free id has to lie past it.
        EXPECT_GT(fresh, old);
        const QString localSid = md.GenerateSID();
        ASSERT_TRUE(c.Write(md, localSid, fresh, kMe));
        // The new local record starts with no entries, so the orphaned entry is not shown as its
        // own.
        EXPECT_EQ(Entries(c.Column, fresh), 0);

        // A record of another installation that the old id was free for there.
        const QString receivedSid = md.GenerateSID();
        // The sender chose old because it was free there; here old still has an entry, so the
        // record has to be stored under another id.
        ASSERT_TRUE(c.Receive(md, receivedSid, old, kDoc));
        int received = -1;
        ASSERT_TRUE(c.IdOf(md, receivedSid, received));
        // The received record was moved off old, it has no entries, and the orphaned entry still
        // names old and nothing else.
        EXPECT_NE(received, old);
        EXPECT_EQ(Entries(c.Column, received), 0);
        EXPECT_EQ(Entries(c.Column, old), 1);
    }

    // gtest test names allow only letters, digits and underscores, so the space in "cost centre"
    // becomes an underscore.
    INSTANTIATE_TEST_SUITE_P(
        Records, FreedIdTest, ::testing::ValuesIn(kCases), [](const testing::TestParamInfo<TFreedIdCase>& info) {
            std::string name = info.param.Name;
            std::replace(name.begin(), name.end(), ' ', '_');
            return name;
        });

} // namespace
} // namespace hl::test
