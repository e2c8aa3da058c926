/*
 * Tests for the reorganisation and migration wizard, driven through the real service window on a
 * database built by the service's own creation code. The fixture fills the database with known
 * counts, injects a fixed clock, a scripted prompt and a wizard factory, and keeps a raw pointer
 * to the wizard the form creates. Start builds and shows the form for one mode and waits until the
 * wizard is showing. Tests then click Next, Back and Cancel and read the page index, the texts and
 * the selections. Others run the whole reorganisation and inspect the log lines and the temporary
 * database it leaves behind.
 */
#include "service/framereorgdb.h"

#include "core/db.h"
#include "service/dbcreate.h"
#include "service/reorgtexts.h"
#include "support/fakes.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::TFixedClock;
    using test::TScriptedPrompt;

    // The backup file name is derived from this moment as yymmddhhmmss: 2026-03-17 09:05:07 gives
    // Back_260317090507_HL.sdb. The info test also expects the deletion date to default to 1
    // January 2026.
    const QDateTime kStart(QDate(2026, 3, 17), QTime(9, 5, 7));

    // The source texts break lines with '\r', but the labels are expected to show '\n', so
    // expected texts are converted before they are compared.
    QString Shown(const QString& text) { return QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

    // The service window with the real wizard on a database made by the
    // service program's creation code.
    class ReorgWizard : public ::testing::Test {
    protected:
        // The order matters: the database must exist before SetCounts opens it, and every option
        // must be set before Start, because the form takes the options when it is constructed.
        void SetUp() override
        {
            ASSERT_TRUE(fDir.isValid());
            root = fDir.path() + u'/';
            dbFile = root + QStringLiteral("Horalog.sdb");
            InstallDatabaseFile(dbFile, false, clock);
            // Tests rely on these defaults: 3 cost centres, 2 persons and 10 journal entries,
            // which split 5 to each person.
            SetCounts(3, 2, 10);
            options.TickInterval = 5;
            options.SlowTickInterval = 10;
            options.Prompt = &prompt;
            options.Clock = &clock;
            options.IniFileName = root + QStringLiteral("cfg/Horalog.ini");
            // /bin/true exits at once with success and does nothing, so the temporary database is
            // still there after a run for the tests to open.
            options.ExecutablePath = QStringLiteral("/bin/true"); // the swap process is another test's matter
            // The form calls this factory when it needs the wizard, so `unattended` is read at
            // that moment and must be set before the form is built. The form takes ownership. The
            // stored raw pointer is valid only while the form lives.
            options.ReorgWizardFactory = [this](TFormService& form) {
                auto w = std::make_unique<TFrameReorgDB>(form, clock, unattended);
                w->SelectionPauseMs = 30;
                // Each beep is counted instead of sounded, so a rejected Next can be checked by
                // number.
                w->Beep = [this] { ++beeps; };
                wizard = w.get();
                return w;
            };
        }

        // Cost centres (in groups Top/Middle), persons and journal entries.
        void SetCounts(int costs, int persons, int entries)
        {
            // Everything is deleted and refilled inside one transaction, so repeated calls start
            // from empty tables. Group 2 'Middle' has group 1 'Top' as its parent.
            TDatabase db;
            db.open(dbFile);
            TTransaction t(db);
            db.execScript(QStringLiteral("DELETE FROM Cost; DELETE FROM Pers; DELETE FROM Journal; DELETE FROM CostGrp;"
                                         "INSERT INTO CostGrp VALUES (1,'Top',0,NULL),(2,'Middle',1,NULL);"));
            // Cost ids are i*10 (10, 20, 30). The first cost has group 0 and is listed as a bare
            // name. The others sit in group 2 and are listed as "Top/Middle/Cn".
            for (int i = 1; i <= costs; ++i)
                db.exec(QStringLiteral("INSERT INTO Cost(CostId, CostName, Color, GroupID) VALUES (?,?,0,?)"),
                    { i * 10, QStringLiteral("C%1").arg(i), i == 1 ? 0 : 2 });
            for (int i = 1; i <= persons; ++i)
                db.exec(QStringLiteral("INSERT INTO Pers(PersID, FirstName, LastName, Style) VALUES (?,?,?,0)"),
                    { i, QStringLiteral("First%1").arg(i), QStringLiteral("Last%1").arg(i) });
            // Entries are spread round-robin. With 2 persons, entries 0..9 go to persons
            // 1,2,1,2,…, so deleting person 2 removes 5 entries. qMax(1, …) prevents a modulo by
            // zero when the count is 0.
            for (int i = 0; i < entries; ++i)
                db.exec(QStringLiteral("INSERT INTO Journal VALUES (?,80000,?,?,90000,10000,'',0)"),
                    { 46000 + i, 1 + i % qMax(1, persons), 10 * (1 + i % qMax(1, costs)) });
            t.commit();
        }

        // The spy is attached right after construction so it cannot miss the termination signal.
        // The wait of up to 10 s lasts until the notebook reaches page 1, by which time the
        // factory must have run.
        void Start(const QString& mode)
        {
            form = std::make_unique<TFormService>(QStringList { mode, dbFile }, options);
            terminated = std::make_unique<QSignalSpy>(form.get(), &TFormService::ApplicationTerminate);
            form->show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return form->Notebook->currentIndex() == 1; }, 10000));
            ASSERT_NE(wizard, nullptr);
        }
        int Page() const { return wizard->PageControl->currentIndex(); }
        void Next() { QTest::mouseClick(wizard->ButtonNext, Qt::LeftButton); }
        void Back() { QTest::mouseClick(wizard->ButtonBack, Qt::LeftButton); }
        // Sets the check state directly rather than by clicking, so the test does not depend on
        // where the check box is drawn.
        static void Check(QListWidget* list, int row) { list->item(row)->setCheckState(Qt::Checked); }

        QTemporaryDir fDir;
        QString root, dbFile;
        TScriptedPrompt prompt;
        TFixedClock clock { kStart };
        TServiceOptions options;
        bool unattended = false;
        TFrameReorgDB* wizard = nullptr;
        int beeps = 0;
        std::unique_ptr<TFormService> form;
        std::unique_ptr<QSignalSpy> terminated;
    };

    TEST_F(ReorgWizard, InfoPageShowsTheFilesAndTheCountsWithTheirColours)
    {
        Start(QStringLiteral("Reorg"));
        EXPECT_EQ(Page(), TFrameReorgDB::pgInfo);
        EXPECT_EQ(wizard->PanelTitle->text(), QStringLiteral("Information"));
        EXPECT_EQ(wizard->Label1->text(), Shown(reorgtext::sLabel1Database));
        EXPECT_EQ(wizard->Label1Backup->text(), Shown(reorgtext::sLabel1Backup));
        EXPECT_EQ(wizard->Label1End->text(), Shown(reorgtext::sLabel1End));
        // The file names stand between the sentences that announce them.
        const auto y = [&](QWidget* w) { return w->mapTo(wizard, QPoint(0, 0)).y(); };
        EXPECT_LT(y(wizard->Label1), y(wizard->LabelDBDir));
        EXPECT_LT(y(wizard->LabelDBDir), y(wizard->Label1Backup));
        EXPECT_LT(y(wizard->Label1Backup), y(wizard->LabelDirBack));
        EXPECT_LT(y(wizard->LabelDirBack), y(wizard->Label1End));
        EXPECT_EQ(wizard->LabelDBDir->text(), dbFile);
        EXPECT_EQ(wizard->LabelDirBack->text(), root + QStringLiteral("Back_260317090507_HL.sdb"));
        EXPECT_EQ(wizard->GroupBoxInfo->title(), QStringLiteral("Current database statistics [number of entries] "));
        EXPECT_EQ(wizard->StaticTextNoJou->toolTip(),
            QStringLiteral("- 5000 (optimal) / 5000 - 10000 (ok) / 10000- (reorganization recommended)"));
        EXPECT_EQ(wizard->CheckBoxDelCost->text(), QStringLiteral("Deletion of cost centers."));
        EXPECT_FALSE(wizard->ButtonBack->isEnabled());
        EXPECT_EQ(wizard->ButtonNext->text(), QStringLiteral("Next >"));
        EXPECT_EQ(wizard->ButtonCancel->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(wizard->DateEditDel->date(), QDate(2026, 1, 1));
        EXPECT_EQ(wizard->CheckListBoxCost->item(0)->text(), QStringLiteral("C1"));
        EXPECT_EQ(wizard->CheckListBoxCost->item(1)->text(), QStringLiteral("Top/Middle/C2"));
        EXPECT_EQ(wizard->CheckListBoxPers->item(1)->text(), QStringLiteral("First2 Last2"));
        EXPECT_FALSE(wizard->CheckBoxExpenses->isEnabled());
        EXPECT_FALSE(wizard->CheckBoxSPlaner->isEnabled());

        struct Case {
            int costs, persons, entries;
            const char *costColour, *persColour, *jouColour;
        };
        // The cases sit on both sides of the colour boundaries. Cost centres: 49 lime, 50–99
        // yellow, 100 red. Persons: 4 lime, 5–6 yellow, 7 red. Entries: 4999 lime, 5000–9999
        // yellow, 10000 red.
        const QList<Case> cases
            = { { 49, 4, 4999, "lime", "lime", "lime" }, { 50, 5, 5000, "yellow", "yellow", "yellow" },
                  { 99, 6, 9999, "yellow", "yellow", "yellow" }, { 100, 7, 10000, "red", "red", "red" } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.costs);
            SetCounts(c.costs, c.persons, c.entries);
            // Init reloads the statistics from the refilled database without rebuilding the form.
            // Each count is shown with a trailing space.
            wizard->Init(dbFile, false);
            EXPECT_EQ(wizard->StaticTextNoCost->text(), QStringLiteral("%1 ").arg(c.costs));
            EXPECT_EQ(wizard->StaticTextNoPers->text(), QStringLiteral("%1 ").arg(c.persons));
            EXPECT_EQ(wizard->StaticTextNoJou->text(), QStringLiteral("%1 ").arg(c.entries));
            EXPECT_EQ(wizard->StaticTextNoCost->property("countColour").toString(), QLatin1String(c.costColour));
            EXPECT_EQ(wizard->StaticTextNoPers->property("countColour").toString(), QLatin1String(c.persColour));
            EXPECT_EQ(wizard->StaticTextNoJou->property("countColour").toString(), QLatin1String(c.jouColour));
        }
    }

    TEST_F(ReorgWizard, APlanOnlyOfSeasonsIsOfferedToo)
    {
        TDatabase db;
        db.open(dbFile);
        // The row is written before Start, so the wizard already finds it when it reads the
        // database and enables the season planner option.
        db.execScript(QStringLiteral("INSERT INTO STime VALUES (46000,1,5)"));
        db.close();
        Start(QStringLiteral("Reorg"));
        EXPECT_TRUE(wizard->CheckBoxSPlaner->isEnabled());
    }

    TEST_F(ReorgWizard, GroupPathsEndAtACycle)
    {
        // Each group id maps to its name and its parent id.
        QHash<quint16, QPair<QString, qint64>> groups;
        groups.insert(1, { QStringLiteral("A"), 2 });
        groups.insert(2, { QStringLiteral("B"), 1 });
        groups.insert(3, { QStringLiteral("C"), 65536 + 2 }); // looked up as 16-bit numbers
        // From 1: A, then its parent B, then B's parent 1 has already been visited, so the walk
        // stops and gives "B/A". From 3: the parent 65538 truncated to 16 bits is 2 (B), then 1
        // (A), then 2 repeats, giving "A/B/C". Id 0 is absent, so the result is empty.
        EXPECT_EQ(TFrameReorgDB::GroupPath(groups, 1), QStringLiteral("B/A"));
        EXPECT_EQ(TFrameReorgDB::GroupPath(groups, 3), QStringLiteral("A/B/C"));
        EXPECT_EQ(TFrameReorgDB::GroupPath(groups, 0), QString());
    }

    TEST_F(ReorgWizard, PagesOfTheReorganisation)
    {
        Start(QStringLiteral("Reorg"));
        Next();
        EXPECT_EQ(Page(), TFrameReorgDB::pgAskDelete);
        EXPECT_EQ(wizard->PanelTitle->text(), QStringLiteral("Do you want to delete the records?"));
        EXPECT_TRUE(wizard->ButtonBack->isEnabled());
        wizard->CheckBoxDelCost->setChecked(true);
        wizard->CheckBoxDelPers->setChecked(true);
        Next();
        EXPECT_EQ(Page(), TFrameReorgDB::pgDelCost); // the date page does not apply
        EXPECT_EQ(wizard->PanelTitle->text(), QStringLiteral("Delete journal entries with cost centers."));

        // Nothing chosen: red prompt, a beep, the page stays; the colour returns.
        Next();
        EXPECT_EQ(Page(), TFrameReorgDB::pgDelCost);
        EXPECT_EQ(beeps, 1);
        EXPECT_TRUE(wizard->LabelCostChoice->styleSheet().contains(QLatin1String("red")));
        QTRY_VERIFY_WITH_TIMEOUT(wizard->LabelCostChoice->styleSheet().isEmpty(), 30000);

        // Mark/Unmark all.
        Check(wizard->CheckListBoxCost, 1);
        QTest::mouseClick(wizard->ButtonAll, Qt::LeftButton);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(wizard->CheckListBoxCost->item(i)->checkState(), Qt::Checked);
        QTest::mouseClick(wizard->ButtonAll, Qt::LeftButton);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(wizard->CheckListBoxCost->item(i)->checkState(), Qt::Unchecked);
        EXPECT_EQ(wizard->ButtonAll->text(), QStringLiteral("Mark/Unmark all"));

        // Row 2 is the third cost centre, id 30. Person row 0 becomes id 1 on the next page.
        Check(wizard->CheckListBoxCost, 2);
        Next();
        EXPECT_EQ(Page(), TFrameReorgDB::pgDelPers);
        EXPECT_EQ(wizard->DelCost, QList<qint64>({ 30 }));
        Check(wizard->CheckListBoxPers, 0);
        Next();
        EXPECT_EQ(Page(), TFrameReorgDB::pgConfirm);
        EXPECT_EQ(wizard->DelPers, QList<qint64>({ 1 }));
        EXPECT_EQ(wizard->PanelTitle->text(), QStringLiteral("Indications for the Reorganization operation"));
        EXPECT_EQ(wizard->ButtonNext->text(), QStringLiteral("Start"));
        EXPECT_EQ(wizard->Label7->text(),
            Shown(QStringLiteral("In the following step, the actual Reorganization will take place.\rPlease note the "
                                 "following points:")));
        EXPECT_TRUE(wizard->Label8->text().startsWith(Shown(reorgtext::sLabel8) + dbFile));
        EXPECT_TRUE(wizard->Label8->text().endsWith(
            QStringLiteral("Log-file \"Reorg.Log\", which will be created in the backup directory.")));
        EXPECT_TRUE(wizard->LabelConfBakDirDel->isHidden());

        Back();
        EXPECT_EQ(Page(), TFrameReorgDB::pgDelPers);
        EXPECT_EQ(wizard->ButtonNext->text(), QStringLiteral("Next >"));
        // Going back past the cost page empties DelCost again. No TempHL file exists, because
        // nothing is written before Start.
        Back();
        Back();
        EXPECT_EQ(Page(), TFrameReorgDB::pgAskDelete);
        EXPECT_TRUE(wizard->DelCost.isEmpty());
        EXPECT_EQ(QDir(root).entryList({ QStringLiteral("TempHL*") }), QStringList());
    }

    TEST_F(ReorgWizard, MigrationShowsOnlyItsTwoPages)
    {
        TDatabase db;
        db.open(dbFile);
        db.execScript(QStringLiteral("UPDATE Control SET CtrlVal='1.5' WHERE CtrlName='Version'"));
        db.close();
        // The German locale is in effect only while the wizard builds its text, so the version
        // appears as "1,50" while the target "2.0" stays literal. It is restored at once so that
        // later tests are not affected.
        const QLocale old;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Start(QStringLiteral("Migrate"));
        QLocale::setDefault(old);
        EXPECT_EQ(Page(), TFrameReorgDB::pgMigration);
        EXPECT_DOUBLE_EQ(wizard->MigrationNo, 1.5);
        EXPECT_TRUE(wizard->LabelMigration->text().contains(QStringLiteral("from Version 1,50 to Version 2.0.")));
        EXPECT_TRUE(wizard->LabelMigration->text().endsWith(QStringLiteral("\n\n    ") + dbFile));
        EXPECT_TRUE(form->LogLines().contains(QStringLiteral("Database Migration from Version 1,50 to 2.0")));
        // The migration page is the first page, so Back is disabled there and returns to it from
        // the confirm page.
        EXPECT_FALSE(wizard->ButtonBack->isEnabled());
        Next();
        EXPECT_EQ(Page(), TFrameReorgDB::pgConfirm);
        EXPECT_EQ(wizard->PanelTitle->text(), QStringLiteral("Indications for the Database Migration operation"));
        Back();
        EXPECT_EQ(Page(), TFrameReorgDB::pgMigration);
    }

    TEST_F(ReorgWizard, CancelEndsWithoutWriting)
    {
        Start(QStringLiteral("Reorg"));
        QTest::mouseClick(wizard->ButtonCancel, Qt::LeftButton);
        // The signal may already have fired during the click, so the spy's count is checked before
        // waiting.
        ASSERT_TRUE(terminated->count() > 0 || terminated->wait(5000));
        // Called off, the job did not do its work: its exit code says so.
        EXPECT_EQ(form->ExitCode(), secFailed);
        EXPECT_EQ(QDir(root).entryList({ QStringLiteral("TempHL*") }), QStringList());
        EXPECT_FALSE(QFile::exists(root + QStringLiteral("Reorg.Log")));
    }

    TEST_F(ReorgWizard, StartCopiesWhatIsKeptIntoTheTemporaryDatabase)
    {
        Start(QStringLiteral("Reorg"));
        // Only person deletion is chosen, so the sequence is AskDelete, DelPers and then Confirm,
        // and the fourth Next presses Start.
        Next();
        wizard->CheckBoxDelPers->setChecked(true);
        Next();
        Check(wizard->CheckListBoxPers, 1);
        Next();
        Next(); // Start
        ASSERT_TRUE(terminated->count() > 0 || terminated->wait(20000));
        const QStringList log = form->LogLines();
        // Deleting person 2 removes 5 of the 10 default entries.
        EXPECT_TRUE(log.contains(QStringLiteral("  5 journal entry copied (5 entries deleted)")));
        EXPECT_TRUE(log.contains(QStringLiteral("Reorganization of the Horalog database is terminated")));
        EXPECT_TRUE(form->TempDBFileName.startsWith(root + QStringLiteral("TempHL_")));
        EXPECT_TRUE(log.contains(QStringLiteral("  %1 -> %2Horalog.sdb").arg(form->TempDBFileName, root)));
        EXPECT_TRUE(log.filter(QStringLiteral("FATAL ERROR:")).isEmpty());
        TDatabase temp;
        temp.open(form->TempDBFileName, TDatabase::OpenMode::ReadOnly);
        EXPECT_EQ(temp.scalar(QStringLiteral("SELECT COUNT(*) FROM Pers"))->toInt(), 1);
        EXPECT_EQ(temp.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Version'"))->toString(),
            QStringLiteral("2.0"));
    }

    TEST_F(ReorgWizard, AnUnattendedRunStartsAtOnceAndDeletesNothing)
    {
        // Set before the form is built, because the factory reads it. The form is neither shown
        // nor clicked, and the run proceeds by itself to termination.
        unattended = true;
        form = std::make_unique<TFormService>(QStringList { QStringLiteral("Reorg"), dbFile }, options);
        terminated = std::make_unique<QSignalSpy>(form.get(), &TFormService::ApplicationTerminate);
        ASSERT_TRUE(terminated->wait(20000));
        // An unattended run selects nothing, so all 10 entries are copied.
        EXPECT_TRUE(form->LogLines().contains(QStringLiteral("  10 journal entry copied (0 entries deleted)")));
        TDatabase temp;
        temp.open(form->TempDBFileName, TDatabase::OpenMode::ReadOnly);
        EXPECT_EQ(temp.scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt(), 10);
    }

    TEST_F(ReorgWizard, ACopyThatFailsSaysFatalError)
    {
        // A destination without the audit trail: the copy fails at its last table.
        Start(QStringLiteral("Reorg"));
        TDatabase temp;
        temp.open(root + QStringLiteral("TempHL.sdb"), TDatabase::OpenMode::ReadWriteCreate);
        CreateTables(temp, {});
        temp.execScript(QStringLiteral("DROP TABLE AuditTrail"));
        temp.close();
        QString error;
        // StartReorg is called directly so that its error text and its return value can be
        // checked. Exactly one FATAL ERROR line must be logged, and it must name the table.
        EXPECT_FALSE(wizard->StartReorg(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("AuditTrail"))) << error.toStdString();
        const QStringList fatal = form->LogLines().filter(QStringLiteral("FATAL ERROR:"));
        ASSERT_EQ(fatal.size(), 1);
        EXPECT_TRUE(fatal.first().startsWith(QStringLiteral("FATAL ERROR:")));
        EXPECT_TRUE(fatal.first().contains(QStringLiteral("AuditTrail")));
    }

} // namespace
} // namespace hl
