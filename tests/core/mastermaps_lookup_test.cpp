// What the maps ask the database for a look-up or a free id, and that what
// they keep never hides a row written since.
#include "md_fixture.h"
#include "support/sqlsteps.h"

#include <QDir>

#include <sqlite3.h>

#include <functional>
#include <ostream>

namespace hl::test {
namespace {

    // Counts the statements the connection starts while it lives.
    class TStatementCount {
    public:
        // Hooks a trace callback on the raw SQLite handle; SQLITE_TRACE_STMT fires each time a
        // statement starts to run.
        explicit TStatementCount(TDatabase& db)
            : fDb(db.handle())
        {
            sqlite3_trace_v2(fDb, SQLITE_TRACE_STMT, &TStatementCount::Traced, this);
        }
        // Removes the hook, because the callback holds this object's address; that is also why
        // copying is deleted.
        ~TStatementCount() { sqlite3_trace_v2(fDb, 0, nullptr, nullptr); }
        TStatementCount(const TStatementCount&) = delete;
        TStatementCount& operator=(const TStatementCount&) = delete;

        int Count = 0;

    private:
        // SQLite passes the object given at registration back as the context pointer; the return
        // value does not affect the statement.
        static int Traced(unsigned, void* self, void*, void*)
        {
            ++static_cast<TStatementCount*>(self)->Count;
            return 0;
        }
        // Borrowed from the TDatabase, which has to outlive this counter.
        sqlite3* fDb;
    };

    // Each Create writes this sid with id 7, and each Find asks for that pair.
    const QString kSid = QStringLiteral("SID7");

    struct TLookupCase {
        const char* Name;
        std::function<bool(TMasterData&)> Find;
        // Writes the record 7 with kSid, through the maps' writer or not.
        std::function<void(TDatabase&, TMasterData&)> Create;
    };

    void PrintTo(const TLookupCase& c, std::ostream* os) { *os << c.Name; }

    // The Raw writers bypass the maps, so a miss they remembered would turn stale unless they
    // notice that the connection wrote.
    void RawPers(TDatabase& db, TMasterData&)
    {
        db.exec(
            QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style, SyncID) VALUES (7, 'A', 'B', 0, ?)"),
            { kSid });
    }
    void RawCost(TDatabase& db, TMasterData&)
    {
        db.exec(QStringLiteral("INSERT INTO Cost (CostId, CostName, Color, GroupID, SyncID) VALUES (7, 'C', 0, 0, ?)"),
            { kSid });
    }
    void RawCat(TDatabase& db, TMasterData&)
    {
        db.exec(
            QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (7, 'Cat', 'C', ?)"), { kSid });
    }
    // Writes through the maps' own writer, which is the other way a remembered miss has to be
    // dropped.
    void WrittenCat(TDatabase&, TMasterData& md)
    {
        ASSERT_TRUE(md.InsertOrUpdateCat(
            kSid, QStringLiteral("Cat"), QStringLiteral("C"), 7, QStringLiteral("anna"), uaCloudSynch));
    }

    // Each Find is true only when the look-up succeeds and returns exactly the other half of the
    // pair 7 / kSid.
    bool PersSid(TMasterData& md)
    {
        QString sid;
        return md.TryGetPersonSIDbyID(7, sid) && sid == kSid;
    }
    bool PersId(TMasterData& md)
    {
        int id = -1;
        return md.TryGetPersonIDbySID(kSid, id) && id == 7;
    }
    bool CostSid(TMasterData& md)
    {
        QString sid;
        return md.TryGetCostSIDbyID(7, sid) && sid == kSid;
    }
    bool CostId(TMasterData& md)
    {
        int id = -1;
        return md.TryGetCostIDbySID(kSid, id) && id == 7;
    }
    bool CatSid(TMasterData& md)
    {
        QString sid;
        return md.TryGetCatSIDbyID(7, sid) && sid == kSid;
    }
    bool CatId(TMasterData& md)
    {
        int id = -1;
        return md.TryGetCatIDbySID(kSid, id) && id == 7;
    }

    // Each kind is looked up in both directions after a raw write, and categories also after a
    // write through the maps.
    const TLookupCase kLookups[] = {
        { "person_by_id", PersSid, RawPers },
        { "person_by_sid", PersId, RawPers },
        { "cost_centre_by_id", CostSid, RawCost },
        { "cost_centre_by_sid", CostId, RawCost },
        { "category_by_id", CatSid, RawCat },
        { "category_by_sid", CatId, RawCat },
        { "category_by_id_written", CatSid, WrittenCat },
        { "category_by_sid_written", CatId, WrittenCat },
    };

    class LookupMissTest : public MdTest, public ::testing::WithParamInterface<TLookupCase> { };

    TEST_P(LookupMissTest, AMissIsAskedOnceAndForgottenWhenTheConnectionWrites)
    {
        const TLookupCase& c = GetParam();
        {
            TStatementCount statements(db);
            EXPECT_FALSE(c.Find(md));
            EXPECT_FALSE(c.Find(md));
            // Two misses but one statement: the first miss is kept and answers the second without
            // a query.
            EXPECT_EQ(statements.Count, 1);
        }
        c.Create(db, md);
        // The row written after the miss has to be found, so the kept miss was dropped once the
        // connection wrote.
        EXPECT_TRUE(c.Find(md));
    }

    INSTANTIATE_TEST_SUITE_P(Records, LookupMissTest, ::testing::ValuesIn(kLookups),
        [](const ::testing::TestParamInfo<TLookupCase>& info) { return std::string(info.param.Name); });

    class MasterMapsTest : public MdTest { };

    TEST_F(MasterMapsTest, AnEntryWithoutCategoryLooksNothingUp)
    {
        TStatementCount statements(db);
        QString sid = QStringLiteral("stale");
        // An entry without a category carries CatId -1, which is answered at once without a
        // statement.
        EXPECT_FALSE(md.TryGetCatSIDbyID(-1, sid));
        // A miss also clears the out argument instead of leaving the caller's old value in it.
        EXPECT_TRUE(sid.isEmpty());
        EXPECT_EQ(statements.Count, 0);
    }

    TEST_F(MasterMapsTest, TheFreeCategoryIdReadsNoEntries)
    {
        {
            TTransaction tr(db);
            TStatement st(db,
                QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, CatId) "
                               "VALUES (?, 0, 1, 1, 10000, 10000, ?)"));
            // All 20000 rows go through one prepared statement in one transaction, so the setup
            // stays fast.
            for (int i = 0; i < 20000; ++i) {
                // The last one names a category deleted long ago.
                st.bind(1, 40000 + i).bind(2, i + 1 < 20000 ? i % 3 + 1 : 40);
                st.exec();
                st.reset();
            }
            tr.commit();
        }
        // Maps that have read nothing yet, as at start.
        TMasterMaps maps(ctx);
        TStepCount steps(db);
        // 41 is one past the 40 named by the last entry, and the small step count shows the answer
        // did not come from stepping through all 20000 rows.
        EXPECT_EQ(maps.GetFreeCatId(), 41);
        EXPECT_LT(steps.Hundreds, 10);
    }

    // A database made before the journal's category index: the list of the
    // categories reads their own table alone, while a new category still
    // keeps clear of the id a deleted one's entries name.
    TEST_F(MasterMapsTest, TheCategoriesBoundReadsNoEntries)
    {
        // Dropping JournalCat makes the database look like one made before that index existed; Cat
        // then holds only the category 7.
        db.execScript(
            QStringLiteral("DROP INDEX IF EXISTS JournalCat; INSERT INTO Cat (CatId, ShortText) VALUES (7, 'x')"));
        {
            TTransaction tr(db);
            TStatement st(db,
                QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, CatId) "
                               "VALUES (?, 0, 1, 1, 10000, 10000, ?)"));
            for (int i = 0; i < 20000; ++i) {
                // Every row names 7 except the last, which names 40, a category the Cat table does
                // not have.
                st.bind(1, 40000 + i).bind(2, i + 1 < 20000 ? 7 : 40);
                st.exec();
                st.reset();
            }
            tr.commit();
        }
        TMasterMaps maps(ctx);
        {
            TStepCount steps(db);
            // 8 is one past the largest id in Cat itself, so the entries' 40 plays no part in the
            // bound and, without the index, is not read for it.
            EXPECT_EQ(maps.CatIdBound(), 8);
            EXPECT_LT(steps.Hundreds, 10);
        }
        // The free id still clears the 40 that the entries name, even though Cat stops at 7.
        EXPECT_EQ(maps.GetFreeCatId(), 41);
    }

    // The ids that rows of other tables name are kept for the database they
    // were read from.
    TEST_F(MasterMapsTest, AFreeIdIsFoundAnewInAnotherDatabase)
    {
        // The fixture database has no ids in use, so these calls leave md holding results for this
        // database.
        EXPECT_EQ(md.GetFreePersId(), 1);
        EXPECT_EQ(md.GetFreeCostId(), 1);
        EXPECT_EQ(md.GetFreeCatId(), 1);
        QDir().mkpath(dir() + QStringLiteral("/other"));
        const QString other = CreateTestDatabase(dir() + QStringLiteral("/other"));
        {
            // The scope closes this second connection before db opens the same file.
            TDatabase o;
            o.open(other);
            o.exec(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, "
                                  "CatId) VALUES (40000, 0, 30, 20, 10000, 10000, 10)"));
        }
        db.close();
        db.open(other);
        // md keeps its object across the reopen, and these answers (one past 30, 20 and 10) show
        // it did not reuse the 1s it kept for the first database.
        EXPECT_EQ(md.GetFreePersId(), 31);
        EXPECT_EQ(md.GetFreeCostId(), 21);
        EXPECT_EQ(md.GetFreeCatId(), 11);
    }

} // namespace
} // namespace hl::test
