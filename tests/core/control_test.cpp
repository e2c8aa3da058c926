/*
 * Exercises TControlStore, which keeps settings as name/value rows in the Control table, against a
 * temporary database, with a recording audit and a recording sync outbox standing in for its
 * collaborators. The tests cover how scopes decide which row a read or write touches, typed reads
 * that fall back to a default, and UpdateControl. UpdateControl compares the new value with the
 * stored row, writes it, audits it and sends it, and it may also notify views. Error paths are
 * covered too. Row reads the table directly, so a test can check the stored bytes and owner
 * without going through the store's own read rules.
 */
#include "core/control.h"

#include "core/db.h"
#include "dm_fakes.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Fixture that gives each test a fresh database, a store bound to that database and the
    // recording audit, and a known current user.
    class ControlTest : public test::TempDbTest {
    protected:
        void SetUp() override
        {
            // The base setup runs first. The two names set afterwards are the starting identity
            // for every test, and they appear as the "by" part of audit texts.
            TempDbTest::SetUp();
            store.SetCurrentUserName("alice");
            store.SetCurrentWindowsUser("winalice");
        }
        // Steps once, so it returns only the first matching row, or nullopt when no row has that
        // name. The owner is reported as "<null>" for SQL NULL, so a test can tell a NULL owner
        // from an empty string.
        std::optional<QString> Row(const QString& name, QString* owner = nullptr)
        {
            TStatement st(db, QStringLiteral("SELECT CtrlVal, UserName FROM Control WHERE CtrlName=?"));
            st.bind(1, name);
            if (!st.step())
                return std::nullopt;
            if (owner)
                *owner = st.isNull(1) ? QStringLiteral("<null>") : st.text(1);
            return st.text(0);
        }

        // Declared before store: members are built in declaration order, and store takes a
        // reference to this audit in its initialiser.
        test::TRecordingAudit audit;
        test::TRecordingOutbox outbox;
        TControlStore store { db, audit };
    };

    // With either user scope, a write takes ownership of the row. After the second user writes 5,
    // the first user reads the default 7, not their own earlier 3.
    TEST_F(ControlTest, UserScopedSettingBelongsToTheLastWriter)
    {
        // Both scopes run the same script. The identity is reset at the top of each pass, so each
        // pass starts from the first user.
        for (const TControlScope scope : { csCurrentUser, csCurrentWindowsUser }) {
            SCOPED_TRACE(scope);
            store.SetCurrentUserName("alice");
            store.SetCurrentWindowsUser("winalice");
            store.WriteControlInteger("Display", "Page", 3, scope);
            EXPECT_EQ(store.ReadControlInteger("Display", "Page", 0, scope), 3);

            store.SetCurrentUserName("bob");
            store.SetCurrentWindowsUser("winbob");
            // The row still belongs to the first user, so the second user's read misses it and
            // returns its default.
            EXPECT_EQ(store.ReadControlInteger("Display", "Page", 7, scope), 7);
            store.WriteControlInteger("Display", "Page", 5, scope);
            EXPECT_EQ(store.ReadControlInteger("Display", "Page", 7, scope), 5);

            store.SetCurrentUserName("alice");
            store.SetCurrentWindowsUser("winalice");
            EXPECT_EQ(store.ReadControlInteger("Display", "Page", 7, scope), 7);
            QString owner;
            EXPECT_EQ(Row("Display.Page", &owner), "5");
            // The row belongs to whoever wrote it last: the user name for csCurrentUser, the
            // Windows user for csCurrentWindowsUser.
            EXPECT_EQ(owner, scope == csCurrentUser ? "bob" : "winbob");
            // A scope-blind read finds the row whoever owns it.
            EXPECT_EQ(store.ReadControlInteger("Display", "Page", 7, csAll), 5);
        }
        // Display is not a shared container, so none of these writes are audited.
        EXPECT_TRUE(audit.Records.isEmpty());
    }

    // Bool parsing: "-1", "1" and "True" read as true, and "0" and "FALSE" as false, in any letter
    // case. Text that is neither, including the empty string, yields the given default, whichever
    // it is.
    TEST_F(ControlTest, TypedReadsFallBackToTheDefault)
    {
        const struct {
            const char* stored;
            bool def;
            bool expected;
        } bools[] = {
            { "-1", false, true },
            { "0", true, false },
            { "True", false, true },
            { "FALSE", true, false },
            { "1", false, true },
            { "x", true, true },
            { "x", false, false },
            { "", true, true },
        };
        for (const auto& c : bools) {
            SCOPED_TRACE(c.stored);
            store.WriteControlString("Opt", "B", c.stored, csAll);
            EXPECT_EQ(store.ReadControlBool("Opt", "B", c.def, csAll), c.expected);
        }
        // A missing row returns the default as well.
        EXPECT_TRUE(store.ReadControlBool("Opt", "Missing", true, csAll));
        store.WriteControlBool("Opt", "B", true, csAll);
        // True is stored as "-1" and false as "0", matching the forms the reader accepts.
        EXPECT_EQ(Row("Opt.B"), "-1");
        store.WriteControlBool("Opt", "B", false, csAll);
        EXPECT_EQ(Row("Opt.B"), "0");

        // The integer read takes no numeric prefix: "12abc" is rejected as a whole and 42 comes
        // back.
        store.WriteControlString("Opt", "I", "12abc", csAll);
        EXPECT_EQ(store.ReadControlInteger("Opt", "I", 42, csAll), 42);
        store.WriteControlInteger("Opt", "I", -17, csAll);
        EXPECT_EQ(store.ReadControlInteger("Opt", "I", 42, csAll), -17);
        store.WriteControlLargeInt("Opt", "L", 9000000000000LL, csAll);
        EXPECT_EQ(store.ReadControlLargeInt("Opt", "L", 1, csAll), 9000000000000LL);
        // 9000000000000 does not fit a 32-bit int, so the integer read of the same row falls back
        // to 3.
        EXPECT_EQ(store.ReadControlInteger("Opt", "L", 3, csAll), 3);
        EXPECT_EQ(store.ReadControlLargeInt("Opt", "Missing", -5, csAll), -5);
        EXPECT_EQ(store.ReadControlString("Opt", "Missing", "dflt", csGlobal), "dflt");
    }

    // Even with an outbox attached, a global write outside the shared containers only stores the
    // row, with a NULL owner.
    TEST_F(ControlTest, GlobalWriteOfOtherContainerIsAPlainWrite)
    {
        store.SetSyncOutbox(&outbox);
        store.WriteControlString("Display", "Page", "x", csGlobal);
        QString owner;
        EXPECT_EQ(Row("Display.Page", &owner), "x");
        EXPECT_EQ(owner, "<null>");
        EXPECT_TRUE(audit.Records.isEmpty());
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_F(ControlTest, GlobalWriteOfSharedContainerIsAuditedAndSent)
    {
        store.SetSyncOutbox(&outbox);
        // For each of these four containers, a global write goes through the audited and sent
        // path. Records and outbox are cleared per pass, so each count belongs to one container.
        for (const char* container : { "Calendar", "Printer", "Options", "Expenses" }) {
            SCOPED_TRACE(container);
            audit.Records.clear();
            outbox.Sent.clear();
            store.WriteControlString(container, "Value", "v1", csGlobal);
            const QString name = QString::fromLatin1(container) + ".Value";
            ASSERT_EQ(audit.Records.size(), 1);
            // The owner is empty for a global row, which leaves two blanks between "for" and
            // "changed".
            EXPECT_EQ(audit.Records[0].Msg, "Setting " + name + " for  changed \"v1\" by alice");
            EXPECT_EQ(audit.Records[0].Trigger, taUser);
            EXPECT_EQ(audit.Records[0].Importancy, iInfo);
            ASSERT_EQ(outbox.Sent.size(), 1);
            EXPECT_EQ(outbox.Sent[0].SyncOp, soUpdateControl);
            // Payload layout: PS[0] is the full setting name, PS[1] the owner, and PS[2] the new
            // value.
            EXPECT_EQ(outbox.Sent[0].PS[0], name);
            EXPECT_EQ(outbox.Sent[0].PS[1], "");
            EXPECT_EQ(outbox.Sent[0].PS[2], "v1");
        }
    }

    TEST_F(ControlTest, WithoutOutboxNothingIsSent)
    {
        // Without SetSyncOutbox the update is still stored and audited, and it returns true.
        EXPECT_TRUE(store.UpdateControl("Calendar.Morning", "", "80000", "alice", uaCloudSynch));
        EXPECT_EQ(Row("Calendar.Morning"), "80000");
        EXPECT_EQ(audit.Records.size(), 1);
    }

    TEST_F(ControlTest, SynchNamesAreRefusedInAnyCase)
    {
        store.SetSyncOutbox(&outbox);
        // Names beginning with "Synch" are refused whatever their case, including "synchX" and the
        // bare "SYNCH".
        for (const char* name : { "Synch.LastJournalId", "synchX", "SYNCH" }) {
            SCOPED_TRACE(name);
            audit.Records.clear();
            // A refusal returns false, writes one fatal audit with trigger taDB, creates no row
            // and sends nothing.
            EXPECT_FALSE(store.UpdateControl(name, "bob", "1", "cloud", uaGUI));
            ASSERT_EQ(audit.Records.size(), 1);
            EXPECT_EQ(audit.Records[0].Msg, QString::fromUtf8("Setting %1 für bob rejected!").arg(name));
            EXPECT_EQ(audit.Records[0].Trigger, taDB);
            EXPECT_EQ(audit.Records[0].Importancy, iFatal);
            EXPECT_FALSE(Row(name));
        }
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_F(ControlTest, UnchangedValueWritesNothingButCaseChangeIsStored)
    {
        store.SetSyncOutbox(&outbox);
        EXPECT_TRUE(store.UpdateControl("Options.X", "", "Value", "alice", uaCloudSynch));
        // The second, identical update finds no change: it returns false and sends nothing, so the
        // outbox still holds one payload.
        EXPECT_FALSE(store.UpdateControl("Options.X", "", "Value", "alice", uaCloudSynch));
        EXPECT_EQ(outbox.Sent.size(), 1);
        // The comparison is case-sensitive: "VALUE" differs from "Value", so it is stored, sent
        // and audited. That makes two of each.
        EXPECT_TRUE(store.UpdateControl("Options.X", "", "VALUE", "alice", uaCloudSynch));
        EXPECT_EQ(Row("Options.X"), "VALUE");
        EXPECT_EQ(outbox.Sent.size(), 2);
        EXPECT_EQ(audit.Records.size(), 2);
    }

    // Migrations and reorganisations of older programs left '' as the owner of a
    // global row: it is read as global, so an unchanged value is not written,
    // audited and sent once more.
    TEST_F(ControlTest, AnEmptyOwnerCountsAsGlobal)
    {
        store.SetSyncOutbox(&outbox);
        // The legacy row is inserted directly with '' as its owner, bypassing the store.
        db.exec("INSERT INTO Control(CtrlName, UserName, CtrlVal) VALUES('Calendar.Morning', '', '70000')");
        EXPECT_FALSE(store.UpdateControl("Calendar.Morning", "", "70000", "alice", uaCloudSynch));
        EXPECT_TRUE(audit.Records.isEmpty());
        EXPECT_TRUE(outbox.Sent.isEmpty());
        // A real change rewrites the row, and the empty owner becomes NULL.
        EXPECT_TRUE(store.UpdateControl("Calendar.Morning", "", "80000", "alice", uaCloudSynch));
        QString owner;
        EXPECT_EQ(Row("Calendar.Morning", &owner), "80000");
        EXPECT_EQ(owner, "<null>");
    }

    TEST_F(ControlTest, OwnerDecidesWhichRowIsCompared)
    {
        // An owner passed to UpdateControl is stored in UserName, so this row belongs to that
        // user.
        EXPECT_TRUE(store.UpdateControl("Edit.Hist", "bob", "a", "bob", uaNone));
        QString owner;
        EXPECT_EQ(Row("Edit.Hist", &owner), "a");
        EXPECT_EQ(owner, "bob");
        // Same value but the stored row belongs to bob, not to nobody: written.
        EXPECT_TRUE(store.UpdateControl("Edit.Hist", "", "a", "x", uaNone));
        EXPECT_EQ(Row("Edit.Hist", &owner), "a");
        EXPECT_EQ(owner, "<null>");
        // With uaNone the audit trigger is taDB. Other tests show taCloud for uaGUI and
        // uaGUIDelayed.
        EXPECT_EQ(audit.Records.last().Trigger, taDB);
    }

    TEST_F(ControlTest, LongValueStoredWholeAuditCarriesFirst200)
    {
        QString value;
        // Builds 300 characters cycling a to z, longer than the 200 that the audit keeps.
        for (int i = 0; i < 300; ++i)
            value += QChar(u'a' + i % 26);
        // A quote inside the value checks that it is stored intact.
        value[5] = u'\'';
        ASSERT_TRUE(store.UpdateControl("Calendar.Freedays", "", value, "alice", uaCloudSynch));
        EXPECT_EQ(Row("Calendar.Freedays"), value);
        // The row keeps all 300 characters, while the audit text carries only value.left(200).
        EXPECT_EQ(audit.Records[0].Msg, "Setting Calendar.Freedays for  changed \"" + value.left(200) + "\" by alice");
    }

    TEST_F(ControlTest, ReceivedChangesReachTheViews)
    {
        test::TFakeMainWindow main;
        test::TCountingSettings settings;
        test::TRecordingDelayed delayed;
        store.SetSyncOutbox(&outbox);
        store.SetMainWindow(&main);
        store.SetSettings(&settings);
        store.SetDelayedGUIUpdate(&delayed);

        // With uaGUI the store reloads settings once and then calls the main window for time
        // format and calendar redraw, in that order. The trigger is taCloud, and the passed user
        // appears in the text.
        EXPECT_TRUE(store.UpdateControl("Calendar.Morning", "", "70000", "docid1", uaGUI));
        EXPECT_EQ(settings.Loads, 1);
        EXPECT_EQ(main.Calls, (QStringList { "ChangedTimeFormat", "RedrawCalendarViews" }));
        EXPECT_EQ(audit.Records.last().Trigger, taCloud);
        EXPECT_EQ(audit.Records.last().Msg, "Setting Calendar.Morning for  changed \"70000\" by docid1");

        // uaGUIDelayed does not touch the views directly. It hands duControl to the delayed
        // updater once.
        EXPECT_TRUE(store.UpdateControl("Calendar.Morning", "", "60000", "docid2", uaGUIDelayed));
        EXPECT_EQ(delayed.Calls, 1);
        EXPECT_EQ(delayed.Pending, DelayedSet(duControl));
        EXPECT_EQ(audit.Records.last().Trigger, taCloud);

        // uaNone leaves views and delayed updates alone. None of the three modes used here sends
        // anything, although an outbox is set.
        EXPECT_TRUE(store.UpdateControl("Calendar.Morning", "", "50000", "x", uaNone));
        EXPECT_EQ(settings.Loads, 1);
        EXPECT_EQ(delayed.Calls, 1);
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_F(ControlTest, DatabaseErrorInUpdateIsAuditedNotRaised)
    {
        // The trigger makes every insert into Control fail with the text "disk full".
        db.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON Control BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        // UpdateControl catches the database error. It returns false and writes one fatal audit
        // that carries the database message.
        EXPECT_FALSE(store.UpdateControl("Options.X", "", "1", "alice", uaCloudSynch));
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_TRUE(audit.Records[0].Msg.startsWith("Exception when update setting Options.X: "));
        EXPECT_TRUE(audit.Records[0].Msg.contains("disk full"));
        EXPECT_EQ(audit.Records[0].Importancy, iFatal);
        // Plain writes propagate their errors.
        EXPECT_THROW(store.WriteControlString("Display", "X", "1", csAll), EDatabaseError);
    }

    TEST_F(ControlTest, PurgeAndBadScope)
    {
        store.WriteControlString("VersionCheck", "NewVersion", "2.1", csAll);
        // Purge removes the row completely, not only its value.
        store.PurgeControlString("VersionCheck", "NewVersion");
        EXPECT_FALSE(Row("VersionCheck.NewVersion"));
        try {
            // A scope value outside the enum makes the store throw a std::exception. On reads, the
            // message is the text checked below.
            store.ReadControlString("A", "B", "", static_cast<TControlScope>(9));
            FAIL();
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Unexcepted scope");
        }
        EXPECT_THROW(store.WriteControlString("A", "B", "", static_cast<TControlScope>(-1)), std::exception);
    }

    TEST_F(ControlTest, NullValueReadsAsEmpty)
    {
        // A NULL CtrlVal reads as the empty string, not as the default "d".
        db.exec(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('Options.N', NULL)"));
        EXPECT_EQ(store.ReadControlString("Options", "N", "d", csAll), "");
        // The stored NULL already counts as equal to "", so the update reports no change.
        EXPECT_FALSE(store.UpdateControl("Options.N", "", "", "alice", uaNone));
    }

} // namespace
} // namespace hl
