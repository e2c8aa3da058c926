// Printing without a configured printer: Qt's own print dialog offers a PDF
// file beside the system's printers, and every report of the print dialog
// (and the dialog's size in both modes) works through it.

#include "formprint_fixture.h"
#include "qtprintdialog_fixture.h"

#include "desktop/views/calendarprint.h"
#include "desktop/views/framesearch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

namespace hl::test {

namespace {

    // Returns pdfinfo's standard output, which is empty if the tool fails, so the page check below
    // fails too.
    QString PdfInfo(const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), { file });
        EXPECT_TRUE(p.waitForFinished(30000)) << "pdfinfo missing or hanging";
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString PdfText(const QString& file)
    {
        QProcess p;
        // -layout keeps the page's columns together, and "-" writes the text to standard output.
        p.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), file, QStringLiteral("-") });
        EXPECT_TRUE(p.waitForFinished(30000)) << "pdftotext missing or hanging";
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    TEST_F(FormPrintTest, EveryReportPrintsToAPdfFileThroughQtsDialog)
    {
        // Every case goes through Qt's own print dialog, choosing the PDF file there.
        printerHook = [this](QPrinter& printer) { return ChoosePdfInQtsDialog(printer, pdf); };
        struct TCase {
            const char* Name;
            int Tab;
            bool MailForm;
            const char* Title;
        } cases[] = {
            { "cost centre", ptCostPos, false, "Journal from 3/16/26 to 3/22/26" },
            { "personnel", ptPersonal, false, "Journal from 3/16/26 to 3/22/26" },
            { "working time", ptHour, false, "Worktime from 3/16/26 to 3/22/26" },
            { "working time as letter", ptHour, true, "Worktime from 3/16/26 to 3/22/26" },
            { "combined", ptCombi, false, "Report from 3/16/26 to 3/22/26" },
            { "expenses", ptSpesen, false, "Expenses Report from 3/16/26 to 3/22/26" },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // The old file is removed so a report that writes nothing cannot pass on the previous
            // case's output.
            QFile::remove(pdf);
            form->PrepareForm(true);
            form->PageControl->setCurrentIndex(c.Tab);
            if (c.MailForm) {
                // The letter case picks row 1 of the person combo before checking the letter box.
                form->Choices->HourTab->ComboBoxPersHour->setCurrentIndex(1);
                form->Choices->HourTab->CheckBoxMailForm->setChecked(true);
            }
            QTest::mouseClick(form->ButtonAction, Qt::LeftButton);
            const QString info = PdfInfo(pdf);
            // At least one page: the first digit after "Pages:" must not be zero.
            EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+[1-9]")))) << info.toStdString();
            EXPECT_TRUE(PdfText(pdf).contains(QLatin1String(c.Title))) << PdfText(pdf).toStdString();
            EXPECT_TRUE(demo.Prompt.Messages.isEmpty()) << demo.Prompt.Messages.join(QLatin1Char('|')).toStdString();
        }
        // One printer dialog per case, six cases.
        EXPECT_EQ(printerDialogs, 6);
    }

    // A printer (or file) that cannot be opened is named in a message; the
    // dialog stays open for another try.
    TEST_F(FormPrintTest, APrinterThatCannotStartIsNamed)
    {
        // The directory "missing" is never created, so the PDF file cannot be opened.
        const QString unwritable = dir.filePath(QStringLiteral("missing/report.pdf"));
        // Captured by reference; the hook is only called during the click below, while the local
        // still exists.
        printerHook = [&unwritable](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(unwritable);
            return true;
        };
        form->PrepareForm(true);
        QTest::mouseClick(form->ButtonAction, Qt::LeftButton);
        EXPECT_EQ(demo.Prompt.Messages,
            QStringList { QStringLiteral("The printer \"%1\" could not be started!").arg(unwritable) });
    }

    // Print Setup of the main menu goes through the same dialog.
    TEST_F(FormPrintTest, PrintSetupOffersThePdfFile)
    {
        printerHook = [this](QPrinter& printer) { return ChoosePdfInQtsDialog(printer, pdf); };
        form->PrepareForm(true);
        EXPECT_TRUE(form->PrinterSetup());
        EXPECT_EQ(form->Reports->Printer().outputFormat(), QPrinter::PdfFormat);
        EXPECT_EQ(form->Reports->Printer().outputFileName(), pdf);
    }

    // Print Setup prints nothing, so an existing output file is kept named
    // without the question whether to overwrite it; printing still asks.
    TEST_F(FormPrintTest, PrintSetupKeepsAnExistingFileWithoutAsking)
    {
        QFile existing(pdf);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
        existing.close();
        QStringList asked;
        // Polls every 20 ms for a modal message box, records its text and answers No, or rejects a
        // box without a No button.
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [&asked] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked << box->text();
                if (QAbstractButton* no = box->button(QMessageBox::No))
                    no->click();
                else
                    box->reject();
            }
        });
        boxes.start(20);
        // Fills Qt's dialog as a user would: the PDF entry, the file name, then Ok. Returns
        // whether it was accepted and the printer's file name.
        const auto setUp = [&](bool setupOnly) {
            QPrinter printer(QPrinter::HighResolution);
            std::unique_ptr<QPrintDialog> dialog
                = setupOnly ? MakePrintSetupDialog(printer, nullptr) : MakePrintDialog(printer, nullptr);
            dialog->show();
            // Looked up by object name among the widgets of Qt's print dialog; the test stops if
            // either is absent.
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            EXPECT_TRUE(printers && fileName);
            if (!printers || !fileName)
                return std::make_pair(false, QString());
            printers->setCurrentIndex(printers->findText(QStringLiteral("Print to File (PDF)")));
            fileName->setText(pdf);
            // The Ok button, where Qt's dialog checks the file.
            auto* buttons = dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
            EXPECT_NE(buttons, nullptr);
            if (!buttons)
                return std::make_pair(false, QString());
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return std::make_pair(dialog->result() == QDialog::Accepted, printer.outputFileName());
        };
        const auto [accepted, file] = setUp(true);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(file, pdf);
        EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
        EXPECT_EQ(existing.readAll(), QByteArray("kept"));
        existing.close();
        // Setup created no file beside the existing one in the temporary directory.
        EXPECT_EQ(QDir(QFileInfo(pdf).absolutePath()).entryList(QDir::Files).size(), 1);
        // Printing asks, and Ok answered No leaves the dialog open.
        const auto [printed, printFile] = setUp(false);
        // Print mode asks whether to overwrite; the No answer keeps the dialog from being
        // accepted.
        EXPECT_FALSE(printed) << printFile.toStdString();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.first().contains(QLatin1String("already exists"))) << asked.first().toStdString();
    }

    // Every tab shows whole at the opening size, in both modes, and the dialog
    // fits a 1024 x 700 screen; the page and zoom texts belong to the preview.
    TEST_F(FormPrintTest, EveryTabIsVisibleAtTheOpeningSize)
    {
        // Print mode first, then export mode, on the same form.
        for (const bool print : { true, false }) {
            SCOPED_TRACE(print ? "print" : "export");
            form->PrepareForm(print);
            form->show();
            QTabBar* bar = form->PageControl->tabBar();
            QTRY_VERIFY(bar->isVisible());
            int right = 0;
            int visible = 0;
            for (int i = 0; i < bar->count(); ++i) {
                if (!bar->isTabVisible(i))
                    continue;
                ++visible;
                const QRect r = bar->tabRect(i);
                // Visible tabs must touch: each starts one pixel after the previous one's right
                // edge, while hidden tabs are skipped.
                EXPECT_EQ(r.left(), right) << "a gap before tab " << i;
                right = r.right() + 1;
            }
            // Print mode shows five tabs, export mode three.
            EXPECT_EQ(visible, print ? 5 : 3);
            EXPECT_LE(right, bar->width()) << "tabs behind scroll arrows";
            EXPECT_LE(form->width(), 1024);
            EXPECT_LE(form->height(), 700);
            EXPECT_TRUE(form->StatusPanel[1]->text().isEmpty());
            EXPECT_TRUE(form->StatusPanel[2]->text().isEmpty());
            // The page panel is shown only in print mode.
            EXPECT_EQ(form->StatusPanel[1]->isVisibleTo(form.get()), print);
            if (print) {
                // The preview fills the page text, and closing it empties the text again.
                form->TogglePreview();
                QTRY_VERIFY(!form->StatusPanel[1]->text().isEmpty());
                form->TogglePreview();
                EXPECT_TRUE(form->StatusPanel[1]->text().isEmpty());
            }
            form->hide();
        }
    }

    // The combined report takes its period from "Interval": the search frame
    // shows no second one, nor a cost-centre text the report would not apply.
    TEST_F(FormPrintTest, TheCombinedTabShowsOnePeriod)
    {
        form->PrepareForm(true);
        form->show();
        form->PageControl->setCurrentIndex(ptCombi);
        // The Interval dates are shown, while the search frame's own dates and cost-centre text
        // below are hidden.
        EXPECT_TRUE(form->DateEdit1->isVisible());
        for (QWidget* w :
            std::initializer_list<QWidget*> { form->Choices->CombiTab->FrameSearch->DateEditFrom,
                form->Choices->CombiTab->FrameSearch->DateEditTo, form->Choices->CombiTab->FrameSearch->LabelFrom,
                form->Choices->CombiTab->FrameSearch->LabelTo, form->Choices->CombiTab->FrameSearch->EditSearchInCost })
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        // The report's title names the Interval's dates.
        form->DateEdit1->setDate(QDate(2026, 3, 10));
        form->DateEdit2->setDate(QDate(2026, 3, 12));
        // The dates are set before printing, so the title must carry the Interval's dates.
        printerHook = [this](QPrinter& printer) { return ChoosePdfInQtsDialog(printer, pdf); };
        QTest::mouseClick(form->ButtonAction, Qt::LeftButton);
        EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Report from 3/10/26 to 3/12/26")));
        form->hide();
    }

} // namespace
} // namespace hl::test
