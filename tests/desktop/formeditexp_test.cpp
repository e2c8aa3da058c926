/*
 * Drives the real expense dialog against a demo database and checks what it stores and sends.
 * FormEditExpTest builds the dialog through a subclass that shows it without blocking, finds
 * widgets by object name, and fills them with QTest key and mouse events so the dialog's own
 * handlers run. Results are read back from the Expense table with SQL and from the expense
 * commands in a recording outbox. Create must run before New or Mutate, and New or Mutate before
 * any typing. FormEditExpLocaleTest pins one user locale around the whole fixture, so typed
 * numbers and dates are read under that locale.
 */
#include "desktop/editors/formeditexp.h"

#include "core/inputlimits.h"
#include "core/rights.h"
#include "desktop/editors/formedit.h"
#include "desktop/widgets/formpopupcost.h"
#include "locale_fixture.h"
#include "support/demodb.h"
#include "support/fakeformmain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace hl {
namespace {

    // The real dialog, shown without a nested event loop so the test drives it.
    class TOpenFormEditExp : public TFormEditExp {
    public:
        using TFormEditExp::TFormEditExp;

    protected:
        // Shows the dialog and waits until it is active, so the call returns at once and later key
        // clicks reach the focused field.
        void ShowModal() override
        {
            show();
            activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(this));
        }
    };

    // One Expense row, in the column order of Stored(); money is in cents. Per type, the tests
    // below use Param1 as the piece count, Param2 as the price per piece, rate or foreign amount
    // in cents, Param3 as the distance or exchange rate, and Param4 as the unit or currency.
    struct TStored {
        int BelegNo = 0;
        int CostId = 0;
        int Typ = 0;
        QString Text;
        int Amount = 0;
        int Param1 = 0;
        int Param2 = 0;
        double Param3 = 0;
        QString Param4;
    };

    class FormEditExpTest : public ::testing::Test {
    protected:
        // The clock is pinned to kFreeDay at 10:00, so a new expense is dated on the day that
        // Stored() reads.
        void SetUp() override
        {
            demo.Stores().SetCurrentUserName(QStringLiteral("TEST"));
            demo.Stores().SetSyncOutbox(&outbox);
            demo.Clock.Set(QDateTime(QDate(2026, 3, 23), QTime(10, 0)));
            Create();
        }
        // The editor is built on *picker, so it is released before the picker; the outbox is
        // detached last.
        void TearDown() override
        {
            edit.reset();
            picker.reset();
            demo.Stores().SetSyncOutbox(nullptr);
        }
        // The old editor is released before its picker is replaced, and each call yields a dialog
        // with no state from earlier steps.
        void Create()
        {
            edit.reset();
            picker = std::make_unique<TFormPopupCost>(demo.Stores().CostTree(), demo.Prompt);
            const TDesktopContext context { demo.Stores(), demo.Prompt, demo.Clock };
            edit = std::make_unique<TOpenFormEditExp>(main, context, *picker);
        }
        // A missing widget is recorded as a failure that names the object.
        template <typename T> T* W(const char* name)
        {
            T* w = edit->findChild<T*>(QString::fromLatin1(name));
            EXPECT_NE(w, nullptr) << name;
            return w;
        }
        QLineEdit* E(const char* name) { return W<QLineEdit>(name); }
        QPushButton* Ok() { return W<QPushButton>("ButtonOk"); }
        // The field is focused and selected before typing, so the keystrokes replace its text and
        // pass through its key handling and change signals, unlike setText.
        void Type(const char* field, const QString& text)
        {
            QLineEdit* e = E(field);
            e->setFocus();
            e->selectAll();
            QTest::keyClicks(e, text);
        }
        void TypeText(const QString& text)
        {
            auto* memo = W<QPlainTextEdit>("MemoText");
            memo->setFocus();
            memo->selectAll();
            QTest::keyClicks(memo, text);
        }
        // setCurrentIndex alone does not emit activated, so it is emitted here to run the
        // type-change handler as a user's choice would. The index equals the type constant.
        void ChooseType(int typ)
        {
            auto* combo = W<QComboBox>("ComboBoxExpType");
            combo->setCurrentIndex(typ);
            Q_EMIT combo->activated(typ);
        }
        // Picks the entry by its shown path; an unknown path gives index -1, which leaves no cost
        // chosen.
        void ChooseCost(const char* path)
        {
            auto* c = W<QComboBox>("ComboBoxCostPos");
            c->setCurrentIndex(c->findText(QString::fromLatin1(path)));
        }
        // A new expense "All including" of person 2 on the free day.
        void NewExpense(const QString& text, const QString& amount)
        {
            // Every call starts with a fresh dialog and ends with Ok, so callers check the result
            // in the table.
            Create();
            edit->New();
            ChooseType(TFormEditExp::etAllIncluding);
            TypeText(text);
            Type("EditAmount", amount);
            ChooseCost("Products/Product Alpha");
            ChoosePerson("Ivo Brandel");
            QTest::mouseClick(Ok(), Qt::LeftButton);
        }
        // Inserts directly for person 2 and cost 4, with type 0 and zero params. BelegNo is number
        // when valid and belegNo otherwise, so Put(0, ..., QVariant()) and Put(0, ..., 0) both
        // store 0.
        void Put(int belegNo, const QString& text, int amount, const QVariant& number = {})
        {
            demo.DM().Db().exec(
                QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, "
                               "Param1, Param2, Param3, Param4) VALUES (?, 2, 4, ?, ?, 0, ?, 0, 0, 0, '')"),
                { kFreeDay, number.isValid() ? number : QVariant(belegNo), text, amount });
        }
        void Open(int belegNo, const QString& text, int amount)
        {
            Create();
            // Opens the dialog with the same day, person, cost and zero params that Put writes, so
            // it refers to that row.
            edit->Mutate(kFreeDay, 2, 4, belegNo, text, 0, amount, 0, 0, 0.0, QString());
        }
        // Only person 2 on kFreeDay, in rowid order, so rows[0] is the earliest row still present.
        std::vector<TStored> Stored()
        {
            std::vector<TStored> rows;
            TStatement st(demo.DM().Db(),
                QStringLiteral("SELECT BelegNo, CostId, Typ, Text, Amount, Param1, Param2, Param3, Param4 FROM Expense "
                               "WHERE ActDate = ? AND PersId = 2 ORDER BY rowid"));
            st.bind(1, kFreeDay);
            while (st.step())
                rows.push_back({ st.integer(0), st.integer(1), st.integer(2), st.text(3), st.integer(4), st.integer(5),
                    st.integer(6), st.real(7), st.text(8) });
            return rows;
        }
        void ChoosePerson(const char* name)
        {
            auto* c = W<QComboBox>("ComboBoxPersonal");
            c->setCurrentIndex(c->findText(QString::fromLatin1(name)));
        }
        // Control values of global scope travel as well; these are the expense ones.
        int ExpenseCommands() const
        {
            int n = 0;
            for (const TSyncPayload& p : outbox.Sent)
                n += p.SyncOp == soInsertOrUpdateExpense || p.SyncOp == soDeleteExpense;
            return n;
        }
        // The default -99 marks a value that was never written.
        int Remembered(const char* name)
        {
            return demo.DM().Control().ReadControlInteger(
                QStringLiteral("EditExp"), QString::fromLatin1(name), -99, csCurrentUser);
        }

        const int kFreeDay = DateToDayNo(QDate(2026, 3, 23));
        test::TDemoData demo;
        test::TRecordingOutbox outbox;
        test::TFakeFormMain main;
        // Members are destroyed in reverse order, so edit goes before picker, which both TearDown
        // and Create also ensure.
        std::unique_ptr<TFormPopupCost> picker;
        std::unique_ptr<TOpenFormEditExp> edit;
    };

    TEST_F(FormEditExpTest, CaptionsTypesAndHelp)
    {
        QStringList topics;
        // The handler collects the topics that the help button asks for.
        edit->SetHelpHandler([&](const QString& t) { topics << t; });
        edit->New();
        EXPECT_EQ(edit->windowTitle(), QStringLiteral("Expenses"));
        const std::pair<const char*, const char*> labels[] = { { "LabelDate", "Date:" }, { "LabelText", "Text:" },
            { "LabelExpType", "Exp. Type:" }, { "LabelAmount", "Amount:" }, { "LabelCost", "Cost Center:" },
            { "LabelPerson", "Collaborator:" }, { "LabelNo", "Number:" }, { "LabelDist", "Distance:" },
            { "LabelForeignAmount", "Foreign Currency Amount:" }, { "LabelExchange", "Ex. Rate:" },
            { "LabelTravelCost", "Costs per km:" }, { "LabelUnit", "km" }, { "LabelAmountCurr", "$" } };
        for (const auto& [name, text] : labels)
            EXPECT_EQ(W<QLabel>(name)->text(), QString::fromLatin1(text)) << name;
        auto* types = W<QComboBox>("ComboBoxExpType");
        ASSERT_EQ(types->count(), 4);
        EXPECT_EQ(types->itemText(2), QStringLiteral("Driving Expenses"));
        EXPECT_FALSE(W<QPushButton>("ButtonDel")->isVisible());
        EXPECT_FALSE(E("EditBelegNo")->isVisible()); // without reference numbers
        EXPECT_EQ(W<QDateEdit>("DateEdit")->date(), QDate(2026, 3, 23));
        QTest::mouseClick(W<QPushButton>("ButtonHelp"), Qt::LeftButton);
        EXPECT_EQ(topics, QStringList { QStringLiteral("sp_eintr.htm") });
    }

    TEST_F(FormEditExpTest, TheTypeChangeDerivesTheFieldsFromTheAmount)
    {
        // ExpTravelPrice 70 means 0.70 per distance unit; the editor is rebuilt after the setting
        // changes.
        demo.Stores().Settings().ExpTravelPrice = 70;
        Create();
        edit->New();
        ChooseType(TFormEditExp::etAllIncluding);
        Type("EditAmount", QStringLiteral("50.00"));
        EXPECT_FALSE(E("EditAmount")->isReadOnly());

        // From 50.00 all-inclusive: one piece at 50.00 on page 1, and the total becomes read-only.
        ChooseType(TFormEditExp::etQuantity);
        EXPECT_EQ(W<QSpinBox>("EditNo")->value(), 1);
        EXPECT_EQ(E("EditAmountPiece")->text().trimmed(), QStringLiteral("50.00"));
        EXPECT_EQ(W<QStackedWidget>("NotebookExp")->currentIndex(), 1);
        EXPECT_TRUE(E("EditAmount")->isReadOnly());

        ChooseType(TFormEditExp::etDriving);
        EXPECT_EQ(E("EditTravelAmount")->text().trimmed(), QStringLiteral("0.70"));
        // Distance = 50.00 / 0.70 = 71.428…, shown rounded as " 71.43" with a leading space.
        EXPECT_EQ(E("EditDist")->text(), QStringLiteral(" 71.43"));
        EXPECT_EQ(E("EditAmount")->text().trimmed(), QStringLiteral("50.00"));

        // The type's fields decide from now on, rounded to 1/10000.
        Type("EditDist", QStringLiteral("10"));
        // 10 × 0.70 = 7.00. Back on quantity, the price per piece is 7.00, so three pieces give
        // 21.00.
        EXPECT_EQ(E("EditAmount")->text().trimmed(), QStringLiteral("7.00"));
        ChooseType(TFormEditExp::etQuantity);
        W<QSpinBox>("EditNo")->setValue(3);
        EXPECT_EQ(E("EditAmount")->text().trimmed(), QStringLiteral("21.00"));
    }

    TEST_F(FormEditExpTest, AForeignCurrencyTakesItsRateAndComputes)
    {
        edit->New();
        ChooseType(TFormEditExp::etForeign);
        auto* currency = W<QComboBox>("ComboBoxForeignExchange");
        const int eur = currency->findText(QStringLiteral("EUR"));
        ASSERT_GE(eur, 0);
        currency->setCurrentIndex(eur);
        // Emitting activated makes the editor take the rate of the chosen currency from its list.
        Q_EMIT currency->activated(eur);
        EXPECT_EQ(E("EditExchange")->text(), QStringLiteral("0.95"));
        EXPECT_EQ(W<QLabel>("LabelExchangeCurr")->text(), QStringLiteral("EUR/$"));
        Type("EditForeignAmount", QStringLiteral("100.00"));
        // 100.00 × 0.95 = 95.00.
        EXPECT_EQ(E("EditAmount")->text().trimmed(), QStringLiteral("95.00"));

        TypeText(QStringLiteral("Hotel"));
        ChooseCost("Products/Product Alpha");
        ChoosePerson("Ivo Brandel");
        QTest::mouseClick(Ok(), Qt::LeftButton);
        const auto rows = Stored();
        ASSERT_EQ(rows.size(), 1u);
        // Type 3 is foreign: 9500 cents total, 10000 cents foreign amount, the rate and the
        // currency code.
        EXPECT_EQ(rows[0].Typ, 3);
        EXPECT_EQ(rows[0].Amount, 9500);
        EXPECT_EQ(rows[0].Param2, 10000);
        EXPECT_DOUBLE_EQ(rows[0].Param3, 0.95);
        EXPECT_EQ(rows[0].Param4, QStringLiteral("EUR"));
        // The currency list goes back to the settings.
        EXPECT_EQ(demo.DM().Control().ReadControlString(
                      QStringLiteral("Expenses"), QStringLiteral("ForeignCurrency"), QString(), csGlobal),
            QStringLiteral("CHF=1,USD=0.9,EUR=0.95"));
    }

    TEST_F(FormEditExpTest, OkNeedsTextAmountCostAndPerson)
    {
        edit->New();
        ChooseType(TFormEditExp::etAllIncluding);
        ChooseCost("Products/Product Alpha");
        // Each requirement is added in turn: a cost alone, then text, then a zero amount all leave
        // Ok disabled; 12.50 enables it, and clearing the person disables it again.
        EXPECT_FALSE(Ok()->isEnabled());
        TypeText(QStringLiteral("Taxi"));
        EXPECT_FALSE(Ok()->isEnabled());
        Type("EditAmount", QStringLiteral("0"));
        EXPECT_FALSE(Ok()->isEnabled());
        Type("EditAmount", QStringLiteral("12.50"));
        EXPECT_TRUE(Ok()->isEnabled());
        W<QComboBox>("ComboBoxPersonal")->setCurrentIndex(-1);
        EXPECT_FALSE(Ok()->isEnabled());
    }

    // Amounts are stored as 32-bit integers: one past the largest would wrap
    // to a negative amount, so the editor refuses it and names the largest.
    TEST_F(FormEditExpTest, AnAmountPastTheLargestIsRefusedAndNamesIt)
    {
        struct Case {
            const char* Name;
            int Typ;
            const char* Field;
            const char* Typed;
        };
        // Every money field of each type is covered, and each value is past the largest amount,
        // whether just one cent past (21474836.48) or at floating magnitudes.
        const Case cases[] = {
            { "amount", TFormEditExp::etAllIncluding, "EditAmount", "1234567890123" },
            { "one cent past", TFormEditExp::etAllIncluding, "EditAmount", "21474836.48" },
            { "past every integer", TFormEditExp::etAllIncluding, "EditAmount", "1e30" },
            { "price per piece", TFormEditExp::etQuantity, "EditAmountPiece", "30000000" },
            { "huge price per piece", TFormEditExp::etQuantity, "EditAmountPiece", "1e300" },
            { "cost per unit", TFormEditExp::etDriving, "EditTravelAmount", "30000000" },
            { "foreign amount", TFormEditExp::etForeign, "EditForeignAmount", "30000000" },
        };
        // kMaxAmount is 2147483647 cents, which the last step shows is typed as 21474836.47.
        const QString largest = AmountToStr(kMaxAmount).trimmed();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            Create();
            edit->New();
            ChooseType(c.Typ);
            TypeText(QStringLiteral("Big"));
            ChooseCost("Products/Product Alpha");
            ChoosePerson("Ivo Brandel");
            // The other factor is set to 1, so the typed field alone sets the total: 30000000 × 1
            // is past 21474836.47.
            if (c.Typ == TFormEditExp::etQuantity)
                W<QSpinBox>("EditNo")->setValue(1);
            if (c.Typ == TFormEditExp::etDriving)
                Type("EditDist", QStringLiteral("1"));
            if (c.Typ == TFormEditExp::etForeign)
                Type("EditExchange", QStringLiteral("1"));
            Type(c.Field, QString::fromLatin1(c.Typed));
            // Ok must be enabled, so the refusal comes from the click and not from a disabled
            // button.
            ASSERT_TRUE(Ok()->isEnabled());
            demo.Prompt.Messages.clear();
            QTest::mouseClick(Ok(), Qt::LeftButton);
            EXPECT_TRUE(edit->isVisible());
            EXPECT_TRUE(Stored().empty());
            ASSERT_EQ(demo.Prompt.Messages.size(), 1);
            EXPECT_TRUE(demo.Prompt.Messages.first().contains(largest)) << demo.Prompt.Messages.first().toStdString();
            edit->reject();
        }
        // Across all refused cases, no expense command was sent.
        EXPECT_EQ(ExpenseCommands(), 0);
        // The largest itself is stored as typed.
        NewExpense(QStringLiteral("Largest"), QStringLiteral("21474836.47"));
        ASSERT_EQ(Stored().size(), 1u);
        EXPECT_EQ(Stored().front().Amount, 2147483647);
    }

    TEST_F(FormEditExpTest, UnnumberedExpensesOfADayAreNumberedDownwards)
    {
        // Without reference numbers, unnumbered expenses of a day get -1, then -2.
        NewExpense(QStringLiteral("Taxi"), QStringLiteral("12.50"));
        NewExpense(QStringLiteral("Lunch"), QStringLiteral("20.00"));
        const auto rows = Stored();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].BelegNo, -1);
        EXPECT_EQ(rows[1].BelegNo, -2);
        EXPECT_EQ(rows[1].Amount, 2000);
        EXPECT_EQ(ExpenseCommands(), 2);
        EXPECT_TRUE(edit->Changed());
    }

    TEST_F(FormEditExpTest, ANumberUsedThatDayLeavesTheExpenseAsItWas)
    {
        // With reference numbers on, rows 7 and 8 exist, and 8 is opened and renumbered to 7 with
        // new text.
        demo.Stores().Settings().UseExpRefNo = true;
        Put(7, QStringLiteral("Train"), 3000);
        Put(8, QStringLiteral("Bus"), 400);
        Open(8, QStringLiteral("Bus"), 400);
        Type("EditBelegNo", QStringLiteral("7"));
        TypeText(QStringLiteral("Bus and tram"));
        QTest::mouseClick(Ok(), Qt::LeftButton);
        EXPECT_EQ(demo.Prompt.Messages, QStringList { QStringLiteral("Reference number 7 already used!") });
        EXPECT_TRUE(edit->isVisible());
        const auto rows = Stored();
        ASSERT_EQ(rows.size(), 2u);
        // Row 8 keeps both its number and its old text.
        EXPECT_EQ(rows[1].BelegNo, 8);
        EXPECT_EQ(rows[1].Text, QStringLiteral("Bus"));
        EXPECT_EQ(ExpenseCommands(), 0);

        // Its own number is no conflict.
        Type("EditBelegNo", QStringLiteral("8"));
        QTest::mouseClick(Ok(), Qt::LeftButton);
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(Stored()[1].Text, QStringLiteral("Bus and tram"));
        EXPECT_EQ(ExpenseCommands(), 2); // the old one deleted, the new one written
    }

    TEST_F(FormEditExpTest, AnUnnumberedExpenseStaysUnnumberedAndTheCounterUnchanged)
    {
        demo.Stores().Settings().UseExpRefNo = true;
        demo.Stores().Settings().AutoExpRefNo = true;
        // GetAutoReferenceNumber reads the next number to hand out. It still reads "6" after the
        // unnumbered save, and a new dialog offers 6, so the edit did not use up a number.
        demo.Stores().Journal().SetAutoReferenceNumber(5);
        Put(-1, QStringLiteral("Parking"), 300);
        Open(-1, QStringLiteral("Parking"), 300);
        EXPECT_TRUE(E("EditBelegNo")->text().isEmpty());
        EXPECT_FALSE(E("EditBelegNo")->isEnabled());
        Type("EditAmount", QStringLiteral("3.50"));
        QTest::mouseClick(Ok(), Qt::LeftButton);
        const auto rows = Stored();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].BelegNo, -1);
        EXPECT_EQ(rows[0].Amount, 350);
        // The read-back shows the number as text.
        EXPECT_EQ(demo.Stores().Journal().GetAutoReferenceNumber(), QStringLiteral("6"));

        // A new one gets the next number and moves the counter on.
        Create();
        EXPECT_EQ(E("EditBelegNo")->text(), QStringLiteral("6"));
        edit->New();
        ChooseType(TFormEditExp::etAllIncluding);
        TypeText(QStringLiteral("Fuel"));
        Type("EditAmount", QStringLiteral("40"));
        ChooseCost("Products/Product Alpha");
        ChoosePerson("Ivo Brandel");
        QTest::mouseClick(Ok(), Qt::LeftButton);
        EXPECT_EQ(Stored().back().BelegNo, 6);
        // Saving the new expense with 6 moves the next number to 7.
        EXPECT_EQ(demo.Stores().Journal().GetAutoReferenceNumber(), QStringLiteral("7"));
    }

    TEST_F(FormEditExpTest, TheCostListEqualsTheJournalEditorsAndAZeroAmountIsTrimmedOnClick)
    {
        TFormEdit journal(main, TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, *picker);
        auto* theirs = journal.findChild<QComboBox*>(QStringLiteral("ComboBoxCostPos"));
        auto* ours = W<QComboBox>("ComboBoxCostPos");
        // Text and data of every entry match the journal editor's cost list.
        ASSERT_EQ(ours->count(), theirs->count());
        for (int i = 0; i < ours->count(); ++i) {
            EXPECT_EQ(ours->itemText(i), theirs->itemText(i));
            EXPECT_EQ(ours->itemData(i), theirs->itemData(i));
        }

        edit->New();
        ChooseType(TFormEditExp::etAllIncluding);
        QLineEdit* amount = E("EditAmount");
        // A zero amount is rewritten as exactly "0.00" on click, while a non-zero amount stays and
        // is wholly selected.
        amount->setText(CurrencyToStr(0));
        QTest::mouseClick(amount, Qt::LeftButton);
        EXPECT_EQ(amount->text(), QStringLiteral("0.00"));
        amount->setText(CurrencyToStr(12.5));
        QTest::mouseClick(amount, Qt::LeftButton);
        EXPECT_EQ(amount->selectedText(), CurrencyToStr(12.5));
    }

    TEST_F(FormEditExpTest, AFailedWriteKeepsTheOldExpense)
    {
        Put(-1, QStringLiteral("Parking"), 300);
        // The trigger makes every insert fail with the message "disk full".
        demo.DM().Db().execScript(QStringLiteral(
            "CREATE TRIGGER Refuse BEFORE INSERT ON Expense BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        Open(-1, QStringLiteral("Parking"), 300);
        TypeText(QStringLiteral("Parking garage"));
        QTest::mouseClick(Ok(), Qt::LeftButton);
        // The SQL error reaches the user, the dialog stays open, the old row is unchanged, nothing
        // is sent, and Changed() stays false.
        ASSERT_EQ(demo.Prompt.Messages.size(), 1);
        EXPECT_TRUE(demo.Prompt.Messages[0].contains(QStringLiteral("disk full")));
        EXPECT_TRUE(edit->isVisible());
        const auto rows = Stored();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Text, QStringLiteral("Parking"));
        EXPECT_EQ(ExpenseCommands(), 0);
        EXPECT_FALSE(edit->Changed());
    }

    TEST_F(FormEditExpTest, ChangeAndDeleteHitTheOpenedOneOfEqualRows)
    {
        // Both rows share day, person, cost and BelegNo 0; they differ only in text and amount.
        Put(0, QStringLiteral("Coffee"), 300, QVariant());
        Put(0, QStringLiteral("Tea"), 250, 0);
        Open(0, QStringLiteral("Tea"), 250);
        TypeText(QStringLiteral("Green tea"));
        QTest::mouseClick(Ok(), Qt::LeftButton);
        auto rows = Stored();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].Text, QStringLiteral("Coffee"));
        EXPECT_EQ(rows[1].Text, QStringLiteral("Green tea"));

        // The changed row is reopened with its stored number, and Delete removes only that row.
        Open(rows[1].BelegNo, QStringLiteral("Green tea"), 250);
        QTest::mouseClick(W<QPushButton>("ButtonDel"), Qt::LeftButton);
        rows = Stored();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Text, QStringLiteral("Coffee"));
        EXPECT_FALSE(edit->isVisible());
    }

    TEST_F(FormEditExpTest, OnlyAChangedExpenseMovesTheRememberedItems)
    {
        NewExpense(QStringLiteral("Taxi"), QStringLiteral("12.50"));
        // The remembered items are read only after the dialog is released.
        edit.reset();
        EXPECT_EQ(Remembered("Cost"), 0);
        EXPECT_EQ(Remembered("ETyp"), 0);

        Open(-1, QStringLiteral("Taxi"), 1250);
        ChooseType(TFormEditExp::etQuantity);
        QTest::mouseClick(Ok(), Qt::LeftButton);
        // The cost index is taken before release and compared with the remembered value.
        const int costItem = W<QComboBox>("ComboBoxCostPos")->currentIndex();
        edit.reset();
        EXPECT_EQ(Remembered("ETyp"), 1);
        EXPECT_EQ(Remembered("Cost"), costItem);
        EXPECT_EQ(Stored()[0].Typ, 1);
        // Quantity with one piece: the 12.50 total becomes a price per piece of 1250 cents.
        EXPECT_EQ(Stored()[0].Param1, 1);
        EXPECT_EQ(Stored()[0].Param2, 1250);
        // The text went into the history.
        EXPECT_EQ(demo.DM().Control().ReadControlString(
                      QStringLiteral("Edit"), QStringLiteral("ExpEditHist1"), QString(), csCurrentUser),
            QStringLiteral("Taxi"));
    }

    TEST_F(FormEditExpTest, WithoutTheRightForOthersThePersonRowIsHidden)
    {
        // The key has every right except the one for other people's expenses.
        main.Key = kAllRights & ~(1u << rtExpenseOthers);
        Create();
        edit->New();
        // With the right the remembered first item (Marek Holtby) would be chosen.
        EXPECT_FALSE(W<QComboBox>("ComboBoxPersonal")->isVisible());
        TypeText(QStringLiteral("Taxi"));
        Type("EditAmount", QStringLiteral("5"));
        ChooseCost("Products/Product Alpha");
        QTest::mouseClick(Ok(), Qt::LeftButton);
        // The expense is stored for person 2, although no person was chosen in the dialog.
        EXPECT_EQ(demo.DM()
                      .Db()
                      .scalar(QStringLiteral("SELECT PersId FROM Expense WHERE Text = 'Taxi'"))
                      .value_or(-1)
                      .toInt(),
            2);
    }

    TEST_F(FormEditExpTest, AnOpenedExpenseShowsItsTypesFields)
    {
        Create();
        // A driving expense: 2100 cents total, a rate of 70 cents per mile, a distance of 30 and
        // the unit "mi". It shows page 2, labels in miles, 30 × 0.70 = 21.00, a visible Delete
        // button and no person row.
        edit->Mutate(kFreeDay, 2, 4, 12, QStringLiteral("Trip"), TFormEditExp::etDriving, 2100, 0, 70, 30.0,
            QStringLiteral("mi"));
        EXPECT_EQ(W<QStackedWidget>("NotebookExp")->currentIndex(), 2);
        EXPECT_EQ(E("EditDist")->text(), QStringLiteral("30"));
        EXPECT_EQ(E("EditTravelAmount")->text().trimmed(), QStringLiteral("0.70"));
        EXPECT_EQ(W<QLabel>("LabelUnit")->text(), QStringLiteral("mi"));
        EXPECT_EQ(W<QLabel>("LabelTravelCost")->text(), QStringLiteral("Costs per mi:"));
        EXPECT_EQ(E("EditAmount")->text().trimmed(), QStringLiteral("21.00"));
        EXPECT_TRUE(W<QPushButton>("ButtonDel")->isVisible());
        EXPECT_FALSE(W<QComboBox>("ComboBoxPersonal")->isVisible());
        EXPECT_EQ(W<QComboBox>("ComboBoxCostPos")->currentText(), QStringLiteral("Products/Product Alpha"));

        Create();
        // 9500 cents at rate 0.95 shows a foreign amount of 100.00, stored in Param2 as 10000.
        edit->Mutate(kFreeDay, 2, 4, 0, QStringLiteral("Hotel"), TFormEditExp::etForeign, 9500, 0, 10000, 0.95,
            QStringLiteral("EUR"));
        EXPECT_EQ(E("EditForeignAmount")->text().trimmed(), QStringLiteral("100.00"));
        EXPECT_EQ(E("EditExchange")->text(), QStringLiteral("0.95"));
        EXPECT_EQ(W<QLabel>("LabelExchangeCurr")->text(), QStringLiteral("EUR/$"));
    }

    TEST_F(FormEditExpTest, TheTextHistoryPutsATextBack)
    {
        NewExpense(QStringLiteral("Taxi"), QStringLiteral("12.50"));
        NewExpense(QStringLiteral("Lunch"), QStringLiteral("20.00"));
        Create();
        edit->New();
        auto* menu = edit->findChild<QMenu*>(QStringLiteral("PopupMenuHist"));
        ASSERT_NE(menu, nullptr);
        // After Taxi and then Lunch, the second history entry is Taxi; triggering it puts the text
        // back into the memo.
        QAction* second = menu->findChild<QAction*>(QStringLiteral("Pop2"));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->text(), QStringLiteral("Taxi"));
        second->trigger();
        EXPECT_EQ(W<QPlainTextEdit>("MemoText")->toPlainText(), QStringLiteral("Taxi"));
    }

    TEST_F(FormEditExpTest, TheReferenceNumberTakesMainKeyboardDigitsOnly)
    {
        demo.Stores().Settings().UseExpRefNo = true;
        Create();
        edit->New();
        QLineEdit* no = E("EditBelegNo");
        no->setFocus();
        // Letters and the minus sign are dropped, and so is a 3 from the keypad, so only "12"
        // remains.
        QTest::keyClicks(no, QStringLiteral("1a2-"));
        QTest::keyClick(no, Qt::Key_3, Qt::KeypadModifier);
        EXPECT_EQ(no->text(), QStringLiteral("12"));
    }

    TEST_F(FormEditExpTest, WithoutOutboxTheResultsStayLocal)
    {
        // Without an outbox, new and changed expenses are still written to the table.
        demo.Stores().SetSyncOutbox(nullptr);
        NewExpense(QStringLiteral("Taxi"), QStringLiteral("12.50"));
        ASSERT_EQ(Stored().size(), 1u);
        Open(-1, QStringLiteral("Taxi"), 1250);
        TypeText(QStringLiteral("Taxi home"));
        QTest::mouseClick(Ok(), Qt::LeftButton);
        EXPECT_EQ(Stored()[0].Text, QStringLiteral("Taxi home"));
        EXPECT_EQ(ExpenseCommands(), 0);
    }

    // What a user types under de_DE.UTF-8 or C.UTF-8 is stored as meant, or
    // refused with a message; never stored as something else.
    class FormEditExpLocaleTest : public FormEditExpTest, public ::testing::WithParamInterface<test::TUserLocale> {
    protected:
        // The locale is pinned before the base SetUp, so the dialog is built under it. TearDown
        // releases the dialog first and drops the pin last.
        void SetUp() override
        {
            fPinned.emplace(GetParam().Locale);
            FormEditExpTest::SetUp();
        }
        void TearDown() override
        {
            FormEditExpTest::TearDown();
            fPinned.reset();
        }
        bool German() const { return GetParam().Locale.language() == QLocale::German; }
        // Kept optional so the pin can start in SetUp and end after the base TearDown.
        std::optional<test::TPinnedLocale> fPinned;
    };

    TEST_P(FormEditExpLocaleTest, AnAmountIsStoredAsMeantOrRefused)
    {
        const QString largest = AmountToStr(kMaxAmount).trimmed();
        const struct {
            const char* Typed;
            int German; // the amount stored, -1: refused as no amount, -2: refused as too large
            int C;
        } cases[] = {
            { "12,5", 1250, -1 },
            { "12.5", 1250, 1250 },
            { "1.234,56", 123456, -1 },
            { "abc", -1, -1 },
            { "21474836,48", -2, -1 },
            { "21474836.48", -2, -2 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Typed);
            demo.DM().Db().exec(QStringLiteral("DELETE FROM Expense"));
            demo.Prompt.Messages.clear();
            NewExpense(QStringLiteral("Taxi"), QString::fromLatin1(c.Typed));
            const int expected = German() ? c.German : c.C;
            if (expected >= 0) {
                EXPECT_TRUE(demo.Prompt.Messages.isEmpty())
                    << demo.Prompt.Messages.join(QLatin1Char('|')).toStdString();
                ASSERT_EQ(Stored().size(), 1u);
                EXPECT_EQ(Stored().front().Amount, expected);
                continue;
            }
            EXPECT_TRUE(Stored().empty());
            EXPECT_TRUE(edit->isVisible());
            ASSERT_EQ(demo.Prompt.Messages.size(), 1);
            const QString shown = demo.Prompt.Messages.first();
            // A value that is no amount must match the message exactly; one that is too large only
            // needs to name the largest.
            if (expected == -1) {
                EXPECT_EQ(shown, QStringLiteral("'%1' is not a valid amount").arg(QString::fromLatin1(c.Typed)));
            } else {
                EXPECT_TRUE(shown.contains(largest)) << shown.toStdString();
            }
            edit->reject();
        }
    }

    // A price per piece is stored as typed, not as 0 beside the right total.
    TEST_P(FormEditExpLocaleTest, APricePerPieceIsStoredAsTyped)
    {
        Create();
        edit->New();
        ChooseType(TFormEditExp::etQuantity);
        TypeText(QStringLiteral("Pens"));
        W<QSpinBox>("EditNo")->setValue(5);
        Type("EditAmountPiece", QStringLiteral("3.5"));
        ChooseCost("Products/Product Alpha");
        ChoosePerson("Ivo Brandel");
        QTest::mouseClick(Ok(), Qt::LeftButton);
        ASSERT_EQ(Stored().size(), 1u);
        // 5 × 3.50 = 17.50, so the total is 1750 cents and the price per piece is kept as 350.
        EXPECT_EQ(Stored().front().Amount, 1750);
        EXPECT_EQ(Stored().front().Param2, 350);
        EXPECT_EQ(Stored().front().Param1, 5);

        // A price that is no amount is named when Ok is pressed.
        demo.DM().Db().exec(QStringLiteral("DELETE FROM Expense"));
        Create();
        edit->New();
        ChooseType(TFormEditExp::etQuantity);
        TypeText(QStringLiteral("Pens"));
        W<QSpinBox>("EditNo")->setValue(5);
        Type("EditAmountPiece", QStringLiteral("abc"));
        ChooseCost("Products/Product Alpha");
        ChoosePerson("Ivo Brandel");
        // Ok is enabled, so the bad price is named only by the check on the click.
        ASSERT_TRUE(Ok()->isEnabled());
        demo.Prompt.Messages.clear();
        QTest::mouseClick(Ok(), Qt::LeftButton);
        EXPECT_TRUE(Stored().empty());
        EXPECT_EQ(demo.Prompt.Messages, QStringList { QStringLiteral("'abc' is not a valid amount") });
        edit->reject();
    }

    TEST_P(FormEditExpLocaleTest, TheDateTypedIsTheDateStored)
    {
        // A date near the far end of the range is included.
        for (const QDate date : { QDate(2026, 12, 15), QDate(9998, 12, 31) }) {
            SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
            Create();
            edit->New();
            ChooseType(TFormEditExp::etAllIncluding);
            auto* dateEdit = W<QDateEdit>("DateEdit");
            dateEdit->setFocus();
            // The first section is selected, so the typed digits fill the date from its start.
            dateEdit->setCurrentSectionIndex(0);
            dateEdit->setSelectedSection(dateEdit->sectionAt(0));
            QTest::keyClicks(dateEdit, date.toString(QStringLiteral("dd.MM.yyyy")));
            TypeText(QStringLiteral("Taxi"));
            Type("EditAmount", QStringLiteral("7"));
            ChooseCost("Products/Product Alpha");
            ChoosePerson("Ivo Brandel");
            QTest::mouseClick(Ok(), Qt::LeftButton);
            // The widget still shows the typed date, and exactly one row carries its day number.
            EXPECT_EQ(dateEdit->date(), date);
            const auto stored = demo.DM().Db().scalar(
                QStringLiteral("SELECT COUNT(*) FROM Expense WHERE ActDate = ?"), { DateToDayNo(date) });
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->toInt(), 1);
        }
    }

    INSTANTIATE_TEST_SUITE_P(
        Locales, FormEditExpLocaleTest, ::testing::ValuesIn(test::kUserLocales), test::UserLocaleName);

} // namespace
} // namespace hl
