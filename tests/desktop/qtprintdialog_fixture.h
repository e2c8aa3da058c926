#pragma once
// Qt's own print dialog driven as a user drives it.

#include "desktop/views/calendarprint.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <gtest/gtest.h>

namespace hl::test {

// Qt's print dialog as the user meets it: "Print to File (PDF)" chosen with a
// file name, then Print. Fails the test when the dialog does not offer it or
// drops one of the system's printers.
inline bool ChoosePdfInQtsDialog(QPrinter& printer, const QString& file)
{
    std::unique_ptr<QPrintDialog> dialog = MakePrintDialog(printer, nullptr);
    dialog->show();
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!printers || !fileName) {
        ADD_FAILURE() << "not Qt's print dialog";
        return false;
    }
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        EXPECT_GE(printers->findText(name), 0) << name.toStdString();
    const int pdf = printers->findText(QStringLiteral("Print to File (PDF)"));
    if (pdf < 0) {
        ADD_FAILURE() << "no \"Print to File (PDF)\"";
        return false;
    }
    printers->setCurrentIndex(pdf);
    fileName->setText(file);
    dialog->accept();
    return dialog->result() == QDialog::Accepted;
}

} // namespace hl::test
