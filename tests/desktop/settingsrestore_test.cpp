// A database that comes back (a backup restored on the settings dialog's
// database page, or a reconnect as after a cloud restore) brings its settings
// into the main window at once: its categories off hide the Category page.

#include "apprun_fixture.h"

#include "core/controlif.h"
#include "core/datastores.h"
#include "core/settings.h"
#include "desktop/dialogs/formsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>

namespace hl::test {
namespace {

    void SetCategories(TFormSettings& settings, bool on)
    {
        settings.PrepareGeneral();
        settings.CheckCategories->setChecked(on);
        QTest::mouseClick(settings.ButtonOk, Qt::LeftButton);
    }

    TEST(SettingsRestore, TheMainWindowFollowsTheSettingsOfARestoredDatabase)
    {
        TAppRun run;
        TFormMain* main = run.StartAndLogIn(QStringLiteral("SERVICE"), QStringLiteral("plomtavu"));
        ASSERT_NE(main, nullptr);
        TFormSettings* settings = run.App().FormSettings();
        ASSERT_NE(settings, nullptr);
        TDataMain& dm = *run.App().DataMain();

        // A backup of the database as it is now: categories off.
        const QString folder = QFileInfo(dm.DBFileName).absolutePath();
        const QString backupName = QStringLiteral("Back_260301120000_HL.sdb");
        dm.DisconnectDB();
        ASSERT_TRUE(QFile::copy(dm.DBFileName, folder + QLatin1Char('/') + backupName));
        ASSERT_TRUE(dm.ConnectDB(false));

        SetCategories(*settings, true);
        ASSERT_TRUE(main->Pages()->isTabVisible(pgCategory));
        main->ActivatePage(pgCategory);
        ASSERT_EQ(main->ActivePage(), pgCategory);

        // Restored on the database page: the page goes at once.
        settings->PrepareGeneral();
        settings->Tabs->setCurrentIndex(TFormSettings::tbDatabase);
        const int item = settings->ComboDBFile->findText(backupName, Qt::MatchStartsWith);
        ASSERT_GE(item, 0);
        settings->ComboDBFile->setCurrentIndex(item);
        Q_EMIT settings->ComboDBFile->activated(item);
        QTest::mouseClick(settings->ButtonOk, Qt::LeftButton);
        ASSERT_EQ(settings->result(), QDialog::Accepted);
        EXPECT_FALSE(run.App().Stores()->Settings().UseWorkCat);
        EXPECT_FALSE(main->Pages()->isTabVisible(pgCategory));
        EXPECT_EQ(main->ActivePage(), pgJournal);

        // A reconnect to a database with categories on (as a cloud restore
        // makes) brings the page back.
        dm.Control().WriteControlBool(QStringLiteral("Options"), QStringLiteral("UseWorkCat"), true, csGlobal);
        dm.DisconnectDB();
        ASSERT_TRUE(dm.ConnectDB(true));
        EXPECT_TRUE(run.App().Stores()->Settings().UseWorkCat);
        EXPECT_TRUE(main->Pages()->isTabVisible(pgCategory));
        main->close();
    }

} // namespace
} // namespace hl::test
