/*
 * Drives the database wizard through its buttons, radio choices and edits against a temporary
 * directory, and checks which page it lands on, what it preselects and which service command it
 * builds. Every test builds its dependencies with Deps(), which points the registry file and
 * default folder into that directory and sets a 5 ms scan poll. A wizard is started either with
 * PrepareForm, with an install flag, or with PrepareSetup, and the two choose different start
 * pages and back paths. A version-1 installation is faked with a registry file plus a VERS.DB
 * file, usable databases come from CreateTestDatabase, and the scan tests build folder trees and
 * wait for the background scan.
 */
#include "core/dbcandidate.h"
#include "desktop/wizards/formdbwizard.h"
#include "platform/registry.h"
#include "support/tempdb.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace hl {
namespace {

    // Creates any missing parent folders, then writes the text as UTF-8 over any earlier content;
    // a failed open ends only this helper, as an ASSERT in a void function returns from it, so the
    // caller goes on.
    void WriteText(const QString& fileName, const QString& text)
    {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        QFile f(fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    class DBWizardTest : public ::testing::Test {
    protected:
        // A fresh value on each call, but every path lies in the same temporary directory, so a
        // file written through one Deps() is seen by a wizard built from another.
        TDBWizardDeps Deps()
        {
            TDBWizardDeps d;
            d.RegistryFile = dir.filePath(QStringLiteral("config/Registry.ini"));
            d.ServiceExe = QStringLiteral("/opt/hl/hlservice");
            d.DefaultFolder = dir.filePath(QStringLiteral("default"));
            d.ScanPollMs = 5;
            return d;
        }
        // A version-1 installation registered for the user, VERS.DB spelt as given.
        void RegisterVersion1(const QString& versName, int version = 12)
        {
            // Writes the given version into a file of the given name under "v1 data", and a
            // registry file whose main key's DBPath names that folder, plus a Calendar subkey; the
            // name is used as passed so that case variants can be tested, and a second call
            // overwrites the registry file.
            const QString v1 = dir.filePath(QStringLiteral("v1 data"));
            WriteText(v1 + QLatin1Char('/') + versName, QStringLiteral("[DB Param]\nVersion=%1\n").arg(version));
            WriteText(Deps().RegistryFile,
                QStringLiteral("[Software\\Vollmark Business Solution\\Hora Log]\nDBPath=%1\n"
                               "[Software\\Vollmark Business Solution\\Hora Log\\Calendar]\nX=1\n")
                    .arg(v1));
        }
        // Fails, without clicking, if the button is missing or disabled, so every Click also
        // checks that the step is offered at that point.
        static void Click(TFormDBWizard& w, const char* name)
        {
            auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_NE(b, nullptr);
            ASSERT_TRUE(b->isEnabled()) << name;
            QTest::mouseClick(b, Qt::LeftButton);
        }
        // Radio buttons are found by their label text rather than object name; null when none
        // matches.
        static QRadioButton* Radio(TFormDBWizard& w, const QString& text)
        {
            for (auto* r : w.findChildren<QRadioButton*>())
                if (r->text() == text)
                    return r;
            return nullptr;
        }
        // Null when no line edit has that object name.
        static QLineEdit* Edit(TFormDBWizard& w, const char* name)
        {
            return w.findChild<QLineEdit*>(QString::fromLatin1(name));
        }

        QTemporaryDir dir;
    };

    // A missing file starts on Welcome with Create and the default folder; an existing but
    // unusable file starts on Error with Search and that file's folder; the same file with install
    // set starts on Welcome again. In every case Back is off and Migrate hidden, as no version 1
    // is registered.
    TEST_F(DBWizardTest, StartPageFollowsTheStateOfTheConfiguredFile)
    {
        const QString unusable = dir.filePath(QStringLiteral("bad/Horalog.sdb"));
        WriteText(unusable, QStringLiteral("no database"));
        struct Case {
            QString file;
            bool install;
            TFormDBWizard::TPage page;
            TFormDBWizard::TChoice choice;
            QString folder;
        };
        const QList<Case> cases {
            { dir.filePath(QStringLiteral("none/Horalog.sdb")), false, TFormDBWizard::pgWelcome,
                TFormDBWizard::chCreate, Deps().DefaultFolder },
            { unusable, false, TFormDBWizard::pgError, TFormDBWizard::chSearch, dir.filePath(QStringLiteral("bad")) },
            { unusable, true, TFormDBWizard::pgWelcome, TFormDBWizard::chCreate, Deps().DefaultFolder },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.file.toStdString() + (c.install ? " install" : ""));
            TFormDBWizard w(Deps());
            w.PrepareForm(c.file, c.install);
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Horalog Database Wizard"));
            EXPECT_EQ(w.Page(), c.page);
            EXPECT_EQ(w.Choice(), c.choice);
            EXPECT_EQ(Edit(w, "FolderEdit")->text(), c.folder);
            EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("ErrorFile"))->text(), c.file);
            EXPECT_FALSE(w.findChild<QPushButton*>(QStringLiteral("BackButton"))->isEnabled());
            EXPECT_TRUE(Radio(w, DBWizardTexts::ChoiceMigrate)->isHidden());
            // The first page says what the wizard does, not only its title.
            if (c.page == TFormDBWizard::pgWelcome) {
                w.show();
                const auto* text = w.findChild<QLabel*>(QStringLiteral("WelcomeText"));
                ASSERT_NE(text, nullptr);
                EXPECT_TRUE(text->isVisible());
                EXPECT_TRUE(text->text().contains(QLatin1String("creates a new database")));
            }
        }
    }

    TEST_F(DBWizardTest, AVersion1InstallationIsOfferedAndPreselectedOnlyAtStartUp)
    {
        // Mixed case "Vers.DB" is still found. At start-up Migrate is shown and preselected, with
        // the default folder as target and the version-1 folder as source.
        RegisterVersion1(QStringLiteral("Vers.DB"));
        TFormDBWizard atStart(Deps());
        atStart.PrepareForm(dir.filePath(QStringLiteral("none/Horalog.sdb")), false);
        EXPECT_FALSE(Radio(atStart, DBWizardTexts::ChoiceMigrate)->isHidden());
        EXPECT_EQ(atStart.Choice(), TFormDBWizard::chMigrate);
        EXPECT_EQ(Edit(atStart, "TargetEdit")->text(), Deps().DefaultFolder);
        EXPECT_EQ(Edit(atStart, "V1Edit")->text(), dir.filePath(QStringLiteral("v1 data")));

        // From the settings Migrate is shown too, but the wizard opens on the Choice page with
        // Search chosen and the current database's folder in the edit.
        TFormDBWizard fromSettings(Deps());
        fromSettings.PrepareSetup(dir.filePath(QStringLiteral("cur/Horalog.sdb")));
        EXPECT_EQ(fromSettings.Page(), TFormDBWizard::pgChoice);
        EXPECT_FALSE(Radio(fromSettings, DBWizardTexts::ChoiceMigrate)->isHidden());
        EXPECT_EQ(fromSettings.Choice(), TFormDBWizard::chSearch);
        EXPECT_EQ(Edit(fromSettings, "FolderEdit")->text(), dir.filePath(QStringLiteral("cur")));
    }

    // No registry file means no result; version 11 is refused even though the folder is still
    // reported through the out parameter.
    TEST_F(DBWizardTest, Version1NeedsTheKeyAndVersionTwelve)
    {
        TFormDBWizard w(Deps());
        EXPECT_TRUE(w.FindVersion1Database().isEmpty()); // no registry at all
        RegisterVersion1(QStringLiteral("VERS.DB"), 11);
        QString folder;
        EXPECT_TRUE(w.FindVersion1Database(&folder).isEmpty());
        EXPECT_EQ(folder, dir.filePath(QStringLiteral("v1 data"))); // reported even when the test fails
        // The version-11 file is removed first so that the lower-case "vers.db" written next is
        // the only one; it is accepted with version 12.
        QFile::remove(dir.filePath(QStringLiteral("v1 data/VERS.DB")));
        RegisterVersion1(QStringLiteral("vers.db"), 12);
        EXPECT_EQ(w.FindVersion1Database(), dir.filePath(QStringLiteral("v1 data")));
        const TRegistryReader reg(Deps().RegistryFile);
        // KeyExists accepts the key with a leading backslash and is false for a key that was never
        // written.
        EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software\\Vollmark Business Solution\\Hora Log\\Calendar")));
        EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Other")));
    }

    // Walks both Create variants to the end and checks the program and its argument list; the
    // target folder name holds a space, and each path must arrive as one argument. Migrate,
    // preselected because version 1 is registered, is walked last.
    TEST_F(DBWizardTest, TheThreeInstallCommandsCarrySeparateArguments)
    {
        RegisterVersion1(QStringLiteral("VERS.DB"));
        const QString target = dir.filePath(QStringLiteral("new place"));
        const QString file = target + QStringLiteral("/Horalog.sdb");
        struct Case {
            const char* name;
            bool demo;
            QStringList args;
        };
        for (const Case& c : { Case { "demo", true, { QStringLiteral("InstallDemoHoralog"), file } },
                 Case { "empty", false, { QStringLiteral("InstallHoralog"), file } } }) {
            SCOPED_TRACE(c.name);
            TFormDBWizard w(Deps());
            w.PrepareForm(dir.filePath(QStringLiteral("none/Horalog.sdb")), true);
            Click(w, "NextButton"); // Welcome -> Choice
            Radio(w, DBWizardTexts::ChoiceCreate)->setChecked(true);
            Click(w, "NextButton"); // -> Demo
            ASSERT_EQ(w.Page(), TFormDBWizard::pgDemo);
            Radio(w, c.demo ? DBWizardTexts::DemoWithData : DBWizardTexts::DemoEmpty)->setChecked(true);
            Click(w, "NextButton"); // -> Select folder
            ASSERT_EQ(w.Page(), TFormDBWizard::pgSelect);
            // On the folder page of a Create the Next button reads Start, as it now begins the
            // install.
            EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("NextButton"))->text(), DBWizardTexts::Start);
            Edit(w, "FolderEdit")->setText(target);
            Click(w, "NextButton");
            if (!c.demo) {
                // The empty database's only user and password before the end.
                ASSERT_EQ(w.Page(), TFormDBWizard::pgHint);
                const QString hint = w.findChild<QLabel*>(QStringLiteral("HintText"))->text();
                EXPECT_TRUE(hint.contains(QLatin1String("User: SERVICE"))) << hint.toStdString();
                EXPECT_TRUE(hint.contains(QLatin1String("Password: plomtavu"))) << hint.toStdString();
                // Zero means the dialog has not finished yet; only the next click on the hint page
                // accepts it.
                EXPECT_EQ(w.result(), 0);
                Click(w, "NextButton");
            }
            EXPECT_EQ(w.result(), QDialog::Accepted);
            // The file is the chosen folder joined with the fixed database file name.
            EXPECT_EQ(w.DBFileName(), file);
            const TServiceCommand cmd = w.GetInstallCmd();
            EXPECT_EQ(cmd.Program, QStringLiteral("/opt/hl/hlservice"));
            EXPECT_EQ(cmd.Arguments, c.args);
        }
        TFormDBWizard w(Deps());
        w.PrepareForm(dir.filePath(QStringLiteral("none/Horalog.sdb")), true);
        Click(w, "NextButton");
        // With no radio touched, the preselected Migrate is still in force after Welcome.
        ASSERT_EQ(w.Choice(), TFormDBWizard::chMigrate);
        Click(w, "NextButton");
        ASSERT_EQ(w.Page(), TFormDBWizard::pgMigration);
        Edit(w, "TargetEdit")->setText(target);
        Click(w, "NextButton");
        EXPECT_EQ(w.result(), QDialog::Accepted);
        // Migration passes three arguments: the command, the new database file and the version-1
        // folder.
        EXPECT_EQ(w.GetInstallCmd().Arguments,
            (QStringList { QStringLiteral("MigrateHoralogV1"), file, dir.filePath(QStringLiteral("v1 data")) }));
    }

    TEST_F(DBWizardTest, CreatingOverAUsableDatabaseAsksOnTheHintPage)
    {
        const QString folder = dir.filePath(QStringLiteral("used"));
        QDir().mkpath(folder);
        test::CreateTestDatabase(folder);
        TFormDBWizard w(Deps());
        w.PrepareSetup(folder + QStringLiteral("/Horalog.sdb"));
        Radio(w, DBWizardTexts::ChoiceCreate)->setChecked(true);
        // Three clicks: Choice to Demo, Demo to folder page, folder page to hint page, the folder
        // edit still holding the current database's folder.
        Click(w, "NextButton");
        Click(w, "NextButton");
        Click(w, "NextButton");
        ASSERT_EQ(w.Page(), TFormDBWizard::pgHint);
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("HintText"))->text(),
            QString(DBWizardTexts::HintExisting).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("NextButton"))->text(), DBWizardTexts::Ok);
        // Back from the warning returns to the folder page, and going on twice accepts; the
        // install command is the demo one, the Demo page having been left at its default.
        Click(w, "BackButton");
        EXPECT_EQ(w.Page(), TFormDBWizard::pgSelect);
        Click(w, "NextButton");
        Click(w, "NextButton");
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(w.GetInstallCmd().Arguments.first(), QStringLiteral("InstallDemoHoralog"));
    }

    // Search leads to the folder page with a Finish button; a folder with a database ends on a
    // hint page where Cancel and Back are off, and the wizard returns that file with an empty
    // install command.
    TEST_F(DBWizardTest, SearchingEndsOnAHintWithoutCancelAndNoCommand)
    {
        TFormDBWizard w(Deps());
        w.PrepareForm(dir.filePath(QStringLiteral("none/Horalog.sdb")), false);
        Click(w, "NextButton");
        Radio(w, DBWizardTexts::ChoiceSearch)->setChecked(true);
        Click(w, "NextButton");
        EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("NextButton"))->text(), DBWizardTexts::Finish);
        const QString found = dir.filePath(QStringLiteral("found"));
        QDir().mkpath(found);
        test::CreateTestDatabase(found);
        Edit(w, "FolderEdit")->setText(found);
        Click(w, "NextButton");
        ASSERT_EQ(w.Page(), TFormDBWizard::pgHint);
        EXPECT_FALSE(w.findChild<QPushButton*>(QStringLiteral("CancelButton"))->isEnabled());
        EXPECT_FALSE(w.findChild<QPushButton*>(QStringLiteral("BackButton"))->isEnabled());
        Click(w, "NextButton");
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(w.DBFileName(), dir.filePath(QStringLiteral("found/Horalog.sdb")));
        EXPECT_TRUE(w.GetInstallCmd().IsEmpty());
    }

    // A folder without a database, recorded, would bring the next start back
    // to the wizard; a folder the database cannot be made in would fail in
    // the service program with nothing said here. Both stay on the page with
    // the reason, and the wizard goes on once the folder is right.
    TEST_F(DBWizardTest, AFolderThatCannotServeIsRefusedOnItsPage)
    {
        // Three refused folders: an empty one and a missing one for Search, and a path below a
        // plain file for Create; the same usable folder then serves each case.
        const QString file = dir.filePath(QStringLiteral("a file"));
        WriteText(file, QStringLiteral("x"));
        const QString empty = dir.filePath(QStringLiteral("empty"));
        QDir().mkpath(empty);
        const QString good = dir.filePath(QStringLiteral("good"));
        QDir().mkpath(good);
        test::CreateTestDatabase(good);
        struct Case {
            const char* Name;
            TFormDBWizard::TChoice Choice;
            QString Folder;
            const char* Reason;
        };
        const Case cases[] = {
            { "search, no database", TFormDBWizard::chSearch, empty, "There is no Horalog database in the folder" },
            { "search, missing folder", TFormDBWizard::chSearch, dir.filePath(QStringLiteral("gone")),
                "There is no Horalog database in the folder" },
            { "create below a file", TFormDBWizard::chCreate, file + QStringLiteral("/db"), "is a file, not a folder" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            TFormDBWizard w(Deps());
            w.PrepareSetup(dir.filePath(QStringLiteral("cur/Horalog.sdb")));
            Radio(w, c.Choice == TFormDBWizard::chSearch ? DBWizardTexts::ChoiceSearch : DBWizardTexts::ChoiceCreate)
                ->setChecked(true);
            Click(w, "NextButton");
            // Create puts the Demo page before the folder page.
            if (c.Choice == TFormDBWizard::chCreate)
                Click(w, "NextButton"); // Demo -> Select folder
            ASSERT_EQ(w.Page(), TFormDBWizard::pgSelect);
            Edit(w, "FolderEdit")->setText(c.Folder);
            Click(w, "NextButton");
            EXPECT_EQ(w.Page(), TFormDBWizard::pgSelect);
            // Zero: the wizard neither accepted nor closed on the refused folder.
            EXPECT_EQ(w.result(), 0);
            auto* error = w.findChild<QLabel*>(QStringLiteral("SelectError"));
            ASSERT_NE(error, nullptr);
            EXPECT_TRUE(error->text().contains(QLatin1String(c.Reason))) << error->text().toStdString();
            // A folder that serves clears the reason and goes on.
            Edit(w, "FolderEdit")->setText(good);
            QTest::keyClick(Edit(w, "FolderEdit"), Qt::Key_End);
            QTest::keyClicks(Edit(w, "FolderEdit"), QStringLiteral("/"));
            EXPECT_TRUE(error->text().isEmpty());
            Click(w, "NextButton");
            EXPECT_EQ(w.Page(), TFormDBWizard::pgHint);
        }
    }

    // ChooseFolder is replaced with a stub that records the caption and start folder it was given
    // and returns a fixed path; browsing must start in the configured file's folder.
    TEST_F(DBWizardTest, BackRetracesTheStepsAndBrowsingFillsTheEdit)
    {
        QStringList browsed;
        TDBWizardDeps d = Deps();
        d.ChooseFolder = [&browsed](QWidget*, const QString& caption, const QString& start) {
            browsed << caption << start;
            return QStringLiteral("/picked/folder");
        };
        TFormDBWizard w(d);
        w.PrepareForm(dir.filePath(QStringLiteral("none/Horalog.sdb")), true);
        w.show();
        auto* next = w.findChild<QPushButton*>(QStringLiteral("NextButton"));
        auto* back = w.findChild<QPushButton*>(QStringLiteral("BackButton"));
        Click(w, "NextButton"); // Choice
        Click(w, "NextButton"); // Demo
        Click(w, "NextButton"); // Select folder
        ASSERT_EQ(w.Page(), TFormDBWizard::pgSelect);
        Click(w, "BrowseFolder");
        EXPECT_EQ(browsed, (QStringList { DBWizardTexts::SelectFolder, dir.filePath(QStringLiteral("none")) }));
        EXPECT_EQ(Edit(w, "FolderEdit")->text(), QStringLiteral("/picked/folder"));
        // Back retraces Demo, Choice and Welcome in that order, each with Next reading GoOn, and
        // is disabled once Welcome is reached.
        const QList<TFormDBWizard::TPage> expected { TFormDBWizard::pgDemo, TFormDBWizard::pgChoice,
            TFormDBWizard::pgWelcome };
        for (TFormDBWizard::TPage page : expected) {
            Click(w, "BackButton");
            EXPECT_EQ(w.Page(), page);
            EXPECT_EQ(next->text(), DBWizardTexts::GoOn);
        }
        EXPECT_FALSE(back->isEnabled());

        // Without installing, back from the Choice page is the Error page.
        TFormDBWizard fromSettings(Deps());
        // From the settings the wizard opens on Choice; Next with Search chosen goes to the folder
        // page, Back returns to Choice, and one more Back reaches Error.
        fromSettings.PrepareSetup(dir.filePath(QStringLiteral("cur/Horalog.sdb")));
        Click(fromSettings, "NextButton");
        Click(fromSettings, "BackButton");
        EXPECT_EQ(fromSettings.Page(), TFormDBWizard::pgChoice);
        Click(fromSettings, "BackButton");
        EXPECT_EQ(fromSettings.Page(), TFormDBWizard::pgError);
    }

    // 2,000 folders, a link back to the root, and the database in the last one.
    TEST_F(DBWizardTest, TheScanFindsTheFileThroughALinkLoop)
    {
        const QString root = dir.filePath(QStringLiteral("scan"));
        QDir().mkpath(root);
        for (int i = 0; i < 2000; ++i) {
            // Fifty b folders per parent: i / 50 gives a00 to a39, so the last one, b1999, lies
            // under a39.
            const QString a = root + QStringLiteral("/a%1").arg(i / 50, 2, 10, QLatin1Char('0'));
            ::mkdir(QFile::encodeName(a).constData(), 0700);
            ::mkdir(QFile::encodeName(a + QStringLiteral("/b%1").arg(i)).constData(), 0700);
        }
        // Two symbolic links back to the root, one of them hidden, form a loop the scan must get
        // through and still end.
        ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/a00/loop")));
        ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/a00/.hidden-loop")));
        const QString target = root + QStringLiteral("/a39/b1999");
        WriteText(target + QStringLiteral("/Horalog.sdb"), QStringLiteral("x"));
        TDBWizardDeps d = Deps();
        // The scan is limited to this tree instead of the real roots.
        d.ScanRoots = [root] { return QStringList { root }; };
        TFormDBWizard w(d);
        w.PrepareSetup(dir.filePath(QStringLiteral("cur/Horalog.sdb")));
        w.show();
        Click(w, "NextButton");
        ASSERT_EQ(w.Page(), TFormDBWizard::pgSelect);
        Click(w, "SearchButton");
        // The scan runs in the background; the test waits up to 20 s for it to stop, then for the
        // edit to show the folder it found.
        QTRY_VERIFY_WITH_TIMEOUT(!w.ScanRunning(), 20000);
        QTRY_COMPARE(Edit(w, "FolderEdit")->text(), target);
    }

    TEST_F(DBWizardTest, CancelDuringAScanEndsScanAndWizard)
    {
        const QString root = dir.filePath(QStringLiteral("slow"));
        // 200 folders at about 20 ms each give a scan of roughly four seconds, long enough to
        // cancel in.
        for (int i = 0; i < 200; ++i)
            QDir().mkpath(root + QStringLiteral("/d%1").arg(i));
        TDBWizardDeps d = Deps();
        d.ScanRoots = [root] { return QStringList { root }; };
        TFormDBWizard w(d);
        // Each folder takes a while, so the scan is still going when the user cancels.
        w.Scan().OnFolder = [](const QString&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // not a wait: the scan's own slowness
        };
        w.PrepareSetup(dir.filePath(QStringLiteral("cur/Horalog.sdb")));
        w.show();
        Click(w, "NextButton");
        const QString before = Edit(w, "FolderEdit")->text();
        Click(w, "SearchButton");
        // The edit follows the folder being scanned, so a changed text under the root shows the
        // scan is under way.
        QTRY_VERIFY(Edit(w, "FolderEdit")->text() != before && Edit(w, "FolderEdit")->text().startsWith(root));
        ASSERT_TRUE(w.ScanRunning());
        // Cancel must stop the scan at once and close the wizard as rejected, not wait for the
        // scan to finish.
        Click(w, "CancelButton");
        EXPECT_FALSE(w.ScanRunning());
        EXPECT_EQ(w.result(), QDialog::Rejected);
        EXPECT_FALSE(w.isVisible());
    }

    // The file's bytes are read before and after IsUsableDatabaseFile to show the check does not
    // write to it; a missing file and a file of plain text are both unusable.
    TEST_F(DBWizardTest, CandidateCheckLeavesTheFileAlone)
    {
        const QString folder = dir.filePath(QStringLiteral("cand"));
        QDir().mkpath(folder);
        const QString file = test::CreateTestDatabase(folder);
        const QByteArray before = [&] {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        EXPECT_TRUE(IsUsableDatabaseFile(file));
        const QByteArray after = [&] {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        EXPECT_EQ(before, after);
        EXPECT_FALSE(IsUsableDatabaseFile(folder + QStringLiteral("/missing.sdb")));
        WriteText(folder + QStringLiteral("/junk.sdb"), QStringLiteral("junk"));
        EXPECT_FALSE(IsUsableDatabaseFile(folder + QStringLiteral("/junk.sdb")));
    }

} // namespace
} // namespace hl
