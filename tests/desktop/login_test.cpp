/*
 * Tests the login window against a demo database, one fresh fixture per test. A recording main
 * form stands in for the main window, and the real tip form is used. A Terminate callback that
 * only counts replaces ending the program. ShowInput wires the links, ends the logo phase and
 * waits for the input panel. Each test then types into the edits, clicks or presses keys, and
 * checks the window state, the call recorded on the main form, the audit trail and the stored
 * users.
 */
#include "core/audittrail.h"
#include "desktop/app/formlogin.h"
#include "desktop/app/formtip.h"
#include "login_fakes.h"
#include "support/demodb.h"
#include "support/fakes.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace hl::test {
namespace {

    // Each test gets its own demo data, so users added or rights changed in one test never reach
    // another; the recording form also writes the logged-in name into the stores.
    class LoginTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            main = std::make_unique<TRecordingMainForm>(&demo.Stores());
            tip = std::make_unique<TFormTip>(demo.DM().Control());
            // The login form is built before any links are set, so the captions test can check it
            // before ShowInput runs.
            login = std::make_unique<TFormLogin>(0);
        }

        // The forms are made: the logo gives way to the input.
        void ShowInput()
        {
            TFormLoginLinks links;
            links.Users = &demo.Stores().Users();
            links.Audit = &demo.DM().Audit();
            links.Control = &demo.DM().Control();
            links.Main = main.get();
            links.Tip = tip.get();
            // Only counts the requests to end the program, so Cancel and Escape can be checked
            // without the test process quitting.
            links.Terminate = [this] { ++terminations; };
            login->SetLinks(links);
            login->show();
            login->EndShowLogo();
            // Polls the event loop for up to 30000 ms until the input panel reports it is shown;
            // ASSERT stops the test if it never appears.
            ASSERT_TRUE(QTest::qWaitFor([this] { return login->InputShown(); }, 30000));
        }

        // Both edits are cleared first so that, when cases run in a loop on one form, the new text
        // does not append to the text left by the previous case.
        void Type(const QString& user, const QString& password)
        {
            login->EditUser->clear();
            login->EditPassWord->clear();
            // The text goes in as key events, so the edit's own handling applies, such as turning
            // the user name into upper case.
            QTest::keyClicks(login->EditUser, user);
            QTest::keyClicks(login->EditPassWord, password);
        }

        QStringList AuditMessages()
        {
            QStringList messages;
            for (const TAuditRow& row : demo.DM().Audit().LoadAuditTrail(0, 1000000))
                messages << row.Message;
            return messages;
        }

        // Returns -1 when GetUser leaves keyBit unwritten, because -1 is only the starting value;
        // the SERVICE check relies on this.
        int KeyBitOf(const QString& user)
        {
            QString salt, hash;
            int keyBit = -1, persId = 0;
            demo.Stores().Users().GetUser(user, salt, hash, keyBit, persId);
            return keyBit;
        }

        TDemoData demo;
        std::unique_ptr<TRecordingMainForm> main;
        std::unique_ptr<TFormTip> tip;
        std::unique_ptr<TFormLogin> login;
        int terminations = 0;
    };

    // The captions are read before show(); after show() only the logo is visible, and the input
    // panel replaces it only once ShowInput has run.
    TEST_F(LoginTest, CaptionsAndTheLogoBeforeTheInput)
    {
        EXPECT_EQ(login->windowTitle(), QStringLiteral("Login - Horalog"));
        EXPECT_EQ(login->LabelUser->text(), QStringLiteral("User:"));
        EXPECT_EQ(login->LabelPwd->text(), QStringLiteral("Password:"));
        EXPECT_EQ(login->ButtonOk->text(), QStringLiteral("&Ok"));
        EXPECT_EQ(login->ButtonCancel->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(login->LabelVersion->text(), QStringLiteral("V 2.0.2 Production"));
        EXPECT_TRUE(login->LabelResult->text().isEmpty());
        EXPECT_EQ(login->EditPassWord->echoMode(), QLineEdit::Password);

        login->show();
        EXPECT_TRUE(login->ImageLogo->isVisible());
        EXPECT_FALSE(login->PanelInput->isVisible());
        ShowInput();
        EXPECT_FALSE(login->ImageLogo->isVisible());
        EXPECT_TRUE(login->PanelInput->isVisible());
    }

    TEST_F(LoginTest, TheLastUserIsProposedAndThePasswordHasTheFocus)
    {
        struct Case {
            QString lastLogin;
            const char* focus;
        };
        // No stored last login leaves focus on the user edit; a stored "TEST" fills the user edit
        // and moves the focus to the password.
        const Case cases[] = { { QString(), "EditUser" }, { QStringLiteral("TEST"), "EditPassWord" } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.focus);
            demo.DM().Control().WriteControlString(
                QStringLiteral("LastLogin"), QStringLiteral("User"), c.lastLogin, csCurrentWindowsUser);
            // The form is rebuilt after LastLogin is written, so each case starts from a fresh
            // form.
            login = std::make_unique<TFormLogin>(0);
            ShowInput();
            EXPECT_EQ(login->EditUser->text(), c.lastLogin);
            ASSERT_NE(login->focusWidget(), nullptr);
            EXPECT_EQ(login->focusWidget()->objectName(), QLatin1String(c.focus));
        }
    }

    TEST_F(LoginTest, OutcomesOfTheOkButton)
    {
        struct Case {
            const char* user;
            const char* password;
            QString result;
            QString userAfter;
            QString passwordAfter;
            const char* focus;
            bool loggedIn;
        };
        // The cases run in order on one shown form. An unknown user clears both edits. A wrong
        // password keeps the name, in upper case, and clears only the password. The right password
        // logs in, hides the login and shows the main window.
        const Case cases[] = {
            { "nobody", "rabo", LoginTexts::UserNotFound, QString(), QString(), "EditUser", false },
            { "user", "wrong", LoginTexts::CredentialNotFit, QStringLiteral("USER"), QString(), "EditPassWord", false },
            { "user", "rabo", QString(), QStringLiteral("USER"), QStringLiteral("rabo"), nullptr, true },
        };
        ShowInput();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.user + std::string("/") + c.password);
            Type(QString::fromLatin1(c.user), QString::fromLatin1(c.password));
            QTest::mouseClick(login->ButtonOk, Qt::LeftButton);
            EXPECT_EQ(login->LabelResult->text(), c.result);
            EXPECT_EQ(login->EditUser->text(), c.userAfter);
            EXPECT_EQ(login->EditPassWord->text(), c.passwordAfter);
            EXPECT_EQ(login->LoginDone(), c.loggedIn);
            EXPECT_EQ(login->isVisible(), !c.loggedIn);
            EXPECT_EQ(main->Window.isVisible(), c.loggedIn);
            if (c.focus) {
                ASSERT_NE(login->focusWidget(), nullptr);
                EXPECT_EQ(login->focusWidget()->objectName(), QLatin1String(c.focus));
            }
        }
        // Only the third case reaches SetUser, so there is exactly one call, carrying the stored
        // key bits and a start flag.
        ASSERT_EQ(main->SetUserCalls.size(), 1);
        EXPECT_EQ(main->SetUserCalls[0].Name, QStringLiteral("USER"));
        EXPECT_EQ(main->SetUserCalls[0].Key, static_cast<std::uint32_t>(KeyBitOf(QStringLiteral("USER"))));
        EXPECT_TRUE(main->SetUserCalls[0].Start);
        EXPECT_TRUE(tip->isVisible());
        EXPECT_TRUE(AuditMessages().contains(QStringLiteral("User USER logged in")));
        EXPECT_EQ(terminations, 0);
    }

    // A new database's user still holding the password it was made with is
    // offered the password change after the login; any other login is not.
    TEST_F(LoginTest, TheFirstLoginWithTheCreationPasswordOffersItsChange)
    {
        // The demo database has the user of every new database, as created.
        ASSERT_GE(KeyBitOf(QStringLiteral("SERVICE")), 0);
        // OTHER gets the same password as SERVICE's, so the case table shows that the offer
        // depends on the user and not on the password alone.
        demo.Stores().Users().AddNewUser(QStringLiteral("OTHER"), QStringLiteral("plomtavu"), 0, 0, false);
        struct Case {
            const char* User;
            const char* Password;
            std::deque<TPromptAnswer> Answers;
            int Questions;
            QStringList Changed;
        };
        // Lower-case "service" becomes SERVICE when typed, so it is asked too; the answer No asks
        // once and changes nothing.
        const Case cases[] = {
            { "SERVICE", "plomtavu", { TPromptAnswer::Yes }, 1, { QStringLiteral("SERVICE") } },
            { "service", "plomtavu", { TPromptAnswer::No }, 1, {} },
            { "OTHER", "plomtavu", {}, 0, {} },
            { "USER", "rabo", {}, 0, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.User);
            // Each case gets a new form with its own scripted prompt and change recorder; Tip
            // stays unset here.
            login = std::make_unique<TFormLogin>(0);
            TScriptedPrompt prompt;
            prompt.Answers = c.Answers;
            QStringList changed;
            TFormLoginLinks links;
            links.Users = &demo.Stores().Users();
            links.Audit = &demo.DM().Audit();
            links.Control = &demo.DM().Control();
            links.Main = main.get();
            links.Prompt = &prompt;
            links.ChangePassword = [&changed](const QString& user) { changed << user; };
            login->SetLinks(links);
            login->show();
            login->EndShowLogo();
            ASSERT_TRUE(QTest::qWaitFor([this] { return login->InputShown(); }, 30000));
            Type(QString::fromLatin1(c.User), QString::fromLatin1(c.Password));
            QTest::mouseClick(login->ButtonOk, Qt::LeftButton);
            ASSERT_TRUE(login->LoginDone());
            ASSERT_EQ(prompt.Questions.size(), c.Questions);
            if (c.Questions) {
                // The question names SERVICE even when "service" was typed, because the name was
                // already upper-cased.
                EXPECT_EQ(prompt.Questions.first(), LoginTexts::DefaultPassword.arg(QStringLiteral("SERVICE")));
            }
            EXPECT_EQ(changed, c.Changed);
            EXPECT_FALSE(login->isVisible());
        }
    }

    TEST_F(LoginTest, TheUserNameIsTakenInUpperCase)
    {
        const auto& persons = demo.Stores().Master().PersIdTab();
        // Falls back to person 1 when the master data has no persons.
        const int persId = persons.empty() ? 1 : persons.front();
        ASSERT_TRUE(
            demo.Stores().Users().AddNewUser(QStringLiteral("ANNA"), QStringLiteral("lindqvist"), 3, persId, false));
        ShowInput();
        Type(QStringLiteral("anna"), QStringLiteral("lindqvist"));
        EXPECT_EQ(login->EditUser->text(), QStringLiteral("ANNA"));
        // Return in the password edit completes the login just like the Ok button.
        QTest::keyClick(login->EditPassWord, Qt::Key_Return);
        ASSERT_TRUE(login->LoginDone());
        EXPECT_EQ(main->SetUserCalls.value(0).Name, QStringLiteral("ANNA"));
        EXPECT_TRUE(AuditMessages().contains(QStringLiteral("User ANNA logged in")));
    }

    TEST_F(LoginTest, WithoutAnyAdministratorTheUserHoldsTheRightForThisRunOnly)
    {
        // Clears that bit in every user row, so the check below finds no one holding it.
        demo.DM().Db().exec(QStringLiteral("UPDATE Users SET KeyBit = KeyBit & ~8"));
        const int stored = KeyBitOf(QStringLiteral("USER"));
        ASSERT_EQ(demo.Stores().Users().CheckUserAdmin(), QString());
        ShowInput();
        Type(QStringLiteral("USER"), QStringLiteral("rabo"));
        QTest::mouseClick(login->ButtonOk, Qt::LeftButton);
        ASSERT_EQ(main->SetUserCalls.size(), 1);
        // The login hands over the stored bits plus 8. The second check shows the stored row is
        // left unchanged, so the raised right lasts for this run only.
        EXPECT_EQ(main->SetUserCalls[0].Key, static_cast<std::uint32_t>(stored + 8));
        EXPECT_EQ(KeyBitOf(QStringLiteral("USER")), stored);
    }

    TEST_F(LoginTest, CancelAndEscapeEndTheProgram)
    {
        ShowInput();
        QTest::mouseClick(login->ButtonCancel, Qt::LeftButton);
        EXPECT_EQ(terminations, 1);
        EXPECT_FALSE(login->isVisible());
        // The form is shown again after Cancel hid it, so that Escape can be tried on it as well.
        login->show();
        QTest::keyClick(login->EditUser, Qt::Key_Escape);
        EXPECT_EQ(terminations, 2);
        EXPECT_TRUE(main->SetUserCalls.isEmpty());
    }

    TEST_F(LoginTest, EscapeDuringTheLogoDoesNothing)
    {
        // Only Terminate is linked. During the logo, Escape ends nothing, and the form stays
        // visible even after close().
        login->SetLinks({ .Terminate = [this] { ++terminations; } });
        login->show();
        QTest::keyClick(login.get(), Qt::Key_Escape);
        login->close();
        EXPECT_EQ(terminations, 0);
        EXPECT_TRUE(login->isVisible());
    }

    // The image holds more than a plain background.
    int ColourCount(const QImage& image)
    {
        // Samples every third pixel in both directions. A background alone gives few distinct
        // colours, so the callers require more than 4.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        return static_cast<int>(colours.size());
    }

    TEST_F(LoginTest, GrabOfTheLoginWindow)
    {
        // The folder sits beside the binary directory; mkpath creates it when missing and does
        // nothing when it exists.
        const QString folder = QStringLiteral(HL_BIN_DIR "/../screenshots");
        QDir().mkpath(folder);
        login->show();
        const QImage logo = login->grab().toImage();
        EXPECT_GT(ColourCount(logo), 4);
        EXPECT_TRUE(logo.save(folder + QStringLiteral("/login-logo.png")));

        // SERVICE is proposed as the last login, so the grab shows a filled user name next to the
        // typed password.
        demo.DM().Control().WriteControlString(
            QStringLiteral("LastLogin"), QStringLiteral("User"), QStringLiteral("SERVICE"), csCurrentWindowsUser);
        ShowInput();
        QTest::keyClicks(login->EditPassWord, QStringLiteral("secret"));
        const QImage image = login->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The grab is in device pixels. At a ratio of 2, for example, a 400×300 window gives an
        // 800×600 image.
        EXPECT_EQ(image.size(), login->size() * image.devicePixelRatio());
        EXPECT_GT(ColourCount(image), 4);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/login.png")));
    }

} // namespace
} // namespace hl::test
