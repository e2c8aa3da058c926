/*
 * Sets the demo clock to 23 March 2026, the free day of the demo week, before the shared fixture
 * builds the editor, and offers the steps the expense tests repeat: choosing the type, typing the
 * amount, opening a stored expense or entering a new one for person 2. Stored reads that person's
 * expenses on the free day in insertion order into TStored rows; ExpenseCommands and Remembered
 * count the expense commands in the outbox and read what the editor saved in its control values.
 * The locale variant pins a user locale for the whole test, around the base fixture's SetUp and
 * TearDown.
 */
#pragma once
// The expense editor on the demo database, with what its tests read back:
// the rows stored and the commands sent.

#include "desktop/editors/formeditexp.h"

#include "core/datastores.h"
#include "core/db.h"
#include "formeditbase_fixture.h"
#include "locale_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace hl::test {

// One stored expense row, in the order of the columns Stored() selects.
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

class FormEditExpTest : public FormEditorTest<TFormEditExp> {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which builds the editor, so the editor is made with the clock
        // already on the free day.
        demo.Clock.Set(QDateTime(QDate(2026, 3, 23), QTime(10, 0)));
        FormEditorTest::SetUp();
    }
    QLineEdit* E(const char* name) { return W<QLineEdit>(name); }
    void Type(const char* field, const QString& text)
    {
        QLineEdit* e = E(field);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    void ChooseType(int typ)
    {
        auto* combo = W<QComboBox>("ComboBoxExpType");
        combo->setCurrentIndex(typ);
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice,
        // so the signal is sent here by hand.
        Q_EMIT combo->activated(typ);
    }
    // A new expense "All including" of person 2 on the free day.
    void NewExpense(const QString& text, const QString& amount)
    {
        // Each new expense gets a fresh editor, so nothing from an earlier entry is carried into
        // it.
        Create();
        edit->New();
        ChooseType(TFormEditExp::etAllIncluding);
        TypeText(text);
        Type("EditAmount", amount);
        ChooseCost("Products/Product Alpha");
        ChoosePerson("Ivo Brandel");
        QTest::mouseClick(Ok(), Qt::LeftButton);
    }
    void Put(int belegNo, const QString& text, int amount, const QVariant& number = {})
    {
        // Always person 2, cost centre 4 and type 0 on the free day; a valid number is stored in
        // BelegNo in place of belegNo.
        demo.DM().Db().exec(QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, "
                                           "Param1, Param2, Param3, Param4) VALUES (?, 2, 4, ?, ?, 0, ?, 0, 0, 0, '')"),
            { kFreeDay, number.isValid() ? number : QVariant(belegNo), text, amount });
    }
    void Open(int belegNo, const QString& text, int amount)
    {
        Create();
        // The values are handed to Mutate directly, so Put is needed as well when the expense must
        // already exist as a row.
        edit->Mutate(kFreeDay, 2, 4, belegNo, text, 0, amount, 0, 0, 0.0, QString());
    }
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
    int Remembered(const char* name)
    {
        // Reads the editor's control value for the current user; -99 is returned when none was
        // stored.
        return demo.DM().Control().ReadControlInteger(
            QStringLiteral("EditExp"), QString::fromLatin1(name), -99, csCurrentUser);
    }
};

// What a user types under de_DE.UTF-8 or C.UTF-8 is stored as meant, or
// refused with a message; never stored as something else.
class FormEditExpLocaleTest : public FormEditExpTest, public ::testing::WithParamInterface<test::TUserLocale> {
protected:
    void SetUp() override
    {
        // Pinned before the base SetUp so the editor is built under this locale, and released only
        // after the base TearDown has destroyed it.
        fPinned.emplace(GetParam().Locale);
        FormEditExpTest::SetUp();
    }
    void TearDown() override
    {
        FormEditExpTest::TearDown();
        fPinned.reset();
    }
    bool German() const { return GetParam().Locale.language() == QLocale::German; }
    std::optional<test::TPinnedLocale> fPinned;
};

} // namespace hl::test
