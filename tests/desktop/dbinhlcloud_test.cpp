// The cloud backup dialog driven through its widgets: the list with the
// newest backup selected, the details, the restore question, progress, and
// answers that arrive after the dialog has closed.
#include "core/encodings.h"
#include "desktop/dialogs/dbinhlcloud.h"
#include "support/fakes.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Only ID, PC name, age and database ID vary; the other fields are fixed so that detail lines
    // such as "12 Journal entries" can be matched. Equal arguments build equal documents, which
    // lets a test recompute an expected string. The default database ID is the one Deps() gives
    // the dialog; any other makes the backup foreign.
    std::shared_ptr<TDBBackupDoc> Doc(const QString& id, const QString& pc, int daysAgo, const QString& dbid = "db-1")
    {
        auto d = std::make_shared<TDBBackupDoc>(TDBBackupDoc::DBPath("-A", id), "demo");
        d->SystemName = pc;
        d->UserEMail = "anna@example.org";
        d->DBID = dbid;
        d->InstanceID = "sys-" + id;
        d->SystemInfo = "V2 on Linux";
        d->UID = "uid-1";
        // The age counts back from a TFixedClock's date, at 09:00; an age of 0 is listed with its
        // time, older ones with their date.
        d->Created = DateTimeToTDateTime(QDateTime(test::TFixedClock().Now().date().addDays(-daysAgo), QTime(9, 0)));
        d->NoJournal = 12;
        d->NoCat = 3;
        d->StorageSize = 1536;
        return d;
    }

    class DBInHLCloudTest : public ::testing::Test {
    protected:
        TDBInHLCloudDeps Deps()
        {
            TDBInHLCloudDeps d;
            // Each request is recorded instead of served: list requests are counted and their
            // callbacks kept, as are the backup and restore callbacks with the restored ID, so a
            // test answers them later, when it chooses.
            d.RequestListOfDBBackups = [this](TOnDBBackupRequest cb) {
                ++ListRequests;
                PendingList = std::move(cb);
            };
            d.CreateAndUploadDBBackup = [this](TOnDBCloudBackup cb) { PendingBackup = std::move(cb); };
            d.RestoreDBFromCloudBackup = [this](const QString& id, TOnDBCloudBackup cb) {
                RestoredId = id;
                PendingRestore = std::move(cb);
            };
            // Read at call time, so Authorised set before a dialog is built decides whether that
            // dialog asks for the list.
            d.CloudAuthorised = [this] { return Authorised; };
            d.CloudStateText = [] { return QStringLiteral("Not signed in"); };
            d.DBID = "db-1";
            d.DebugMode = Debug;
            d.Prompt = &prompt;
            d.Clock = &clock;
            return d;
        }
        // Answers the latest list request with the given documents and no error text; fails the
        // test when no request is pending.
        void Answer(TDBBackupList docs)
        {
            ASSERT_TRUE(PendingList);
            PendingList(std::make_unique<TDBBackupList>(std::move(docs)), QString());
        }
        template <class T> T* Find(TfrmDBInHLCloud& dlg, const char* name)
        {
            // A missing child is reported with its name as a failure, and null is returned.
            T* w = dlg.findChild<T*>(QLatin1String(name));
            EXPECT_NE(w, nullptr) << name;
            return w;
        }

        bool Authorised = true;
        bool Debug = false;
        int ListRequests = 0;
        TOnDBBackupRequest PendingList;
        TOnDBCloudBackup PendingBackup;
        TOnDBCloudBackup PendingRestore;
        QString RestoredId;
        test::TScriptedPrompt prompt;
        test::TFixedClock clock;
    };

} // namespace

TEST_F(DBInHLCloudTest, NewestOfThreeIsSelectedWithItsDetails)
{
    TfrmDBInHLCloud dlg(Deps());
    EXPECT_EQ(dlg.size(), QSize(784, 442));
    EXPECT_EQ(dlg.windowTitle(), "Database Backup in Horalog Cloud");
    EXPECT_FALSE(Find<QPushButton>(dlg, "btnRestoreDB")->isEnabled());
    dlg.show();
    EXPECT_EQ(Find<QLabel>(dlg, "lblListOfBackups")->text(), "List of stored database backups");
    Answer({ Doc("A", "PC-1", 3), Doc("B", "PC-2", 0), Doc("C", "PC-3", 1) });
    auto* list = Find<QListWidget>(dlg, "lstDBBackups");
    ASSERT_EQ(list->count(), 3);
    // Of the ages 3, 0 and 1 the newest is B at row 1: the list keeps the given order and the
    // newest is selected, its ID reported by the dialog.
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(dlg.CloudDBBackupId(), "B");
    // The program's today: the time for a backup of today, the date for older ones.
    const QLocale locale;
    EXPECT_EQ(list->item(1)->text(),
        "PC-2 at " + locale.toString(QTime(9, 0), QLocale::ShortFormat) + " by anna@example.org");
    EXPECT_EQ(list->item(0)->text(),
        "PC-1 at " + locale.toString(clock.Now().date().addDays(-3), QLocale::ShortFormat) + " by anna@example.org");
    EXPECT_TRUE(Find<QPushButton>(dlg, "btnRestoreDB")->isEnabled());
    const QStringList lines = Find<QPlainTextEdit>(dlg, "memDBInfo")->toPlainText().split('\n');
    // Details begin with the creation time; a second, equal Doc supplies the expected string.
    EXPECT_EQ(lines.first(), "Created at " + Doc("B", "PC-2", 0)->CreatedStr(true));
    EXPECT_TRUE(lines.contains("On PC PC-2"));
    EXPECT_TRUE(lines.contains("12 Journal entries"));
    EXPECT_TRUE(lines.contains("3 Categories"));
    EXPECT_TRUE(lines.contains("By anna@example.org"));
    EXPECT_FALSE(lines.contains("Id: B")); // debug lines only in debug mode
    EXPECT_FALSE(lines.join('\n').contains("Attention"));
}

TEST_F(DBInHLCloudTest, OtherDatabaseShowsTheAttentionLineAndDebugLines)
{
    // Set before Deps() is called, since its value is copied into the dependencies there.
    Debug = true;
    TfrmDBInHLCloud dlg(Deps());
    dlg.show();
    Answer({ Doc("A", "PC-1", 0, "db-other") });
    const QStringList lines = Find<QPlainTextEdit>(dlg, "memDBInfo")->toPlainText().split('\n');
    // In debug mode the ID line comes first, ahead of the creation time.
    EXPECT_EQ(lines.first(), "Id: A");
    EXPECT_TRUE(lines.contains("DB ID: db-other"));
    EXPECT_TRUE(lines.contains("Attention: Database does not match and cannot be sysnchronized with current!"));
    EXPECT_TRUE(Find<QPushButton>(dlg, "btnRestoreDB")->isEnabled()); // can still be restored
}

TEST_F(DBInHLCloudTest, NoConnectionAndEmptyAccountShowTheirTexts)
{
    // Without authorisation the label carries the state text and no list is asked for; the braces
    // destroy this dialog before the second is built.
    Authorised = false;
    {
        TfrmDBInHLCloud dlg(Deps());
        dlg.show();
        EXPECT_EQ(
            Find<QLabel>(dlg, "lblListOfBackups")->text(), "No active connection to Horalog cloud: Not signed in");
        EXPECT_EQ(ListRequests, 0);
    }
    Authorised = true;
    TfrmDBInHLCloud dlg(Deps());
    dlg.show();
    // A null list with a text makes that text the list's only, disabled entry, and nothing can be
    // restored.
    PendingList(nullptr, "No database backups in the cloud");
    auto* list = Find<QListWidget>(dlg, "lstDBBackups");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "No database backups in the cloud");
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(dlg, "btnRestoreDB")->isEnabled());
}

TEST_F(DBInHLCloudTest, RestoreAsksAndNoChangesNothing)
{
    TfrmDBInHLCloud dlg(Deps());
    dlg.show();
    Answer({ Doc("A", "PC-1", 2), Doc("B", "PC-2", 0) });
    // The scripted No answers the one question, given with its help topic, and no restore is
    // started.
    prompt.Answers = { TPromptAnswer::No };
    QTest::mouseClick(Find<QPushButton>(dlg, "btnRestoreDB"), Qt::LeftButton);
    ASSERT_EQ(prompt.Questions.size(), 1);
    // The question quotes the selected entry, row 1 being the newest backup B.
    EXPECT_EQ(prompt.Questions[0],
        "Do you really want to restore your database from the cloud backup \""
            + Find<QListWidget>(dlg, "lstDBBackups")->item(1)->text() + "\" and replace your current database?");
    EXPECT_EQ(prompt.HelpTopics, QStringList { "CloudBackup.htm" });
    EXPECT_FALSE(PendingRestore);
    EXPECT_FALSE(Find<QProgressBar>(dlg, "ProgressBar")->isVisible());

    prompt.Answers = { TPromptAnswer::Yes };
    QTest::mouseClick(Find<QPushButton>(dlg, "btnRestoreDB"), Qt::LeftButton);
    ASSERT_TRUE(PendingRestore);
    EXPECT_EQ(RestoredId, "B");
    EXPECT_TRUE(Find<QProgressBar>(dlg, "ProgressBar")->isVisible());
    // While restoring, creating a backup is disabled as well.
    EXPECT_FALSE(Find<QPushButton>(dlg, "btnCreateDBBackup")->isEnabled());
    // A click in the list while the restore runs does not offer a second one.
    Find<QListWidget>(dlg, "lstDBBackups")->setCurrentRow(0);
    EXPECT_FALSE(Find<QPushButton>(dlg, "btnRestoreDB")->isEnabled());
    // A final callback at 100 with the error flag set shows its message in red in the status
    // label.
    PendingRestore(100, "Database restore failed: Forbidden", true);
    auto* status = Find<QLabel>(dlg, "lblStatus");
    EXPECT_EQ(status->text(), "Database restore failed: Forbidden");
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(DBInHLCloudTest, SuccessfulBackupReloadsTheListAndSelectsTheNewOne)
{
    TfrmDBInHLCloud dlg(Deps());
    dlg.show();
    Answer({ Doc("A", "PC-1", 2) });
    QTest::mouseClick(Find<QPushButton>(dlg, "btnCreateDBBackup"), Qt::LeftButton);
    ASSERT_TRUE(PendingBackup);
    // Progress 50 moves the bar; 100 without error hides it and asks for the list again, so two
    // requests have been made.
    PendingBackup(50, "Database backup file created", false);
    EXPECT_EQ(Find<QProgressBar>(dlg, "ProgressBar")->value(), 50);
    PendingBackup(100, "Database backup uploaded", false);
    EXPECT_FALSE(Find<QProgressBar>(dlg, "ProgressBar")->isVisible());
    EXPECT_EQ(ListRequests, 2);
    // The reloaded list selects the newest backup N, and the create button stays off after the
    // backup.
    Answer({ Doc("A", "PC-1", 2), Doc("N", "PC-1", 0) });
    EXPECT_EQ(dlg.CloudDBBackupId(), "N");
    EXPECT_FALSE(Find<QPushButton>(dlg, "btnCreateDBBackup")->isEnabled());
}

TEST_F(DBInHLCloudTest, CommandShowsTheDialogModallyForOneUse)
{
    // Execute runs a modal loop, so the checks are queued with a zero timer and run inside it:
    // they find the active modal dialog, answer its list and click OK. The QPointer turns null
    // once the dialog is deleted.
    QPointer<TfrmDBInHLCloud> seen;
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<TfrmDBInHLCloud*>(QApplication::activeModalWidget());
        ASSERT_TRUE(seen);
        EXPECT_TRUE(seen->isModal());
        Answer({ Doc("A", "PC-1", 0) });
        QTest::mouseClick(seen->findChild<QPushButton*>("ButtonOk"), Qt::LeftButton);
    });
    EXPECT_EQ(TfrmDBInHLCloud::Execute(nullptr, Deps()), QDialog::Accepted);
    EXPECT_EQ(ListRequests, 1);
    EXPECT_TRUE(seen.isNull()); // released
}

TEST_F(DBInHLCloudTest, AnswersAfterTheDialogClosedGoNowhere)
{
    {
        // Each dialog is deleted while its request is still open; the kept callbacks are called
        // afterwards and must not reach the deleted dialog, so the test passes when nothing
        // crashes.
        auto* dlg = new TfrmDBInHLCloud(Deps());
        dlg->show();
        delete dlg; // closed while the list is on its way
    }
    PendingList(std::make_unique<TDBBackupList>(TDBBackupList { Doc("A", "PC-1", 0) }), QString());
    {
        auto* dlg = new TfrmDBInHLCloud(Deps());
        dlg->show();
        Answer({ Doc("A", "PC-1", 0) });
        QTest::mouseClick(dlg->findChild<QPushButton*>("btnCreateDBBackup"), Qt::LeftButton);
        delete dlg; // closed while the backup runs
    }
    PendingBackup(10, "Database backup created", false);
    PendingBackup(100, "Database backup uploaded", false);
    SUCCEED();
}

// Closing gives up a running backup; a running restore, which replaces the
// database file, keeps the dialog open until it has ended.
TEST_F(DBInHLCloudTest, ClosingCancelsABackupButWaitsForARestore)
{
    // Counts calls to CancelBackup across both dialogs.
    int cancels = 0;
    TDBInHLCloudDeps d = Deps();
    d.CancelBackup = [&cancels] { ++cancels; };
    {
        TfrmDBInHLCloud dlg(d);
        dlg.show();
        Answer({ Doc("A", "PC-1", 2) });
        QTest::mouseClick(Find<QPushButton>(dlg, "btnCreateDBBackup"), Qt::LeftButton);
        // Rejecting during a backup calls CancelBackup once and closes the dialog.
        dlg.reject();
        EXPECT_EQ(cancels, 1);
        EXPECT_FALSE(dlg.isVisible());
    }
    {
        TfrmDBInHLCloud dlg(d);
        dlg.show();
        Answer({ Doc("A", "PC-1", 2) });
        prompt.Answers = { TPromptAnswer::Yes };
        QTest::mouseClick(Find<QPushButton>(dlg, "btnRestoreDB"), Qt::LeftButton);
        ASSERT_TRUE(PendingRestore);
        // Rejecting during a restore leaves the dialog open; only after the restore's final
        // callback does a second reject close it.
        dlg.reject();
        EXPECT_TRUE(dlg.isVisible());
        PendingRestore(100, "Database backup restored and previous renamed as x", false);
        dlg.reject();
        EXPECT_FALSE(dlg.isVisible());
        // A finished backup is nothing to cancel.
        EXPECT_EQ(cancels, 1);
    }
}

} // namespace hl
