#include "desktop/editors/formedit.h"

#include "core/rights.h"
#include "desktop/editors/formpopupcost.h"
#include "support/demodb.h"
#include "support/fakeformmain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace hl {
namespace {

    using test::TFakeFormMain;

    // The real dialog, shown without a nested event loop so the test drives it.
    class TOpenFormEdit : public TFormEdit {
    public:
        using TFormEdit::TFormEdit;
        int Opened = 0;

    protected:
        void ShowModal() override
        {
            ++Opened;
            show();
            activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(this));
        }
    };

    struct TRow {
        int EndTime = -1;
        int Time100Min = -1;
        int CostId = -1;
        QString Text;
        int CatId = -2;
    };

    class FormEditTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            demo.Stores().SetCurrentUserName(QStringLiteral("TEST"));
            demo.Stores().SetSyncOutbox(&outbox);
            Create();
        }
        void TearDown() override
        {
            edit.reset();
            picker.reset();
            demo.Stores().SetSyncOutbox(nullptr);
        }
        void Create()
        {
            edit.reset();
            picker = std::make_unique<TFormPopupCost>(demo.Stores().CostTree(), demo.Prompt);
            const TDesktopContext context { demo.Stores(), demo.Prompt, demo.Clock };
            edit = std::make_unique<TOpenFormEdit>(main, context, *picker);
        }

        template <typename T> T* W(const char* name)
        {
            T* w = edit->findChild<T*>(QString::fromLatin1(name));
            EXPECT_NE(w, nullptr) << name;
            return w;
        }
        QLineEdit* Start() { return W<QLineEdit>("MaskEditStart"); }
        QLineEdit* End() { return W<QLineEdit>("MaskEditEnd"); }
        QComboBox* Cost() { return W<QComboBox>("ComboBoxCostPos"); }
        QComboBox* Cat() { return W<QComboBox>("ComboBoxCat"); }
        QPushButton* Ok() { return W<QPushButton>("ButtonOk"); }
        QString Duration() { return W<QLabel>("StaticTextTime")->text(); }

        // Types a time into a masked field and leaves it.
        void TypeTime(QLineEdit* field, const char* text)
        {
            field->setFocus();
            field->selectAll();
            QString digits = QString::fromLatin1(text);
            digits.remove(QLatin1Char(':'));
            QTest::keyClicks(field, digits);
            W<QPlainTextEdit>("MemoText")->setFocus();
        }
        void TypeText(const QString& text)
        {
            auto* memo = W<QPlainTextEdit>("MemoText");
            memo->setFocus();
            memo->selectAll();
            QTest::keyClicks(memo, text);
        }
        void SetDate(int day) { W<QDateEdit>("DateEdit")->setDate(DayNoToQDate(day)); }
        void ChooseCost(const char* path) { Cost()->setCurrentIndex(Cost()->findText(QString::fromLatin1(path))); }
        void ClickOk() { QTest::mouseClick(Ok(), Qt::LeftButton); }

        static int D(int y, int m, int d) { return DateToDayNo(QDate(y, m, d)); }
        int Count(const char* sql) { return demo.DM().Db().scalar(QString::fromLatin1(sql))->toInt(); }
        int JournalRows() { return Count("SELECT COUNT(*) FROM Journal"); }
        int AuditEntries() { return Count("SELECT COUNT(*) FROM AuditTrail WHERE Message LIKE 'Journal %'"); }
        std::optional<TRow> Row(int pers, int day, int start)
        {
            TStatement st(demo.DM().Db(),
                QStringLiteral("SELECT EndTime, Time100Min, CostId, Text, CatId FROM Journal "
                               "WHERE PersId = ? AND ActDate = ? AND StartTime = ?"));
            st.bind(1, pers).bind(2, day).bind(3, start);
            if (!st.step())
                return std::nullopt;
            return TRow { st.integer(0), st.integer(1), st.integer(2), st.text(3), st.isNull(4) ? -1 : st.integer(4) };
        }
        void Put(int pers, int cost, int day, int start, int end, const QString& text, int cat = -1)
        {
            ASSERT_TRUE(demo.Stores().Journal().InsertInJournal(
                pers, cost, day, start, end, text, QStringLiteral("seed"), cat, uaNone));
        }
        QString Stored(const char* name)
        {
            return demo.DM().Control().ReadControlString(
                QStringLiteral("Edit"), QString::fromLatin1(name), QStringLiteral("<none>"), csCurrentUser);
        }

        // Opens a new entry for person 2 on an empty day, with the first cost centre.
        void NewOnFreeDay(const char* start, const char* end, const QString& text)
        {
            edit->New(2);
            SetDate(kFreeDay);
            TypeTime(Start(), start);
            TypeTime(End(), end);
            TypeText(text);
            Cost()->setCurrentIndex(0);
        }

        // The demo week is 16 to 20 March 2026; the 23rd is free.
        const int kFreeDay = D(2026, 3, 23);
        test::TDemoData demo;
        test::TRecordingOutbox outbox;
        TFakeFormMain main;
        std::unique_ptr<TFormPopupCost> picker;
        std::unique_ptr<TOpenFormEdit> edit;
    };

    // ---------------------------------------------------------------- new entries

    TEST_F(FormEditTest, ANewEntryIsWrittenWithItsAuditEntryAndSyncCall)
    {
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
        const auto row = Row(2, kFreeDay, 80000);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->EndTime, 120000);
        EXPECT_EQ(row->Time100Min, 40000);
        EXPECT_EQ(row->CostId, 4);
        EXPECT_EQ(row->Text, QStringLiteral("Planning"));
        EXPECT_EQ(AuditEntries(), audits + 1);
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
            W<QComboBox>("ComboBoxPersonal")->setCurrentIndex(c.person - 1);
            TypeTime(Start(), c.start);
            TypeTime(End(), c.end);
            Cost()->setCurrentIndex(0);
            ClickOk();
            EXPECT_EQ(demo.Prompt.Messages, QStringList { QString::fromLatin1(c.message) });
            EXPECT_TRUE(edit->isVisible());
            edit->reject();
        }
        EXPECT_EQ(JournalRows(), rows);
        EXPECT_EQ(AuditEntries(), audits);
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_F(FormEditTest, MissingCostCentreOrPersonTakesTheFocus)
    {
        const int rows = JournalRows();
        edit->New(2);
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
        EXPECT_EQ(JournalRows(), rows);
        edit->reject();
    }

    TEST_F(FormEditTest, AnEndBeforeTheStartIsSwappedAndMidnightIsTwentyFour)
    {
        edit->New(2);
        SetDate(kFreeDay);
        TypeTime(Start(), "14:00");
        TypeTime(End(), "00:00");
        // Leaving the field swaps the two times.
        EXPECT_EQ(Start()->displayText(), QStringLiteral("00:00"));
        EXPECT_EQ(End()->displayText(), QStringLiteral("14:00"));
        EXPECT_EQ(Duration(), QStringLiteral("14:00"));
        TypeTime(End(), "24:00");
        TypeTime(Start(), "22:00");
        EXPECT_EQ(Duration(), QStringLiteral("02:00"));

        // Ok reached without leaving the end field still stores start before end.
        TypeTime(Start(), "20:00");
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
        demo.Stores().Settings().UseWorkCat = true;
        edit->New(2);
        SetDate(kFreeDay);
        TypeTime(Start(), "07:00");
        TypeTime(End(), "09:30");
        ChooseCost("Marketing/Exhibition/Zurich Trade Fair");
        Cat()->setCurrentIndex(2);
        W<QComboBox>("ComboBoxPersonal")->setCurrentIndex(1);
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
        edit->NewCalendar(2, kFreeDay, 95000, 0);
        // The calendar's hover hint must not stand over the dialog.
        EXPECT_EQ(main.HintCancels, 1);
        EXPECT_EQ(W<QDateEdit>("DateEdit")->date(), QDate(2026, 3, 23));
        EXPECT_EQ(Start()->displayText(), QStringLiteral("09:30"));
        EXPECT_EQ(End()->displayText(), QStringLiteral("24:00"));
        EXPECT_EQ(Duration(), QStringLiteral("14:30"));
        EXPECT_EQ(QApplication::focusWidget(), W<QPlainTextEdit>("MemoText"));
        const int draws = main.DrawCalls;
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
        EXPECT_TRUE(Ok()->isEnabled());
    }

    TEST_F(FormEditTest, TheFormatButtonSwitchesTheWholeProgramToDecimalHours)
    {
        ASSERT_FALSE(demo.DM().UseIndustrieMinutes);
        edit->New(2);
        TypeTime(End(), "12:30");
        EXPECT_EQ(Duration(), QStringLiteral("04:30"));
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
        EXPECT_FALSE(W<QPushButton>("ButtonHelp")->isEnabled());
        QStringList topics;
        edit->SetHelpHandler([&topics](const QString& topic) { topics << topic; });
        edit->New(2);
        QTest::mouseClick(W<QPushButton>("ButtonHelp"), Qt::LeftButton);
        EXPECT_EQ(topics, QStringList { QStringLiteral("jrn_eintr.htm") });
        EXPECT_TRUE(edit->isVisible());
        edit->reject();
    }

    TEST_F(FormEditTest, TheTextHoldsAtMost255Characters)
    {
        edit->New(2);
        auto* memo = W<QPlainTextEdit>("MemoText");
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
        EXPECT_EQ(AuditEntries(), audits);
        ASSERT_TRUE(Row(1, day, 80000));
        EXPECT_EQ(Row(1, day, 80000)->Text, longText);

        // A change of the times rewrites the entry with the whole text; typing
        // cannot make it longer than it was.
        edit->Mutate(1, day, 80000, 100000, longText, 5, -1);
        memo->moveCursor(QTextCursor::End);
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("xyz"));
        EXPECT_EQ(memo->toPlainText(), longText);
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
        demo.DM().Db().exec(QStringLiteral("UPDATE Cost SET Attrib = 2 WHERE CostId = 1"));
        demo.DM().Db().exec(QStringLiteral("DELETE FROM Cat WHERE CatId = 1"));
        edit->RefreshCostPos();
        edit->RefreshWorkCat();
        EXPECT_EQ(Cost()->count(), 7);
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Marketing/Publicity"));
        EXPECT_EQ(Cat()->currentText(), QStringLiteral("Testing"));
        EXPECT_EQ(Cat()->itemText(Cat()->count() - 1), QString());
        edit->reject();
    }

    // ---------------------------------------------------------------- changing entries

    TEST_F(FormEditTest, AnEntryToMidnightOpensWithTwentyFour)
    {
        const int day = D(2026, 3, 31);
        Put(1, 5, day, 220000, 0, QStringLiteral("Night shift"));
        edit->Mutate(1, day, 220000, 0, QStringLiteral("Night shift"), 5, -1);
        ASSERT_TRUE(edit->isVisible());
        EXPECT_EQ(Start()->displayText(), QStringLiteral("22:00"));
        EXPECT_EQ(End()->displayText(), QStringLiteral("24:00"));
        EXPECT_EQ(Duration(), QStringLiteral("02:00"));
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Beta"));
        EXPECT_TRUE(W<QPushButton>("ButtonDel")->isVisible());

        // Unchanged: Ok closes without writing.
        const int audits = AuditEntries();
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
        TypeTime(End(), "12:30");
        ClickOk();
        EXPECT_FALSE(edit->isVisible());
        EXPECT_TRUE(demo.Prompt.Messages.isEmpty()) << demo.Prompt.Messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(JournalRows(), rows);
        ASSERT_TRUE(Row(1, day, 80000));
        EXPECT_EQ(Row(1, day, 80000)->EndTime, 125000);
        EXPECT_EQ(Row(1, day, 80000)->CatId, 2); // categories are off: the entry keeps its own
        ASSERT_EQ(outbox.Sent.size(), 2);
        EXPECT_EQ(outbox.Sent[0].SyncOp, soDeleteJournal);
        EXPECT_EQ(outbox.Sent[1].SyncOp, soInsertJournal);

        // A new start moves the entry to a new key.
        outbox.Sent.clear();
        edit->Mutate(1, day, 80000, 125000, QStringLiteral("Planung Project 2000"), 5, 2);
        TypeTime(Start(), "07:00");
        ClickOk();
        EXPECT_FALSE(Row(1, day, 80000));
        ASSERT_TRUE(Row(1, day, 70000));
        EXPECT_EQ(JournalRows(), rows);

        // Onto the afternoon entry: refused, the old entry stays and so does the dialog.
        outbox.Sent.clear();
        edit->Mutate(1, day, 70000, 125000, QStringLiteral("Planung Project 2000"), 5, 2);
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
        EXPECT_EQ(main.DrawCalls, draws + 1);

        // Removed elsewhere while the dialog was open: no stale message, the views follow.
        Put(2, 5, day, 75000, 120000, QStringLiteral("again"));
        edit->Mutate(2, day, 75000, 120000, QStringLiteral("again"), 5, -1);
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
        const TCase cases[] = {
            { QDate(2026, 4, 7), true, false },
            { QDate(2026, 4, 8), true, true },
            { QDate(2026, 4, 8), false, false },
            { QDate(2026, 3, 31), true, false },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + (c.lockRight ? " with" : " without"));
            demo.Clock.Set(QDateTime(c.today, QTime(9, 0)));
            main.Key = c.lockRight ? kAllRights | (1u << rtLockOldEntries) : kAllRights;
            edit->Mutate(2, day, 80000, 120000, QStringLiteral("Month end"), 5, -1);
            EXPECT_EQ(edit->windowTitle(),
                c.blocked ? QStringLiteral("Journal - Blocked old Entry") : QStringLiteral("Journal"));
            EXPECT_EQ(Ok()->isEnabled(), !c.blocked);
            EXPECT_EQ(Start()->isEnabled(), !c.blocked);
            EXPECT_EQ(W<QToolButton>("SpeedButtonDropDown")->isEnabled(), !c.blocked);
            EXPECT_TRUE(W<QPushButton>("ButtonCancel")->isEnabled());
            QTest::mouseClick(W<QPushButton>("ButtonCancel"), Qt::LeftButton);
            EXPECT_FALSE(edit->isVisible());
            EXPECT_EQ(edit->windowTitle(), QStringLiteral("Journal"));
            EXPECT_TRUE(Ok()->isEnabled());
            EXPECT_TRUE(Start()->isEnabled());
        }
    }

    TEST_F(FormEditTest, AnInactiveCostCentreOpensReadOnlyWithItsPath)
    {
        demo.DM().Db().exec(QStringLiteral("UPDATE Cost SET Attrib = 2 WHERE CostId = 8"));
        edit->RefreshCostPos();
        const int day = D(2026, 3, 20);
        edit->Mutate(1, day, 80000, 180000, QStringLiteral("Negotiations with Kelbro Plus Ltd, London"), 8, 1);
        EXPECT_EQ(edit->windowTitle(), QStringLiteral("Journal - Inactive cost center"));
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
        EXPECT_EQ(Row(1, day, 80000)->CostId, 8);
    }

    // ---------------------------------------------------------------- cost-centre combo

    TEST_F(FormEditTest, TypingSearchesTheCostCentresByName)
    {
        edit->New(2);
        Cost()->setCurrentIndex(0);
        Cost()->setFocus();
        QTest::keyClicks(Cost(), QStringLiteral("p"));
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Alpha"));
        QTest::keyClicks(Cost(), QStringLiteral("u"));
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Marketing/Publicity"));
        QTest::keyClick(Cost(), Qt::Key_Backspace);
        QTest::keyClicks(Cost(), QStringLiteral("roduct"));
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Alpha"));
        EXPECT_FALSE(picker->isVisible());
        // No name starts so: the picker opens.
        QTest::keyClicks(Cost(), QStringLiteral("x"));
        EXPECT_TRUE(picker->isVisible());
        QTest::keyClick(picker->TreeView(), Qt::Key_Escape);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Alpha"));
        // Space is the last cost centre saved.
        QTest::keyClick(Cost(), Qt::Key_Space);
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Administration/Holiday"));
        // Focus leaving and coming back starts a new search.
        W<QPlainTextEdit>("MemoText")->setFocus();
        Cost()->setFocus();
        QTest::keyClicks(Cost(), QStringLiteral("a"));
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Administration/Accounts"));
        edit->reject();
    }

    TEST_F(FormEditTest, ThePickerChoosesTheCostCentreByClickAndByKeys)
    {
        edit->New(2);
        SetDate(kFreeDay);
        Cost()->setCurrentIndex(0);
        Cost()->setFocus();
        // A navigation key opens the picker on the combo's cost centre.
        QTest::keyClick(Cost(), Qt::Key_PageDown);
        ASSERT_TRUE(picker->isVisible());
        QTreeWidget* tree = picker->TreeView();
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Holiday"));
        QTest::keyClick(tree, Qt::Key_Up);
        QTest::keyClick(tree, Qt::Key_Return);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Administration/Education"));

        // Closed by the keyboard away from the drop-down button, a double click
        // on the combo opens the picker only after the pointer has visited the button.
        QCoreApplication::processEvents(); // the picker's close notification
        QTest::mouseDClick(Cost()->lineEdit(), Qt::LeftButton);
        EXPECT_FALSE(picker->isVisible());
        QTest::mouseMove(W<QToolButton>("SpeedButtonDropDown"));
        QTest::mouseDClick(Cost()->lineEdit(), Qt::LeftButton);
        ASSERT_TRUE(picker->isVisible());
        QTest::keyClick(tree, Qt::Key_Escape);
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Administration/Education"));

        // The drop-down button, then a click in the tree.
        QTest::mouseClick(W<QToolButton>("SpeedButtonDropDown"), Qt::LeftButton);
        ASSERT_TRUE(picker->isVisible());
        const auto found = tree->findItems(QStringLiteral("Product Beta"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        found[0]->parent()->setExpanded(true);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Beta"));

        // Enter in the combo is Ok.
        QTest::keyClick(Cost(), Qt::Key_Return);
        EXPECT_FALSE(edit->isVisible());
        ASSERT_TRUE(Row(2, kFreeDay, 80000));
        EXPECT_EQ(Row(2, kFreeDay, 80000)->CostId, 5);
    }

    // ---------------------------------------------------------------- text history

    TEST_F(FormEditTest, TheTextHistoryKeepsNineDistinctTextsNewestFirst)
    {
        auto save = [this](int hour, const QString& text) {
            edit->New(2);
            SetDate(kFreeDay);
            const QString s = QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
            const QString e = QStringLiteral("%1:30").arg(hour, 2, 10, QLatin1Char('0'));
            TypeTime(Start(), s.toLatin1().constData());
            TypeTime(End(), e.toLatin1().constData());
            TypeText(text);
            Cost()->setCurrentIndex(0);
            ClickOk();
            ASSERT_FALSE(edit->isVisible()) << text.toStdString();
        };
        save(0, QStringLiteral("Meeting"));
        save(1, QStringLiteral("Meeting"));
        EXPECT_EQ(edit->History(1), QStringList { QStringLiteral("Meeting") });
        EXPECT_TRUE(edit->History(2).isEmpty());

        for (int i = 1; i <= 9; ++i)
            save(i + 1, QStringLiteral("Text %1").arg(i));
        // Ten distinct texts: the oldest one has gone.
        EXPECT_EQ(edit->History(1), QStringList { QStringLiteral("Text 9") });
        EXPECT_EQ(edit->History(9), QStringList { QStringLiteral("Text 1") });
        for (int slot = 1; slot <= 9; ++slot)
            EXPECT_NE(edit->History(slot), QStringList { QStringLiteral("Meeting") });
        // A text used again moves to the top.
        save(12, QStringLiteral("Text 5"));
        EXPECT_EQ(edit->History(1), QStringList { QStringLiteral("Text 5") });
        EXPECT_EQ(edit->History(2), QStringList { QStringLiteral("Text 9") });
        EXPECT_EQ(edit->History(6), QStringList { QStringLiteral("Text 4") });

        // The menu offers the slots; choosing one replaces the text.
        edit->New(2);
        auto* menu = W<QMenu>("PopupMenuHist");
        QAction* pop3 = menu->findChild<QAction*>(QStringLiteral("Pop3"));
        ASSERT_NE(pop3, nullptr);
        EXPECT_TRUE(pop3->isVisible());
        EXPECT_EQ(pop3->text(), QStringLiteral("Text 8"));
        pop3->trigger();
        EXPECT_EQ(W<QPlainTextEdit>("MemoText")->toPlainText(), QStringLiteral("Text 8"));
        edit->reject();
    }

    TEST_F(FormEditTest, RememberedValuesAndHistoryReachTheControlTableAtTheEnd)
    {
        // Never opened: nothing is written.
        edit->SaveOnExit();
        EXPECT_EQ(Stored("Cost"), QStringLiteral("<none>"));

        edit->New(2);
        SetDate(kFreeDay);
        TypeTime(Start(), "08:00");
        TypeTime(End(), "09:00");
        auto* memo = W<QPlainTextEdit>("MemoText");
        memo->setPlainText(QStringLiteral("Call \"ACME\"\nplan | review\nlast line"));
        ChooseCost("Products/Product Beta");
        W<QComboBox>("ComboBoxPersonal")->setCurrentIndex(1);
        ClickOk();
        ASSERT_FALSE(edit->isVisible());
        EXPECT_EQ(Row(2, kFreeDay, 80000)->Text, QStringLiteral("Call \"ACME\"\r\nplan | review\r\nlast line"));

        edit->SaveOnExit();
        EXPECT_EQ(Stored("Cost"), QString::number(Cost()->findText(QStringLiteral("Products/Product Beta"))));
        EXPECT_EQ(Stored("Pers"), QStringLiteral("1"));
        EXPECT_EQ(Stored("Work"), QStringLiteral("0"));
        EXPECT_EQ(Stored("Hist1"), QStringLiteral("\"Call \"\"ACME\"\"\"|\"plan | review\"|last line"));
        EXPECT_EQ(Stored("Hist2"), QStringLiteral("<none>"));

        // The next run starts with them.
        Create();
        edit->New(2);
        EXPECT_EQ(edit->History(1),
            (QStringList {
                QStringLiteral("Call \"ACME\""), QStringLiteral("plan | review"), QStringLiteral("last line") }));
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Beta"));
        EXPECT_TRUE(W<QToolButton>("btnBrowserHist")->isEnabled());
        QAction* pop1 = W<QMenu>("PopupMenuHist")->findChild<QAction*>(QStringLiteral("Pop1"));
        EXPECT_EQ(pop1->text(), QStringLiteral("Call \"ACME\"  plan | rev.."));
        edit->reject();
    }

    TEST(FormEditHistoryText, StoredFormRoundTrips)
    {
        const QStringList cases[] = {
            { QStringLiteral("plain") },
            { QStringLiteral("two"), QStringLiteral("lines") },
            { QStringLiteral("a|b"), QStringLiteral("say \"hi\"") },
            { QStringLiteral("first"), QString(), QStringLiteral("after an empty line") },
            { QStringLiteral(" blanks "), QStringLiteral("end|") },
        };
        for (const QStringList& lines : cases) {
            SCOPED_TRACE(lines.join(QLatin1Char('/')).toStdString());
            EXPECT_EQ(HistoryFromText(HistoryToText(lines)), lines);
        }
        EXPECT_EQ(HistoryToText({ QStringLiteral("a|b"), QStringLiteral("c") }), QStringLiteral("\"a|b\"|c"));
        EXPECT_TRUE(HistoryFromText(QString()).isEmpty());
    }

    TEST(FormEditBlockedEntry, ThreeConditions)
    {
        auto d = [](int y, int m, int day) { return DateToDayNo(QDate(y, m, day)); };
        EXPECT_FALSE(IsBlockedOldEntry(d(2026, 3, 31), d(2026, 4, 7)));
        EXPECT_TRUE(IsBlockedOldEntry(d(2026, 3, 31), d(2026, 4, 8)));
        EXPECT_FALSE(IsBlockedOldEntry(d(2026, 4, 1), d(2026, 4, 30))); // same month
        EXPECT_TRUE(IsBlockedOldEntry(d(2025, 12, 20), d(2026, 1, 2)));
        EXPECT_FALSE(IsBlockedOldEntry(d(2026, 5, 1), d(2026, 4, 8))); // in the future
    }

} // namespace
} // namespace hl
