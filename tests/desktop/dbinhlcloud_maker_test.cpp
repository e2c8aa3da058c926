// The cloud backup dialog names who made every backup, also one whose
// document carries no e-mail address (an older program's, or one planted
// before the rules asked for it).
#include "core/encodings.h"
#include "desktop/dialogs/dbinhlcloud.h"
#include "support/fakes.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace hl {

// The list request's callback is kept instead of answered, so the backups handed to it afterwards
// are what the dialog lists; the cases cover a stored address, an empty one with a UID, and a
// blank one without a UID.
TEST(DBInHLCloudMaker, EveryBackupNamesItsMaker)
{
    test::TScriptedPrompt prompt;
    test::TFixedClock clock;
    TOnDBBackupRequest pending;
    TDBInHLCloudDeps d;
    // Only the list request matters here; the other dependencies are stubs so that the dialog can
    // be built.
    d.RequestListOfDBBackups = [&](TOnDBBackupRequest cb) { pending = std::move(cb); };
    d.CreateAndUploadDBBackup = [](TOnDBCloudBackup) {};
    d.RestoreDBFromCloudBackup = [](const QString&, TOnDBCloudBackup) {};
    d.CloudAuthorised = [] { return true; };
    d.CloudStateText = [] { return QString(); };
    d.DBID = "db-1";
    d.Prompt = &prompt;
    d.Clock = &clock;
    TfrmDBInHLCloud dlg(d);
    dlg.show();
    // Showing the dialog must already have asked for the list, else there is nothing to answer.
    ASSERT_TRUE(pending);

    struct TCase {
        const char* Mail;
        const char* UID;
        QString Maker;
    };
    // A lone space counts as no address, and with no UID either the maker gets the generic
    // wording.
    const TCase cases[] = {
        { "anna@example.org", "uid-1", QStringLiteral("anna@example.org") },
        { "", "uid-2", QStringLiteral("user uid-2") },
        { " ", "", QStringLiteral("an unknown user") },
    };
    auto list = std::make_unique<TDBBackupList>();
    int days = 0;
    for (const TCase& c : cases) {
        // The path is built from the day counter, so each of the three documents is distinct.
        auto doc = std::make_shared<TDBBackupDoc>(TDBBackupDoc::DBPath("-A", QString::number(days)), "demo");
        doc->SystemName = QStringLiteral("PC");
        doc->UserEMail = QString::fromLatin1(c.Mail);
        doc->UID = QString::fromLatin1(c.UID);
        // The pre-increment makes the backups one, two and three days old, at 09:00, so the list
        // is expected in case order, which lets item i be checked against cases[i].
        doc->Created = DateTimeToTDateTime(QDateTime(clock.Now().date().addDays(-++days), QTime(9, 0)));
        list->push_back(doc);
    }
    // An empty error text alongside a list is a successful answer.
    pending(std::move(list), QString());
    auto* box = dlg.findChild<QListWidget*>(QStringLiteral("lstDBBackups"));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), static_cast<int>(std::size(cases)));
    auto* details = dlg.findChild<QPlainTextEdit*>(QStringLiteral("memDBInfo"));
    ASSERT_NE(details, nullptr);
    for (int i = 0; i < box->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(box->item(i)->text().endsWith(" by " + cases[i].Maker)) << box->item(i)->text().toStdString();
        box->setCurrentRow(i);
        // Clicking the item's centre, after making it the current row, fills the details box with
        // that backup's lines.
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(i)).center());
        EXPECT_TRUE(details->toPlainText().split('\n').contains("By " + cases[i].Maker))
            << details->toPlainText().toStdString();
    }
}

} // namespace hl
