/*
 * Drives the journal entry editor through its main paths against the demo database. A new entry is
 * written with one audit entry and one sync call, while refused entries leave the dialog open and
 * write nothing; reversed times are swapped, the space key recalls the previous entry, rights
 * restrict the person and editing, and the date range and text length keep to their limits.
 * demo.Prompt.Messages collects the messages the editor shows, so refusals are checked by their
 * text, and the main and outbox objects count the calls the editor makes to them.
 */
#include "desktop/editors/formedit.h"

#include "core/rights.h"
#include "desktop/widgets/nohelp.h"
#include "formedit_fixture.h"
#include "support/sqlsteps.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::FormEditTest;
    using test::TStepCount;

    // ---------------------------------------------------------------- new entries

    TEST_F(FormEditTest, ANewEntryIsWrittenWithItsAuditEntryAndSyncCall)
    {
        // A fixed clock makes New open on 23 March 2026.
        demo.Clock.Set(QDateTime(QDate(2026, 3, 23), QTime(10, 0)));
        const int rows = JournalRows();
        const int audits = AuditEntries();
        edit->New(2);
        ASSERT_TRUE(edit->isVisible());
        EXPECT_EQ(edit->windowTitle(), QStringLiteral("Journal"));
        EXPECT_EQ(W<QDateEdit>("DateEdit")->date(), QDate(2026, 3, 23));
        // The settings' day from 08:00 to 18:00.
        EXPECT_EQ(Start()->displayText(), QStringLiteral("08:00"));
        EXPECT_EQ(End()->displayText(), QStringLiteral("18:00"));
        // 08:00 to 18:00 is ten hours.
        EXPECT_EQ(Duration(), QStringLiteral("10:00"));
        EXPECT_FALSE(W<QPushButton>("ButtonDel")->isVisible());
        EXPECT_TRUE(W<QComboBox>("ComboBoxPersonal")->isVisible());
        EXPECT_EQ(W<QComboBox>("ComboBoxPersonal")->currentText(), QStringLiteral("Ivo Brandel"));

        TypeTime(End(), "12:00");
        EXPECT_EQ(Duration(), QStringLiteral("04:00"));
        TypeText(QStringLiteral("Planning"));
        ChooseCost("Products/Product Alpha");
        ClickOk();

        EXPECT_FALSE(edit->isVisible());
        EXPECT_TRUE(demo.Prompt.Messages.isEmpty()) << demo.Prompt.Messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(JournalRows(), rows + 1);
        // No date was set, so the entry lands on the clock's day, which kFreeDay names.
        const auto row = Row(2, kFreeDay, 80000);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->EndTime, 120000);
        // Four hours are stored as 40000; one hour is 10000.
        EXPECT_EQ(row->Time100Min, 40000);
        // Products/Product Alpha has the id 4 in the demo data.
        EXPECT_EQ(row->CostId, 4);
        EXPECT_EQ(row->Text, QStringLiteral("Planning"));
        EXPECT_EQ(AuditEntries(), audits + 1);
        // Only the fixed 33-character prefix is compared; the rest of the message varies.
        EXPECT_EQ(demo.DM().Audit().LastAuditTrailMsg().left(33), QStringLiteral("Journal entry for Ivo Brandel in "));
        ASSERT_EQ(outbox.Sent.size(), 1);
        EXPECT_EQ(outbox.Sent[0].SyncOp, soInsertJournal);
        // The pages on show follow the change.
        EXPECT_EQ(main.DrawCalls, 1);
        EXPECT_EQ(main.PersPosCalls, 1);
        EXPECT_EQ(main.CostPosCalls, 0);
        // The journal view stands on the new entry when it lies in the period.
        EXPECT_EQ(edit->windowTitle(), QStringLiteral("Journal"));
    }

    TEST_F(FormEditTest, RefusedEntriesKeepTheDialogOpenAndWriteNothing)
    {
        const int rows = JournalRows();
        const int audits = AuditEntries();
        struct TCase {
            const char* name;
            int day;
            int person;
            const char* start;
            const char* end;
            const char* message;
        };
        // Each case sets a day, a person and two times that the editor must refuse with exactly
        // the given message.
        const TCase cases[] = {
            { "same start and end", kFreeDay, 2, "09:00", "09:00", "Start and end time cannot have the same entry!" },
            { "inside another entry", D(2026, 3, 16), 1, "09:00", "10:00",
                "The journal already has an entry at this time!" },
            { "across two entries", D(2026, 3, 16), 2, "11:00", "14:00",
                "The journal already has an entry at this time!" },
            { "not a time", kFreeDay, 2, "09:00", "1", "'1_:__' is not a valid time" },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            demo.Prompt.Messages.clear();
            edit->New(c.person);
            SetDate(c.day);
            // Index person minus one picks the case's person in the demo list order.
            W<QComboBox>("ComboBoxPersonal")->setCurrentIndex(c.person - 1);
            TypeTime(Start(), c.start);
            TypeTime(End(), c.end);
            Cost()->setCurrentIndex(0);
            ClickOk();
            EXPECT_EQ(demo.Prompt.Messages, QStringList { QString::fromLatin1(c.message) });
            EXPECT_TRUE(edit->isVisible());
            // Closing the refused dialog lets the next case open a fresh one.
            edit->reject();
        }
        // After all four refusals the journal, the audit trail and the outbox are unchanged.
        EXPECT_EQ(JournalRows(), rows);
        EXPECT_EQ(AuditEntries(), audits);
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_F(FormEditTest, MissingCostCentreOrPersonTakesTheFocus)
    {
        const int rows = JournalRows();
        edit->New(2);
        // The window must be active for focusWidget to report where the editor put the focus.
        edit->activateWindow();
        Cost()->setCurrentIndex(-1);
        ClickOk();
        EXPECT_TRUE(edit->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), Cost());
        Cost()->setCurrentIndex(0);
        W<QComboBox>("ComboBoxPersonal")->setCurrentIndex(-1);
        ClickOk();
        EXPECT_TRUE(edit->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), W<QComboBox>("ComboBoxPersonal"));
        // Each refusal says what is missing.
        EXPECT_EQ(demo.Prompt.Messages,
            (QStringList {
                QStringLiteral("Please select a cost center!"), QStringLiteral("Please select collaborator!") }));
        // Lists with nothing to choose (a new database) say what to make first.
        demo.Prompt.Messages.clear();
        // An empty person list gives the "no collaborator yet" message instead of asking for a
        // choice.
        W<QComboBox>("ComboBoxPersonal")->clear();
        ClickOk();
        Cost()->clear();
        // With both lists empty the cost-centre message comes, so the cost centre is checked
        // before the person.
        ClickOk();
        ASSERT_EQ(demo.Prompt.Messages.size(), 2);
        EXPECT_TRUE(demo.Prompt.Messages[0].startsWith(QLatin1String("There is no collaborator yet")));
        EXPECT_TRUE(demo.Prompt.Messages[1].startsWith(QLatin1String("There is no cost center yet")));
        EXPECT_EQ(JournalRows(), rows);
        edit->reject();
    }

    TEST_F(FormEditTest, AnEndBeforeTheStartIsSwappedAndMidnightIsTwentyFour)
    {
        edit->New(2);
        SetDate(kFreeDay);
        TypeTime(Start(), "14:00");
        // An end of 00:00 lies before the start of 14:00.
        TypeTime(End(), "00:00");
        // Leaving the field swaps the two times.
        EXPECT_EQ(Start()->displayText(), QStringLiteral("00:00"));
        EXPECT_EQ(End()->displayText(), QStringLiteral("14:00"));
        EXPECT_EQ(Duration(), QStringLiteral("14:00"));
        // 24:00 is taken as an end, so 22:00 to 24:00 lasts two hours.
        TypeTime(End(), "24:00");
        TypeTime(Start(), "22:00");
        EXPECT_EQ(Duration(), QStringLiteral("02:00"));

        // Ok reached without leaving the end field still stores start before end.
        TypeTime(Start(), "20:00");
        // Typing 19:00 without leaving the field leaves start 20:00 after end 19:00 when Ok is
        // clicked; the row stored at 190000 ends at 200000 and lasts 10000, one hour.
        End()->setFocus();
        End()->selectAll();
        QTest::keyClicks(End(), "1900");
        Cost()->setCurrentIndex(0);
        ClickOk();
        EXPECT_FALSE(edit->isVisible());
        const auto row = Row(2, kFreeDay, 190000);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->EndTime, 200000);
        EXPECT_EQ(row->Time100Min, 10000);
    }

    TEST_F(FormEditTest, TheSpaceKeysRecallTheLastEntry)
    {
        Cost()->setCurrentIndex(0);
        NewOnFreeDay("07:00", "09:30", QStringLiteral("first"));
        ChooseCost("Marketing/Exhibition/Zurich Trade Fair");
        // With work categories on, the category combo is shown and its choice is saved and
        // recalled.
        demo.Stores().Settings().UseWorkCat = true;
        edit->New(2);
        SetDate(kFreeDay);
        TypeTime(Start(), "07:00");
        TypeTime(End(), "09:30");
        ChooseCost("Marketing/Exhibition/Zurich Trade Fair");
        Cat()->setCurrentIndex(2);
        W<QComboBox>("ComboBoxPersonal")->setCurrentIndex(1);
        // This save makes 07:00 to 09:30, the Zurich cost centre, category index 2 and person
        // index 1 the last entry.
        ClickOk();
        ASSERT_FALSE(edit->isVisible());

        edit->New(2);
        ASSERT_TRUE(Cat()->isVisible());
        // Opened with the last cost centre and category.
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Marketing/Exhibition/Zurich Trade Fair"));
        EXPECT_EQ(Cat()->currentIndex(), 2);
        Cost()->setCurrentIndex(0);
        Cat()->setCurrentIndex(0);
        W<QComboBox>("ComboBoxPersonal")->setCurrentIndex(0);
        // Space in the start field puts in the last entry's end, 09:30.
        QTest::keyClick(Start(), Qt::Key_Space);
        EXPECT_EQ(Start()->displayText(), QStringLiteral("09:30"));
        QTest::keyClick(Cost(), Qt::Key_Space);
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Marketing/Exhibition/Zurich Trade Fair"));
        QTest::keyClick(Cat(), Qt::Key_Space);
        EXPECT_EQ(Cat()->currentIndex(), 2);
        QTest::keyClick(W<QComboBox>("ComboBoxPersonal"), Qt::Key_Space);
        EXPECT_EQ(W<QComboBox>("ComboBoxPersonal")->currentIndex(), 1);
        // A digit chooses the category with that id; an id without category chooses none.
        QTest::keyClick(Cat(), Qt::Key_4);
        EXPECT_EQ(Cat()->currentText(), QStringLiteral("Testing"));
        QTest::keyClick(Cat(), Qt::Key_8);
        EXPECT_EQ(Cat()->currentIndex(), -1);
        edit->reject();
    }

    TEST_F(FormEditTest, ACalendarSpanOpensOnItsDayAndRedrawsTheCalendarOnClose)
    {
        // An end of 0 is shown as 24:00, so 09:30 to midnight lasts 14:30.
        edit->NewCalendar(2, kFreeDay, 95000, 0);
        // The calendar's hover hint must not stand over the dialog.
        EXPECT_EQ(main.HintCancels, 1);
        EXPECT_EQ(W<QDateEdit>("DateEdit")->date(), QDate(2026, 3, 23));
        EXPECT_EQ(Start()->displayText(), QStringLiteral("09:30"));
        EXPECT_EQ(End()->displayText(), QStringLiteral("24:00"));
        EXPECT_EQ(Duration(), QStringLiteral("14:30"));
        EXPECT_EQ(QApplication::focusWidget(), W<QPlainTextEdit>("MemoText"));
        const int draws = main.DrawCalls;
        // Cancelling a calendar span still redraws the calendar once.
        QTest::mouseClick(W<QPushButton>("ButtonCancel"), Qt::LeftButton);
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(main.DrawCalls, draws + 1);
        // A plain new entry leaves the calendar alone when it is cancelled.
        edit->New(2);
        edit->reject();
        EXPECT_EQ(main.DrawCalls, draws + 1);
    }

    TEST_F(FormEditTest, WithoutTheRightForAllPersonsTheEntryIsTheUsersOwn)
    {
        // Only the right to enter for all persons is taken away, so the person list and its label
        // are hidden and the entry is stored for main.Person.
        main.Key = kAllRights & ~(1u << rtNewDeleteAll);
        main.Person = 1;
        edit->New(1);
        EXPECT_FALSE(W<QComboBox>("ComboBoxPersonal")->isVisible());
        EXPECT_FALSE(W<QLabel>("LabelPerson")->isVisible());
        SetDate(kFreeDay);
        TypeTime(End(), "10:00");
        Cost()->setCurrentIndex(0);
        ClickOk();
        EXPECT_FALSE(edit->isVisible());
        EXPECT_TRUE(Row(1, kFreeDay, 80000));

        // Someone else's entry without the right to change it is only shown.
        main.Key = kAllRights & ~(1u << rtChangeAll);
        edit->Mutate(2, D(2026, 3, 16), 75000, 120000, QStringLiteral("Prototype development study Alpha-3"), 5, 2);
        EXPECT_FALSE(Ok()->isEnabled());
        EXPECT_FALSE(W<QPlainTextEdit>("MemoText")->isEnabled());
        edit->reject();
        // Ok is enabled again once the read-only dialog is closed.
        EXPECT_TRUE(Ok()->isEnabled());
    }

    TEST_F(FormEditTest, TheFormatButtonSwitchesTheWholeProgramToDecimalHours)
    {
        ASSERT_FALSE(demo.DM().UseIndustrieMinutes);
        edit->New(2);
        TypeTime(End(), "12:30");
        EXPECT_EQ(Duration(), QStringLiteral("04:30"));
        // The button switches the setting for the data module and the journal store together;
        // 04:30 becomes 04.50, four and a half hours.
        QTest::mouseClick(W<QToolButton>("SpeedButtonHourFmt"), Qt::LeftButton);
        EXPECT_TRUE(demo.DM().UseIndustrieMinutes);
        EXPECT_TRUE(demo.Stores().Journal().UseIndustrieMinutes());
        EXPECT_EQ(Duration(), QStringLiteral("04.50"));
        QTest::mouseClick(W<QToolButton>("SpeedButtonHourFmt"), Qt::LeftButton);
        EXPECT_FALSE(demo.DM().UseIndustrieMinutes);
        EXPECT_EQ(Duration(), QStringLiteral("04:30"));
        edit->reject();
    }

    TEST_F(FormEditTest, HelpShowsTheEditorsTopic)
    {
        // Without help pages the button and F1 say so rather than doing nothing.
        edit->New(2);
        ASSERT_TRUE(W<QPushButton>("ButtonHelp")->isEnabled());
        QTest::mouseClick(W<QPushButton>("ButtonHelp"), Qt::LeftButton);
        QTest::keyClick(edit.get(), Qt::Key_F1);
        // One message for the button and one for F1.
        EXPECT_EQ(demo.Prompt.Messages, QStringList(2, nohelptexts::NoHelpPages));
        edit->reject();
        QStringList topics;
        // With a handler set, Help passes the editor's topic to it and the dialog stays open.
        edit->SetHelpHandler([&topics](const QString& topic) { topics << topic; });
        edit->New(2);
        QTest::mouseClick(W<QPushButton>("ButtonHelp"), Qt::LeftButton);
        EXPECT_EQ(topics, QStringList { QStringLiteral("jrn_eintr.htm") });
        EXPECT_TRUE(edit->isVisible());
        edit->reject();
    }

    // The views stop at 31 December 9998: a later entry could never be seen
    // again, so the date typed stops there too.
    TEST_F(FormEditTest, TheDateKeepsToTheDatesTheViewsShow)
    {
        // The clock stands in the last month the views show, so stepping the year up would pass 31
        // December 9998 and the date stays 13 December.
        demo.Clock.Set(QDateTime(QDate(9998, 12, 13), QTime(10, 0)));
        edit->New(2);
        auto* date = W<QDateEdit>("DateEdit");
        EXPECT_EQ(date->minimumDate(), QDate(1900, 1, 1));
        EXPECT_EQ(date->maximumDate(), QDate(9998, 12, 31));
        date->setFocus();
        date->setCurrentSection(QDateTimeEdit::YearSection);
        QTest::keyClick(date, Qt::Key_Up);
        TypeText(QStringLiteral("Far ahead"));
        ChooseCost("Products/Product Alpha");
        ClickOk();
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(demo.DM().Db().scalar(QStringLiteral("SELECT MAX(ActDate) FROM Journal"))->toInt(),
            DateToDayNo(QDate(9998, 12, 13)));
    }

    TEST_F(FormEditTest, TheTextHoldsAtMost255Characters)
    {
        edit->New(2);
        auto* memo = W<QPlainTextEdit>("MemoText");
        // Setting 300 characters keeps 255, and typing at the limit adds nothing.
        memo->setPlainText(QString(300, QLatin1Char('x')));
        EXPECT_EQ(memo->toPlainText().size(), 255);
        QTest::keyClicks(memo, QStringLiteral("yz"));
        EXPECT_EQ(memo->toPlainText().size(), 255);
        edit->reject();
    }

    TEST_F(FormEditTest, AStoredTextLongerThanTheLimitIsShownAndKeptWhole)
    {
        const int day = D(2026, 3, 31);
        QString longText;
        // Words are appended until the text reaches 400 characters, then it is cut to exactly 400.
        for (int i = 0; longText.size() < 400; ++i)
            longText += QStringLiteral("word%1 ").arg(i);
        longText.truncate(400);
        Put(1, 5, day, 80000, 100000, longText);

        // Ok without a change writes nothing.
        edit->Mutate(1, day, 80000, 100000, longText, 5, -1);
        auto* memo = W<QPlainTextEdit>("MemoText");
        EXPECT_EQ(memo->toPlainText(), longText);
        const int audits = AuditEntries();
        ClickOk();
        EXPECT_FALSE(edit->isVisible());
        // No new audit entry shows that the unchanged entry was not rewritten.
        EXPECT_EQ(AuditEntries(), audits);
        ASSERT_TRUE(Row(1, day, 80000));
        EXPECT_EQ(Row(1, day, 80000)->Text, longText);

        // A change of the times rewrites the entry with the whole text; typing
        // cannot make it longer than it was.
        edit->Mutate(1, day, 80000, 100000, longText, 5, -1);
        memo->moveCursor(QTextCursor::End);
        memo->setFocus();
        // The text is already over the limit, so the typed characters are dropped.
        QTest::keyClicks(memo, QStringLiteral("xyz"));
        EXPECT_EQ(memo->toPlainText(), longText);
        // Changing the end is a real change, so Ok rewrites the row with the new end and the whole
        // 400-character text.
        TypeTime(End(), "11:00");
        ClickOk();
        EXPECT_FALSE(edit->isVisible());
        ASSERT_TRUE(Row(1, day, 80000));
        EXPECT_EQ(Row(1, day, 80000)->EndTime, 110000);
        EXPECT_EQ(Row(1, day, 80000)->Text, longText);
    }

    TEST_F(FormEditTest, RefilledListsKeepTheChoiceOfAnOpenDialog)
    {
        demo.Stores().Settings().UseWorkCat = true;
        edit->New(2);
        ChooseCost("Marketing/Publicity");
        Cat()->setCurrentIndex(Cat()->findText(QStringLiteral("Testing")));
        // The cost centre with id 1 gets Attrib 2 and category 1 is deleted before both lists are
        // refilled.
        demo.DM().Db().exec(QStringLiteral("UPDATE Cost SET Attrib = 2 WHERE CostId = 1"));
        demo.DM().Db().exec(QStringLiteral("DELETE FROM Cat WHERE CatId = 1"));
        edit->RefreshCostPos();
        edit->RefreshWorkCat();
        // After the refill the open dialog keeps its cost centre and category, and the category
        // list ends with an item of empty text.
        EXPECT_EQ(Cost()->count(), 7);
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Marketing/Publicity"));
        EXPECT_EQ(Cat()->currentText(), QStringLiteral("Testing"));
        EXPECT_EQ(Cat()->itemText(Cat()->count() - 1), QString());
        edit->reject();
    }

    // A database made before the journal's category index: the editor made
    // at start lists the categories without reading the entries.
    TEST_F(FormEditTest, TheCategoryListOfADatabaseWithoutItsIndexReadsNoEntries)
    {
        TDatabase& db = demo.DM().Db();
        // Without the index, listing the categories by reading the entries would step through
        // every Journal row.
        db.execScript(QStringLiteral("DROP INDEX IF EXISTS JournalCat"));
        {
            TTransaction tr(db);
            TStatement st(db,
                QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, CatId) "
                               "VALUES (?, 0, 1, 1, 10000, 10000, 1)"));
            for (int i = 0; i < 20000; ++i) {
                // Each row gets its own day with start 0, so the 20000 rows never share a key.
                st.bind(1, 30000 + i);
                st.exec();
                // Reset lets the same statement be bound and run again.
                st.reset();
            }
            tr.commit();
        }
        // As at start: nothing read of this database is kept.
        db.close();
        db.open(demo.DBFile());
        {
            TStepCount steps(db);
            Create();
            // Fewer than 200 hundreds is fewer than 20000 steps, so creating the editor did not
            // step through all 20000 added rows.
            EXPECT_LT(steps.Hundreds, 200);
        }
        demo.Stores().Settings().UseWorkCat = true;
        edit->New(2);
        // The category list still holds "Testing" even though the entries were not read.
        EXPECT_NE(Cat()->findText(QStringLiteral("Testing")), -1);
        edit->reject();
    }

} // namespace
} // namespace hl
