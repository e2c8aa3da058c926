/*
 * Exercises the journal editor dialog on existing entries through FormEditTest. Mutate opens an
 * entry given its person, day, start, end, text, cost id and category. TypeTime, TypeText and
 * ClickOk edit the entry and save it. The results are read back through Row, demo.Prompt.Messages
 * and the sync operations collected in outbox.Sent. A change shows up as a delete followed by an
 * insert, while a refused or failed save leaves the entry, the outbox and the open dialog as they
 * were. Read-only states come from an old entry locked by demo.Clock and main.Key, or from an
 * inactive cost centre, and closing the dialog must reset it for the next Mutate.
 */
#include "desktop/editors/formedit.h"

#include "core/rights.h"
#include "formedit_fixture.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::FormEditTest;

    // ---------------------------------------------------------------- changing entries

    TEST_F(FormEditTest, AnEntryToMidnightOpensWithTwentyFour)
    {
        // The entry is stored with end 0 and must open as 24:00, so the duration reads 24:00 minus
        // 22:00, that is 02:00.
        const int day = D(2026, 3, 31);
        Put(1, 5, day, 220000, 0, QStringLiteral("Night shift"));
        edit->Mutate(1, day, 220000, 0, QStringLiteral("Night shift"), 5, -1);
        ASSERT_TRUE(edit->isVisible());
        EXPECT_EQ(Start()->displayText(), QStringLiteral("22:00"));
        EXPECT_EQ(End()->displayText(), QStringLiteral("24:00"));
        EXPECT_EQ(Duration(), QStringLiteral("02:00"));
        // Cost id 5 is shown as its folder path, not as an id.
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Beta"));
        EXPECT_TRUE(W<QPushButton>("ButtonDel")->isVisible());

        // Unchanged: Ok closes without writing.
        const int audits = AuditEntries();
        // An unchanged entry adds no audit entry and sends nothing.
        ClickOk();
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(AuditEntries(), audits);
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_F(FormEditTest, ChangingAnEntryReplacesItAndMovingItOntoAnotherIsRefused)
    {
        const int day = D(2026, 3, 16); // person 1: 08:00-12:00, 13:00-16:00, 16:00-18:00
        const int rows = JournalRows();
        edit->Mutate(1, day, 80000, 120000, QStringLiteral("Planung Project 2000"), 5, 2);
        // Typing 12:30 gives EndTime 125000 below, so times here count hours times 10000, with the
        // half hour as 5000.
        TypeTime(End(), "12:30");
        ClickOk();
        EXPECT_FALSE(edit->isVisible());
        EXPECT_TRUE(demo.Prompt.Messages.isEmpty()) << demo.Prompt.Messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(JournalRows(), rows);
        ASSERT_TRUE(Row(1, day, 80000));
        EXPECT_EQ(Row(1, day, 80000)->EndTime, 125000);
        EXPECT_EQ(Row(1, day, 80000)->CatId, 2); // categories are off: the entry keeps its own
        // The row count stays the same: the change is sent as a delete of the old key followed by
        // an insert.
        ASSERT_EQ(outbox.Sent.size(), 2);
        EXPECT_EQ(outbox.Sent[0].SyncOp, soDeleteJournal);
        EXPECT_EQ(outbox.Sent[1].SyncOp, soInsertJournal);

        // A new start moves the entry to a new key.
        outbox.Sent.clear();
        // The entry is reopened with the end 125000 that was just stored.
        edit->Mutate(1, day, 80000, 125000, QStringLiteral("Planung Project 2000"), 5, 2);
        TypeTime(Start(), "07:00");
        ClickOk();
        // The start is part of the key, so the row at 80000 is gone and the entry is now at 70000.
        EXPECT_FALSE(Row(1, day, 80000));
        ASSERT_TRUE(Row(1, day, 70000));
        EXPECT_EQ(JournalRows(), rows);

        // Onto the afternoon entry: refused, the old entry stays and so does the dialog.
        outbox.Sent.clear();
        edit->Mutate(1, day, 70000, 125000, QStringLiteral("Planung Project 2000"), 5, 2);
        // 07:00 to 14:00 would overlap the 13:00 to 16:00 entry.
        TypeTime(End(), "14:00");
        ClickOk();
        EXPECT_EQ(
            demo.Prompt.Messages, QStringList { QStringLiteral("The journal already has an entry at this time!") });
        EXPECT_TRUE(edit->isVisible());
        ASSERT_TRUE(Row(1, day, 70000));
        EXPECT_EQ(Row(1, day, 70000)->EndTime, 125000);
        EXPECT_TRUE(outbox.Sent.isEmpty());
        edit->reject();
    }

    TEST_F(FormEditTest, AFailedWriteKeepsTheOldEntryAndTheDialog)
    {
        const int day = D(2026, 3, 16);
        // The trigger aborts every insert whose Text is 'refused', so the save fails after the old
        // key would be deleted. Its RAISE message must reach the prompt, and the old row must
        // survive with no row at the new key.
        demo.DM().Db().execScript(
            QStringLiteral("CREATE TRIGGER JournalRefuse BEFORE INSERT ON Journal "
                           "WHEN NEW.Text = 'refused' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        edit->Mutate(1, day, 80000, 120000, QStringLiteral("Planung Project 2000"), 5, 2);
        TypeTime(Start(), "07:00");
        TypeText(QStringLiteral("refused"));
        ClickOk();
        ASSERT_EQ(demo.Prompt.Messages.size(), 1);
        EXPECT_TRUE(demo.Prompt.Messages[0].contains(QStringLiteral("disk full")));
        EXPECT_TRUE(edit->isVisible());
        ASSERT_TRUE(Row(1, day, 80000));
        EXPECT_EQ(Row(1, day, 80000)->Text, QStringLiteral("Planung Project 2000"));
        EXPECT_FALSE(Row(1, day, 70000));
        EXPECT_TRUE(outbox.Sent.isEmpty());
        edit->reject();
    }

    TEST_F(FormEditTest, DeleteRemovesTheEntry)
    {
        const int day = D(2026, 3, 16);
        // Without rtNewDeleteAll and acting as person 2, only person 2's entries may be deleted.
        main.Key = kAllRights & ~(1u << rtNewDeleteAll);
        main.Person = 2;
        // Someone else's entry without the right for all persons: no deleting.
        edit->Mutate(1, day, 80000, 120000, QStringLiteral("Planung Project 2000"), 5, 2);
        EXPECT_FALSE(W<QPushButton>("ButtonDel")->isEnabled());
        edit->reject();

        edit->Mutate(2, day, 75000, 120000, QStringLiteral("Prototype development study Alpha-3"), 5, 2);
        ASSERT_TRUE(W<QPushButton>("ButtonDel")->isEnabled());
        const int draws = main.DrawCalls;
        QTest::mouseClick(W<QPushButton>("ButtonDel"), Qt::LeftButton);
        EXPECT_FALSE(edit->isVisible());
        EXPECT_FALSE(Row(2, day, 75000));
        ASSERT_EQ(outbox.Sent.size(), 1);
        EXPECT_EQ(outbox.Sent[0].SyncOp, soDeleteJournal);
        // Each delete redraws the main view exactly once.
        EXPECT_EQ(main.DrawCalls, draws + 1);

        // Removed elsewhere while the dialog was open: no stale message, the views follow.
        Put(2, 5, day, 75000, 120000, QStringLiteral("again"));
        edit->Mutate(2, day, 75000, 120000, QStringLiteral("again"), 5, -1);
        // The entry is deleted behind the open dialog; Del must still close it silently and
        // redraw, which gives draws + 2.
        demo.Stores().Journal().DeleteFromJournal(2, day, 75000, QStringLiteral("other"), uaNone);
        QTest::mouseClick(W<QPushButton>("ButtonDel"), Qt::LeftButton);
        EXPECT_FALSE(edit->isVisible());
        EXPECT_TRUE(demo.Prompt.Messages.isEmpty());
        EXPECT_EQ(main.DrawCalls, draws + 2);
    }

    // A new entry with exactly the times of another one of the same person and
    // day would take its journal key: it is an overlap, never a replacement.
    TEST_F(FormEditTest, ANewEntryWithTheTimesOfAnExistingOneIsRefusedAndKeepsIt)
    {
        const int day = D(2026, 3, 16);
        const int rows = JournalRows();
        const auto before = Row(1, day, 80000);
        ASSERT_TRUE(before);
        edit->New(1);
        SetDate(day);
        W<QComboBox>("ComboBoxPersonal")->setCurrentIndex(0);
        TypeTime(Start(), "08:00");
        TypeTime(End(), "12:00");
        TypeText(QStringLiteral("Replaced"));
        ChooseCost("Administration/Accounts");
        // 08:00 to 12:00 on the same person and day equals the existing entry's key, and it must
        // be refused as an overlap.
        ClickOk();
        EXPECT_EQ(
            demo.Prompt.Messages, QStringList { QStringLiteral("The journal already has an entry at this time!") });
        EXPECT_TRUE(edit->isVisible());
        edit->reject();
        EXPECT_EQ(JournalRows(), rows);
        EXPECT_EQ(Row(1, day, 80000)->Text, before->Text);
        EXPECT_EQ(Row(1, day, 80000)->CostId, before->CostId);
    }

    // ---------------------------------------------------------------- read-only entries

    TEST_F(FormEditTest, LastMonthsEntriesLockAfterTheSeventhDay)
    {
        const int day = D(2026, 3, 31);
        Put(2, 5, day, 80000, 120000, QStringLiteral("Month end"));
        struct TCase {
            QDate today;
            bool lockRight;
            bool blocked;
        };
        // On 7 April the March entry is still open and on 8 April it is blocked, but only with
        // rtLockOldEntries. On the entry's own day it is not blocked.
        const TCase cases[] = {
            { QDate(2026, 4, 7), true, false },
            { QDate(2026, 4, 8), true, true },
            { QDate(2026, 4, 8), false, false },
            { QDate(2026, 3, 31), true, false },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + (c.lockRight ? " with" : " without"));
            // The clock is set to 09:00 on each case's date before the dialog opens.
            demo.Clock.Set(QDateTime(c.today, QTime(9, 0)));
            main.Key = c.lockRight ? kAllRights | (1u << rtLockOldEntries) : kAllRights;
            edit->Mutate(2, day, 80000, 120000, QStringLiteral("Month end"), 5, -1);
            EXPECT_EQ(edit->windowTitle(),
                c.blocked ? QStringLiteral("Journal - Blocked old Entry") : QStringLiteral("Journal"));
            EXPECT_EQ(Ok()->isEnabled(), !c.blocked);
            EXPECT_EQ(Start()->isEnabled(), !c.blocked);
            EXPECT_EQ(W<QToolButton>("SpeedButtonDropDown")->isEnabled(), !c.blocked);
            // Cancel stays enabled, so a blocked dialog can always be closed.
            EXPECT_TRUE(W<QPushButton>("ButtonCancel")->isEnabled());
            QTest::mouseClick(W<QPushButton>("ButtonCancel"), Qt::LeftButton);
            EXPECT_FALSE(edit->isVisible());
            // After closing, the title and the enabled fields are back to normal for the next
            // case.
            EXPECT_EQ(edit->windowTitle(), QStringLiteral("Journal"));
            EXPECT_TRUE(Ok()->isEnabled());
            EXPECT_TRUE(Start()->isEnabled());
        }
    }

    TEST_F(FormEditTest, AnInactiveCostCentreOpensReadOnlyWithItsPath)
    {
        // The cost row is changed directly in the database, so RefreshCostPos is called before
        // Mutate opens the entry.
        demo.DM().Db().exec(QStringLiteral("UPDATE Cost SET Attrib = 2 WHERE CostId = 8"));
        edit->RefreshCostPos();
        const int day = D(2026, 3, 20);
        edit->Mutate(1, day, 80000, 180000, QStringLiteral("Negotiations with Kelbro Plus Ltd, London"), 8, 1);
        EXPECT_EQ(edit->windowTitle(), QStringLiteral("Journal - Inactive cost center"));
        // The inactive cost centre still shows its path.
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Marketing/Publicity"));
        EXPECT_EQ(W<QPushButton>("ButtonCancel")->toolTip(), QStringLiteral("Journal - Inactive cost center"));
        EXPECT_FALSE(Ok()->isEnabled());
        EXPECT_FALSE(W<QPushButton>("ButtonDel")->isEnabled());
        EXPECT_FALSE(W<QPlainTextEdit>("MemoText")->isEnabled());
        // Enter in the combo does not write either.
        QTest::keyClick(Cost(), Qt::Key_Return);
        EXPECT_TRUE(edit->isVisible());
        QTest::keyClick(edit.get(), Qt::Key_Escape);
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(edit->windowTitle(), QStringLiteral("Journal"));
        EXPECT_TRUE(Ok()->isEnabled());
        // Neither Enter nor Escape changed the stored cost id.
        EXPECT_EQ(Row(1, day, 80000)->CostId, 8);
    }

    TEST(FormEditBlockedEntry, ThreeConditions)
    {
        // The helper turns a calendar date into the day number that IsBlockedOldEntry takes.
        auto d = [](int y, int m, int day) { return DateToDayNo(QDate(y, m, day)); };
        EXPECT_FALSE(IsBlockedOldEntry(d(2026, 3, 31), d(2026, 4, 7)));
        EXPECT_TRUE(IsBlockedOldEntry(d(2026, 3, 31), d(2026, 4, 8)));
        EXPECT_FALSE(IsBlockedOldEntry(d(2026, 4, 1), d(2026, 4, 30))); // same month
        // A December entry is already blocked on 2 January, before the 8th of the month.
        EXPECT_TRUE(IsBlockedOldEntry(d(2025, 12, 20), d(2026, 1, 2)));
        // An entry dated after today is never blocked.
        EXPECT_FALSE(IsBlockedOldEntry(d(2026, 5, 1), d(2026, 4, 8))); // in the future
    }

} // namespace
} // namespace hl
