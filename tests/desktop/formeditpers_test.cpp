/*
 * Drives the personnel editor through its widgets against the demo database, then checks the
 * tables, the prompt log and the sync outbox. SetUp adds persons 60 to 62, rebuilds the person
 * order in the master store and opens the editor. Each test loads a person with Mutate or starts
 * one with New, fills fields and clicks a button. It reads the result back through Row, Rows and
 * Count. Prompt answers are queued before a click and used up by the questions that click raises,
 * so the queue must match the questions a case expects.
 */
#include "desktop/editors/formeditpers.h"

#include "core/encodings.h"
#include "core/inputlimits.h"
#include "core/journal_texts.h"
#include "core/syncpayload.h"
#include "locale_fixture.h"
#include "mdeditor_fixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

namespace hl {
namespace {

    using test::Child;
    using test::Click;

    class FormEditPersTest : public test::EditorTest {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            // Lowest existing cost id, used for every journal entry and expense the tests add.
            costId = Count(QStringLiteral("SELECT MIN(CostId) FROM Cost"));
            // Persons 60, 61 and 62 share last name Test, city Town and a zero balance, and each
            // has its own SyncID; a new person later takes id 63.
            for (int id : { 60, 61, 62 })
                demo.DM().Db().exec(QStringLiteral("INSERT INTO Pers(PersID, FirstName, LastName, ID, Style, Address1, "
                                                   "Address2, SaldoTime, SaldoDate, SyncID) "
                                                   "VALUES(?, ?, 'Test', '', 1, '', 'Town', 0, 0, ?)"),
                    { id, QStringLiteral("P%1").arg(id), QStringLiteral("sid-%1").arg(id) });
            // Rebuilt after the direct inserts so the master store's order includes persons 60 to
            // 62.
            demo.Stores().Master().SetPersOrder();
            const TDesktopContext context { demo.Stores(), demo.Prompt, demo.Clock };
            edit = std::make_unique<test::TOpen<TFormEditPers>>(main, context);
        }
        // Adds n journal entries and n expenses for one person, pairwise on consecutive days from
        // 40000, with receipt number i + 1; for n = 2 that is days 40000 and 40001, "entry 0" and
        // "entry 1".
        void AddRows(int persId, int n)
        {
            auto& db = demo.DM().Db();
            for (int i = 0; i < n; ++i) {
                db.exec(QStringLiteral("INSERT INTO Journal(ActDate, StartTime, PersId, CostId, EndTime, Time100Min, "
                                       "Text, CatId) VALUES(?, 80000, ?, ?, 90000, 10000, ?, -1)"),
                    { 40000 + i, persId, costId, QStringLiteral("entry %1").arg(i) });
                db.exec(QStringLiteral("INSERT INTO Expense(ActDate, PersId, CostId, BelegNo, Text, Typ, Amount) "
                                       "VALUES(?, ?, ?, ?, ?, 0, 100)"),
                    { 40000 + i, persId, costId, i + 1, QStringLiteral("expense %1").arg(i) });
            }
        }
        // Reloads the person through LoadPersons so checks see what was stored; an unknown id
        // records a failure and returns an empty row instead of aborting the test.
        TPersonRow Row(int persId)
        {
            for (const TPersonRow& r : LoadPersons(demo.DM().Db()))
                if (r.PersID == persId)
                    return r;
            ADD_FAILURE() << "no person " << persId;
            return {};
        }
        // The table name is spliced into the SQL text, so it must be a literal table name.
        int Rows(const char* table, int persId)
        {
            return Count(
                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PersId = %2").arg(QLatin1String(table)).arg(persId));
        }
        int Persons(int persId) { return Rows("Pers", persId); }
        // The hours are typed as a user would (focus, select all, key clicks, interpretText) so
        // the box's own input limits and parsing apply; the minutes are set directly.
        void SetBalance(bool on, const QString& hours, int minutes)
        {
            Child<QCheckBox>(edit.get(), "CheckBoxBalanceForward")->setChecked(on);
            auto* h = Child<TSaldoHoursBox>(edit.get(), "EditSaldo");
            h->setFocus();
            h->selectAll();
            QTest::keyClicks(h, hours);
            h->interpretText();
            Child<QSpinBox>(edit.get(), "EditSaldoMin")->setValue(minutes);
        }

        std::unique_ptr<test::TOpen<TFormEditPers>> edit;
        int costId = 0;
    };

    using test::TLoopCase;

    TEST_P(FormEditPersTest, DeleteAsksForEachEntryAndExpense)
    {
        using A = TPromptAnswer;
        // Answers come in the order asked: two journal entries, then two expenses. "one no" keeps
        // one entry and therefore the person. All covers only the table it is given in, so "all"
        // needs a second All for the expenses and asks two questions. Abort on the second expense
        // stops with one expense left and the editor open.
        const std::vector<TLoopCase> cases {
            { "yes all", { A::Yes, A::Yes, A::Yes, A::Yes }, 0, 0, false, 4, false },
            { "one no", { A::Yes, A::No, A::Yes, A::Yes }, 1, 0, true, 4, false },
            { "all does not carry over", { A::All, A::All }, 0, 0, false, 2, false },
            { "abort in the expenses", { A::Yes, A::Yes, A::Yes, A::Abort }, 0, 1, true, 4, true },
        };
        for (const TLoopCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // Each case starts from the same state, person 60 with two entries and two expenses;
            // INSERT OR IGNORE re-creates the person after a case that deleted it.
            Exec(QStringLiteral("DELETE FROM Journal WHERE PersId = 60"));
            Exec(QStringLiteral("DELETE FROM Expense WHERE PersId = 60"));
            Exec(QStringLiteral("INSERT OR IGNORE INTO Pers(PersID, FirstName, LastName, Style, SyncID) "
                                "VALUES(60, 'P60', 'Test', 1, 'sid-60')"));
            // Rebuilt because the person may have just been inserted again.
            demo.Stores().Master().SetPersOrder();
            AddRows(60, 2);
            // Outbox, questions and messages of the previous case are cleared so the counts below
            // belong to this case alone.
            outbox.Sent.clear();
            demo.Prompt.Questions.clear();
            demo.Prompt.Messages.clear();
            demo.Prompt.Answers.assign(c.Answers.begin(), c.Answers.end());
            edit->Mutate(Row(60));
            Click(edit.get(), "ButtonDel");
            EXPECT_EQ(Rows("Journal", 60), c.JournalLeft);
            EXPECT_EQ(Rows("Expense", 60), c.ExpensesLeft);
            EXPECT_EQ(Persons(60), c.Kept ? 1 : 0);
            ASSERT_EQ(demo.Prompt.Questions.size(), c.Questions);
            const QString costName
                = demo.DM()
                      .Db()
                      .scalar(QStringLiteral("SELECT CostName FROM Cost WHERE CostId = ?"), { costId })
                      ->toString();
            // The first question always names journal entry 0 with its date and cost name, so
            // entries are asked about before expenses.
            EXPECT_EQ(demo.Prompt.Questions.first(),
                QStringLiteral("Do you want to delete the journal entry \"entry 0\" from the %1 of %2 ?")
                    .arg(jr::DateToStr(40000), costName));
            // Outbox deletions are compared, through Expected, with the rows actually removed.
            EXPECT_EQ(Sent(soDeleteJournal), Expected(2 - c.JournalLeft));
            EXPECT_EQ(Sent(soDeleteExpense), Expected(2 - c.ExpensesLeft));
            EXPECT_EQ(Sent(soDeletePersonel), Expected(c.Kept ? 0 : 1));
            // The not-deleted message is expected only when something was kept and the run was not
            // aborted.
            if (c.Kept && !c.StaysOpen) {
                EXPECT_EQ(demo.Prompt.Messages,
                    QStringList { "The collaborator \"P60 Test\" was not deleted: it stays with the entry kept." });
            }
            EXPECT_EQ(edit->isVisible(), c.StaysOpen);
            // Hidden so the next case starts from a closed editor, since aborted cases leave it
            // open.
            edit->hide();
        }
    }

    TEST_P(FormEditPersTest, LinkedUserBlocksTheDeletion)
    {
        AddRows(60, 1);
        // A user row pointing at person 60 blocks the deletion before any question: nothing is
        // asked, deleted or sent.
        Exec(QStringLiteral("INSERT INTO Users(UserName, KeyBit, PersID) VALUES('anna', 0, 60)"));
        edit->Mutate(Row(60));
        Click(edit.get(), "ButtonDel");
        EXPECT_EQ(demo.Prompt.Messages,
            QStringList { QStringLiteral("The user anna still makes use of the personnel!\nDelete the user first!") });
        EXPECT_TRUE(demo.Prompt.Questions.isEmpty());
        EXPECT_EQ(Persons(60), 1);
        EXPECT_EQ(Rows("Journal", 60), 1);
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    // The balance keeps its sign, and the hours field takes no more hours
    // than every installation accepts (a digit past them is not taken), in
    // the locales a user may have.
    TEST_P(FormEditPersTest, BalanceKeepsItsSign)
    {
        // Stored values are hours * 10000 plus minutes * 10000 / 60 truncated, signed as a whole.
        // For example, -5 h 30 gives -(50000 + 5000) = -55000, and "-0" with 30 keeps its sign as
        // -5000. "99999" keeps 9999 hours for 99990000. "-12345" keeps -1234, giving -(12340000 +
        // 9833) = -12349833.
        const struct {
            const char* Hours;
            int Minutes;
            qint64 Stored;
            const char* Shown;
        } cases[] = {
            { "-5", 30, -55000, "-5" },
            { "-0", 30, -5000, "-0" },
            { "2", 15, 22500, "2" },
            { "9999", 59, kMaxSaldoTime, "9999" },
            { "-9999", 59, -kMaxSaldoTime, "-9999" },
            { "99999", 0, 99990000, "9999" },
            { "-12345", 59, -12349833, "-1234" },
        };
        // Every case runs under each listed user locale, pinned while its cases run.
        for (const test::TUserLocale& locale : test::kUserLocales) {
            const test::TPinnedLocale pinned(locale.Locale);
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(locale.Lang) + " " + c.Hours);
                outbox.Sent.clear();
                // Reloading the person resets the fields to the stored values before typing.
                edit->Mutate(Row(60));
                SetBalance(true, QString::fromLatin1(c.Hours), c.Minutes);
                Click(edit.get(), "ButtonOk");
                EXPECT_EQ(Row(60).SaldoTime, c.Stored);
                // No payload sent by the save may carry a value out of range.
                for (const TSyncPayload& p : outbox.Sent)
                    EXPECT_EQ(PayloadRangeError(p), QString());
                // Reopening shows the stored balance split back into hours text and minutes.
                edit->Mutate(Row(60));
                EXPECT_EQ(Child<TSaldoHoursBox>(edit.get(), "EditSaldo")->text(), QString::fromLatin1(c.Shown));
                EXPECT_EQ(Child<QSpinBox>(edit.get(), "EditSaldoMin")->value(), c.Minutes);
                edit->hide();
            }
        }
    }

    TEST_P(FormEditPersTest, OkWithoutChangeWritesNothing)
    {
        // Audit rows are counted first so an unchanged Ok can be shown to add none.
        const int audits = Count(QStringLiteral("SELECT COUNT(*) FROM AuditTrail"));
        edit->Mutate(Row(60));
        // Address2 "Town" holds no ";", so all of it shows as the city.
        EXPECT_EQ(Child<QLineEdit>(edit.get(), "EditCity")->text(), QStringLiteral("Town"));
        Click(edit.get(), "ButtonOk");
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM AuditTrail")), audits);
        EXPECT_TRUE(outbox.Sent.isEmpty());
        EXPECT_EQ(Row(60).Address2, QStringLiteral("Town"));
    }

    TEST_P(FormEditPersTest, AddressIsStoredAsCommaTextAndCityPhone)
    {
        edit->Mutate(Row(60));
        Child<QPlainTextEdit>(edit.get(), "MemoStreet")->setPlainText(QStringLiteral("Main Street 1\nFlat 2"));
        Child<QLineEdit>(edit.get(), "EditTel")->setText(QStringLiteral("0123"));
        Click(edit.get(), "ButtonOk");
        const TPersonRow r = Row(60);
        // Each memo line becomes a quoted item, and the items are joined by commas.
        EXPECT_EQ(r.Address1, QStringLiteral("\"Main Street 1\",\"Flat 2\""));
        // City and phone are joined as "city;phone".
        EXPECT_EQ(r.Address2, QStringLiteral("Town;0123"));
        EXPECT_EQ(Sent(soInsertOrUpdatePersonel), Expected(1));
    }

    TEST_P(FormEditPersTest, ShiftDownTwiceThenCancelKeepsTheOrder)
    {
        // One entry for person 60 shows that journal rows move with the person when it is shifted.
        Exec(QStringLiteral("INSERT INTO Journal(ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                            "VALUES(40000, 80000, 60, %1, 90000, 10000, 'mine', -1)")
                 .arg(costId));
        edit->Mutate(Row(60));
        // Two shifts move person 60 past 61 and 62 to id 62, the last place, so the down button is
        // disabled.
        Click(edit.get(), "btnShiftDown");
        Click(edit.get(), "btnShiftDown");
        EXPECT_EQ(edit->PersId(), 62);
        EXPECT_FALSE(Child<QPushButton>(edit.get(), "btnShiftDown")->isEnabled());
        // Cancel does not undo the shifts: the row named P60 and its entry stay under id 62, and
        // 62 follows 61 in the order.
        Click(edit.get(), "ButtonCancel");
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Pers WHERE PersID = 62 AND FirstName = 'P60'")), 1);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE PersId = 62 AND Text = 'mine'")), 1);
        EXPECT_EQ(demo.Stores().Master().PersPosition(62), demo.Stores().Master().PersPosition(61) + 1);
    }

    TEST_P(FormEditPersTest, PersonsWithoutSyncIdAreDeletedByTheirId)
    {
        // With 60 and 61 both lacking a SyncID, deleting 60 must leave 61, so the deletion goes by
        // PersID; nothing is sent.
        Exec(QStringLiteral("UPDATE Pers SET SyncID = NULL WHERE PersID IN (60, 61)"));
        demo.Stores().Master().SetPersOrder();
        edit->Mutate(Row(60));
        Click(edit.get(), "ButtonDel");
        EXPECT_EQ(Persons(60), 0);
        EXPECT_EQ(Persons(61), 1);
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_P(FormEditPersTest, NewPersonNeedsAFirstName)
    {
        // Ok on an empty new person leaves the editor open.
        edit->New();
        Click(edit.get(), "ButtonOk");
        EXPECT_TRUE(edit->isVisible());
        // Blanks are no name either, with or without a last name.
        auto* first = Child<QLineEdit>(edit.get(), "EditFirstName");
        // Three typed blanks count as no first name, with an empty or a filled last name. Each Ok
        // shows the message once and puts the focus back on the first name field.
        for (const char* last : { "", "Smith" }) {
            first->setFocus();
            QTest::keyClicks(first, QStringLiteral("   "));
            Child<QLineEdit>(edit.get(), "EditLastName")->setText(QString::fromLatin1(last));
            demo.Prompt.Messages.clear();
            Click(edit.get(), "ButtonOk");
            EXPECT_TRUE(edit->isVisible()) << last;
            EXPECT_EQ(demo.Prompt.Messages, QStringList { "The collaborator needs a first name!" });
            EXPECT_EQ(edit->focusWidget(), first);
            first->clear();
        }
        // None of the refused attempts wrote person 63.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Pers WHERE PersID = 63")), 0);
        Child<QLineEdit>(edit.get(), "EditFirstName")->setText(QStringLiteral("Neo"));
        Click(edit.get(), "ButtonOk");
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Pers WHERE PersID = 63 AND FirstName = 'Neo'")), 1);
        EXPECT_EQ(Sent(soInsertOrUpdatePersonel), Expected(1));
    }

    // City and phone are stored joined by ";" and split at the first one:
    // a ";" in the city is refused, so what reopens is what was typed.
    TEST_P(FormEditPersTest, CityRefusesTheSeparatorOfTheStoredForm)
    {
        struct Case {
            const char* City;
            const char* Phone;
            bool Stored;
        };
        // A ";" in the city is refused, even when alone. In the phone it is kept, because the
        // stored form splits at the first ";", so "Zurich" with "+41;123" reopens unchanged.
        const Case cases[] = {
            { "Zurich;8000", "+41 123", false },
            { ";", "", false },
            { "Zurich 8000", "+41 123", true },
            { "Zurich", "+41;123", true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.City);
            demo.Prompt.Messages.clear();
            // Address2 is reset to Town so a stored case does not carry into the next one.
            Exec(QStringLiteral("UPDATE Pers SET Address2 = 'Town' WHERE PersID = 60"));
            edit->Mutate(Row(60));
            Child<QLineEdit>(edit.get(), "EditCity")->setText(QString::fromLatin1(c.City));
            Child<QLineEdit>(edit.get(), "EditTel")->setText(QString::fromLatin1(c.Phone));
            Click(edit.get(), "ButtonOk");
            // Refused: the editor stays open with one message and Address2 unchanged, then Cancel
            // closes it.
            if (!c.Stored) {
                EXPECT_TRUE(edit->isVisible());
                ASSERT_EQ(demo.Prompt.Messages.size(), 1);
                EXPECT_EQ(demo.Prompt.Messages.last(), formeditperstexts::CitySeparator);
                EXPECT_EQ(Row(60).Address2, QStringLiteral("Town"));
                Click(edit.get(), "ButtonCancel");
                continue;
            }
            EXPECT_TRUE(demo.Prompt.Messages.isEmpty());
            // Reopening from the stored row shows city and phone split back as typed.
            edit->Mutate(Row(60));
            EXPECT_EQ(Child<QLineEdit>(edit.get(), "EditCity")->text(), QString::fromLatin1(c.City));
            EXPECT_EQ(Child<QLineEdit>(edit.get(), "EditTel")->text(), QString::fromLatin1(c.Phone));
            Click(edit.get(), "ButtonCancel");
        }
    }

    // A balance is proposed for the person's first entry, else for the first
    // day of the current month (the demo clock stands on 18 March 2026).
    TEST_P(FormEditPersTest, BalanceDateIsProposedNearTheData)
    {
        // Read after each New or Mutate; a new person and person 60, neither with entries, get the
        // first of the month.
        auto* picker = Child<QDateEdit>(edit.get(), "DateTimePicker");
        edit->New();
        EXPECT_EQ(picker->date(), QDate(2026, 3, 1));
        Click(edit.get(), "ButtonCancel");
        edit->Mutate(Row(60));
        EXPECT_EQ(picker->date(), QDate(2026, 3, 1));
        Click(edit.get(), "ButtonCancel");
        // Person 61 gets entries on days 40000 and 40001, so the earliest, 40000, is proposed.
        AddRows(61, 2);
        edit->Mutate(Row(61));
        EXPECT_EQ(picker->date(), DayNoToQDate(40000));
        // Ticking the box and Ok stores the proposed date.
        Child<QCheckBox>(edit.get(), "CheckBoxBalanceForward")->setChecked(true);
        Child<QSpinBox>(edit.get(), "EditSaldoMin")->setValue(30);
        Click(edit.get(), "ButtonOk");
        EXPECT_EQ(Row(61).SaldoDate, 40000);
    }

    // Each test runs once with the parameter false and once with it true.
    INSTANTIATE_TEST_SUITE_P(Outbox, FormEditPersTest, ::testing::Bool());

} // namespace
} // namespace hl
