/*
 * Tests TFormNewUser, the user and rights editor, against a demo database. Each test starts from
 * exactly two users, BOSS with the power mask and person 1 and CLERK with the minimal mask and
 * person 2. The editor is built with a recording link and, for cloud tests, a fake cloud, and it
 * is driven through widgets found by object name. Results are read back from the Users and
 * AuditTrail tables, from the prompt's recorded messages and from the fake link. The cloud fake
 * holds the change callbacks, and tests call them later to play the server's answer.
 */
#include "desktop/editors/formnewuser.h"

#include "core/cloudpassword.h"
#include "core/rights.h"
#include "desktop/shared/formmainlink.h"
#include "support/demodb.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace hl {
namespace {

    class TOpenFormNewUser : public TFormNewUser {
    public:
        using TFormNewUser::TFormNewUser;

    protected:
        // The modal show is replaced by a plain show, so the test keeps running while the dialog
        // is open. The wait lets clicks and key presses reach an active window; a failed wait is
        // recorded but does not stop the test.
        void ShowModal() override
        {
            show();
            activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(this));
        }
    };

    // Records what the editor tells the logged-in user's side: each SetUser name, the last key and
    // person, refreshes and the kept password.
    class TFakeLink : public IUserEditorLink {
    public:
        QString LoggedInUser() const override { return User; }
        bool AnalyseOne() const override { return One; }
        void SetUser(const QString& name, std::uint32_t key, int persId) override
        {
            SetUsers << name;
            Key = key;
            Pers = persId;
            // One follows the key as it is set: true exactly when the key lacks rtWorkingHoursAll,
            // so a later AnalyseOne answers for the new rights.
            One = !HasRight(key, rtWorkingHoursAll);
        }
        void ActualisePers() override { ++Actualised; }
        void KeepPassword(const QString& password) override { Kept = password; }
        // By default the logged-in user is BOSS, so editing CLERK is editing another user.
        QString User = QStringLiteral("BOSS");
        bool One = false;
        QStringList SetUsers;
        std::uint32_t Key = 0;
        int Pers = -1;
        int Actualised = 0;
        QString Kept;
    };

    // The cloud as the editor sees it; the test answers the change.
    class TFakeCloud : public ICloudPassword {
    public:
        bool HasAccountId() const override { return Account; }
        bool IsCloudSynchRunning() const override { return Running; }
        // Nothing is answered here: the callbacks are stored, and the test calls Ok or Error when
        // it chooses, even after the editor is gone.
        void ChangeOwnPassword(const QString& newPassword, TOnOk onOk, TOnError onError) override
        {
            Passwords << newPassword;
            Ok = std::move(onOk);
            Error = std::move(onError);
        }
        // The defaults mean an account id exists and synchronisation runs, so the own password
        // goes through the cloud.
        bool Account = true;
        bool Running = true;
        QStringList Passwords;
        TOnOk Ok;
        TOnError Error;
    };

    class FormNewUserTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // Clearing Users first leaves BOSS as the only user with the power mask, which the
            // administrator tests rely on.
            demo.DM().Db().execScript(QStringLiteral("DELETE FROM Users"));
            ASSERT_TRUE(
                demo.Stores().Users().AddNewUser(QStringLiteral("BOSS"), QStringLiteral("b"), kMaskPower, 1, false));
            ASSERT_TRUE(
                demo.Stores().Users().AddNewUser(QStringLiteral("CLERK"), QStringLiteral("c"), kMaskMinimal, 2, false));
            Create(nullptr);
        }
        void Create(ICloudPassword* cloud)
        {
            // The old dialog is destroyed before the new one is built, so each phase of a test
            // works on a fresh editor while the link keeps its records.
            edit.reset();
            const TDesktopContext context { demo.Stores(), demo.Prompt, demo.Clock };
            edit = std::make_unique<TOpenFormNewUser>(context, link, cloud);
        }
        template <typename T> T* W(const char* name)
        {
            // A missing widget is reported with its name, and null is then returned to the caller.
            T* w = edit->findChild<T*>(QString::fromLatin1(name));
            EXPECT_NE(w, nullptr) << name;
            return w;
        }
        QListWidgetItem* Item(const char* list, const char* caption)
        {
            // The caption must match exactly one item; value(0) yields null when none matched.
            const auto found = W<QListWidget>(list)->findItems(QString::fromLatin1(caption), Qt::MatchExactly);
            EXPECT_EQ(found.size(), 1) << caption;
            return found.value(0);
        }
        void Click(const char* button) { QTest::mouseClick(W<QPushButton>(button), Qt::LeftButton); }
        void TypePassword(const QString& text)
        {
            // Focus and real key clicks, unlike setText, run the edit's handlers for typed text.
            auto* e = W<QLineEdit>("EditPassword");
            e->setFocus();
            QTest::keyClicks(e, text);
        }
        QStringList Stored(const QString& name)
        {
            // Hash, salt, key and person of the named user as strings, or an empty list when no
            // row exists; tests compare whole lists or read the key at index 2.
            TStatement st(demo.DM().Db(),
                QStringLiteral("SELECT PassHash, PassSalt, KeyBit, PersId FROM Users WHERE UserName = ?"));
            st.bind(1, name);
            if (!st.step())
                return {};
            return { st.text(0), st.text(1), QString::number(st.int64(2)), QString::number(st.integer(3)) };
        }
        int Audits(const char* where)
        {
            // The condition is appended as written, so callers pass plain SQL.
            return demo.DM()
                .Db()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE ") + QLatin1String(where))
                ->toInt();
        }

        test::TDemoData demo;
        TFakeLink link;
        // Declared last, the editor is destroyed first, before the link and demo data it was built
        // with.
        std::unique_ptr<TOpenFormNewUser> edit;
    };

    TEST_F(FormNewUserTest, MasksAndTicksMatchBitForBit)
    {
        // Key 0 for person 2 opens CLERK with no rights at all, which the item checks below do not
        // depend on.
        edit->Mutate(QStringLiteral("CLERK"), 0, 2);
        // Bit, list and caption of a few items, the inverted ones among them.
        EXPECT_EQ(Item("CheckListBoxJournal", "Journal View with all Collaborator Entries"),
            W<QListWidget>("CheckListBoxJournal")->item(2));
        EXPECT_EQ(Item("CheckListBoxExtra", "Print Function"), W<QListWidget>("CheckListBoxExtra")->item(4));
        EXPECT_EQ(Item("CheckListBoxSpesen", "Edit expenses item for other collaborators allowed"),
            W<QListWidget>("CheckListBoxSpesen")->item(3));
        // Each preset must come back unchanged after being shown as ticks.
        for (const std::uint32_t mask : { kMaskMinimal, kMaskStandard, kMaskPower }) {
            SCOPED_TRACE(mask);
            edit->ShowMask(mask);
            EXPECT_EQ(edit->MaskFromLists(), mask);
        }
        for (int bit = 0; bit < TFormNewUser::kRights; ++bit) {
            SCOPED_TRACE(bit);
            // Over all rights, so that no dependency takes the item away.
            const std::uint32_t mask = kMaskPower ^ (1u << bit);
            edit->ShowMask(mask);
            const std::uint32_t shown = edit->MaskFromLists();
            // Only the flipped bit is compared, since dependencies may move other bits. For
            // example, bit 0 gives kMaskPower with bit 0 cleared, and bit 0 of the read-back mask
            // must then be clear too.
            EXPECT_EQ((shown >> bit) & 1u, (mask >> bit) & 1u);
        }
        // Without any bit the views of all collaborators lack their base views.
        edit->ShowMask(0);
        // Mask 0 reads back as 0x180000, bits 19 and 20 alone.
        EXPECT_EQ(edit->MaskFromLists(), (1u << 19) | (1u << 20));
        // Print Function is ticked although its bit is clear, so it is one of the inverted items.
        EXPECT_EQ(Item("CheckListBoxExtra", "Print Function")->checkState(), Qt::Checked);
    }

    TEST_F(FormNewUserTest, DependenciesUntickAndDisable)
    {
        // Adding bit 19 to the power mask leaves this item unticked, and the power mask alone
        // ticks it, so the item is ticked by a clear bit.
        edit->Mutate(QStringLiteral("CLERK"), static_cast<int>(kMaskPower | (1u << 19)), 2);
        QListWidgetItem* calendarAll = Item("CheckListBoxJournal", "Calendar View with all Collaborator Entries");
        EXPECT_EQ(calendarAll->checkState(), Qt::Unchecked);
        edit->ShowMask(kMaskPower);
        EXPECT_EQ(calendarAll->checkState(), Qt::Checked);
        // Unticking the base view both unticks the all-collaborators view and disables it.
        Item("CheckListBoxJournal", "Calendar View")->setCheckState(Qt::Unchecked);
        EXPECT_EQ(calendarAll->checkState(), Qt::Unchecked);
        EXPECT_FALSE(calendarAll->flags() & Qt::ItemIsEnabled);

        // Each pair below unticks a base right and expects its dependent right to be unticked with
        // it.
        Item("CheckListBoxCostPos", "Cost Center View")->setCheckState(Qt::Unchecked);
        EXPECT_EQ(Item("CheckListBoxCostPos", "Create / Delete Cost Centers")->checkState(), Qt::Unchecked);
        Item("CheckListBoxExtra", "Export Function")->setCheckState(Qt::Unchecked);
        EXPECT_EQ(Item("CheckListBoxExtra",
                      "Import Function (Is allowd to create new Cost Centers and Collaborators indirectly)")
                      ->checkState(),
            Qt::Unchecked);
        // Printing alone keeps the export/print item for all.
        EXPECT_EQ(Item("CheckListBoxExtra", "Export/Print Function for all Collaborators")->checkState(), Qt::Checked);
        Item("CheckListBoxSpesen", "View Expenses")->setCheckState(Qt::Unchecked);
        EXPECT_EQ(Item("CheckListBoxSpesen", "Edit expenses item for other collaborators allowed")->checkState(),
            Qt::Unchecked);
        Item("CheckListBoxJournal", "Delete own Journal Entries")->setCheckState(Qt::Unchecked);
        EXPECT_EQ(Item("CheckListBoxJournal", "Create / Delete Journal Entries of all Collaborators")->checkState(),
            Qt::Unchecked);
    }

    TEST_F(FormNewUserTest, ANewUserGetsThePresetsMaskExactly)
    {
        // A key unlike every preset, so the Same choice can be told apart from the others.
        demo.DM().Db().exec(QStringLiteral("UPDATE Users SET KeyBit = ? WHERE UserName = 'CLERK'"), { 0x8000005 });
        const std::pair<const char*, std::uint32_t> cases[]
            = { { "RadioButtonPower", kMaskPower }, { "RadioButtonMinimal", kMaskMinimal },
                  { "RadioButtonStandard", kMaskStandard }, { "RadioButtonSame", 0x8000005u } };
        int n = 0;
        for (const auto& [radio, mask] : cases) {
            SCOPED_TRACE(radio);
            // Each round gets a fresh editor, so no earlier round's ticks or name carry over.
            Create(nullptr);
            edit->New();
            // Working hours of all collaborators lacks its base view.
            EXPECT_EQ(edit->MaskFromLists(), kMaskNewUser | (1u << 20));
            EXPECT_TRUE(W<QRadioButton>("RadioButtonStandard")->isChecked());
            EXPECT_FALSE(W<QPushButton>("ButtonDel")->isVisible());
            const QString name = QStringLiteral("new%1").arg(++n);
            QTest::keyClicks(W<QLineEdit>("EditName"), name);
            // The name is shown in upper case as it is typed, and it is stored under that form.
            EXPECT_EQ(W<QLineEdit>("EditName")->text(), name.toUpper());
            // A person must be chosen, or the save is refused.
            W<QComboBox>("ComboBoxEntry")->setCurrentIndex(0);
            W<QRadioButton>(radio)->setChecked(true);
            auto* users = W<QComboBox>("ComboBoxUserList");
            // CLERK is the source for Same; the other presets must not take anything from it.
            users->setCurrentIndex(users->findText(QStringLiteral("CLERK")));
            Click("ButtonOk");
            EXPECT_FALSE(edit->isVisible());
            // The stored key is the chosen preset exactly, not the kMaskNewUser ticks shown before
            // the choice.
            EXPECT_EQ(Stored(name.toUpper()).value(2), QString::number(mask));
        }
    }

    TEST_F(FormNewUserTest, PasswordStatesCategoryTabAndHelp)
    {
        QStringList topics;
        edit->SetHelpHandler([&](const QString& t) { topics << t; });
        demo.Stores().Settings().UseWorkCat = false;
        edit->New();
        EXPECT_EQ(edit->windowTitle(), QStringLiteral("User"));
        auto* pwd = W<QLineEdit>("EditPassword");
        EXPECT_EQ(pwd->placeholderText(), QStringLiteral("No password"));
        // An empty password on a new user colours the field; typing one character removes the
        // colour.
        EXPECT_EQ(pwd->palette().color(QPalette::Base), QColor(255, 160, 122));
        TypePassword(QStringLiteral("a"));
        EXPECT_NE(pwd->palette().color(QPalette::Base), QColor(255, 160, 122));
        EXPECT_TRUE(pwd->toolTip().isEmpty());
        EXPECT_FALSE(W<QTabWidget>("PageControl")->isTabVisible(TFormNewUser::lWorkCat));
        // Help goes to the handler with the editor's topic instead of opening anything itself.
        Click("ButtonHelp");
        EXPECT_EQ(topics, QStringList { QStringLiteral("userset.htm") });

        // The editor is rebuilt after the setting changes; the category tab then shows for an
        // existing user.
        demo.Stores().Settings().UseWorkCat = true;
        Create(nullptr);
        edit->Mutate(QStringLiteral("CLERK"), static_cast<int>(kMaskMinimal), 2);
        EXPECT_TRUE(W<QTabWidget>("PageControl")->isTabVisible(TFormNewUser::lWorkCat));
        EXPECT_TRUE(W<QLineEdit>("EditName")->isReadOnly());
        EXPECT_FALSE(W<QWidget>("PanelNew")->isVisible());
        // Person 2 is shown by its name in the demo data.
        EXPECT_EQ(W<QComboBox>("ComboBoxEntry")->currentText(), QStringLiteral("Ivo Brandel"));
    }

    TEST_F(FormNewUserTest, NameAndPersonAreNeeded)
    {
        edit->New();
        // The first click lacks the name and the second lacks the person, so the two messages
        // arrive in that order and the dialog stays open.
        Click("ButtonOk");
        W<QLineEdit>("EditName")->setText(QStringLiteral("X"));
        Click("ButtonOk");
        EXPECT_EQ(demo.Prompt.Messages,
            (QStringList { QStringLiteral("Please enter name!"), QStringLiteral("Please select collaborator!") }));
        EXPECT_TRUE(edit->isVisible());
    }

    // In a database without persons an existing user (a new database's own)
    // is changed with the person it has, none; a new one still needs one and
    // is told there is none yet.
    TEST_F(FormNewUserTest, WithoutPersonsAUserIsChangedButNoneIsMade)
    {
        // CLERK's person is set to 0, and the persons and the entries that refer to them are
        // removed.
        demo.DM().Db().exec(QStringLiteral("UPDATE Users SET PersID = 0 WHERE UserName = 'CLERK'"));
        demo.DM().Db().execScript(QStringLiteral("DELETE FROM Journal; DELETE FROM Expense; DELETE FROM PTime; "
                                                 "DELETE FROM Pers;"));
        // The editor is built after the deletion, so its person list is empty.
        Create(nullptr);
        edit->New();
        W<QLineEdit>("EditName")->setText(QStringLiteral("NEWBIE"));
        Click("ButtonOk");
        ASSERT_EQ(demo.Prompt.Messages.size(), 1);
        EXPECT_TRUE(demo.Prompt.Messages.first().contains(QLatin1String("There is no collaborator yet")));
        EXPECT_TRUE(edit->isVisible());
        EXPECT_TRUE(Stored(QStringLiteral("NEWBIE")).isEmpty());

        demo.Prompt.Messages.clear();
        Create(nullptr);
        // Person 0 is passed as CLERK's own; the save keeps it, as the authorisation check below
        // shows.
        edit->Mutate(QStringLiteral("CLERK"), static_cast<int>(kMaskMinimal), 0);
        TypePassword(QStringLiteral("fresh"));
        Click("ButtonOk");
        EXPECT_TRUE(demo.Prompt.Messages.isEmpty()) << demo.Prompt.Messages.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(edit->isVisible());
        int key = 0;
        int pers = -1;
        EXPECT_EQ(
            demo.Stores().Users().CheckUserAuthorization(QStringLiteral("CLERK"), QStringLiteral("fresh"), key, pers),
            cuarPassed);
        EXPECT_EQ(pers, 0);
    }

    TEST_F(FormNewUserTest, ADuplicateNameIsRefusedAndTheDialogStaysOpen)
    {
        edit->New();
        W<QLineEdit>("EditName")->setText(QStringLiteral("CLERK"));
        W<QComboBox>("ComboBoxEntry")->setCurrentIndex(0);
        Click("ButtonOk");
        EXPECT_EQ(demo.Prompt.Messages, QStringList { QStringLiteral("The user CLERK already exists!") });
        EXPECT_TRUE(edit->isVisible());
        // The existing CLERK keeps its minimal key, and no audit entry of importance 0 is written
        // for the refused save.
        EXPECT_EQ(Stored(QStringLiteral("CLERK")).value(2), QString::number(kMaskMinimal));
        EXPECT_EQ(Audits("Importancy = 0"), 0);
    }

    TEST_F(FormNewUserTest, TheLastAdministratorKeepsTheRight)
    {
        edit->Mutate(QStringLiteral("BOSS"), static_cast<int>(kMaskPower), 1);
        QListWidgetItem* admin = Item("CheckListBoxExtra", "User View / Change User Rights");
        // BOSS is the only administrator, so saving without this right is refused, and the tick
        // and the tab are put back on the right.
        admin->setCheckState(Qt::Unchecked);
        Click("ButtonOk");
        EXPECT_EQ(demo.Prompt.Messages.value(0), QStringLiteral("At least one user must have administrator rights!"));
        EXPECT_EQ(admin->checkState(), Qt::Checked);
        EXPECT_EQ(W<QTabWidget>("PageControl")->currentIndex(), static_cast<int>(TFormNewUser::lExtra));
        // Deleting the only administrator is refused with a second message.
        Click("ButtonDel");
        EXPECT_EQ(demo.Prompt.Messages.size(), 2);
        EXPECT_FALSE(Stored(QStringLiteral("BOSS")).isEmpty());

        // With a second administrator either may go.
        demo.DM().Db().exec(QStringLiteral("UPDATE Users SET KeyBit = ? WHERE UserName = 'CLERK'"), { kMaskPower });
        Click("ButtonDel");
        EXPECT_TRUE(Stored(QStringLiteral("BOSS")).isEmpty());
        EXPECT_TRUE(edit->Changed());
    }

    // The program goes on under the logged-in user: the editor refuses to
    // delete it even where another administrator would remain.
    TEST_F(FormNewUserTest, TheLoggedInUserCannotDeleteItself)
    {
        demo.DM().Db().exec(QStringLiteral("UPDATE Users SET KeyBit = ? WHERE UserName = 'CLERK'"), { kMaskPower });
        demo.Stores().SetCurrentUserName(QStringLiteral("BOSS"));
        edit->Mutate(QStringLiteral("BOSS"), static_cast<int>(kMaskPower), 1);
        Click("ButtonDel");
        // The refusal is based on the stores' current user name, and it leaves Changed false.
        EXPECT_EQ(demo.Prompt.Messages, QStringList { formnewusertexts::OwnUser });
        EXPECT_FALSE(Stored(QStringLiteral("BOSS")).isEmpty());
        EXPECT_FALSE(edit->Changed());

        Create(nullptr);
        edit->Mutate(QStringLiteral("CLERK"), static_cast<int>(kMaskPower), 2);
        Click("ButtonDel");
        EXPECT_TRUE(Stored(QStringLiteral("CLERK")).isEmpty());
        EXPECT_TRUE(edit->Changed());
    }

    // New and Modify open the editor at one size, so the rights lists have
    // the same width in both.
    // Like the other editors, the user editor opens centred on the main
    // window, for a new user and for a change.
    TEST_F(FormNewUserTest, OpensCentredOnTheMainWindow)
    {
        QWidget mainWindow;
        mainWindow.setGeometry(300, 200, 1000, 700);
        mainWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
        const TDesktopContext context { demo.Stores(), demo.Prompt, demo.Clock };
        for (bool change : { false, true }) {
            SCOPED_TRACE(change ? "change" : "new");
            QRect shown;
            // The timer is queued before the modal call and fires inside the dialog's own event
            // loop, where it reads the frame and rejects, so EditUser and EditNewUser return. If
            // no editor is the modal widget, shown stays invalid and the assertion below fails.
            QTimer::singleShot(0, &mainWindow, [&] {
                if (auto* dialog = qobject_cast<TFormNewUser*>(QApplication::activeModalWidget())) {
                    shown = dialog->frameGeometry();
                    dialog->reject();
                }
            });
            if (change)
                EditUser(context, link, nullptr, {}, &mainWindow, QStringLiteral("CLERK"), kMaskMinimal, 2);
            else
                EditNewUser(context, link, nullptr, {}, &mainWindow);
            ASSERT_TRUE(shown.isValid());
            // A few pixels of the layout's rounding; off-centre it is hundreds.
            EXPECT_LE((shown.center() - mainWindow.frameGeometry().center()).manhattanLength(), 8)
                << shown.x() << "," << shown.y();
        }
    }

    TEST_F(FormNewUserTest, NewAndModifyHaveTheSameSize)
    {
        edit->New();
        // Showing is asynchronous, so the size is read only once the window is visible, waiting up
        // to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(edit->isVisible(), 30000);
        const QSize asNew = edit->size();
        const int listNew = W<QTabWidget>("PageControl")->width();
        Create(nullptr);
        edit->Mutate(QStringLiteral("CLERK"), static_cast<int>(kMaskMinimal), 2);
        QTRY_VERIFY_WITH_TIMEOUT(edit->isVisible(), 30000);
        EXPECT_EQ(edit->size(), asNew);
        // Both the dialog and the tab widget holding the rights lists must match between the two
        // modes.
        EXPECT_EQ(W<QTabWidget>("PageControl")->width(), listNew);
    }

    TEST_F(FormNewUserTest, AnEmptyPasswordKeepsHashAndSalt)
    {
        const QStringList before = Stored(QStringLiteral("CLERK"));
        edit->Mutate(QStringLiteral("CLERK"), static_cast<int>(kMaskMinimal), 2);
        EXPECT_EQ(W<QLineEdit>("EditPassword")->placeholderText(), QStringLiteral("Unchanged"));
        TypePassword(QStringLiteral("x"));
        W<QLineEdit>("EditPassword")->clear(); // typed and emptied again
        // Typing and then emptying the field counts as no password, so the existing hash and salt
        // must stay.
        Click("ButtonOk");
        const QStringList after = Stored(QStringLiteral("CLERK"));
        EXPECT_EQ(after.mid(0, 2), before.mid(0, 2));

        Create(nullptr);
        edit->Mutate(QStringLiteral("CLERK"), static_cast<int>(kMaskMinimal), 2);
        // A non-empty password on a fresh editor replaces the stored one.
        TypePassword(QStringLiteral("new"));
        Click("ButtonOk");
        int key = 0;
        int pers = 0;
        EXPECT_EQ(
            demo.Stores().Users().CheckUserAuthorization(QStringLiteral("CLERK"), QStringLiteral("new"), key, pers),
            cuarPassed);
    }

    TEST_F(FormNewUserTest, TheOwnRightsApplyAtOnce)
    {
        link.User = QStringLiteral("CLERK");
        link.One = true;
        // The journal starts filtered to person 2.
        demo.Stores().Journal().SetJournalFilter(true, 2);
        const std::uint32_t all = kMaskPower; // journal of all collaborators, working hours of all
        edit->Mutate(QStringLiteral("CLERK"), static_cast<int>(all), 2);
        Item("CheckListBoxJournal", "Journal View with all Collaborator Entries")->setCheckState(Qt::Unchecked);
        Click("ButtonOk");
        // Unticking the journal view for all collaborators, saved by the logged-in user, takes
        // effect in the journal at once and clears bit 4 of the key passed to the link.
        EXPECT_FALSE(demo.Stores().Journal().JournalAllPersons());
        EXPECT_EQ(link.SetUsers, QStringList { QStringLiteral("CLERK") });
        EXPECT_EQ(link.Key & (1u << 4), 0u);
        // Working hours of all collaborators stayed: the view keeps its rows.
        EXPECT_EQ(link.Actualised, 1); // AnalyseOne was true, the mask has the right for all
        for (const TJournalRow& r : demo.Stores().Journal().JournalRows())
            EXPECT_EQ(r.PersId, 2);
    }

    // ---------------------------------------------------------------- cloud

    TEST_F(FormNewUserTest, TheOwnCloudPasswordChangesInTheCloudFirst)
    {
        // The stored name is upper case while the logged-in name is lower case; the editor still
        // treats it as the own user, and the messages use the logged-in form.
        ASSERT_TRUE(demo.Stores().Users().AddNewUser(
            QStringLiteral("ME@EXAMPLE.COM"), QStringLiteral("old"), kMaskMinimal, 2, false));
        link.User = QStringLiteral("me@example.com");
        TFakeCloud cloud;
        Create(&cloud);
        const QStringList before = Stored(QStringLiteral("ME@EXAMPLE.COM"));
        edit->Mutate(QStringLiteral("ME@EXAMPLE.COM"), static_cast<int>(kMaskMinimal), 2);
        EXPECT_FALSE(W<QLineEdit>("EditPassword")->isReadOnly());
        TypePassword(QStringLiteral("secret2"));
        Click("ButtonOk");
        // OK sends the new password to the cloud once and waits for the answer.
        ASSERT_EQ(cloud.Passwords, QStringList { QStringLiteral("secret2") });
        // Nothing local before the answer.
        EXPECT_EQ(Stored(QStringLiteral("ME@EXAMPLE.COM")), before);
        EXPECT_TRUE(edit->isVisible());

        // A cloud error shows and audits a message with importance 1, stores nothing, keeps the
        // dialog open and hands no password to the link.
        cloud.Error(QStringLiteral("TOKEN_EXPIRED"));
        const QString failed
            = QStringLiteral("Error when changing the cloud password for me@example.com: TOKEN_EXPIRED");
        EXPECT_EQ(demo.Prompt.Messages, QStringList { failed });
        EXPECT_EQ(Audits("Importancy = 1 AND Message = 'Error when changing the cloud password for me@example.com: "
                         "TOKEN_EXPIRED'"),
            1);
        EXPECT_EQ(Stored(QStringLiteral("ME@EXAMPLE.COM")), before);
        EXPECT_TRUE(edit->isVisible());
        EXPECT_TRUE(link.Kept.isEmpty());

        // A second OK sends again. A success stores the new hash, hands the password to the link,
        // closes the dialog and audits the answer text in parentheses with importance 2.
        Click("ButtonOk");
        ASSERT_EQ(cloud.Passwords.size(), 2);
        cloud.Ok(QStringLiteral("ok"));
        EXPECT_EQ(demo.Prompt.Messages.value(1), QStringLiteral("Cloud password for user me@example.com changed"));
        EXPECT_EQ(Audits("Importancy = 2 AND Message = 'Cloud password for user me@example.com changed (ok)'"), 1);
        EXPECT_NE(Stored(QStringLiteral("ME@EXAMPLE.COM")).value(0), before.value(0));
        EXPECT_EQ(link.Kept, QStringLiteral("secret2"));
        EXPECT_FALSE(edit->isVisible());
    }

    TEST_F(FormNewUserTest, WithoutAccountIdThePasswordIsLocal)
    {
        ASSERT_TRUE(demo.Stores().Users().AddNewUser(
            QStringLiteral("ME@EXAMPLE.COM"), QStringLiteral("old"), kMaskMinimal, 2, false));
        link.User = QStringLiteral("me@example.com");
        TFakeCloud cloud;
        cloud.Account = false;
        Create(&cloud);
        edit->Mutate(QStringLiteral("ME@EXAMPLE.COM"), static_cast<int>(kMaskMinimal), 2);
        EXPECT_FALSE(W<QLineEdit>("EditPassword")->isReadOnly());
        EXPECT_TRUE(W<QLineEdit>("EditPassword")->toolTip().isEmpty());
        TypePassword(QStringLiteral("local"));
        Click("ButtonOk");
        // Without an account id the cloud is never called, and the password is stored locally at
        // once.
        EXPECT_TRUE(cloud.Passwords.isEmpty());
        EXPECT_FALSE(edit->isVisible());
        int key = 0;
        int pers = 0;
        EXPECT_EQ(demo.Stores().Users().CheckUserAuthorization(
                      QStringLiteral("ME@EXAMPLE.COM"), QStringLiteral("local"), key, pers),
            cuarPassed);
    }

    TEST_F(FormNewUserTest, TheCloudPasswordWaitsForAConnectionAndOthersStayLocked)
    {
        ASSERT_TRUE(demo.Stores().Users().AddNewUser(
            QStringLiteral("ME@EXAMPLE.COM"), QStringLiteral("old"), kMaskMinimal, 2, false));
        ASSERT_TRUE(demo.Stores().Users().AddNewUser(
            QStringLiteral("YOU@EXAMPLE.COM"), QStringLiteral("old"), kMaskMinimal, 2, false));
        link.User = QStringLiteral("me@example.com");
        TFakeCloud cloud;
        cloud.Running = false;
        Create(&cloud);
        edit->Mutate(QStringLiteral("ME@EXAMPLE.COM"), static_cast<int>(kMaskMinimal), 2);
        // While synchronisation is not running, the own password cannot be edited, and the tooltip
        // says why.
        EXPECT_TRUE(W<QLineEdit>("EditPassword")->isReadOnly());
        EXPECT_EQ(W<QLineEdit>("EditPassword")->toolTip(),
            QStringLiteral("The password can only be changed when cloud is connected!"));
        Create(&cloud);
        edit->Mutate(QStringLiteral("YOU@EXAMPLE.COM"), static_cast<int>(kMaskMinimal), 2);
        // For another user the tooltip names the logged-in cloud user instead.
        EXPECT_EQ(W<QLineEdit>("EditPassword")->toolTip(),
            QStringLiteral("The password can only be changed by the logged-in cloud user!"));

        // An answer after the dialog closed reaches no dialog, and the local
        // password still follows the cloud one.
        cloud.Running = true;
        Create(&cloud);
        edit->Mutate(QStringLiteral("ME@EXAMPLE.COM"), static_cast<int>(kMaskMinimal), 2);
        TypePassword(QStringLiteral("later"));
        Click("ButtonOk");
        edit.reset();
        // The success callback runs after the editor is gone, with an empty answer.
        cloud.Ok(QString());
        EXPECT_EQ(
            demo.Prompt.Messages, QStringList { QStringLiteral("Cloud password for user me@example.com changed") });
        int key = 0;
        int pers = 0;
        EXPECT_EQ(demo.Stores().Users().CheckUserAuthorization(
                      QStringLiteral("ME@EXAMPLE.COM"), QStringLiteral("later"), key, pers),
            cuarPassed);
        EXPECT_EQ(link.Kept, QStringLiteral("later"));
    }

} // namespace
} // namespace hl
