/*
 * Runs TFormService through its command-line jobs on a temporary folder: Rename, InstallHoralog,
 * InstallDemoHoralog, MigrateHoralogV1, Reorg and Migrate. Each test checks the files left behind,
 * the log lines, the prompts shown and whether ApplicationTerminate fires. The ServiceWindow
 * fixture fills TServiceOptions with short ticks, a scripted prompt that records each message, a
 * fixed clock and an ini file inside the folder, so backup names and config writes are
 * predictable. Each test sets options, builds the form through Start and then waits either for the
 * end or for the window to stop with its timer off. SwapFile, MigrateV1, ReorgWizardFactory and
 * ExecutablePath each replace one step so that failures can be forced, and TFakeWizard takes the
 * wizard's place for the rebuild jobs.
 */
#include "service/formservice.h"

#include "core/db.h"
#include "platform/filemove.h"
#include "platform/inifile.h"
#include "service/datmigration.h"
#include "servicefiles.h"
#include "support/eventqueue.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace hl {
namespace {

    using test::ReadFile;
    using test::TFixedClock;
    using test::TScriptedPrompt;
    using test::WriteDatabase;
    using test::WriteFile;

    // The clock's moment, from which every backup name in these tests is derived to the second.
    const QDateTime kStart(QDate(2026, 3, 17), QTime(9, 5, 7));
    // The backup name expected for kStart; a test that creates this file first makes the service
    // move on to the name of the following second.
    const QString kBackupName = QStringLiteral("Back_260317090507_HL.sdb");

    // Sets an environment variable for the processes that a test starts and
    // restores it afterwards.
    class TEnvGuard {
    public:
        // Records whether the variable was set, and its old value, before overwriting it, so the
        // destructor can tell an empty value from an absent one.
        TEnvGuard(const char* name, const QByteArray& value)
            : fName(name)
            , fHad(qEnvironmentVariableIsSet(name))
            , fOld(qgetenv(name))
        {
            qputenv(name, value);
        }
        // Restores the old value only if there was one and otherwise unsets the variable, so a
        // variable set for one test does not reach later tests or their child processes.
        ~TEnvGuard()
        {
            if (fHad)
                qputenv(fName, fOld);
            else
                qunsetenv(fName);
        }
        // Not copyable, so exactly one object restores each variable.
        TEnvGuard(const TEnvGuard&) = delete;
        TEnvGuard& operator=(const TEnvGuard&) = delete;

    private:
        // Kept as the caller's pointer, so the name must outlive the guard; the tests pass string
        // literals.
        const char* fName;
        bool fHad;
        QByteArray fOld;
    };

    // Runs the window on a temporary folder with fast ticks, a scripted prompt,
    // a fixed clock and a private ini file.
    class ServiceWindow : public ::testing::Test {
    protected:
        // The ASSERT ends the test at once if the temporary folder could not be made, since every
        // path below is built on it.
        void SetUp() override
        {
            ASSERT_TRUE(fDir.isValid());
            // root ends in a slash so file names can be appended directly, the same form the
            // service keeps in DBPath.
            root = fDir.path() + u'/';
            // 5 and 10 ms instead of the defaults of 2000 and 4000 checked in
            // WindowLooksAsDescribed keep each job to a fraction of a second.
            options.TickInterval = 5;
            options.SlowTickInterval = 10;
            // The prompt and the clock are fixture members, so they outlive every form built in
            // the test.
            options.Prompt = &prompt;
            options.Clock = &clock;
            // Keeps the ini file inside the temporary folder, so the writes of Install and the
            // checks that no ini was written touch a file of this test only.
            options.IniFileName = root + QStringLiteral("cfg/Horalog.ini");
        }
        // Builds the form with the options as they are now, so a test must set options first. The
        // spy is connected after construction and can only count ApplicationTerminate signals
        // emitted later from the event loop, which is how every job in these tests ends.
        std::unique_ptr<TFormService> Start(const QStringList& args)
        {
            auto form = std::make_unique<TFormService>(args, options);
            terminated = std::make_unique<QSignalSpy>(form.get(), &TFormService::ApplicationTerminate);
            return form;
        }
        // Checks the count first because the signal may already have fired during an earlier wait;
        // wait() alone would then block for the full 10 s and return false.
        bool WaitForEnd() { return terminated->count() > 0 || terminated->wait(10000); }
        // For jobs that stop with the window open: wait until the timer is off
        // for good and the log has settled.
        bool WaitForStop(TFormService& form, const QString& lastLine)
        {
            // Polls the visible log until its last line starts with lastLine, for example "Log
            // file saved in", which a stopped job writes last. It says only that the log settled,
            // so callers follow it with Settle.
            return QTest::qWaitFor(
                [&] { return !form.LogLines().isEmpty() && form.LogLines().last().startsWith(lastLine); }, 10000);
        }
        // Every step of a job runs on a tick of Timer1 or on a queued call:
        // once the timer is off and the queued calls have run, nothing more
        // can happen.
        static bool Settle(TFormService& form)
        {
            // Both steps must succeed: first the timer must be off, then the queued calls are run
            // so that no step of the job is still pending when the test checks the results.
            return QTest::qWaitFor([&form] { return !form.Timer1->isActive(); }, 10000) && test::RunQueuedEvents();
        }
        // Only plain files in root, sorted by name by QDir's default, so subfolders such as v1 or
        // sub never appear in the lists the tests compare.
        QStringList Files() const { return QDir(root).entryList(QDir::Files); }

        QTemporaryDir fDir;
        QString root;
        TScriptedPrompt prompt;
        // Starts at kStart, which fixes the names of the backups the jobs make.
        TFixedClock clock { kStart };
        TServiceOptions options;
        // Replaced by each Start, so in the looping tests it counts only the latest form's
        // signals.
        std::unique_ptr<QSignalSpy> terminated;
    };

    TEST_F(ServiceWindow, WindowLooksAsDescribed)
    {
        // Checked right after construction: the log holds only the start line, and the bar stands
        // at 1 of 2 with the fast tick already running.
        auto form = Start({ QStringLiteral("InstallHoralog"), root });
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Horalog Service"));
        EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(form->minimumSize(), QSize(399, 307));
        EXPECT_EQ(form->size(), QSize(609, 400));
        EXPECT_EQ(form->Notebook->currentIndex(), 0);
        EXPECT_EQ(form->Notebook->currentWidget()->objectName(), QStringLiteral("Progress"));
        EXPECT_EQ(form->Notebook->widget(1)->objectName(), QStringLiteral("ReorgWizzard"));
        EXPECT_EQ(form->PanelCaption->text(), QStringLiteral("  Create Database"));
        EXPECT_TRUE(form->PanelCaption->font().italic());
        EXPECT_EQ(form->LogLines(), QStringList { QStringLiteral("Start...") });
        EXPECT_EQ(form->ListBoxLog->currentRow(), 0);
        EXPECT_EQ(form->ProgressBar->maximum(), 2);
        EXPECT_EQ(form->ProgressBar->value(), 1);
        EXPECT_TRUE(form->Timer1->isActive());
        EXPECT_EQ(form->Timer1->interval(), 5);
        // The defaults are the production intervals in milliseconds; the fixture overrides both.
        EXPECT_EQ(TServiceOptions().TickInterval, 2000);
        EXPECT_EQ(TServiceOptions().SlowTickInterval, 4000);
    }

    TEST_F(ServiceWindow, StartErrorEndsWithoutATick)
    {
        // Reorg without a path argument is refused in the constructor: the message is shown at
        // once and the timer never starts, yet ApplicationTerminate still fires once, later, from
        // the event loop.
        auto form = Start({ QStringLiteral("Reorg") });
        EXPECT_EQ(prompt.Messages,
            QStringList {
                QStringLiteral("This Application is a service application and must be started directly by Horalog") });
        EXPECT_FALSE(form->Timer1->isActive());
        EXPECT_EQ(form->ExitCode(), secStartError);
        ASSERT_TRUE(WaitForEnd());
        ASSERT_TRUE(Settle(*form));
        EXPECT_EQ(terminated->count(), 1);
        // Nothing is written at all, not even a log file.
        EXPECT_TRUE(Files().isEmpty());
    }

    TEST_F(ServiceWindow, RenameSwapsTheFilesAndKeepsTheOldOne)
    {
        // The live file need not be a database: only TempHL.sdb is checked before the swap, and
        // these plain bytes go unchanged into the backup.
        WriteFile(root + QStringLiteral("Horalog.sdb"), "A-bytes");
        const QByteArray fresh = WriteDatabase(root + QStringLiteral("TempHL.sdb"), QStringLiteral("B"));
        auto form = Start({ QStringLiteral("Rename"), root });
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(ReadFile(root + QStringLiteral("Horalog.sdb")), fresh);
        EXPECT_EQ(ReadFile(root + kBackupName), "A-bytes");
        EXPECT_FALSE(QFile::exists(root + QStringLiteral("TempHL.sdb")));
        EXPECT_FALSE(form->ProgressBarError());
        // Rename.Log holds the visible log lines, one per line, with the save note last.
        const QStringList log
            = QString::fromUtf8(ReadFile(root + QStringLiteral("Rename.Log"))).split(u'\n', Qt::SkipEmptyParts);
        // Exactly four lines: the start line, the old database moved out to the backup, the new
        // one moved in, in that order, and then the save note.
        ASSERT_EQ(log.size(), 4);
        EXPECT_EQ(log[0], QStringLiteral("Start..."));
        EXPECT_EQ(log[1], QStringLiteral("Rename: %1Horalog.sdb -> %1%2").arg(root, kBackupName));
        EXPECT_EQ(log[2], QStringLiteral("Rename: %1TempHL.sdb -> %1Horalog.sdb").arg(root));
        EXPECT_TRUE(log[3].startsWith(QStringLiteral("Log file saved in %1Rename.Log at ").arg(root)));
        EXPECT_EQ(form->ProgressBar->value(), form->ProgressBar->maximum());
    }

    TEST_F(ServiceWindow, RenameWithoutAnOldDatabaseMovesTheNewOneInPlace)
    {
        // With no Horalog.sdb only the second move happens, so no backup file appears.
        const QByteArray fresh = WriteDatabase(root + QStringLiteral("TempHL.sdb"), QStringLiteral("B"));
        auto form = Start({ QStringLiteral("Rename"), root });
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(Files(), (QStringList { QStringLiteral("Horalog.sdb"), QStringLiteral("Rename.Log") }));
        EXPECT_EQ(ReadFile(root + QStringLiteral("Horalog.sdb")), fresh);
    }

    // A swap that cannot be done or must not be done stops with the window open,
    // tells the user why and leaves every file as it was.
    TEST_F(ServiceWindow, RenameFailuresLeaveEveryFileAndTheWindowOpen)
    {
        // Each case prepares TempHL.sdb, or its absence, and gives the start of the one message
        // expected, with %1 standing for that case's folder.
        struct Case {
            const char* Name;
            std::function<void(const QString& dir)> Arrange;
            QString Error;
        };
        const Case cases[] = {
            { "no temp", [](const QString&) {},
                QStringLiteral("Error during rename of %1TempHL.sdb to %1Horalog.sdb: No such file or directory") },
            // Only a database the program's start would accept takes the live name.
            { "newer version",
                [](const QString& r) {
                    // Version 9.0 is above the 2.0 this program knows, so the file must be refused
                    // before it takes the live name.
                    WriteDatabase(r + QStringLiteral("TempHL.sdb"), QStringLiteral("B"), true, QStringLiteral("9.0"));
                },
                QStringLiteral("The database %1TempHL.sdb has version 9.0, newer than version 2.0 that this program "
                               "knows. Please install the newer Horalog") },
            { "missing table",
                [](const QString& r) {
                    WriteDatabase(r + QStringLiteral("TempHL.sdb"), QStringLiteral("B"));
                    TDatabase db;
                    db.open(r + QStringLiteral("TempHL.sdb"));
                    // Dropping Journal afterwards leaves a file that opens and has a version but
                    // lacks a table the check requires.
                    db.execScript(QStringLiteral("DROP TABLE Journal"));
                },
                QStringLiteral("The database %1TempHL.sdb is incomplete: the table Journal is missing") },
            { "version no number",
                [](const QString& r) {
                    // A version text that is no version number is refused with the text quoted.
                    WriteDatabase(r + QStringLiteral("TempHL.sdb"), QStringLiteral("B"), true, QStringLiteral("inf"));
                },
                QStringLiteral("The database %1TempHL.sdb has the version \"inf\", which is no version of a Horalog "
                               "database") },
            { "not a database",
                [](const QString& r) { WriteFile(r + QStringLiteral("TempHL.sdb"), QByteArray(4096, 'B')); },
                QStringLiteral("%1TempHL.sdb is not a Horalog database: it is no database file at all") },
            { "empty", [](const QString& r) { WriteFile(r + QStringLiteral("TempHL.sdb"), {}); },
                QStringLiteral("%1TempHL.sdb is not a Horalog database: the file is empty") },
            { "a folder", [](const QString& r) { QDir(r).mkpath(QStringLiteral("TempHL.sdb")); },
                QStringLiteral("%1TempHL.sdb is not a Horalog database: it is a folder") },
            { "a version this program never writes",
                [](const QString& r) {
                    // A number close to 2.0 that this program never writes is refused too, so only
                    // exact known versions pass.
                    WriteDatabase(
                        r + QStringLiteral("TempHL.sdb"), QStringLiteral("B"), true, QStringLiteral("2.0009"));
                },
                QStringLiteral("The database %1TempHL.sdb has the version \"2.0009\", which is no version of a "
                               "Horalog database") },
            { "no version row",
                [](const QString& r) { WriteDatabase(r + QStringLiteral("TempHL.sdb"), QStringLiteral("B"), false); },
                QStringLiteral("%1TempHL.sdb is not a Horalog database: it has no version entry") },
            { "damaged",
                [](const QString& r) {
                    const QString name = r + QStringLiteral("TempHL.sdb");
                    QByteArray bytes = WriteDatabase(name, QStringLiteral("B"));
                    // Overwrites two 4096-byte blocks from byte 12288 with 0xff while the first
                    // block stays intact, so the file still starts like a database but fails its
                    // check. Only the message's start is compared because the detail follows in
                    // parentheses.
                    bytes.replace(4096 * 3, 4096 * 2, QByteArray(4096 * 2, '\xff'));
                    WriteFile(name, bytes);
                },
                QStringLiteral("%1TempHL.sdb is not a Horalog database: it is damaged (") },
            { "swap refused",
                [this](const QString& r) {
                    WriteDatabase(r + QStringLiteral("TempHL.sdb"), QStringLiteral("B"));
                    // Refuses the swap without touching any file, so the valid TempHL.sdb and the
                    // live file both stay as they were.
                    options.SwapFile = [](const QString&, const QString&, const QString&, QString* error) {
                        *error = QStringLiteral("Input/output error");
                        return false;
                    };
                },
                QStringLiteral("Error during rename of %1TempHL.sdb to %1Horalog.sdb: Input/output error") },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            // A folder per case, so no file from an earlier case enters the before and after maps;
            // root is not used here.
            QTemporaryDir dir;
            const QString r = dir.path() + u'/';
            prompt.Messages.clear();
            // Resets the swap refusal of the last case, so each case starts with the default move.
            options.SwapFile = nullptr;
            // Every case has a live database that must come through unchanged.
            WriteFile(r + QStringLiteral("Horalog.sdb"), "A");
            c.Arrange(r);
            QMap<QString, QByteArray> before;
            for (const QString& f : QDir(r).entryList(QDir::Files))
                before.insert(f, ReadFile(r + f));
            auto form = Start({ QStringLiteral("Rename"), r });
            // The job stops with the window open, so termination is not awaited; the save note is
            // the last line it writes.
            ASSERT_TRUE(WaitForStop(*form, QStringLiteral("Log file saved in")));
            ASSERT_TRUE(Settle(*form));
            EXPECT_EQ(terminated->count(), 0);
            EXPECT_FALSE(form->Fini);
            EXPECT_FALSE(form->Timer1->isActive());
            EXPECT_TRUE(form->ProgressBarError());
            ASSERT_EQ(prompt.Messages.size(), 1);
            // Only the start is compared, since cases such as the damaged one add detail after the
            // given text.
            EXPECT_TRUE(prompt.Messages.first().startsWith(c.Error.arg(r))) << prompt.Messages.first().toStdString();
            EXPECT_TRUE(form->LogLines().contains(prompt.Messages.first()));
            QMap<QString, QByteArray> after;
            // Rename.Log is left out because the run itself writes it; every other file, the
            // untouched TempHL.sdb included, must match its earlier bytes.
            for (const QString& f : QDir(r).entryList(QDir::Files))
                if (f != QLatin1String("Rename.Log"))
                    after.insert(f, ReadFile(r + f));
            EXPECT_EQ(after, before);
            EXPECT_TRUE(
                QString::fromUtf8(ReadFile(r + QStringLiteral("Rename.Log"))).contains(prompt.Messages.first()));
        }
    }

    // A backup of that name exists already (the same job ran within the same
    // second): it stays as it is, and the old database takes the next second.
    TEST_F(ServiceWindow, RenameKeepsAnExistingBackupAndTakesTheNextFreeName)
    {
        const QString next = QStringLiteral("Back_260317090508_HL.sdb");
        WriteFile(root + QStringLiteral("Horalog.sdb"), "A-bytes");
        WriteFile(root + kBackupName, "EARLIER BACKUP");
        const QByteArray fresh = WriteDatabase(root + QStringLiteral("TempHL.sdb"), QStringLiteral("B"));
        // The rebuild announced a name that a file has taken since.
        auto form = Start({ QStringLiteral("Rename"), root, kBackupName });
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(prompt.Messages.isEmpty()) << prompt.Messages.join(u'|').toStdString();
        EXPECT_EQ(ReadFile(root + kBackupName), "EARLIER BACKUP");
        EXPECT_EQ(ReadFile(root + next), "A-bytes");
        EXPECT_EQ(ReadFile(root + QStringLiteral("Horalog.sdb")), fresh);
        // BackupDBFileName holds the full path of the backup actually made, not the one asked for.
        EXPECT_EQ(form->BackupDBFileName, root + next);
        const QStringList log = form->LogLines();
        EXPECT_TRUE(log.contains(
            QStringLiteral("%1 exists already: the backup is named %2").arg(root + kBackupName, root + next)));
        EXPECT_TRUE(log.contains(QStringLiteral("Rename: %1Horalog.sdb -> %1%2").arg(root, next)));
    }

    TEST_F(ServiceWindow, RenameFolderArgumentWithItsDelimiter)
    {
        QDir(root).mkpath(QStringLiteral("sub"));
        WriteFile(root + QStringLiteral("sub/Horalog.sdb"), "A");
        const QByteArray fresh = WriteDatabase(root + QStringLiteral("sub/TempHL.sdb"), QStringLiteral("B"));
        // The folder is given with its trailing slash; DBPath keeps a single slash rather than
        // adding a second one.
        auto form = Start({ QStringLiteral("Rename"), root + QStringLiteral("sub/") });
        EXPECT_EQ(form->DBPath, root + QStringLiteral("sub/"));
        EXPECT_EQ(form->DatabaseFileName, root + QStringLiteral("sub/Horalog.sdb"));
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(ReadFile(root + QStringLiteral("sub/Horalog.sdb")), fresh);
    }

    TEST_F(ServiceWindow, InstallCreatesFolderDatabaseLogAndIni)
    {
        // Two levels of missing folders, which the job must create.
        const QString folder = root + QStringLiteral("a/b/");
        auto form = Start({ QStringLiteral("InstallHoralog"), folder });
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(prompt.Messages.isEmpty());
        const QStringList log
            = QString::fromUtf8(ReadFile(folder + QStringLiteral("Install.Log"))).split(u'\n', Qt::SkipEmptyParts);
        // The database file name is logged on its own line after "Create Database File: ", which
        // ends with a space.
        ASSERT_GE(log.size(), 5);
        EXPECT_EQ(log[0], QStringLiteral("Start..."));
        EXPECT_EQ(log[1], QStringLiteral("Create Database Directory: ") + folder);
        EXPECT_EQ(log[2], QStringLiteral("Create Database File: "));
        EXPECT_EQ(log[3], folder + QStringLiteral("Horalog.sdb"));
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("Log file saved in %1Install.Log at ").arg(folder)));
        TDatabase db;
        // Opened read-only so the check cannot change the installed file.
        db.open(folder + QStringLiteral("Horalog.sdb"), TDatabase::OpenMode::ReadOnly);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Version'"))->toString(),
            QStringLiteral("2.0"));
        // A fresh install has one user and an empty journal.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Users"))->toInt(), 1);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt(), 0);
        TIniFile ini(options.IniFileName);
        EXPECT_EQ(ini.ReadString(QStringLiteral("DBSLPath")), folder);
        // InstallFlag is stored as the text "0" next to the folder in DBSLPath.
        EXPECT_EQ(ini.ReadString(QStringLiteral("InstallFlag")), QStringLiteral("0"));
    }

    TEST_F(ServiceWindow, InstallDemoOverAnExistingDatabaseKeepsItAsBackup)
    {
        // A backup of the same second (or a folder of that name) is never
        // deleted: the old database takes the next free second.
        WriteFile(root + QStringLiteral("Horalog.sdb"), "OLD-DATABASE");
        WriteFile(root + kBackupName, "OLDER-BACKUP");
        // A folder holding a file takes the next second's name, so the old database has to go one
        // second further on.
        QDir(root).mkpath(QStringLiteral("Back_260317090508_HL.sdb/blocker"));
        // InstallDemoHoralog takes the database file path rather than the folder.
        auto form = Start({ QStringLiteral("InstallDemoHoralog"), root + QStringLiteral("Horalog.sdb") });
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(prompt.Messages.isEmpty()) << prompt.Messages.join(u'|').toStdString();
        EXPECT_EQ(ReadFile(root + kBackupName), "OLDER-BACKUP");
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("Back_260317090508_HL.sdb/blocker")));
        EXPECT_EQ(ReadFile(root + QStringLiteral("Back_260317090509_HL.sdb")), "OLD-DATABASE");
        // No log line reports a deletion, so neither the older backup nor the folder was removed
        // along the way.
        EXPECT_TRUE(form->LogLines().filter(QStringLiteral(" deleted")).isEmpty());
        TDatabase db;
        db.open(root + QStringLiteral("Horalog.sdb"), TDatabase::OpenMode::ReadOnly);
        // The demo data: 16 journal rows and 3 users.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt(), 16);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Users"))->toInt(), 3);
    }

    TEST_F(ServiceWindow, InstallStopsWithTheWindowOpenWhenTheOldDatabaseCannotMove)
    {
        WriteFile(root + QStringLiteral("Horalog.sdb"), "OLD");
        // Every swap fails, so the new database cannot be moved onto the existing Horalog.sdb.
        options.SwapFile = [](const QString&, const QString&, const QString&, QString* error) {
            *error = QStringLiteral("Permission denied");
            return false;
        };
        auto form = Start({ QStringLiteral("InstallHoralog"), root });
        ASSERT_TRUE(WaitForStop(*form, QStringLiteral("Log file saved in")));
        ASSERT_TRUE(Settle(*form));
        EXPECT_EQ(terminated->count(), 0);
        EXPECT_FALSE(form->Timer1->isActive());
        EXPECT_FALSE(form->Fini);
        EXPECT_TRUE(form->ProgressBarError());
        // The install builds into a TempHL_ file of its own rather than TempHL.sdb, and the error
        // names that file.
        EXPECT_TRUE(form->TempDBFileName.startsWith(root + QStringLiteral("TempHL_")));
        EXPECT_TRUE(
            form->LogLines().contains(QStringLiteral("Error during rename of %1 to %2Horalog.sdb: Permission denied")
                                          .arg(form->TempDBFileName, root)));
        EXPECT_EQ(ReadFile(root + QStringLiteral("Horalog.sdb")), "OLD");
        EXPECT_TRUE(QFile::exists(root + QStringLiteral("Install.Log")));
        // The ini is not written when the install did not finish.
        EXPECT_FALSE(QFile::exists(options.IniFileName));
    }

    TEST_F(ServiceWindow, UnattendedRunsEndWhereTheWindowWouldStayOpen)
    {
        // Unattended turns a stop with the window open into an end: ApplicationTerminate fires
        // while Fini stays false, as in the attended failure.
        options.Unattended = true;
        WriteFile(root + QStringLiteral("Horalog.sdb"), "OLD");
        options.SwapFile = [](const QString&, const QString&, const QString&, QString* error) {
            *error = QStringLiteral("Permission denied");
            return false;
        };
        auto form = Start({ QStringLiteral("InstallHoralog"), root });
        ASSERT_TRUE(WaitForEnd());
        EXPECT_FALSE(form->Fini);
        EXPECT_EQ(ReadFile(root + QStringLiteral("Horalog.sdb")), "OLD");
    }

    TEST_F(ServiceWindow, AnErrorInsideTheCreationIsShownAndTheLogStillSaved)
    {
        WriteFile(root + QStringLiteral("Horalog.sdb"), "OLD");
        const QString v1 = root + QStringLiteral("v1/");
        QDir(root).mkpath(QStringLiteral("v1"));
        // Every version-1 table file is present, with dummy bytes, so the table check passes and
        // creation reaches MigrateV1.
        for (const QString& f : V1TableFiles())
            WriteFile(v1 + f, "x");
        // Logs one step and then throws, so the test can see that lines logged before the error
        // reach the saved log and that the error is caught and shown.
        options.MigrateV1 = [](const QString&, TDatabase&, const std::function<void(const QString&)>& log) {
            log(QStringLiteral("Copy Table User"));
            throw EDatabaseError(QStringLiteral("disk I/O error"));
        };
        // The third argument is the folder of the version-1 tables.
        auto form = Start({ QStringLiteral("MigrateHoralogV1"), root, v1 });
        // Waits for the prompt rather than for the end, since the window stays open after the
        // error.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt.Messages.isEmpty(); }, 10000));
        ASSERT_TRUE(Settle(*form));
        EXPECT_EQ(prompt.Kinds.first(), TPromptKind::Error);
        EXPECT_FALSE(form->Fini);
        EXPECT_FALSE(form->Timer1->isActive());
        EXPECT_EQ(terminated->count(), 0);
        // MigrateV1_12.Log is this job's log in the database folder.
        const QString log = QString::fromUtf8(ReadFile(root + QStringLiteral("MigrateV1_12.Log")));
        EXPECT_TRUE(log.contains(QStringLiteral("Copy Table User")));
        EXPECT_TRUE(log.contains(QStringLiteral("Log file saved in")));
        EXPECT_FALSE(QFile::exists(options.IniFileName));
        // The message gives the error's text and says that the live database was left unchanged.
        EXPECT_EQ(prompt.Messages.first(),
            QStringLiteral("The database could not be created: disk I/O error\n%1Horalog.sdb has not been changed.")
                .arg(root));
        // The half-built database is gone.
        EXPECT_EQ(Files(), (QStringList { QStringLiteral("Horalog.sdb"), QStringLiteral("MigrateV1_12.Log") }));
        // The live file keeps its bytes; only the job's log was added.
        EXPECT_EQ(ReadFile(root + QStringLiteral("Horalog.sdb")), "OLD");
    }

    // A log that cannot be saved does not say that it was.
    TEST_F(ServiceWindow, TheLogSaysItWasSavedOnlyWhenItWas)
    {
        QDir(root).mkpath(QStringLiteral("Install.Log")); // no file can take the name
        auto form = Start({ QStringLiteral("InstallHoralog"), root });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt.Messages.isEmpty(); }, 10000));
        ASSERT_TRUE(Settle(*form));
        // The failed save is reported through the prompt with the file error's text.
        EXPECT_TRUE(prompt.Messages.first().startsWith(QStringLiteral("Cannot create file")))
            << prompt.Messages.first().toStdString();
        EXPECT_EQ(form->LogLines().filter(QStringLiteral("Log file saved in")), QStringList());
        // A log that could not be saved makes the job count as failed.
        EXPECT_TRUE(form->JobFailed());
    }

    TEST_F(ServiceWindow, AFolderThatCannotBeMadeIsTheErrorShownThoughTheLogCannotBeSavedEither)
    {
        // A plain file where a folder must go makes creating the folder fail with "Not a
        // directory".
        WriteFile(root + QStringLiteral("plain"), "a file, not a folder");
        const QString folder = root + QStringLiteral("plain/db/");
        auto form = Start({ QStringLiteral("InstallHoralog"), folder });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt.Messages.isEmpty(); }, 10000));
        ASSERT_TRUE(Settle(*form));
        // Exactly one prompt, the folder error; the log's own save failure, in that same missing
        // folder, only appears as the last log line.
        ASSERT_EQ(prompt.Messages.size(), 1);
        EXPECT_EQ(prompt.Messages.first(), QStringLiteral("Cannot create the folder %1: Not a directory").arg(folder));
        const QStringList log = form->LogLines();
        ASSERT_GE(log.size(), 4);
        EXPECT_EQ(log[1], QStringLiteral("Create Database Directory: ") + folder);
        EXPECT_EQ(log[2], prompt.Messages.first());
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("Cannot create file \"%1Install.Log\"").arg(folder)))
            << log.last().toStdString();
        EXPECT_FALSE(form->Fini);
        EXPECT_EQ(terminated->count(), 0);
        EXPECT_FALSE(QFile::exists(options.IniFileName));
    }

    TEST_F(ServiceWindow, MigrateV1ChecksTheTablesFirst)
    {
        const QString v1 = root + QStringLiteral("v1/");
        QDir(root).mkpath(QStringLiteral("v1"));
        // Nine of the ten version-1 tables; PTimeTab.DB is left out so the check fails on it.
        for (const char* f : { "Vers.DB", "Groups.DB", "UserTab.DB", "JourTab.DB", "PersTab.DB", "CostTab.DB",
                 "ExpTab.DB", "WorkTab.DB", "STimeTab.DB" })
            WriteFile(v1 + QString::fromUtf8(f), "x");
        auto form = Start({ QStringLiteral("MigrateHoralogV1"), root + QStringLiteral("db/"), v1 });
        ASSERT_TRUE(WaitForStop(*form, QStringLiteral("failed: missing ")));
        ASSERT_TRUE(Settle(*form));
        // mid(1) skips the start line: the check logs its caption, the folder and the single
        // missing file, then stops.
        EXPECT_EQ(form->LogLines().mid(1),
            (QStringList { QStringLiteral("Check Horalog V1.12 Database"), v1,
                QStringLiteral("failed: missing ") + v1 + QStringLiteral("PTimeTab.DB") }));
        EXPECT_EQ(terminated->count(), 0);
        // The check runs before any folder is made, so db/ never appears and no ini is written.
        EXPECT_FALSE(QDir(root + QStringLiteral("db")).exists());
        EXPECT_FALSE(QFile::exists(options.IniFileName));
    }

    TEST_F(ServiceWindow, RebuildsOfFilesThatAreNoDatabasesFailAndChangeNothing)
    {
        const QString v1 = root + QStringLiteral("v1/");
        QDir(root).mkpath(QStringLiteral("v1"));
        // All ten tables, but each holds only "x", so the check passes and opening them fails
        // later.
        for (const char* f : { "Vers.DB", "Groups.DB", "UserTab.DB", "JourTab.DB", "PersTab.DB", "CostTab.DB",
                 "ExpTab.DB", "WorkTab.DB", "PTimeTab.DB", "STimeTab.DB" })
            WriteFile(v1 + QString::fromUtf8(f), "x");
        // A one-byte live file that Reorg and Migrate must reject before touching it.
        WriteFile(root + QStringLiteral("Horalog.sdb"), "A");
        struct Case {
            QStringList args;
            QString error, logFile;
        };
        // Told in words, without SQLite's statement.
        const QString notOurs
            = root + QStringLiteral("Horalog.sdb is not a Horalog database: it is no database file at all");
        // Reorg and Migrate reject the live file itself; MigrateHoralogV1 fails opening the
        // version-1 files and reports that through the creation error.
        const QList<Case> cases = { { { QStringLiteral("Reorg"), root + QStringLiteral("Horalog.sdb") }, notOurs,
                                        QStringLiteral("Reorg.Log") },
            { { QStringLiteral("Migrate"), root + QStringLiteral("Horalog.sdb") }, notOurs,
                QStringLiteral("Migrate.Log") },
            { { QStringLiteral("MigrateHoralogV1"), root, v1 },
                QStringLiteral("The database could not be created: TParadox: Unable to open database"),
                QStringLiteral("MigrateV1_12.Log") } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args.first().toStdString());
            prompt.Messages.clear();
            // Unattended, so every run ends by itself and the loop can go on to the next case.
            options.Unattended = true;
            auto form = Start(c.args);
            ASSERT_TRUE(WaitForEnd());
            ASSERT_EQ(prompt.Messages.size(), 1);
            EXPECT_TRUE(prompt.Messages.first().contains(c.error)) << prompt.Messages.first().toStdString();
            // Only the live file and this job's log remain: no temporary or backup file is left.
            EXPECT_EQ(Files(), (QStringList { QStringLiteral("Horalog.sdb"), c.logFile }));
            EXPECT_EQ(ReadFile(root + QStringLiteral("Horalog.sdb")), "A");
            // Removes the log so the next case's Files check sees only its own log.
            QFile::remove(root + c.logFile);
        }
    }

    // A stand-in for the reorganisation wizard that copies nothing.
    class TFakeWizard : public IReorgWizard {
    public:
        // ok decides what StartReorg reports; error is the text passed back when ok is false.
        explicit TFakeWizard(bool ok, QString error = {})
            : fOk(ok)
            , fError(std::move(error))
        {
        }
        // Returns a member widget, so the widget lives exactly as long as the wizard does.
        QWidget* Widget() override { return &fWidget; }
        // Records what the form passed, for the tests to compare.
        void Init(const QString& db, bool migration) override
        {
            InitFile = db;
            Migration = migration;
        }
        // Copies nothing: reports fOk and, on failure, passes fError back through error when the
        // caller gave one.
        bool StartReorg(QString* error) override
        {
            if (!fOk && error)
                *error = fError;
            return fOk;
        }
        QString InitFile;
        bool Migration = false;

    private:
        bool fOk;
        QString fError;
        QWidget fWidget;
    };

    // A temporary database left by another run is not this job's: it is
    // left alone, and the rebuild goes into a file of its own.
    TEST_F(ServiceWindow, RebuildLeavesAnotherTempAloneAndStartsTheSwap)
    {
        const QByteArray old = WriteDatabase(root + QStringLiteral("Horalog.sdb"), QStringLiteral("A"));
        WriteFile(root + QStringLiteral("TempHL.sdb"), "left over");
        TFakeWizard* wizard = nullptr;
        // The factory keeps a raw pointer to the wizard it hands over, to read what Init received
        // later; the form owns the wizard through the returned unique_ptr.
        options.ReorgWizardFactory = [&](TFormService&) {
            auto w = std::make_unique<TFakeWizard>(true);
            wizard = w.get();
            return w;
        };
        // The program binary from the build folder runs the swap as a child process.
        options.ExecutablePath = QStringLiteral(HL_BIN_DIR "/hlservice");
        auto form = Start({ QStringLiteral("Reorg"), root + QStringLiteral("Horalog.sdb") });
        // Reorg first turns to the wizard page at index 1 with the timer off and then waits for
        // StartReorg.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Notebook->currentIndex() == 1; }, 10000));
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->InitFile, root + QStringLiteral("Horalog.sdb"));
        EXPECT_FALSE(wizard->Migration);
        EXPECT_EQ(form->Mode, _Reorg);
        EXPECT_FALSE(form->Timer1->isActive());

        // The swap process: unattended, fast, and away from the user's folders.
        const TEnvGuard unattended("HLSERVICE_UNATTENDED", "1");
        const TEnvGuard tick("HLSERVICE_TICK_MS", "20");
        const TEnvGuard config("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("cfg")));
        const TEnvGuard data("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("data")));
        form->StartReorg();
        ASSERT_TRUE(WaitForEnd());
        // After the wizard's step the timer runs on SlowTickInterval.
        EXPECT_EQ(form->Timer1->interval(), 10);
        const QStringList log = form->LogLines();
        EXPECT_TRUE(form->TempDBFileName.startsWith(root + QStringLiteral("TempHL_")));
        EXPECT_TRUE(log.contains(QStringLiteral("Create Database File: %1").arg(form->TempDBFileName)));
        // The left-over TempHL.sdb is kept byte for byte; the rebuild went into its TempHL_ file.
        EXPECT_EQ(ReadFile(root + QStringLiteral("TempHL.sdb")), "left over");
        EXPECT_TRUE(QFile::exists(root + QStringLiteral("Reorg.Log")));
        // The swap runs in a new process of the program, on the same folder.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(root + QStringLiteral("Rename.Log")); }, 15000));
        // The backup has the name this process announced, not the swap process's start time.
        const QStringList backups = QDir(root).entryList({ QStringLiteral("Back_*_HL.sdb") }, QDir::Files);
        // Exactly one backup, holding the old database's bytes.
        ASSERT_EQ(backups.size(), 1);
        EXPECT_EQ(root + backups.first(), form->BackupDBFileName);
        EXPECT_EQ(ReadFile(root + backups.first()), old);
        TDatabase db;
        db.open(root + QStringLiteral("Horalog.sdb"), TDatabase::OpenMode::ReadOnly);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Version'"))->toString(),
            QStringLiteral("2.0"));
        // The job's own temporary file was moved into place, so only the left-over TempHL.sdb
        // matches the pattern.
        EXPECT_EQ(QDir(root).entryList({ QStringLiteral("TempHL*") }), QStringList { QStringLiteral("TempHL.sdb") });
    }

    // A failed copy is the job's failure: the window stays with the cause, no
    // swap starts and the program's exit code will say so.
    TEST_F(ServiceWindow, AFailedRebuildShowsTheCauseAndDoesNotStartTheSwap)
    {
        const QByteArray old = WriteDatabase(root + QStringLiteral("Horalog.sdb"), QStringLiteral("A"));
        // Every wizard this factory makes fails with the given text.
        options.ReorgWizardFactory = [](TFormService&) {
            return std::make_unique<TFakeWizard>(false, QStringLiteral("no such table: Users"));
        };
        options.ExecutablePath = QStringLiteral("/nonexistent/hlservice"); // would show an error if started
        auto form = Start({ QStringLiteral("Migrate"), root + QStringLiteral("Horalog.sdb") });
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Notebook->currentIndex() == 1; }, 10000));
        EXPECT_EQ(form->Mode, _Migrate);
        form->StartReorg();
        // Waits for the prompt, since a failed rebuild leaves the window open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt.Messages.isEmpty(); }, 30000));
        EXPECT_EQ(prompt.Messages,
            QStringList { QStringLiteral("The database could not be reorganized: no such table: Users") });
        EXPECT_FALSE(form->Timer1->isActive());
        EXPECT_FALSE(form->Fini);
        EXPECT_TRUE(form->JobFailed());
        EXPECT_EQ(terminated->count(), 0);
        EXPECT_TRUE(QFile::exists(root + QStringLiteral("Migrate.Log")));
        // The live database keeps its bytes.
        EXPECT_EQ(ReadFile(root + QStringLiteral("Horalog.sdb")), old);
    }

    // The rebuild is finished only when its swap is: the run waits for the
    // swap's own process and fails with it, so whoever started the job learns
    // whether the database was replaced (a swap that failed on a full disk
    // must not end in a success).
    TEST_F(ServiceWindow, ARebuildFailsWhenItsSwapFails)
    {
        // Program is run as the swap process; Failed and Message give the expected outcome, with
        // Message compared as a prefix.
        struct TCase {
            const char* Name;
            QString Program;
            bool Failed;
            QString Message; // %1: the folder
        };
        const QList<TCase> cases = {
            { "swap done", QStringLiteral("/bin/true"), false, {} },
            { "swap failed", QStringLiteral("/bin/false"), true,
                QStringLiteral("The new database was not put in place: the swap ended with an error (see "
                               "%1Rename.Log)") },
            { "swap not started", QStringLiteral("/nonexistent/hlservice"), true,
                QStringLiteral("Cannot start /nonexistent/hlservice: ") },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            QTemporaryDir dir;
            const QString r = dir.path() + u'/';
            WriteDatabase(r + QStringLiteral("Horalog.sdb"), QStringLiteral("A"));
            prompt.Messages.clear();
            // The wizard succeeds in every case, so any failure comes from the swap.
            options.ReorgWizardFactory = [](TFormService&) { return std::make_unique<TFakeWizard>(true); };
            options.ExecutablePath = c.Program;
            options.Unattended = true;
            // Unattended, so each case ends and the loop goes on even when the job failed.
            auto form = Start({ QStringLiteral("Reorg"), r + QStringLiteral("Horalog.sdb") });
            ASSERT_TRUE(QTest::qWaitFor([&] { return form->Notebook->currentIndex() == 1; }, 10000));
            form->StartReorg();
            ASSERT_TRUE(terminated->wait(30000) || terminated->count() > 0);
            // JobFailed follows the swap's result.
            EXPECT_EQ(form->JobFailed(), c.Failed);
            if (c.Failed) {
                ASSERT_EQ(prompt.Messages.size(), 1);
                EXPECT_TRUE(prompt.Messages.first().startsWith(c.Message.arg(r)))
                    << prompt.Messages.first().toStdString();
                // The same message is written to Reorg.Log, so an unattended run leaves its cause
                // on disk.
                EXPECT_TRUE(
                    QString::fromUtf8(ReadFile(r + QStringLiteral("Reorg.Log"))).contains(prompt.Messages.first()));
            } else {
                EXPECT_TRUE(prompt.Messages.isEmpty()) << prompt.Messages.join(u'|').toStdString();
            }
        }
    }

} // namespace
} // namespace hl
