/*
 * Builds the print and export dialog on the demo database with every outside dependency scripted
 * through fields that tests change before acting. The printer dialog counts its calls and either
 * defers to printerHook or sends output to a PDF in a temporary directory. It returns
 * printerAnswer. The save dialog returns saveName and writes saveFilter through its pointer. The
 * lambdas capture the fixture, so a field changed after SetUp still takes effect.
 */
#pragma once
// The print and export dialog on the demo database, with the printer dialog,
// the save dialog and the main window scripted by the test.

#include "core/datamain.h"
#include "core/db.h"
#include "desktop/dialogs/formprint.h"
#include "desktop/dialogs/printchoices.h"
#include "desktop/dialogs/printcombitab.h"
#include "desktop/dialogs/printcostchoice.h"
#include "desktop/dialogs/printcosttab.h"
#include "desktop/dialogs/printhourtab.h"
#include "desktop/dialogs/printpersonaltab.h"
#include "desktop/dialogs/printpreviewpanel.h"
#include "desktop/dialogs/printprogresspanel.h"
#include "desktop/dialogs/printreports.h"
#include "desktop/dialogs/printspesentab.h"
#include "desktop/widgets/formpopupcost.h"
#include "support/demodb.h"
#include "support/fakeformmain.h"

#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace hl::test {

// LastDay is always seven day numbers after FirstDay, giving the reports a fixed period.
class TPrintMain : public TFakeFormMain {
public:
    int FirstDay() const override { return First; }
    int LastDay() const override { return First + 7; }
    int First = DateToDayNo(QDate(2026, 3, 16));
};

class FormPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Persons are read in rowid order; the check below needs at least two, since the main
        // window's person is the second.
        TStatement st(demo.DM().Db(), QStringLiteral("SELECT PersId FROM Pers ORDER BY rowid"));
        while (st.step())
            persons.push_back(st.integer(0));
        ASSERT_GE(persons.size(), 2u);
        main.Person = persons[1];
        TFormPrintDeps deps;
        deps.Layout = &layout;
        deps.PopupCost = &popup;
        deps.FormMain = &main;
        deps.MainView = [this] { return view; };
        deps.ShowHelp = [this](const QString& topic) { help << topic; };
        deps.PrinterDialog = [this](QPrinter& printer) {
            ++printerDialogs;
            // A set hook replaces the whole scripted answer, including the PDF output set below.
            if (printerHook)
                return printerHook(printer);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            if (printerLandscape)
                printer.setPageOrientation(QPageLayout::Landscape);
            return printerAnswer;
        };
        deps.AskSaveFile = [this](QWidget*, QString* filter) {
            *filter = saveFilter;
            return saveName;
        };
        // A short delay to end the preview.
        deps.EndPreviewMs = 10;
        form
            = std::make_unique<TFormPrint>(TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, std::move(deps));
    }

    // Reads the page count from pdfinfo's "Pages:" line; -1 when no such line appears, also when
    // the tool is missing.
    int Pages(const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), { file });
        EXPECT_TRUE(p.waitForFinished(30000)) << "pdfinfo missing or hanging";
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("Pages:")))
                return line.mid(6).trimmed().toInt();
        return -1;
    }

    TDemoData demo;
    TPrintMain main;
    TReportSettings layout;
    TFormPopupCost popup { demo.Stores().CostTree(), demo.Prompt };
    TPrintMainView view;
    std::vector<int> persons;
    QStringList help;
    int printerDialogs = 0;
    // Replaces the scripted answer of the printer dialog.
    TPrinterDialog printerHook;
    bool printerAnswer = true;
    bool printerLandscape = false;
    // Declared before pdf, since members are initialised in order and pdf is built from dir.
    QTemporaryDir dir;
    QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    QString saveName;
    QString saveFilter = ExportTexts::FilterComma;
    std::unique_ptr<TFormPrint> form;
};

} // namespace hl::test
