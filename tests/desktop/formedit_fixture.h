#pragma once
// What the journal entry editor tests share: the real dialog shown without a
// nested event loop, a demo database with a recording outbox, and the steps
// a user takes in the dialog.

#include "desktop/editors/formedit.h"

#include "desktop/widgets/formpopupcost.h"
#include "support/demodb.h"
#include "support/fakeformmain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace hl::test {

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

} // namespace hl::test
