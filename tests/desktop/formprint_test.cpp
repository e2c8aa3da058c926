// The print and export dialog driven through its widgets on the demo
// database: the tab it opens on, the person choices under the rights, the
// preview's zoom, printing to PDF and the export file.

#include "formprint_fixture.h"

#include "core/datamain.h"
#include "core/db.h"
#include "core/rights.h"
#include "desktop/editors/formedit.h"
#include "desktop/mainwindow/formmain_rights.h"
#include "reports/reportpreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // For each case the main window's page and the print or export mode are set, then PrepareForm
    // is called and the test checks what the dialog opens on. The same form serves every case, so
    // PrepareForm has to set the tab, title and captions again each time. After the loop the help
    // button is clicked once.
    TEST_F(FormPrintTest, OpensOnTheTabOfTheMainWindowsPage)
    {
        // Page is the main window's page, Print chooses print over export, and Tab is the
        // PageControl index the dialog is expected to open on.
        struct TCase {
            int Page;
            bool Print;
            int Tab;
        };
        // In print mode the journal, cost-centre and calendar pages all open on the cost-position
        // tab. Personnel, working hours and expenses open on their own tabs in both modes, except
        // where the export tab is hidden.
        const TCase cases[] = {
            { pgJournal, true, ptCostPos },
            { pgCostCenter, true, ptCostPos },
            { pgPersonnel, true, ptPersonal },
            { pgWorkingHours, true, ptHour },
            { pgExpenses, true, ptSpesen },
            { pgCalendar, true, ptCostPos },
            { pgPersonnel, false, ptPersonal },
            { pgExpenses, false, ptSpesen },
            // Working time does not export: the first tab rather than a hidden one.
            { pgWorkingHours, false, ptCostPos },
        };
        for (const TCase& c : cases) {
            // Labels any failure with the page number and mode of the case that failed.
            SCOPED_TRACE(QStringLiteral("page %1 print %2").arg(c.Page).arg(c.Print).toStdString());
            view.ActivePage = c.Page;
            form->PrepareForm(c.Print);
            EXPECT_EQ(form->PageControl->currentIndex(), c.Tab);
            EXPECT_EQ(form->windowTitle(), c.Print ? QStringLiteral("Print") : QStringLiteral("Export"));
            EXPECT_EQ(form->ButtonAction->text(), c.Print ? QStringLiteral("&Print") : QStringLiteral("&Export"));
            // The hours and combined tabs exist only when printing, while the expenses tab stays
            // visible in both modes.
            EXPECT_EQ(form->PageControl->isTabVisible(ptHour), c.Print);
            EXPECT_EQ(form->PageControl->isTabVisible(ptCombi), c.Print);
            EXPECT_TRUE(form->PageControl->isTabVisible(ptSpesen));
            // isVisibleTo checks visibility relative to the form itself, so this holds even though
            // the form is never shown in this test.
            EXPECT_EQ(form->ButtonPrtSet->isVisibleTo(form.get()), c.Print);
            // Both date fields span the demo week from its first to its last day, whatever the
            // page or mode.
            EXPECT_EQ(form->DateEdit1->date(), QDate(2026, 3, 16));
            EXPECT_EQ(form->DateEdit2->date(), QDate(2026, 3, 22));
        }
        // The loop ended on an export case, so the one help topic recorded is the export page.
        QTest::mouseClick(form->ButtonHelp, Qt::LeftButton);
        EXPECT_EQ(help, QStringList { QStringLiteral("export.htm") });
    }

    // These three helpers return the person combo of the personal, hours and expenses tabs. They
    // are used as Chosen in the rights table, so a case can name the combo the user changes.
    QComboBox* Pers(TFormPrint& f) { return f.Choices->PersonalTab->ComboBoxPers; }
    QComboBox* Hour(TFormPrint& f) { return f.Choices->HourTab->ComboBoxPersHour; }
    QComboBox* Exp(TFormPrint& f) { return f.Choices->SpesenTab->ComboBoxPersExp; }

    TEST_F(FormPrintTest, PersonChoicesFollowTheRights)
    {
        // Adding the rtPrintExportAll bit on top of all rights gives the case the table calls own
        // entries only. In that case the personal and hours combos are disabled and the cost tab's
        // person checklist is hidden.
        const std::uint32_t own = kAllRights | (1u << rtPrintExportAll);
        // Clears only the rtExpenseAll bit, which disables the expenses combo while the other
        // person combos stay usable.
        const std::uint32_t noExpenses = kAllRights & ~(1u << rtExpenseAll);
        struct TCase {
            const char* Name;
            std::uint32_t Key;
            QComboBox* (*Chosen)(TFormPrint&);
            int Choice; // item chosen on that combo
            // Item shown afterwards by Pers, PersHour, PersExp; -1 = own person's item.
            int Pers, Hour, Exp;
            // PersEnabled covers both the personal and the hours combo, ExpEnabled covers the
            // expenses combo, and CheckList is whether the cost tab's person checklist is visible.
            bool PersEnabled, ExpEnabled, CheckList;
        };
        // First case: with all rights, choosing item 2 on the personal combo moves the hours and
        // expenses combos to item 2 as well. Third case: without rtExpenseAll, choosing item 0
        // moves the personal and hours combos to 0, but expenses stays on ownItem 2.
        const TCase cases[] = {
            { "all rights: every tab follows", kAllRights, Pers, 2, 2, 2, 2, true, true, true },
            { "all rights: expenses lead", kAllRights, Exp, 1, 1, 1, 1, true, true, true },
            { "without bit 23 the expenses stay on the own person", noExpenses, Pers, 0, 0, 0, -1, true, false, true },
            { "own entries only: 'All' on expenses moves no one", own, Exp, 0, -1, -1, 0, false, true, false },
            { "own entries only, no bit 23: all on the own person", own & ~(1u << rtExpenseAll), Hour, 0, -1, -1, -1,
                false, false, false },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // main.Key is the rights mask that PrepareForm reads when it enables the combos.
            main.Key = c.Key;
            form->PrepareForm(true);
            // Index 0 is the "All" item, which is why the person at persons[1] sits at combo index
            // 2.
            const int ownItem = 2; // persons[1] is the second person of the table
            EXPECT_EQ(form->Choices->PersonalTab->ComboBoxPers->isEnabled(), c.PersEnabled);
            EXPECT_EQ(form->Choices->HourTab->ComboBoxPersHour->isEnabled(), c.PersEnabled);
            EXPECT_EQ(form->Choices->SpesenTab->ComboBoxPersExp->isEnabled(), c.ExpEnabled);
            EXPECT_EQ(form->Choices->CostTab->CheckListBoxPersonal->isVisibleTo(form.get()), c.CheckList);
            QComboBox* chosen = c.Chosen(*form);
            // Only an enabled combo is changed, as a user could. A disabled combo keeps its
            // preset, so the case checks that the own person stays selected.
            if (chosen->isEnabled())
                chosen->setCurrentIndex(c.Choice);
            // Maps the table's -1 to the own person's combo index, and leaves any other value as
            // it is.
            const auto item = [&](int v) { return v < 0 ? ownItem : v; };
            EXPECT_EQ(form->Choices->PersonalTab->ComboBoxPers->currentIndex(), item(c.Pers));
            EXPECT_EQ(form->Choices->HourTab->ComboBoxPersHour->currentIndex(), item(c.Hour));
            EXPECT_EQ(form->Choices->SpesenTab->ComboBoxPersExp->currentIndex(), item(c.Exp));
            // No case unticks anyone in the checklist, so no person is reported as suppressed.
            EXPECT_EQ(form->Choices->SuppressedPersons().isEmpty(), true);
        }
    }

    TEST_F(FormPrintTest, TheLastTickedPersonStaysTickedAndUntickedOnesAreLeftOut)
    {
        form->PrepareForm(true);
        QListWidget* list = form->Choices->CostTab->CheckListBoxPersonal;
        // Unticks everyone but row 0, which leaves one ticked person.
        for (int i = 1; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Unchecked);
        list->setCurrentRow(0);
        // Unticking the last ticked person is undone by the dialog, so at least one person always
        // stays ticked.
        list->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
        QStringList others;
        for (size_t i = 1; i < persons.size(); ++i)
            others << QString::number(persons[i]);
        // SuppressedPersons joins the ids of the unticked persons with commas, in table order. For
        // example, with persons 5, 7 and 9 and only 5 ticked, it gives "7,9".
        EXPECT_EQ(form->Choices->SuppressedPersons(), others.join(QLatin1Char(',')));
    }

    TEST_F(FormPrintTest, AFolderOfTheCostTreeIsPreselectedOnlyForPrinting)
    {
        // The smallest positive GroupID in CostGrp is a real folder of the demo cost tree.
        const auto folder = demo.DM().Db().scalar(QStringLiteral("SELECT MIN(GroupID) FROM CostGrp WHERE GroupID > 0"));
        ASSERT_TRUE(folder && !folder->isNull());
        // The main window shows the cost-centre page with that folder selected, and print mode is
        // then expected to take the folder over.
        view = { pgCostCenter, true, folder->toInt(), true };
        form->PrepareForm(true);
        // The preselected folder sets GroupSel to its id and shows the folder's full path as the
        // combo text.
        EXPECT_EQ(form->Choices->CostTab->Cost->GroupSel, folder->toInt());
        EXPECT_EQ(form->Choices->CostTab->Cost->Combo->currentText(),
            demo.Stores().CostTree().GetGroupPath(folder->toInt(), false));
        EXPECT_TRUE(form->Choices->CostTab->CheckBoxCostBudget->isEnabled());
        // Combo item 0 gives GroupSel 0 and keeps the budget check box enabled.
        form->Choices->CostTab->Cost->Combo->setCurrentIndex(0);
        EXPECT_EQ(form->Choices->CostTab->Cost->GroupSel, 0);
        EXPECT_TRUE(form->Choices->CostTab->CheckBoxCostBudget->isEnabled());
        // The expenses tab follows the cost-centre tab, and back.
        EXPECT_EQ(form->Choices->SpesenTab->Cost->Combo->currentIndex(), 0);
        EXPECT_EQ(form->Choices->SpesenTab->Cost->GroupSel, 0);
        // Choosing item 2 on the expenses tab moves the cost tab to item 2 as well. That item
        // gives GroupSel -1 and disables the budget check box.
        form->Choices->SpesenTab->Cost->Combo->setCurrentIndex(2);
        EXPECT_EQ(form->Choices->CostTab->Cost->Combo->currentIndex(), 2);
        EXPECT_EQ(form->Choices->CostTab->Cost->GroupSel, -1);
        EXPECT_FALSE(form->Choices->CostTab->CheckBoxCostBudget->isEnabled());

        // In export mode no folder is preselected, even though the view still names one: GroupSel
        // is -1 and the combo shows "All".
        form->PrepareForm(false);
        EXPECT_EQ(form->Choices->CostTab->Cost->GroupSel, -1);
        EXPECT_EQ(form->Choices->CostTab->Cost->Combo->currentText(), QStringLiteral("All"));
    }

    TEST_F(FormPrintTest, ZoomStepsAndBounds)
    {
        form->PrepareForm(true);
        // One step in from 295 gives 305, and the status panel shows "Zoom 305%". A further step
        // leaves 305 unchanged, and the same holds at the low end, where 12 steps down to 2 and
        // stays there.
        form->PanelRight->QRPreview->SetZoom(295);
        form->PanelRight->ZoomIn();
        EXPECT_EQ(form->PanelRight->QRPreview->Zoom(), 305);
        EXPECT_EQ(form->StatusPanel[2]->text(), QStringLiteral("Zoom 305%"));
        form->PanelRight->ZoomIn();
        EXPECT_EQ(form->PanelRight->QRPreview->Zoom(), 305);
        form->PanelRight->QRPreview->SetZoom(12);
        form->PanelRight->ZoomOut();
        EXPECT_EQ(form->PanelRight->QRPreview->Zoom(), 2);
        form->PanelRight->ZoomOut();
        EXPECT_EQ(form->PanelRight->QRPreview->Zoom(), 2);
        // LastZoom follows the zoom that the zoom buttons reached.
        EXPECT_EQ(form->PanelRight->LastZoom, 2);
    }

    TEST_F(FormPrintTest, FirstPreviewShowsTheWholePageAndRefreshesKeepTheZoom)
    {
        form->PrepareForm(true);
        // A fixed size and a real exposure give the preview viewport a definite size, which
        // ZoomForWholePage needs to compute the expected value.
        form->resize(1200, 800);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QTest::mouseClick(form->SpeedButtonPrev, Qt::LeftButton);
        ASSERT_FALSE(form->PanelRight->isHidden());
        ASSERT_GT(form->PanelRight->QRPreview->PageCount(), 0);
        EXPECT_EQ(form->PanelRight->QRPreview->Zoom(),
            form->PanelRight->QRPreview->ZoomForWholePage(form->PanelRight->PreviewArea->viewport()->size()));
        EXPECT_EQ(
            form->StatusPanel[1]->text(), QStringLiteral("Page 1 of %1").arg(form->PanelRight->QRPreview->PageCount()));
        // Right after the preview is built the progress is full. It drops to 0 only once the
        // remaining events have run, which QTRY_COMPARE waits for.
        EXPECT_DOUBLE_EQ(form->ProgressPanel->Progress, 1.0);
        QTRY_COMPARE(form->ProgressPanel->Progress, 0.0); // the display ends after the last event

        // Once a zoom button has been clicked, the user's zoom must survive a refresh. Here the
        // refresh is caused by moving the start date back a week.
        QTest::mouseClick(form->PanelRight->SpeedButton[3], Qt::LeftButton);
        const int chosen = form->PanelRight->QRPreview->Zoom();
        form->DateEdit1->setDate(form->DateEdit1->date().addDays(-7));
        EXPECT_EQ(form->PanelRight->QRPreview->Zoom(), chosen);

        // The screenshot goes to a folder beside the build's bin directory, and the folder is
        // created first.
        const QString folder = QStringLiteral(HL_BIN_DIR "/../screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(form->grab().save(folder + QStringLiteral("/print_preview.png")));
    }

    TEST_F(FormPrintTest, ARefreshDuringThePreparationRestartsIt)
    {
        form->PrepareForm(true);
        QTest::mouseClick(form->SpeedButtonPrev, Qt::LeftButton);
        // The report behind the cost-position tab is the one whose signals are watched.
        TFormRepBasis* report = form->Reports->Report(ptCostPos);
        ASSERT_TRUE(report);
        QSignalSpy ready(report, &TFormRepBasis::PagesReady);
        bool changed = false;
        // On the first Progress signal while the report is still preparing, ticking full time
        // requests a refresh in the middle of the run. The changed flag makes this happen only
        // once, so the restarted run can finish.
        QObject::connect(report, &TFormRepBasis::Progress, form.get(), [&](int) {
            if (!changed && report->Preparing()) {
                changed = true;
                form->CheckBoxFullTime->setChecked(true);
            }
        });
        // Moving the end date starts a preparation, and the assertions below show it has finished
        // by the time setDate returns.
        form->DateEdit2->setDate(form->DateEdit2->date().addDays(1));
        EXPECT_TRUE(changed);
        EXPECT_EQ(ready.count(), 1); // the cancelled run made no pages
        EXPECT_GT(form->PanelRight->QRPreview->PageCount(), 0);
    }

    TEST_F(FormPrintTest, PrintingGoesThroughTheSetUpAndGivesThePreviewsPages)
    {
        form->PrepareForm(true);
        // With printerAnswer false the set-up is declined. The click shows exactly one set-up
        // dialog and writes no PDF.
        printerAnswer = false;
        QTest::mouseClick(form->ButtonAction, Qt::LeftButton);
        EXPECT_EQ(printerDialogs, 1);
        EXPECT_FALSE(QFile::exists(pdf));

        // The personal tab is previewed first, so its page count can be compared with the printed
        // PDF.
        form->PageControl->setCurrentIndex(ptPersonal);
        QTest::mouseClick(form->SpeedButtonPrev, Qt::LeftButton);
        const int pages = form->PanelRight->QRPreview->PageCount();
        ASSERT_GT(pages, 0);
        printerAnswer = true;
        QTest::mouseClick(form->ButtonAction, Qt::LeftButton);
        EXPECT_EQ(printerDialogs, 2);
        // After the set-up is accepted, the PDF has exactly as many pages as the preview showed.
        EXPECT_EQ(Pages(pdf), pages);
    }

    TEST_F(FormPrintTest, SetUpOrientationAndPageSettingsReachEveryReport)
    {
        form->PrepareForm(true);
        // Letter paper is handed to every report first, so the test can check that the set-up
        // changes only the orientation and keeps the paper size.
        form->Reports->PageSet.PaperSize = psLetter;
        form->Reports->DistributePageSet();
        printerAnswer = true;
        printerLandscape = true;
        ASSERT_TRUE(form->PrinterSetup());
        for (int tab = 0; tab < kPrintTabCount; ++tab) {
            // Report may return null for a tab without a report, and such tabs are skipped.
            if (TFormRepBasis* r = form->Reports->Report(tab)) {
                SCOPED_TRACE(tab);
                EXPECT_FALSE(r->PageSetup().Portrait);
                EXPECT_EQ(r->PageSetup().PaperSize, psLetter);
            }
        }
        // OrientationHoch false records the chosen landscape orientation in the shared page
        // settings.
        EXPECT_FALSE(form->Reports->PageSet.OrientationHoch);
    }

    TEST_F(FormPrintTest, TheProgressPanelDrawsPercentAndBar)
    {
        form->PrepareForm(true);
        form->resize(1000, 700);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QWidget* panel = form->findChild<QWidget*>(QStringLiteral("ProgressPanel"));
        ASSERT_TRUE(panel);
        // Sets the panel to half progress during preview without running a report, so only the
        // painting is tested.
        form->ProgressPanel->InPreview = true;
        form->ProgressPanel->Progress = 0.5;
        const QImage shot = panel->grab().toImage();
        const int w = panel->width();
        const int y = panel->height() / 2;
        // The bar starts at x 42 and fills (width − 46) × progress. For example, a 446-pixel panel
        // gives a bar of 200, so x 142 is inside the bar and x 247 is past its end.
        const int bar = static_cast<int>((w - 46) * 0.5);
        EXPECT_EQ(QColor(shot.pixel(42 + bar / 2, y)), panel->palette().color(QPalette::WindowText));
        EXPECT_EQ(QColor(shot.pixel(42 + bar + 5, y)), panel->palette().color(QPalette::Button));
        bool red = false;
        // The percentage is looked for to the left of the bar, at x 4 to 39, as a pixel that is
        // strongly red with little green.
        for (int x = 4; x < 40 && !red; ++x)
            for (int yy = 0; yy < panel->height() && !red; ++yy)
                red = QColor(shot.pixel(x, yy)).red() > 200 && QColor(shot.pixel(x, yy)).green() < 80;
        EXPECT_TRUE(red) << "the percentage is red while preparing";
        form->ProgressPanel->Progress = 0;
        const QImage empty = panel->grab().toImage();
        // At zero progress the middle of the former bar no longer has the text colour.
        EXPECT_NE(QColor(empty.pixel(42 + bar / 2, y)), panel->palette().color(QPalette::WindowText));
    }

    TEST_F(FormPrintTest, ExportWritesTheFileAndShowsAFailingDevice)
    {
        // Exports from the personnel page with full time ticked.
        view.ActivePage = pgPersonnel;
        form->PrepareForm(false);
        form->CheckBoxFullTime->setChecked(true);
        // saveName has no extension. The tab filter adds ".txt", and the comma filter below adds
        // ".csv".
        saveName = dir.filePath(QStringLiteral("journal"));
        saveFilter = ExportTexts::FilterTab;
        QTest::mouseClick(form->ButtonAction, Qt::LeftButton);
        QFile file(saveName + QStringLiteral(".txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const int rows = demo.DM().Db().scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt();
        EXPECT_GT(rows, 0);
        // The file has one CRLF line per Journal row, and no message was shown.
        EXPECT_EQ(file.readAll().count("\r\n"), rows);
        EXPECT_TRUE(demo.Prompt.Messages.isEmpty());

        // An existing file is kept when the question is answered No.
        form->PrepareForm(false);
        // Answering No keeps the existing file. The question must be asked exactly once.
        demo.Prompt.Answers = { TPromptAnswer::No };
        form->StartExport(false);
        EXPECT_EQ(demo.Prompt.Questions,
            QStringList { QStringLiteral("The file already exists! Do you want to overwrite it?") });

        // A file in a folder that does not exist cannot be created, so the error message names the
        // full path with the ".csv" that the comma filter added.
        saveName = QStringLiteral("/nonexistent-folder/journal");
        saveFilter = ExportTexts::FilterComma;
        form->StartExport(false);
        EXPECT_EQ(demo.Prompt.Messages,
            QStringList {
                QStringLiteral("Error during creation or writing of file : /nonexistent-folder/journal.csv") });
    }

} // namespace
} // namespace hl::test
