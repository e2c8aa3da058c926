/*
 * Drives the settings dialog through its widgets on a demo database and checks what reaches the
 * Control table, the program settings, the ini and the prompt recorder. Each test builds a
 * TFormSettings from DemoContext and DemoSettingsDeps and calls PrepareGeneral or PreparePrint
 * before touching any widget. It then sets controls and clicks "&Ok", Cancel or another button.
 * Database switches are made by choosing an entry in ComboDBFolder or ComboDBFile and emitting
 * activated, as a user pick would. The setup path runs through a stubbed wizard, terminate hook
 * and service runner, and prompt Answers are queued before any click that asks.
 */
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/dbcandidate.h"
#include "core/settings.h"
#include "desktop/dialogs/formsettings.h"
#include "formsettings_fixture.h"
#include "reports/reportsettingssection.h"
#include "support/demodb.h"
#include "support/tempdb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Gives a null QVariant when the row is absent, so a test can check isNull to tell "never
    // written" apart from an empty value.
    QVariant ControlValue(TDatabase& db, const QString& name)
    {
        const auto v = db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName=?"), { name });
        return v ? *v : QVariant();
    }

    // scalar's result is dereferenced directly, so the database must have an AuditTrail table.
    int AuditCount(TDatabase& db) { return db.scalar(QStringLiteral("SELECT Count(*) FROM AuditTrail"))->toInt(); }

    // A database made by the service program's code with the given Control
    // "Version" (or without a Control table) and a marker row.
    QString MakeDatabase(const QString& folder, const QString& name, const QString& version, const QString& marker)
    {
        // The database is made in a temporary folder that is deleted when this function returns,
        // so only the copy at folder/name survives. The inner block ends db's lifetime before the
        // copy is taken.
        QTemporaryDir tmp;
        const QString made = test::CreateTestDatabase(tmp.path());
        {
            TDatabase db;
            db.open(made);
            // Only a null QString drops the Control table, leaving no version and no marker. An
            // empty but non-null string would be written as the version instead.
            if (version.isNull()) {
                db.exec(QStringLiteral("DROP TABLE Control"));
            } else {
                db.exec(QStringLiteral("UPDATE Control SET CtrlVal=? WHERE CtrlName='Version'"), { version });
                db.exec(QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal) VALUES('Marker', ?)"),
                    { marker });
            }
        }
        const QString target = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(QFile::copy(made, target));
        return target;
    }

    // The same field order as the print fixture: section is built after demo and layout, which it
    // receives.
    class FormSettingsTest : public ::testing::Test {
    protected:
        FormSettingsTest()
            : section(layout, demo.Stores().Settings(), demo.DM().Control(), demo.DM().Audit())
        {
            demo.Stores().Settings().LoadIni();
        }

        // A failing swap can be injected here; the default empty TSwapFile leaves the dialog's own
        // swap in place.
        std::unique_ptr<TFormSettings> MakeForm(TSwapFile swap = {})
        {
            return std::make_unique<TFormSettings>(
                test::DemoContext(demo), test::DemoSettingsDeps(layout, std::move(swap)));
        }

        // Presses Setup with the wizard choosing `chosen` (and `cmd`, a job for
        // the service program); returns how often the program was ended.
        int RunSetup(const QString& chosen, const TServiceCommand& cmd, IServiceRunner* service = nullptr)
        {
            // current is captured before the dialog exists, so the wizard stub can check that it
            // was handed the database the program is on. The stub and the terminate hook capture
            // locals by reference; this is only sound because form is a local that dies before
            // they do. ended counts every call to Terminate, so a second end would show as 2.
            const QString current = demo.DM().DBFileName;
            int ended = 0;
            TFormSettingsDeps d = test::DemoSettingsDeps(layout);
            d.Service = service;
            d.RunSetupWizard = [&](const QString& file, QString* result, TServiceCommand* job) {
                EXPECT_EQ(file, current);
                *result = chosen;
                *job = cmd;
                return TWizardResult::Ok;
            };
            d.Terminate = [&ended] { ++ended; };
            TFormSettings form(test::DemoContext(demo), std::move(d));
            form.PrepareGeneral();
            form.Tabs->setCurrentIndex(TFormSettings::tbDatabase);
            // The Setup button is reached by its object name, as it is not a public member of the
            // form.
            QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("SetupButton")), Qt::LeftButton);
            return ended;
        }

        TDatabase& Db() { return demo.DM().Db(); }
        // The journal reads the database the data module is on.
        int JournalRows() { return Db().scalar(QStringLiteral("SELECT Count(*) FROM Journal"))->toInt(); }

        // setCurrentIndex alone does not emit QComboBox::activated, which Qt sends only for user
        // picks, so the signal is emitted by hand to run the dialog's handler. MatchStartsWith is
        // used because backup entries carry a date suffix after the file name.
        void ChooseBackup(TFormSettings& form, const QString& name)
        {
            form.Tabs->setCurrentIndex(TFormSettings::tbDatabase);
            const int i = form.ComboDBFile->findText(name, Qt::MatchStartsWith);
            ASSERT_GE(i, 0) << name.toStdString();
            form.ComboDBFile->setCurrentIndex(i);
            Q_EMIT form.ComboDBFile->activated(i);
        }

        test::TDemoData demo;
        TReportSettings layout;
        TReportSettingsSection section;
    };

    // Editing "17:30" and finishing the edit rounds it down to "17:00". Clicking "&Ok" then stores
    // 170000 and adds at least one audit row.
    TEST_F(FormSettingsTest, TheWorkingDayEndsOnAWholeHour)
    {
        auto form = MakeForm();
        form->PrepareGeneral();
        const int audits = AuditCount(Db());
        form->EditEvening->setText(QStringLiteral("17:30"));
        Q_EMIT form->EditEvening->editingFinished();
        EXPECT_EQ(form->EditEvening->text(), QStringLiteral("17:00"));
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        EXPECT_EQ(ControlValue(Db(), QStringLiteral("Calendar.Evening")).toInt(), 170000);
        EXPECT_GT(AuditCount(Db()), audits);
        EXPECT_EQ(form->result(), QDialog::Accepted);
    }

    // Every existing holiday is first deleted, each deletion answered Yes, and the button is
    // enabled by hand. A fixed 1 August is then added, followed by a dated 1 August 2030 on the
    // same day. The first replace question is cancelled, which keeps the panel open; the second is
    // answered Yes. Both must remain, stored as "1.8.0|" and "1.8.30|".
    TEST_F(FormSettingsTest, AFixedAndADatedHolidayOnTheSameDayBothRemain)
    {
        auto form = MakeForm();
        form->PrepareGeneral();
        form->show();
        form->Tabs->setCurrentIndex(TFormSettings::tbHolidays);
        // Start from a calendar without 1 August.
        form->ListHolidays->setCurrentRow(0);
        while (form->ListHolidays->count() > 0) {
            demo.Prompt.Answers = { TPromptAnswer::Yes };
            form->ListHolidays->setCurrentRow(0);
            form->ButtonDeleteHoliday->setEnabled(true);
            QTest::mouseClick(form->ButtonDeleteHoliday, Qt::LeftButton);
        }
        // Clearing here leaves only the questions asked by the two ButtonSetHoliday clicks, which
        // must be exactly two ReplaceHoliday questions.
        demo.Prompt.Questions.clear();
        QTest::mouseClick(form->ButtonNewHoliday, Qt::LeftButton);
        form->RadioFixed->setChecked(true);
        form->SpinDay->setValue(1);
        form->SpinMonth->setValue(8);
        QTest::mouseClick(form->ButtonSetHoliday, Qt::LeftButton);
        EXPECT_FALSE(form->ListHolidays->findItems(QStringLiteral(" 1. 8 (fixed)"), Qt::MatchExactly).isEmpty());

        QTest::mouseClick(form->ButtonNewHoliday, Qt::LeftButton);
        form->RadioDated->setChecked(true);
        form->EditHolidayDate->setDate(QDate(2030, 8, 1));
        demo.Prompt.Answers = { TPromptAnswer::Cancel };
        QTest::mouseClick(form->ButtonSetHoliday, Qt::LeftButton);
        EXPECT_FALSE(form->PanelNewHoliday->isHidden()); // Cancel keeps the panel open
        demo.Prompt.Answers = { TPromptAnswer::Yes };
        QTest::mouseClick(form->ButtonSetHoliday, Qt::LeftButton);
        EXPECT_EQ(demo.Prompt.Questions, QStringList(2, SettingsTexts::ReplaceHoliday));
        EXPECT_TRUE(form->PanelNewHoliday->isHidden());
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);

        const TProgramSettings& s = demo.Stores().Settings();
        EXPECT_TRUE(s.Feiertag.Fixed(8, 1));
        EXPECT_TRUE(s.Feiertag.Dated().contains(QDate(2030, 8, 1)));
        const QString stored = ControlValue(Db(), QStringLiteral("Calendar.Freedays")).toString();
        EXPECT_TRUE(stored.contains(QStringLiteral("1.8.0|"))) << stored.toStdString();
        EXPECT_TRUE(stored.contains(QStringLiteral("1.8.30|"))) << stored.toStdString();
    }

    // Rows are deleted until one remains, then the last is deleted too. The list is then left with
    // the NewCurrency placeholder at rate 1, not with no entry at all.
    TEST_F(FormSettingsTest, DeletingTheLastCurrencyLeavesThePlaceholder)
    {
        auto form = MakeForm();
        form->PrepareGeneral();
        while (form->GridCurrency->rowCount() > 1) {
            form->GridCurrency->setCurrentCell(0, 0);
            QTest::mouseClick(form->ButtonDelCurrency, Qt::LeftButton);
        }
        form->GridCurrency->setCurrentCell(0, 0);
        QTest::mouseClick(form->ButtonDelCurrency, Qt::LeftButton);
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        // The row's "1.0" is kept as the list keeps every rate.
        EXPECT_EQ(
            demo.Stores().Settings().ExpDefFCurr, QStringList { SettingsTexts::NewCurrency + QStringLiteral("=1") });
    }

    // Picking the second folder makes a change pending, yet the data module stays on its file. The
    // candidate is only examined aside, and the journal still reads. While the change is pending,
    // the page switch is refused. Cancel drops it. A later print-only session's "&Ok" must store
    // its own checkbox without moving the database or touching the other folder's file.
    TEST_F(FormSettingsTest, ACancelledFolderChangeIsNotPerformedByALaterPrintOk)
    {
        QTemporaryDir other;
        test::CreateTestDatabase(other.path());
        const QString current = demo.DM().DBFileName;
        demo.Stores().Settings().RecentDBFolders = { demo.Folder(), other.path() };
        auto form = MakeForm();
        form->PrepareGeneral();
        form->Tabs->setCurrentIndex(TFormSettings::tbDatabase);
        form->ComboDBFolder->setCurrentIndex(1);
        Q_EMIT form->ComboDBFolder->activated(1);
        ASSERT_TRUE(form->DBFileChanged());
        EXPECT_EQ(demo.DM().DBFileName, current);
        EXPECT_GT(JournalRows(), 0); // the candidate was looked at aside
        form->Tabs->setCurrentIndex(TFormSettings::tbGeneral);
        EXPECT_EQ(form->Tabs->currentIndex(), TFormSettings::tbDatabase); // refused while pending
        QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
        EXPECT_FALSE(form->DBFileChanged());

        form->PreparePrint();
        EXPECT_EQ(form->Tabs->currentIndex(), TFormSettings::tbPrint);
        EXPECT_FALSE(form->Tabs->isTabVisible(TFormSettings::tbGeneral));
        const bool repType = layout.RepTypePrint;
        form->CheckRepType->setChecked(!repType);
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        EXPECT_EQ(demo.DM().DBFileName, current);
        EXPECT_TRUE(QFile::exists(other.filePath(QStringLiteral("Horalog.sdb"))));
        EXPECT_EQ(ControlValue(Db(), QStringLiteral("Printer.RepTypePrint")).toBool(), !repType);
    }

    // A folder without Horalog.sdb names the missing file in one message and leaves no change
    // pending. The journal still reads, showing the program stayed on its database.
    TEST_F(FormSettingsTest, AMissingFolderIsRefusedAndTheProgramStaysOnItsDatabase)
    {
        QTemporaryDir empty;
        demo.Stores().Settings().RecentDBFolders = { demo.Folder(), empty.path() };
        auto form = MakeForm();
        form->PrepareGeneral();
        form->ComboDBFolder->setCurrentIndex(1);
        Q_EMIT form->ComboDBFolder->activated(1);
        EXPECT_FALSE(form->DBFileChanged());
        EXPECT_EQ(
            demo.Prompt.Messages.value(0), QStringLiteral("Database file %1/Horalog.sdb not found").arg(empty.path()));
        EXPECT_GT(JournalRows(), 0);
    }

    // accepted is only checked when version is non-null. A null version expects an EDatabaseError
    // to be thrown instead.
    struct TBackupCase {
        const char* version; // null: no Control table
        bool accepted;
    };

    // The cases are run under both C and German so that a version text is never parsed with the
    // user's decimal comma. Only "2.0" is accepted. A file without a Control table throws rather
    // than returning false.
    TEST_F(FormSettingsTest, BackupsAreRestoredOnlyFromAVersionThisProgramKnowsInEveryLocale)
    {
        const QLocale before;
        // Older than 2.0 needs the migration; newer than this program cannot be used by it.
        const QList<TBackupCase> cases { { "1", false }, { "abc", false }, { nullptr, false }, { "2.0", true },
            { "3", false } };
        for (const QLocale& locale : { QLocale(QLocale::C), QLocale(QLocale::German) }) {
            QLocale::setDefault(locale);
            for (const TBackupCase& c : cases) {
                SCOPED_TRACE(std::string(c.version ? c.version : "no Control") + " " + locale.name().toStdString());
                // The same temporary name is reused and removed on every pass, so each check sees
                // only its own file.
                const QString file = MakeDatabase(QDir::tempPath(), QStringLiteral("hl_candidate.sdb"),
                    c.version ? QString::fromLatin1(c.version) : QString(), QStringLiteral("x"));
                if (c.version)
                    EXPECT_EQ(IsValidDatabaseFile(file), c.accepted);
                else
                    EXPECT_THROW(IsValidDatabaseFile(file), EDatabaseError);
                QFile::remove(file);
            }
        }
        // The default locale is only restored if nothing throws before this point. An ASSERT
        // failure inside the loop would skip it.
        QLocale::setDefault(before);
    }

    // Each refused backup shows one message, the dialog is not accepted, the file stays on disk
    // and the program keeps reading its journal. For "1" and "abc" the message must name the path
    // and version text, and every "Back_" entry must be gone from the list. For the file without
    // Control, only the message count is checked.
    TEST_F(FormSettingsTest, ARefusedBackupStaysAndIsDroppedFromTheList)
    {
        // A version text this program never writes is named as such.
        const QString noVersion
            = QStringLiteral("The database %1 has the version \"%2\", which is no version of a Horalog database");
        const QString file = demo.Folder() + QStringLiteral("/Back_250101120000_HL.sdb");
        const QList<QPair<QString, QString>> refused { { QStringLiteral("1"),
                                                           noVersion.arg(file, QStringLiteral("1")) },
            { QStringLiteral("abc"), noVersion.arg(file, QStringLiteral("abc")) }, { QString(), QString() } };
        for (const auto& [version, message] : refused) {
            SCOPED_TRACE(version.toStdString());
            const QString backup = MakeDatabase(
                demo.Folder(), QStringLiteral("Back_250101120000_HL.sdb"), version, QStringLiteral("backup"));
            demo.Prompt.Messages.clear();
            auto form = MakeForm();
            // As in the program: the reconnect after the refusal reloads the dialog.
            demo.DM().SetSettingsDialog(form.get());
            form->PrepareGeneral();
            ChooseBackup(*form, QStringLiteral("Back_250101120000_HL.sdb (01/Jan/25 12:00:00)"));
            QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
            ASSERT_EQ(demo.Prompt.Messages.size(), 1);
            if (!message.isEmpty()) {
                EXPECT_EQ(demo.Prompt.Messages.first(), message);
                EXPECT_EQ(form->ComboDBFile->findText(QStringLiteral("Back_"), Qt::MatchStartsWith), -1);
            }
            EXPECT_NE(form->result(), QDialog::Accepted);
            EXPECT_TRUE(QFile::exists(backup));
            EXPECT_GT(JournalRows(), 0);
            demo.DM().SetSettingsDialog(nullptr);
            QFile::remove(backup);
        }
    }

    TEST_F(FormSettingsTest, ARestoreSwapsTheBackupInAndKeepsTheReplacedFile)
    {
        // "2.0" with a decimal comma in the user's number format.
        const QLocale before;
        QLocale::setDefault(QLocale::German);
        // The scope guard restores the default locale even if a failed ASSERT leaves the test
        // early.
        const auto restoreLocale = qScopeGuard([before] { QLocale::setDefault(before); });
        const QString backup = MakeDatabase(demo.Folder(), QStringLiteral("Back_250101120000_HL.sdb"),
            QStringLiteral("2.0"), QStringLiteral("restored"));
        auto form = MakeForm();
        form->PrepareGeneral();
        ChooseBackup(*form, QStringLiteral("Back_250101120000_HL.sdb"));
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        EXPECT_TRUE(demo.Prompt.Messages.isEmpty()) << demo.Prompt.Messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        // The backup file itself is gone, swapped in as the current database. The database it
        // replaced survives under a new backup name taken from the demo clock, and that file must
        // still pass IsValidDatabaseFile.
        EXPECT_FALSE(QFile::exists(backup));
        const QString replaced = demo.Folder() + QStringLiteral("/Back_260318090000_HL.sdb");
        EXPECT_TRUE(QFile::exists(replaced));
        EXPECT_TRUE(IsValidDatabaseFile(replaced));
        EXPECT_EQ(ControlValue(Db(), QStringLiteral("Marker")).toString(), QStringLiteral("restored"));
    }

    TEST_F(FormSettingsTest, AFailedSwapKeepsTheOldDatabaseInPlace)
    {
        const QString backup = MakeDatabase(demo.Folder(), QStringLiteral("Back_250101120000_HL.sdb"),
            QStringLiteral("2.0"), QStringLiteral("restored"));
        const int rows = JournalRows();
        // The swap stub refuses every call and fills the fourth argument with "injected". That
        // text must appear verbatim in the rename message.
        auto form = MakeForm([](const QString&, const QString&, const QString&, QString* error) {
            *error = QStringLiteral("injected");
            return false;
        });
        form->PrepareGeneral();
        ChooseBackup(*form, QStringLiteral("Back_250101120000_HL.sdb"));
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        EXPECT_EQ(demo.Prompt.Messages,
            QStringList { QStringLiteral("Error during rename of %1 to %2: injected")
                              .arg(backup, demo.Folder() + QStringLiteral("/Horalog.sdb")) });
        EXPECT_NE(form->result(), QDialog::Accepted);
        EXPECT_TRUE(QFile::exists(backup));
        // An unchanged journal count and a missing Marker show that the failed swap left the old
        // database open and untouched.
        EXPECT_EQ(JournalRows(), rows);
        EXPECT_TRUE(ControlValue(Db(), QStringLiteral("Marker")).isNull());
    }

    TEST_F(FormSettingsTest, TheFileListShowsTheBackupsWithTheirDates)
    {
        QTemporaryDir dir;
        for (const char* name : { "Horalog.sdb", "Back_240229235959_HL.sdb", "Back_XX_HL.sdb", "other.sdb" }) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // other.sdb is left out of the list. Back_XX_HL.sdb is listed without a date because its
        // name holds none to read. The dated backup shows its time as "(29/Feb/24 23:59:59)". The
        // expected order is exactly Horalog.sdb, Back_XX, then the dated backup.
        EXPECT_EQ(TFormSettings::DatabaseFileList(dir.path()),
            (QStringList { QStringLiteral("Horalog.sdb"), QStringLiteral("Back_XX_HL.sdb"),
                QStringLiteral("Back_240229235959_HL.sdb (29/Feb/24 23:59:59)") }));
    }

    // An empty service command means no job is run. The program must still end exactly once, with
    // the chosen file recorded both in the data module and as the DBSLPath folder in the ini. The
    // current file must not be moved.
    TEST_F(FormSettingsTest, TheWizardsChoiceIsRecordedAndTheProgramEnds)
    {
        QTemporaryDir other;
        const QString chosen = other.filePath(QStringLiteral("Horalog.sdb"));
        const QString current = demo.DM().DBFileName;
        EXPECT_EQ(RunSetup(chosen, {}), 1);
        EXPECT_EQ(demo.DM().DBFileName, chosen);
        // Both sides are cleaned so separators and trailing slashes do not decide the comparison.
        EXPECT_EQ(QDir::cleanPath(demo.Ini().ReadString(QStringLiteral("DBSLPath"))), QDir::cleanPath(other.path()));
        EXPECT_TRUE(QFile::exists(current)); // nothing moved
    }

    TEST_F(FormSettingsTest, AFailedSetupJobIsExplainedBeforeTheProgramEnds)
    {
        // The stub service records each run as program plus arguments and always exits with code
        // 3. Its waits do nothing, so no real process or event loop is involved.
        struct TService : IServiceRunner {
            QStringList Runs;
            QString ServiceExeFileName() const override { return QStringLiteral("/opt/hl/hlservice"); }
            bool FileExists(const QString&) const override { return true; }
            int ExecAndWait(const QString& program, const QStringList& arguments) override
            {
                Runs << program + u' ' + arguments.join(u' ');
                return 3;
            }
            void WaitForServiceWork(const QString&, const QDateTime&) override { }
            void ProcessMessages() override { }
        } service;
        QTemporaryDir other;
        const QString chosen = other.filePath(QStringLiteral("Horalog.sdb"));
        const TServiceCommand job { QStringLiteral("/opt/hl/hlservice"), { QStringLiteral("Install"), chosen } };
        EXPECT_EQ(RunSetup(chosen, job, &service), 1);
        // The job runs exactly once. Its failure is reported in a single message before Terminate
        // is counted.
        EXPECT_EQ(service.Runs, QStringList { QStringLiteral("/opt/hl/hlservice Install ") + chosen });
        ASSERT_EQ(demo.Prompt.Messages.size(), 1);
        EXPECT_TRUE(demo.Prompt.Messages[0].startsWith(QStringLiteral("The service program ended with exit code 3.")))
            << demo.Prompt.Messages[0].toStdString();
    }

    // Category rights are denied, so enabling categories shows LabelNoRights. Unchecking
    // categories resets the sum combo to index 0. Unchecking RefNo clears and disables AutoRefNo.
    // For time formats, setting the time combo to 0 while print is already 0 asks nothing.
    // Switching to 1 asks once, and Yes moves print to 1. Setting print back to 0 asks again, and
    // No leaves the time format at 1. That makes exactly two questions.
    TEST_F(FormSettingsTest, ControlsFollowTheirSwitches)
    {
        auto form = MakeForm();
        form->SetCategoryRight([] { return false; });
        form->PrepareGeneral();
        form->CheckCategories->setChecked(false);
        EXPECT_FALSE(form->ComboSumCat->isEnabled());
        EXPECT_EQ(form->ComboSumCat->currentIndex(), 0);
        form->CheckCategories->setChecked(true);
        EXPECT_TRUE(form->ComboSumCat->isEnabled());
        EXPECT_FALSE(form->LabelNoRights->isHidden());
        form->ComboSumCat->setCurrentIndex(2);
        form->CheckCategories->setChecked(false);
        EXPECT_EQ(form->ComboSumCat->currentIndex(), 0);

        form->CheckRefNo->setChecked(true);
        form->CheckAutoRefNo->setChecked(true);
        form->CheckRefNo->setChecked(false);
        EXPECT_FALSE(form->CheckAutoRefNo->isChecked());
        EXPECT_FALSE(form->CheckAutoRefNo->isEnabled());

        form->CheckDefaultTexts->setChecked(false);
        EXPECT_TRUE(form->EditExpTitle->isEnabled());
        form->CheckDefaultTexts->setChecked(true);
        EXPECT_FALSE(form->EditExpSum->isEnabled());

        // Differing time formats: Yes makes both alike, No leaves them apart.
        demo.Prompt.Answers = { TPromptAnswer::Yes };
        form->ComboPrintTimeFormat->setCurrentIndex(0);
        form->ComboTimeFormat->setCurrentIndex(0);
        form->ComboTimeFormat->setCurrentIndex(1);
        EXPECT_EQ(form->ComboPrintTimeFormat->currentIndex(), 1);
        demo.Prompt.Answers = { TPromptAnswer::No };
        form->ComboPrintTimeFormat->setCurrentIndex(0);
        EXPECT_EQ(form->ComboTimeFormat->currentIndex(), 1);
        EXPECT_EQ(demo.Prompt.Questions, QStringList(2, SettingsTexts::TimeFormats));
    }

    // Help is disabled right after construction and works only once PrepareGeneral has run. Each
    // main page has its own topic. On the print page the topic follows the inner print tab: tab 1
    // gives "se_printhead.htm", while tab 3 gives no topic at all.
    TEST_F(FormSettingsTest, HelpFollowsThePageAndNeedsAHandler)
    {
        auto form = MakeForm();
        EXPECT_FALSE(form->ButtonHelp->isEnabled());
        form->PrepareGeneral();
        const QList<QPair<int, QString>> topics { { TFormSettings::tbGeneral, QStringLiteral("se_allgemein.htm") },
            { TFormSettings::tbHolidays, QStringLiteral("se_feiertage.htm") },
            { TFormSettings::tbExpenses, QStringLiteral("se_spesen.htm") } };
        for (const auto& [tab, topic] : topics) {
            form->Tabs->setCurrentIndex(tab);
            EXPECT_EQ(form->HelpTopic(), topic);
        }
        form->Tabs->setCurrentIndex(TFormSettings::tbPrint);
        form->PrintTabs->setCurrentIndex(1);
        EXPECT_EQ(form->HelpTopic(), QStringLiteral("se_printhead.htm"));
        form->PrintTabs->setCurrentIndex(3);
        EXPECT_TRUE(form->HelpTopic().isEmpty());
    }

} // namespace
} // namespace hl
