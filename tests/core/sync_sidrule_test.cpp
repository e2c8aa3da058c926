// Received persons, categories and cost centres are placed by their SID: two
// installations that create a record at the same time give both the same id,
// and neither may lose its own record to the other's.
#include "md_fixture.h"

#include "core/db.h"

#include <gtest/gtest.h>

#include <functional>

namespace hl::test {
namespace {

    const QString kDoc = QStringLiteral("doc1");

    struct TSidRuleCase {
        const char* Name;
        std::function<void(MdTest&)> SeedLocal; // the local record with id 8 and SID "MINE"
        std::function<bool(TMasterData&, int id, const QString& text)> Receive; // the other's record "THEIRS" under id
        const char* Rows; // SELECT id, SyncID, name ... ORDER BY id
        const char* Inconsistent;
    };

    class SidRuleTest : public MdTest {
    public:
        using MdTest::AddCat;
        using MdTest::AddCost;
        using MdTest::AddPers;

        QStringList Rows(const char* sql)
        {
            QStringList rows;
            TStatement st(db, QString::fromLatin1(sql));
            while (st.step())
                rows << QStringLiteral("%1 %2 %3").arg(st.integer(0)).arg(st.text(1), st.text(2));
            return rows;
        }
    };

    TEST_F(SidRuleTest, ARecordIsKnownByItsSidAndNeverReplacesAnotherSidsRecord)
    {
        const TSidRuleCase cases[] = {
            { "category",
                [](MdTest& t) {
                    static_cast<SidRuleTest&>(t).AddCat(
                        8, QStringLiteral("M"), QStringLiteral("mine"), QStringLiteral("MINE"));
                },
                [](TMasterData& md, int id, const QString& text) {
                    return md.ReceiveCat(QStringLiteral("THEIRS"), text, QStringLiteral("T"), id, kDoc, uaGUIDelayed);
                },
                "SELECT CatId, SyncID, CatText FROM Cat ORDER BY CatId",
                "Inconsistencies in category SID THEIRS ? 8 by 2.doc1" },
            { "person",
                [](MdTest& t) {
                    static_cast<SidRuleTest&>(t).AddPers(8, QStringLiteral("mine"), {}, QStringLiteral("MINE"));
                },
                [](TMasterData& md, int id, const QString& text) {
                    return md.ReceivePersonel(
                        QStringLiteral("THEIRS"), text, {}, {}, {}, {}, 0, 0.0, 0, id, kDoc, uaGUIDelayed);
                },
                "SELECT PersID, SyncID, FirstName FROM Pers ORDER BY PersID",
                "Inconsistencies in personel SID THEIRS ? 8 by 2.doc1" },
            { "cost centre",
                [](MdTest& t) {
                    static_cast<SidRuleTest&>(t).AddCost(8, QStringLiteral("mine"), 0, 0, QStringLiteral("MINE"));
                },
                [](TMasterData& md, int id, const QString& text) {
                    return md.ReceiveCost(QStringLiteral("THEIRS"), {}, text, 0, 0, id, {}, {}, kDoc, uaGUIDelayed);
                },
                "SELECT CostId, SyncID, CostName FROM Cost ORDER BY CostId",
                "Inkonsistenz in cost center SID THEIRS ? 8 by 2.doc1" },
        };
        for (const TSidRuleCase& c : cases) {
            SCOPED_TRACE(c.Name);
            db.execScript(QStringLiteral("DELETE FROM Cat; DELETE FROM Pers; DELETE FROM Cost;"));
            TMasterData fresh(ctx, tree);
            c.SeedLocal(*this);
            audit.Records.clear();
            // Both installations made their record number 8.
            ASSERT_TRUE(c.Receive(fresh, 8, QStringLiteral("theirs")));
            EXPECT_EQ(Rows(c.Rows), (QStringList { QStringLiteral("8 MINE mine"), QStringLiteral("9 THEIRS theirs") }));
            EXPECT_TRUE(audit.Messages().contains(QString::fromLatin1(c.Inconsistent)))
                << audit.Messages().join(QLatin1Char('\n')).toStdString();
            // Later changes of theirs still name 8, and update their own record here.
            ASSERT_TRUE(c.Receive(fresh, 8, QStringLiteral("renamed")));
            EXPECT_EQ(
                Rows(c.Rows), (QStringList { QStringLiteral("8 MINE mine"), QStringLiteral("9 THEIRS renamed") }));
            // A record new here keeps the sender's id when that is free.
            db.execScript(QStringLiteral("DELETE FROM Cat; DELETE FROM Pers; DELETE FROM Cost;"));
            TMasterData empty(ctx, tree);
            ASSERT_TRUE(c.Receive(empty, 8, QStringLiteral("theirs")));
            EXPECT_EQ(Rows(c.Rows), (QStringList { QStringLiteral("8 THEIRS theirs") }));
        }
    }

    TEST_F(SidRuleTest, AReceivedIdExchangeSwapsTheLocalIdsOfItsTwoSids)
    {
        AddCat(3, QStringLiteral("A"), QStringLiteral("first"), QStringLiteral("SA"));
        AddCat(5, QStringLiteral("B"), QStringLiteral("second"), QStringLiteral("SB"));
        // The sender's ids of SA and SB were 1 and 2.
        ASSERT_TRUE(md.ReceiveExchangeIds(false, QStringLiteral("SA"), QStringLiteral("SB"), kDoc, uaGUIDelayed));
        EXPECT_EQ(Rows("SELECT CatId, SyncID, CatText FROM Cat ORDER BY CatId"),
            (QStringList { QStringLiteral("3 SB second"), QStringLiteral("5 SA first") }));
        EXPECT_FALSE(md.ReceiveExchangeIds(false, QStringLiteral("SA"), QStringLiteral("NOPE"), kDoc, uaGUIDelayed));
    }

} // namespace
} // namespace hl::test
