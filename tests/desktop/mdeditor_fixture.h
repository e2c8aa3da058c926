#pragma once
// What the master-data editor tests share: the main window's fake, which
// counts the calls the editors make, and a demo database with a recording
// outbox that each test may also run detached (nothing sent).

#include "core/datastores.h"
#include "core/db.h"
#include "core/prompt.h"
#include "support/demodb.h"
#include "support/fakeformmain.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace hl::test {

// Shows a dialog without a nested loop, so the test drives it.
template <typename TForm> class TOpen : public TForm {
public:
    using TForm::TForm;
    int Opened = 0;

protected:
    void ShowModal() override
    {
        ++Opened;
        this->show();
    }
};

// Parameter: true runs with the outbox set, false detached.
class EditorTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        main.Person = 1;
        main.PersPage = false;
        demo.Stores().SetCurrentUserName(QStringLiteral("TEST"));
        if (GetParam())
            demo.Stores().SetSyncOutbox(&outbox);
    }
    void TearDown() override { demo.Stores().SetSyncOutbox(nullptr); }

    int Count(const QString& sql) { return demo.DM().Db().scalar(sql).value_or(0).toInt(); }
    int Sent(TSynchOp op) const
    {
        int n = 0;
        for (const auto& c : outbox.Sent)
            n += c.SyncOp == op;
        return n;
    }
    // With the outbox detached nothing may be sent.
    int Expected(int n) const { return GetParam() ? n : 0; }
    void Exec(const QString& sql) { demo.DM().Db().exec(sql); }

    TDemoData demo;
    TRecordingOutbox outbox;
    TFakeFormMain main;
};

// One row of a deletion question-loop table: the answers given, what is left
// of the journal entries and expenses, whether the record stays, how many
// questions were asked and whether the dialog stays open.
struct TLoopCase {
    const char* Name;
    std::vector<TPromptAnswer> Answers;
    int JournalLeft;
    int ExpensesLeft;
    bool Kept;
    int Questions;
    bool StaysOpen;
};

template <typename T> T* Child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

inline void Click(QWidget* w, const char* name) { QTest::mouseClick(Child<QWidget>(w, name), Qt::LeftButton); }

} // namespace hl::test
