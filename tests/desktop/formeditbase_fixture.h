#pragma once
// What the journal entry and expense editor tests share: the real dialog
// shown without a nested event loop, a demo database with a recording outbox
// and the cost centre picker, and the steps a user takes in either dialog.

#include "core/datastores.h"
#include "core/encodings.h"
#include "desktop/shared/desktopcontext.h"
#include "desktop/widgets/formpopupcost.h"
#include "support/demodb.h"
#include "support/fakeformmain.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hl::test {

// The real dialog, shown without a nested event loop so the test drives it;
// the test's keys reach it only once it is the active window.
template <typename TForm> class TShownForm : public TForm {
public:
    using TForm::TForm;

protected:
    void ShowModal() override
    {
        this->show();
        this->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(this));
    }
};

// TForm: the editor, made with the main window's fake, the desktop context
// and the cost centre picker.
template <typename TForm> class FormEditorTest : public ::testing::Test {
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
        edit = std::make_unique<TShownForm<TForm>>(main, context, *picker);
    }

    template <typename T> T* W(const char* name)
    {
        T* w = edit->template findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* Ok() { return W<QPushButton>("ButtonOk"); }
    QComboBox* Cost() { return W<QComboBox>("ComboBoxCostPos"); }
    void ChooseCost(const char* path) { Cost()->setCurrentIndex(Cost()->findText(QString::fromLatin1(path))); }
    void TypeText(const QString& text)
    {
        auto* memo = W<QPlainTextEdit>("MemoText");
        memo->setFocus();
        memo->selectAll();
        QTest::keyClicks(memo, text);
    }

    // The demo week is 16 to 20 March 2026; the 23rd is free.
    const int kFreeDay = DateToDayNo(QDate(2026, 3, 23));
    TDemoData demo;
    TRecordingOutbox outbox;
    TFakeFormMain main;
    std::unique_ptr<TFormPopupCost> picker;
    std::unique_ptr<TShownForm<TForm>> edit;
};

} // namespace hl::test
