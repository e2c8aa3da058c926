/*
 * Checks the master data cache for persons, cost centres and categories. It covers the order
 * arrays and id/SID maps built from the tables, look-ups that fall back to a query on a miss, free
 * ids, imports from plain names and paths, and exchanges of two ids together with all their
 * dependent rows. Tests set up rows with the MdTest helpers, call md or tree, and read back the
 * database, the audit log, the outbox, the view and main-window recorders and the delayed-update
 * set. An exchange runs in one transaction and moves rows through a temporary id.
 * PersonExchangeTest gives persons 1 to 3 rows in every table that refers to a person.
 */
#include "md_fixture.h"

#include <QFile>

#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    class MasterDataTest : public MdTest { };

    TEST_F(MasterDataTest, SetPersOrderBuildsArraysInIdOrder)
    {
        AddPers(5, QStringLiteral("Bert"), QStringLiteral("Blum"), QStringLiteral("S5"), 3);
        AddPers(2, QStringLiteral("Anna"), QStringLiteral(""), QStringLiteral("S2"), 1);
        AddPers(7, QStringLiteral(" "), QStringLiteral("Cora "), QStringLiteral("S7"), 4);
        // Rebuilds the order arrays and maps from the Pers table.
        md.SetPersOrder();

        EXPECT_EQ(md.NoPersonal(), 3);
        // Indexed by id 0 to 8. Positions are 1-based in id order and -1 for ids without a row.
        // Styles default to 0.
        const std::vector<int> positions = { -1, -1, 1, -1, -1, 2, -1, 3, -1 };
        const std::vector<int> styles = { 0, 0, 1, 0, 0, 3, 0, 4, 0 };
        for (int id = -1; id < 9; ++id) {
            SCOPED_TRACE(id);
            EXPECT_EQ(md.PersPosition(id), id < 0 ? -1 : positions[static_cast<size_t>(id)]);
            EXPECT_EQ(md.PersStyle(id), id < 0 ? 0 : styles[static_cast<size_t>(id)]);
        }
        EXPECT_EQ(md.PersOrder().size(), 3);
        // PersIdTab lists the ids in order, between a -1 at each end.
        EXPECT_EQ(md.PersIdTab(), (std::vector<int> { -1, 2, 5, 7, -1 }));
        EXPECT_EQ(md.GetPersName(2), QStringLiteral("Anna"));
        // Names are trimmed: first name " " with last name "Cora " gives Cora, and an empty last
        // name adds no blank.
        EXPECT_EQ(md.GetPersName(7), QStringLiteral("Cora"));
        EXPECT_EQ(md.PersSIDRe().value(QStringLiteral("S5")), 5);

        db.exec(QStringLiteral("UPDATE Pers SET FirstName = 'Berta' WHERE PersId = 5"));
        db.exec(QStringLiteral("DELETE FROM Pers WHERE PersId = 7"));
        // A rebuild picks up the renamed and deleted rows. A missing id reads as "-", and its SID
        // leaves the reverse map.
        md.SetPersOrder();
        EXPECT_EQ(md.GetPersName(5), QStringLiteral("Berta Blum"));
        EXPECT_EQ(md.GetPersName(7), QStringLiteral("-"));
        EXPECT_EQ(md.PersIdTab(), (std::vector<int> { -1, 2, 5, -1 }));
        EXPECT_FALSE(md.PersSIDRe().contains(QStringLiteral("S7")));
    }

    TEST_F(MasterDataTest, MapRebuildErrorsGoToTheAuditTrail)
    {
        db.exec(QStringLiteral("DROP TABLE Cat"));
        // The rebuild does not throw when the table is gone. It reports a fatal taDB record whose
        // text starts with the method name.
        md.SetCatOrder();
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_EQ(audit.Records[0].Trigger, taDB);
        EXPECT_EQ(audit.Records[0].Importancy, iFatal);
        EXPECT_TRUE(audit.Records[0].Msg.startsWith(QStringLiteral("Exception in SetCatOrder: ")))
            << audit.Records[0].Msg.toStdString();
    }

    TEST_F(MasterDataTest, DuplicateSidsAndShortTextsKeepTheLastRow)
    {
        // Two rows share SID C and short text W, and the maps keep the later row, id 4.
        AddCat(1, QStringLiteral("W"), QStringLiteral("Work"), QStringLiteral("C"));
        AddCat(4, QStringLiteral("W"), QStringLiteral("Work too"), QStringLiteral("C"));
        md.SetCatOrder();
        EXPECT_EQ(md.CatSIDRe().value(QStringLiteral("C")), 4);
        EXPECT_EQ(md.CatShortText().value(QStringLiteral("W")), 4);
    }

    TEST_F(MasterDataTest, EmptySidNeverResolves)
    {
        AddPers(1, QStringLiteral("A"), QStringLiteral("A"), QString());
        AddPers(2, QStringLiteral("B"), QStringLiteral("B"), QString());
        AddCost(3, QStringLiteral("C"), 0, 0, QString());
        AddCat(4, QStringLiteral("K"), QStringLiteral("K"), QString());
        // Rows with an empty SID stay out of every reverse map.
        md.SetPersOrder();
        md.SetCostOrder();
        md.SetCatOrder();
        EXPECT_TRUE(md.PersSIDRe().isEmpty());
        EXPECT_TRUE(md.CostSIDRe().isEmpty());
        EXPECT_TRUE(md.CatSIDRe().isEmpty());

        int id = 99;
        // The Try form returns false for an empty SID and sets the id to -1.
        EXPECT_FALSE(md.TryGetPersonIDbySID(QString(), id));
        EXPECT_EQ(id, -1);
        EXPECT_FALSE(md.TryGetCostIDbySID(QString(), id));
        EXPECT_FALSE(md.TryGetCatIDbySID(QString(), id));
        // The Get form throws for persons and cost centres, but gives -1, meaning no category, for
        // an empty category SID.
        EXPECT_THROW(md.GetPersonIDbySID(QString()), ELookupError);
        EXPECT_THROW(md.GetCostIDbySID(QString()), ELookupError);
        EXPECT_EQ(md.GetCatIDbySID(QString()), -1);
        // A person without SID still has one to report: the empty one.
        EXPECT_EQ(md.GetPersonSIDbyID(2), QString());
    }

    TEST_F(MasterDataTest, UnknownIdsAndSidsRaiseWithTheirTexts)
    {
        // Each case calls one look-up for an id or SID that has no row, and ELookupError's text
        // names the kind and the value.
        const struct {
            const char* name;
            std::function<void()> call;
            const char* message;
        } cases[] = {
            { "person id", [&] { md.GetPersonSIDbyID(9); }, "Unknown PersonId 9" },
            { "person sid", [&] { md.GetPersonIDbySID(QStringLiteral("px")); }, "Unknown PersonSID px" },
            { "cost id", [&] { md.GetCostSIDbyID(8); }, "Unknown CostId 8" },
            { "cost sid", [&] { md.GetCostIDbySID(QStringLiteral("cx")); }, "Unknown CostSID cx" },
            { "cat id", [&] { md.GetCatSIDbyID(7); }, "Unknown CatId 7" },
            { "cat sid", [&] { md.GetCatIDbySID(QStringLiteral("kx")); }, "Unknown CatSID kx" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // ADD_FAILURE fires only when the call returns normally.
            try {
                c.call();
                ADD_FAILURE() << "no exception";
            } catch (const ELookupError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
        QString sid = QStringLiteral("x");
        int id = 5;
        // The Try forms do not throw. They return false and clear the SID or set the id to -1.
        EXPECT_FALSE(md.TryGetPersonSIDbyID(9, sid));
        EXPECT_TRUE(sid.isEmpty());
        EXPECT_FALSE(md.TryGetCatIDbySID(QStringLiteral("kx"), id));
        EXPECT_EQ(id, -1);
    }

    TEST_F(MasterDataTest, LookupsQueryOnAMissAndKeepTheHit)
    {
        AddPers(3, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("P3"));
        AddCost(4, QStringLiteral("C"), 0, 0, QStringLiteral("K4"));
        AddCat(5, QStringLiteral("S"), QStringLiteral("T"), QStringLiteral("C5"));
        // Nothing loaded yet: every answer comes from the tables.
        EXPECT_EQ(md.GetPersonSIDbyID(3), QStringLiteral("P3"));
        EXPECT_EQ(md.GetPersonIDbySID(QStringLiteral("P3")), 3);
        EXPECT_EQ(md.GetCostSIDbyID(4), QStringLiteral("K4"));
        EXPECT_EQ(md.GetCostIDbySID(QStringLiteral("K4")), 4);
        EXPECT_EQ(md.GetCatSIDbyID(5), QStringLiteral("C5"));
        EXPECT_EQ(md.GetCatIDbySID(QStringLiteral("C5")), 5);
        // The misses filled the maps in both directions.
        EXPECT_EQ(md.PersSID().value(3), QStringLiteral("P3"));
        EXPECT_EQ(md.CatSIDRe().value(QStringLiteral("C5")), 5);

        // The maps answer from now on, even when the tables are gone.
        db.exec(QStringLiteral("DROP TABLE Pers"));
        db.exec(QStringLiteral("DROP TABLE Cat"));
        EXPECT_EQ(md.GetPersonSIDbyID(3), QStringLiteral("P3"));
        EXPECT_EQ(md.GetCatIDbySID(QStringLiteral("C5")), 5);
        // "No category" is answered without any query.
        EXPECT_EQ(md.GetCatSIDbyID(-1), QString());
    }

    TEST_F(MasterDataTest, TemporaryExchangeIdsNeverEnterTheMaps)
    {
        AddPers(10002, QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("PT"));
        AddCat(10003, QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("CT"));
        // Ids such as 10002 and 10003, the range an exchange uses for its temporary moves, are
        // answered from the table but not put into the maps.
        EXPECT_EQ(md.GetPersonSIDbyID(10002), QStringLiteral("PT"));
        EXPECT_EQ(md.GetCatSIDbyID(10003), QStringLiteral("CT"));
        EXPECT_FALSE(md.PersSID().contains(10002));
        EXPECT_FALSE(md.CatSID().contains(10003));
    }

    TEST_F(MasterDataTest, RemoveCostSidLeavesBothMaps)
    {
        AddCost(4, QStringLiteral("C"), 0, 0, QStringLiteral("K4"));
        md.SetCostOrder();
        // RemoveCostSID drops the id from the forward map and its SID from the reverse map.
        md.RemoveCostSID(4);
        EXPECT_FALSE(md.CostSID().contains(4));
        EXPECT_FALSE(md.CostSIDRe().contains(QStringLiteral("K4")));
    }

    TEST_F(MasterDataTest, AddressBlockAndWorkNames)
    {
        // Address1 is split at commas with the quotes removed, and Address2 is cut at its first
        // semicolon. The lines follow the full name, joined with CR LF.
        db.exec(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style, Address1, Address2) "
                               "VALUES (1, 'Anna', 'Berg', 0, ?, ?)"),
            { QStringLiteral("\"Main Street 5\",Springfield"), QStringLiteral("ZIP 123;internal note") });
        EXPECT_EQ(md.GetPersAddr(1), QStringLiteral("Anna Berg\r\nMain Street 5\r\nSpringfield\r\nZIP 123"));
        // A NULL Address1 adds no line, and an Address2 without a semicolon is kept whole.
        db.exec(QStringLiteral("UPDATE Pers SET Address1 = NULL, Address2 = 'no semicolon'"));
        EXPECT_EQ(md.GetPersAddr(1), QStringLiteral("Anna Berg\r\nno semicolon"));
        // A person without a row has no address block at all.
        EXPECT_EQ(md.GetPersAddr(2), QString());

        AddCat(3, QStringLiteral("DEV"), QStringLiteral("Development"), QStringLiteral("C3"));
        // true picks the short text and false the long name; an unknown category gives "-".
        EXPECT_EQ(md.GetWorkName(3, true), QStringLiteral("DEV"));
        EXPECT_EQ(md.GetWorkName(3, false), QStringLiteral("Development"));
        EXPECT_EQ(md.GetWorkName(4, true), QStringLiteral("-"));
    }

    // Other installations send ids anywhere up to 2^31-1: the maps must not grow
    // with the id, and no free id may wrap around.
    TEST_F(MasterDataTest, IdsAtTheTopOfTheRangeStayCheap)
    {
        constexpr int kTop = std::numeric_limits<int>::max();
        AddPers(3, QStringLiteral("Ann"), QStringLiteral("A"), QStringLiteral("P3"), 2);
        AddPers(kTop, QStringLiteral("Max"), QStringLiteral("M"), QStringLiteral("PT"), 5);
        md.SetPersOrder();
        EXPECT_EQ(md.PersPosition(kTop), 2);
        EXPECT_EQ(md.PersStyle(kTop), 5);
        EXPECT_EQ(md.PersOrder().size(), 2);
        // Positions and the id table do not grow with the size of the id, so kTop simply sits at
        // position 2.
        EXPECT_EQ(md.PersIdTab(), (std::vector<int> { -1, 3, kTop, -1 }));

        // Exchanging kTop with 3 swaps the two SIDs in the table.
        ASSERT_TRUE(
            md.ExchangePersonIds(QStringLiteral("PT"), QStringLiteral("P3"), kTop, 3, QStringLiteral("me"), uaNone));
        EXPECT_EQ(Text(QStringLiteral("SELECT SyncID FROM Pers WHERE PersId = ?"), { kTop }), QStringLiteral("P3"));
        EXPECT_EQ(Text(QStringLiteral("SELECT SyncID FROM Pers WHERE PersId = 3")), QStringLiteral("PT"));

        AddCost(kTop, QStringLiteral("C"), 0);
        AddCat(kTop, QStringLiteral("S"), QStringLiteral("T"), QString());
        // All three free-id getters refuse once an id of INT_MAX is in use, instead of returning a
        // next id. ENoFreeId's text names the kind and the highest id.
        const struct {
            const char* What;
            std::function<int()> Get;
        } cases[] = { { "person", [&] { return md.GetFreePersId(); } },
            { "cost center", [&] { return md.GetFreeCostId(); } }, { "category", [&] { return md.GetFreeCatId(); } } };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.What);
            try {
                c.Get();
                ADD_FAILURE() << "no refusal";
            } catch (const ENoFreeId& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()),
                    QStringLiteral("No free %1 id left: the highest id in use is 2147483647")
                        .arg(QLatin1String(c.What)));
            }
        }
    }

    TEST_F(MasterDataTest, FreeIdsAndCounts)
    {
        // Empty tables give 1.
        EXPECT_EQ(md.GetFreePersId(), 1);
        EXPECT_EQ(md.GetFreeCostId(), 1);
        EXPECT_EQ(md.GetFreeCatId(), 1);
        EXPECT_EQ(tree.GetFreeCostGroupId(), 1);
        AddPers(4, QStringLiteral("A"), QStringLiteral("B"), QString());
        AddPers(9, QStringLiteral("A"), QStringLiteral("B"), QString());
        AddCost(6, QStringLiteral("C"), 0);
        AddCat(2, QStringLiteral("S"), QStringLiteral("T"), QString());
        AddGroup(3, QStringLiteral("G"), 0);
        // One journal row for person 4 and cost centre 6 with Time100Min 100, which CountJournal
        // sees.
        AddJournal(45000, 0, 4, 6, 100);
        // Each free id is the highest in use plus one: person 9 gives 10, cost centre 6 gives 7,
        // category 2 gives 3 and group 3 gives 4.
        EXPECT_EQ(md.GetFreePersId(), 10);
        EXPECT_EQ(md.GetFreeCostId(), 7);
        EXPECT_EQ(md.GetFreeCatId(), 3);
        EXPECT_EQ(tree.GetFreeCostGroupId(), 4);
        EXPECT_EQ(md.CountPers(), 2);
        EXPECT_EQ(md.CountCost(), 1);
        EXPECT_EQ(md.CountCostGroup(), 1);
        EXPECT_EQ(md.CountCat(), 1);
        EXPECT_EQ(md.CountJournal(), 1);
        EXPECT_EQ(md.CountExpenses(), 0);
    }

    TEST_F(MasterDataTest, ImportedPersonsSplitTheirNames)
    {
        // The name is split at its first blank, and everything after it is the last name. A name
        // without a blank is all last name, and a trailing blank leaves the last name empty.
        const struct {
            const char* name;
            const char* first;
            const char* last;
        } cases[] = {
            { "Anna Maria Berg", "Anna", "Maria Berg" },
            { "Cher", "", "Cher" },
            { "Bob ", "Bob", "" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // false asks for a SID. In empty tables the ids come out as 1, 2 and 3.
            const int id = md.InsertNewPers(QString::fromUtf8(c.name), false);
            EXPECT_EQ(Text(QStringLiteral("SELECT FirstName FROM Pers WHERE PersId = ?"), { id }),
                QString::fromUtf8(c.first));
            EXPECT_EQ(
                Text(QStringLiteral("SELECT LastName FROM Pers WHERE PersId = ?"), { id }), QString::fromUtf8(c.last));
            EXPECT_EQ(Int(QStringLiteral("SELECT Style FROM Pers WHERE PersId = ?"), { id }), 0);
        }
        // The second import got id 2 and the SID the fixture generates for it.
        EXPECT_EQ(md.PersSIDRe().value(QStringLiteral("NEWSID2")), 2);

        // true creates the person without a SID. It enters the id map with an empty SID but not
        // the reverse map, which still holds three entries.
        const int noSid = md.InsertNewPers(QStringLiteral("No Sid"), true);
        EXPECT_EQ(noSid, 4);
        EXPECT_EQ(Text(QStringLiteral("SELECT SyncID FROM Pers WHERE PersId = 4")), QString());
        EXPECT_TRUE(md.PersSID().contains(4));
        EXPECT_EQ(md.PersSIDRe().size(), 3);
        // Person imports write no audit record and send nothing.
        EXPECT_TRUE(audit.Records.isEmpty());
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_F(MasterDataTest, ImportedCostPathCreatesTheMissingGroups)
    {
        // Group A has parent 0 and group B has parent -1, so a look-up for B under A finds
        // nothing.
        AddGroup(1, QStringLiteral("A"), 0, QStringLiteral("GA"));
        AddGroup(2, QStringLiteral("B"), -1, QStringLiteral("GB-top")); // a B at the top is not A/B
        // Importing A/B/X creates B under A as group 3 and puts X into it.
        const int x = md.InsertNewCost(QStringLiteral("A/B/X"), false);
        const int b = Int(QStringLiteral("SELECT GroupID FROM CostGrp WHERE Parent = 1 AND GroupName = 'B'"));
        EXPECT_EQ(b, 3);
        EXPECT_EQ(Int(QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = ?"), { x }), b);
        EXPECT_EQ(tree.GetCostPosFullPath(x), QStringLiteral("A/B/X"));
        EXPECT_EQ(md.CostSIDRe().value(Text(QStringLiteral("SELECT SyncID FROM Cost WHERE CostId = ?"), { x })), x);
        // The new group is announced like any new group.
        ASSERT_EQ(outbox.Sent.size(), 1);
        // Only the new group is sent.
        EXPECT_EQ(outbox.Sent[0].SyncOp, soInsertOrUpdateCostGroup);

        // A second path under A/B reuses group 3, and true leaves the cost centre without a SID.
        const int y = md.InsertNewCost(QStringLiteral("A/B/Y"), true);
        EXPECT_EQ(Int(QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = ?"), { y }), b);
        EXPECT_EQ(Text(QStringLiteral("SELECT SyncID FROM Cost WHERE CostId = ?"), { y }), QString());
        EXPECT_EQ(md.CountCostGroup(), 3);

        // A name without a slash goes into group 0 with colour 0.
        const int plain = md.InsertNewCost(QStringLiteral("Plain"), true);
        EXPECT_EQ(Int(QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = ?"), { plain }), 0);
        EXPECT_EQ(Int(QStringLiteral("SELECT Color FROM Cost WHERE CostId = ?"), { plain }), 0);
    }

    TEST_F(MasterDataTest, SortNeighbours)
    {
        // Persons 2, 5 and 9 are loaded, and 7 is added to the table only afterwards.
        for (const int id : { 2, 5, 9 })
            AddPers(id, QStringLiteral("P"), QString::number(id), QStringLiteral("P%1").arg(id));
        md.SetPersOrder();
        AddPers(7, QStringLiteral("P"), QStringLiteral("7"), QStringLiteral("P7")); // only in the table
        // Cases run in order. The first asks for 7, which the look-up reads from the table and
        // adds to the maps, so later cases see 7 as 5's next and 9's previous neighbour. An
        // unknown id gives false and -1 on both sides.
        const struct {
            int id;
            bool ok;
            int prev;
            int next;
        } cases[]
            = { { 7, true, 5, 9 }, { 2, true, -1, 5 }, { 5, true, 2, 7 }, { 9, true, 7, -1 }, { 4, false, -1, -1 } };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            int prev = 0;
            int next = 0;
            EXPECT_EQ(md.EvalSortInfoForPersId(c.id, prev, next), c.ok);
            EXPECT_EQ(prev, c.prev);
            EXPECT_EQ(next, c.next);
        }
        EXPECT_EQ(md.PersSIDRe().value(QStringLiteral("P7")), 7);

        AddCat(1, QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("C1"));
        AddCat(3, QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("C3"));
        int prev = 0;
        int next = 0;
        EXPECT_TRUE(md.EvalSortInfoForCatId(3, prev, next));
        EXPECT_EQ(prev, -1); // category 1 is not loaded yet
        // Once loaded, category 1 is the previous neighbour of 3.
        md.SetCatOrder();
        EXPECT_TRUE(md.EvalSortInfoForCatId(3, prev, next));
        EXPECT_EQ(prev, 1);
        EXPECT_EQ(next, -1);
    }

    // Persons 2 and 3 with rows in every table that refers to persons.
    class PersonExchangeTest : public MdTest {
    protected:
        void SetUp() override
        {
            MdTest::SetUp();
            AddPers(1, QStringLiteral("Al"), QStringLiteral("One"), QStringLiteral("P1"));
            AddPers(2, QStringLiteral("Bea"), QStringLiteral("Two"), QStringLiteral("P2"), 2);
            AddPers(3, QStringLiteral("Cid"), QStringLiteral("Three"), QStringLiteral("P3"), 3);
            AddCost(1, QStringLiteral("C"), 0);
            // Each person p gets a journal row with Time100Min 100p, an expense of 1000p, a user
            // named userp, a plan row with p on each day and a season row of 1000p. After an
            // exchange these markers show whose rows a person holds.
            for (const int p : { 1, 2, 3 }) {
                AddJournal(45000, 10000 * p, p, 1, 100 * p);
                db.exec(QStringLiteral(
                            "INSERT INTO Expense (ActDate, PersId, CostId, Typ, Amount) VALUES (45000, ?, 1, 0, ?)"),
                    { p, 1000 * p });
                db.exec(QStringLiteral("INSERT INTO Users (UserName, KeyBit, PersID) VALUES (?, 0, ?)"),
                    { QStringLiteral("user%1").arg(p), p });
                AddPlan(p, { p, p, p, p, p, 0, 0 });
                AddSeason(45001, p, 1000 * p);
            }
            // Loads the person maps so the exchange finds both SIDs there.
            md.SetPersOrder();
        }

        // For each dependent table the value that identifies the rows of person p.
        void ExpectRowsOf(int p, int marker)
        {
            SCOPED_TRACE(p);
            EXPECT_EQ(Int(QStringLiteral("SELECT Time100Min FROM Journal WHERE PersId = ?"), { p }), 100 * marker);
            EXPECT_EQ(Int(QStringLiteral("SELECT Amount FROM Expense WHERE PersId = ?"), { p }), 1000 * marker);
            EXPECT_EQ(Text(QStringLiteral("SELECT UserName FROM Users WHERE PersId = ?"), { p }),
                QStringLiteral("user%1").arg(marker));
            EXPECT_EQ(Int(QStringLiteral("SELECT Day0 FROM PTime WHERE PersId = ?"), { p }), marker);
            EXPECT_EQ(Int(QStringLiteral("SELECT Day FROM STime WHERE PersId = ?"), { p }), 1000 * marker);
            // The SyncID moves with the rows, so each swapped person also carries the other's SID.
            EXPECT_EQ(Text(QStringLiteral("SELECT SyncID FROM Pers WHERE PersId = ?"), { p }),
                QStringLiteral("P%1").arg(marker));
        }
    };

    TEST_F(PersonExchangeTest, MovesEveryDependentRow)
    {
        // The views currently show person 3.
        views.Person = 3;
        ASSERT_TRUE(
            md.ExchangePersonIds(QStringLiteral("P2"), QStringLiteral("P3"), 2, 3, QStringLiteral("me"), uaCloudSynch));
        // Person 1 is untouched, while 2 and 3 hold each other's rows and SIDs.
        ExpectRowsOf(1, 1);
        ExpectRowsOf(2, 3);
        ExpectRowsOf(3, 2);
        EXPECT_FALSE(db.inTransaction());
        // No row is left at a temporary id.
        EXPECT_EQ(Int(QStringLiteral("SELECT count(*) FROM Pers WHERE PersId >= 10000")), 0);

        // The views follow the moved person to its new id, and the name, style and SID maps show
        // the swap.
        EXPECT_EQ(views.Person, 2);
        EXPECT_EQ(md.GetPersName(2), QStringLiteral("Cid Three"));
        EXPECT_EQ(md.PersStyle(2), 3);
        EXPECT_EQ(md.PersSIDRe().value(QStringLiteral("P2")), 3);
        ASSERT_EQ(audit.Records.size(), 1);
        // This exchange is audited with trigger taCloud and sends one payload whose PersSID and
        // CostSID hold the two SIDs.
        EXPECT_EQ(audit.Records[0].Trigger, taCloud);
        EXPECT_EQ(audit.Records[0].Msg, QStringLiteral("Personel sort order changed P2 <-> P3 (ID 2 <-> 3) by me"));
        ASSERT_EQ(outbox.Sent.size(), 1);
        EXPECT_EQ(outbox.Sent[0].SyncOp, soExchangePersIds);
        EXPECT_EQ(outbox.Sent[0].PersSID, QStringLiteral("P2"));
        EXPECT_EQ(outbox.Sent[0].CostSID, QStringLiteral("P3"));
        // A local exchange refreshes only the person table view.
        EXPECT_EQ(views.Calls, QStringList { QStringLiteral("PersTable") });
        EXPECT_TRUE(mainWindow.Calls.isEmpty());
    }

    TEST_F(PersonExchangeTest, SidMismatchOnTheThirdMoveLeavesTheDatabaseUnchanged)
    {
        // The map still holds P2 for person 2 while the table says otherwise: the
        // first move trusts the map, the third reads the table and finds the difference.
        db.exec(QStringLiteral("UPDATE Pers SET SyncID = 'P2-elsewhere' WHERE PersId = 2"));
        // A full dump and the file's bytes taken before the call show afterwards that nothing
        // changed, down to the file itself.
        const QString before = Dump();
        ASSERT_TRUE(before.contains(QStringLiteral("INSERT INTO Pers"))) << before.toStdString();
        QFile file(dbFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytesBefore = file.readAll();
        file.close();

        // The mismatch is reported as an error naming both SIDs. Nothing is sent or refreshed.
        EXPECT_FALSE(
            md.ExchangePersonIds(QStringLiteral("P2"), QStringLiteral("P3"), 2, 3, QStringLiteral("doc7"), uaGUI));
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(Dump(), before);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytesBefore);
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_EQ(audit.Records[0].Trigger, taCloud);
        EXPECT_EQ(audit.Records[0].Importancy, iError);
        EXPECT_EQ(audit.Records[0].Msg,
            QStringLiteral("Personel sort order change failed because of SID Inconsistencies P2-elsewhere <> P2 "
                           "(for ID 2 to ID 3) by doc7"));
        EXPECT_TRUE(outbox.Sent.isEmpty());
        EXPECT_TRUE(mainWindow.Calls.isEmpty());
    }

    TEST_F(PersonExchangeTest, AnyFailureRollsBackAndClosesTheTransaction)
    {
        // The temporary id of person 2 is taken: the first move fails in the database.
        AddPers(10002, QStringLiteral("In"), QStringLiteral("Way"), QStringLiteral("PX"));
        const QString before = Dump();
        // A database error during the moves is caught, rolled back and audited as fatal with the
        // method name, and nothing is sent.
        EXPECT_FALSE(
            md.ExchangePersonIds(QStringLiteral("P2"), QStringLiteral("P3"), 2, 3, QStringLiteral("me"), uaCloudSynch));
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(Dump(), before);
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_EQ(audit.Records[0].Importancy, iFatal);
        EXPECT_TRUE(audit.Records[0].Msg.startsWith(QStringLiteral("Exception in ExchangePersonIds: ")));
        EXPECT_TRUE(outbox.Sent.isEmpty());

        // A source without row fails the same way.
        audit.Records.clear();
        // Person 4 has no row, so this fails the same way and leaves the dump unchanged.
        EXPECT_FALSE(
            md.ExchangePersonIds(QStringLiteral("P2"), QStringLiteral("P4"), 2, 4, QStringLiteral("me"), uaCloudSynch));
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(Dump(), before);
    }

    TEST_F(PersonExchangeTest, ReceivedExchangesRefreshOrMarkTheViews)
    {
        // A received exchange refreshes the person table and working-hours views and the main
        // window's date at once.
        ASSERT_TRUE(
            md.ExchangePersonIds(QStringLiteral("P2"), QStringLiteral("P3"), 2, 3, QStringLiteral("doc"), uaGUI));
        EXPECT_EQ(views.Calls, (QStringList { QStringLiteral("PersTable"), QStringLiteral("WorkingHoursPersons") }));
        EXPECT_EQ(mainWindow.Calls, QStringList { QStringLiteral("ActualiseDate") });
        EXPECT_TRUE(outbox.Sent.isEmpty());

        views.Calls.clear();
        mainWindow.Calls.clear();
        // After the first exchange id 2 holds SID P3, so the swap back names P3 first.
        // uaGUIDelayed only marks duPersonal and duDate as pending.
        ASSERT_TRUE(md.ExchangePersonIds(
            QStringLiteral("P3"), QStringLiteral("P2"), 2, 3, QStringLiteral("doc"), uaGUIDelayed));
        EXPECT_EQ(delayed.Pending, DelayedSet(duPersonal) | DelayedSet(duDate));
        EXPECT_TRUE(views.Calls.isEmpty());
        // The swap back restores person 2's own rows.
        ExpectRowsOf(2, 2);
    }

    TEST_F(MasterDataTest, CategoryExchangeMovesJournalEntries)
    {
        AddCat(1, QStringLiteral("A"), QStringLiteral("Alpha"), QStringLiteral("C1"));
        AddCat(2, QStringLiteral("B"), QStringLiteral("Beta"), QStringLiteral("C2"));
        AddPers(1, QStringLiteral("P"), QStringLiteral("P"), QStringLiteral("P1"));
        AddCost(1, QStringLiteral("C"), 0);
        // Journal rows with category 1, category 2 and no category, told apart by Time100Min.
        AddJournal(45000, 0, 1, 1, 100, 1);
        AddJournal(45000, 1000, 1, 1, 200, 2);
        AddJournal(45000, 2000, 1, 1, 300, -1);
        md.SetCatOrder();

        // Swapping 1 and 2 moves the journal rows between them and leaves rows without category
        // alone. The short-text map follows the swap.
        ASSERT_TRUE(md.ExchangeCatIds(QStringLiteral("C1"), QStringLiteral("C2"), 1, 2, QStringLiteral("doc"), uaGUI));
        EXPECT_EQ(Int(QStringLiteral("SELECT Time100Min FROM Journal WHERE CatId = 1")), 200);
        EXPECT_EQ(Int(QStringLiteral("SELECT Time100Min FROM Journal WHERE CatId = 2")), 100);
        EXPECT_EQ(Int(QStringLiteral("SELECT Time100Min FROM Journal WHERE CatId = -1")), 300);
        EXPECT_EQ(md.GetWorkName(1, true), QStringLiteral("B"));
        EXPECT_EQ(md.CatShortText().value(QStringLiteral("B")), 1);
        EXPECT_EQ(audit.Messages(),
            QStringList { QStringLiteral("Category sort order changed C1 <-> C2 (ID 1 <-> 2) by doc") });
        // A received exchange refreshes the category table and editor views and the main window's
        // date, and sends nothing.
        EXPECT_EQ(views.Calls, (QStringList { QStringLiteral("CatTable"), QStringLiteral("EditorCats") }));
        EXPECT_EQ(mainWindow.Calls, QStringList { QStringLiteral("ActualiseDate") });
        EXPECT_TRUE(outbox.Sent.isEmpty());

        // A local exchange is sent only while synchronisation is active.
        ctx.Outbox = nullptr;
        // Without an outbox the local exchange is made but not sent. The SIDs are given in their
        // current order, with C2 now on id 1.
        ASSERT_TRUE(
            md.ExchangeCatIds(QStringLiteral("C2"), QStringLiteral("C1"), 1, 2, QStringLiteral("me"), uaCloudSynch));
        ctx.Outbox = &outbox;
        EXPECT_TRUE(outbox.Sent.isEmpty());
        ASSERT_TRUE(
            md.ExchangeCatIds(QStringLiteral("C1"), QStringLiteral("C2"), 1, 2, QStringLiteral("me"), uaCloudSynch));
        // The payload carries the two SIDs in CatSID and CostSID and the two ids in PI[0] and
        // PI[1].
        ASSERT_EQ(outbox.Sent.size(), 1);
        EXPECT_EQ(outbox.Sent[0].SyncOp, soExchangeCatIds);
        EXPECT_EQ(outbox.Sent[0].CatSID, QStringLiteral("C1"));
        EXPECT_EQ(outbox.Sent[0].CostSID, QStringLiteral("C2"));
        EXPECT_EQ(outbox.Sent[0].PI[0], 1);
        EXPECT_EQ(outbox.Sent[0].PI[1], 2);

        // A wrong expected SID on the first move.
        audit.Records.clear();
        // After three exchanges id 1 holds C2, so the expected C9 does not match. The message
        // shows the SID found first, and a failed exchange marks nothing as delayed.
        EXPECT_FALSE(
            md.ExchangeCatIds(QStringLiteral("C9"), QStringLiteral("C1"), 1, 2, QStringLiteral("x"), uaGUIDelayed));
        EXPECT_EQ(audit.Messages(),
            QStringList { QStringLiteral("Category sort order change failed because of SID "
                                         "Inconsistencies C2 <> C9 (for ID 1 to ID 2) by x") });
        EXPECT_EQ(delayed.Pending, 0u);
    }

    TEST_F(MasterDataTest, ExchangeOfAnIdWithItselfIsRefused)
    {
        AddCat(1, QStringLiteral("A"), QStringLiteral("Alpha"), QStringLiteral("C1"));
        // Both exchanges refuse equal ids with one audit record each and leave no transaction
        // open.
        EXPECT_FALSE(md.ExchangeCatIds(QStringLiteral("C1"), QStringLiteral("C1"), 1, 1, QStringLiteral("x"), uaGUI));
        EXPECT_FALSE(md.ExchangePersonIds(QStringLiteral("P"), QStringLiteral("P"), 4, 4, QStringLiteral("x"), uaGUI));
        EXPECT_EQ(audit.Messages(),
            (QStringList { QStringLiteral("ExchangeCatIds failed because CatId=SwapId"),
                QStringLiteral("ExchangePersonIds failed because CatId=SwapId") }));
        EXPECT_FALSE(db.inTransaction());
    }

} // namespace
} // namespace hl::test
