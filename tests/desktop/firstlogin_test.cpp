// The first hour with a new empty database: the user it was made with logs in
// with the password every new database has, changes it at once, and the next
// run takes the new one only.
#include "apprun_fixture.h"
#include "core/datamain.h"
#include "core/db.h"
#include "core/serviceuser.h"
#include "desktop/editors/formnewuser.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    TEST(FirstLogin, ANewEmptyDatabasesUserChangesItsPassword)
    {
        const QString newPassword = QStringLiteral("Tram-7-Bern");
        TAppRun run(false);
        run.Prompt.Answers = { TPromptAnswer::Yes };
        // The user editor opens modally for the password: it is typed there and Ok pressed.
        QStringList shownInEditor;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* editor = qobject_cast<TFormNewUser*>(QApplication::activeModalWidget());
            if (!editor)
                return;
            poll.stop();
            auto* password = editor->findChild<QLineEdit*>(QStringLiteral("EditPassword"));
            password->setFocus();
            QTest::keyClicks(password, newPassword);
            QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("ButtonOk")), Qt::LeftButton);
            shownInEditor = run.Prompt.Messages;
            if (editor->isVisible())
                editor->reject(); // refused: the test fails below rather than waiting
        });
        poll.start(20);
        ASSERT_NE(run.StartAndLogIn(kServiceUserName, kServiceUserPassword), nullptr);
        poll.stop();
        ASSERT_EQ(run.Prompt.Questions.size(), 1);
        EXPECT_TRUE(run.Prompt.Questions.first().contains(QLatin1String("change the password now?")));
        EXPECT_TRUE(shownInEditor.isEmpty()) << shownInEditor.join(QLatin1Char('|')).toStdString();
        // The user names no person that does not exist.
        const auto person = run.App().DataMain()->Db().scalar(
            QStringLiteral("SELECT COUNT(*) FROM Users u JOIN Pers p ON p.PersID = u.PersID"));
        ASSERT_TRUE(person);
        EXPECT_EQ(person->toInt(), 0);

        run.Restart();
        run.Prompt.Questions.clear();
        EXPECT_EQ(run.StartAndLogIn(kServiceUserName, kServiceUserPassword), nullptr);
        EXPECT_NE(run.LogIn(kServiceUserName, newPassword), nullptr);
        // The new password is asked about no more.
        EXPECT_TRUE(run.Prompt.Questions.isEmpty()) << run.Prompt.Questions.join(QLatin1Char('|')).toStdString();
    }

} // namespace
} // namespace hl::test
