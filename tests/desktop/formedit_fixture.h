/*
 * Gives the journal entry editor tests helpers on top of FormEditorTest<TFormEdit>: lookups of the
 * dialog's widgets by object name, steps that type times, dates and text the way a user would, and
 * queries that read back Journal rows, audit counts and values kept in the control table. The
 * typing helpers end by moving focus away, so the editor's leave handling runs before a test
 * checks the fields.
 */
#pragma once
// What the journal entry editor tests share: the steps a user takes in the
// dialog and the rows it leaves.

#include "desktop/editors/formedit.h"

#include "formeditbase_fixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace hl::test {

// One Journal row as Row reads it; every field starts at a sentinel so a default TRow never
// matches a row read from the database.
struct TRow {
    int EndTime = -1;
    int Time100Min = -1;
    int CostId = -1;
    QString Text;
    // Defaults to -2 because Row maps a NULL CatId to -1.
    int CatId = -2;
};

class FormEditTest : public FormEditorTest<TFormEdit> {
protected:
    QLineEdit* Start() { return W<QLineEdit>("MaskEditStart"); }
    QLineEdit* End() { return W<QLineEdit>("MaskEditEnd"); }
    QComboBox* Cat() { return W<QComboBox>("ComboBoxCat"); }
    QString Duration() { return W<QLabel>("StaticTextTime")->text(); }

    // Types a time into a masked field and leaves it.
    void TypeTime(QLineEdit* field, const char* text)
    {
        field->setFocus();
        // Selecting everything first makes the typed digits replace the whole time rather than
        // insert into it.
        field->selectAll();
        QString digits = QString::fromLatin1(text);
        // Only digits are typed, so "08:00" becomes the keys 0800 and the field places the
        // separator.
        digits.remove(QLatin1Char(':'));
        QTest::keyClicks(field, digits);
        // Focus leaving the field is what makes the editor act on the typed time.
        W<QPlainTextEdit>("MemoText")->setFocus();
    }
    void SetDate(int day) { W<QDateEdit>("DateEdit")->setDate(DayNoToQDate(day)); }
    void ClickOk() { QTest::mouseClick(Ok(), Qt::LeftButton); }

    static int D(int y, int m, int d) { return DateToDayNo(QDate(y, m, d)); }
    int Count(const char* sql) { return demo.DM().Db().scalar(QString::fromLatin1(sql))->toInt(); }
    int JournalRows() { return Count("SELECT COUNT(*) FROM Journal"); }
    int AuditEntries() { return Count("SELECT COUNT(*) FROM AuditTrail WHERE Message LIKE 'Journal %'"); }
    // Finds the entry by person, day and start time; times are hhmmss integers, so 08:00 is 80000.
    std::optional<TRow> Row(int pers, int day, int start)
    {
        TStatement st(demo.DM().Db(),
            QStringLiteral("SELECT EndTime, Time100Min, CostId, Text, CatId FROM Journal "
                           "WHERE PersId = ? AND ActDate = ? AND StartTime = ?"));
        st.bind(1, pers).bind(2, day).bind(3, start);
        // No matching row gives nullopt, so a test can check that an entry was or was not written.
        if (!st.step())
            return std::nullopt;
        return TRow { st.integer(0), st.integer(1), st.integer(2), st.text(3), st.isNull(4) ? -1 : st.integer(4) };
    }
    void Put(int pers, int cost, int day, int start, int end, const QString& text, int cat = -1)
    {
        // Seeds an entry through the journal store, bypassing the dialog; the ASSERT returns only
        // from this helper.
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
};

} // namespace hl::test
