#include "desktop/views/calendarprint.h"

#include "core/prompt.h"
#include "desktop/views/framecalendar.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace hl {

std::unique_ptr<QPrintDialog> MakePrintDialog(QPrinter& printer, QWidget* parent)
{
    auto dialog = std::make_unique<QPrintDialog>(&printer, parent);
    // Most desktops have no printer configured: printing to a file is then
    // the only way to paper, so it is always offered beside the printers.
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog;
}

TPrinterDialog DefaultPrinterDialog(QWidget* parent)
{
    return [parent](QPrinter& printer) { return MakePrintDialog(printer, parent)->exec() == QDialog::Accepted; };
}

namespace {

    // Qt's dialog asks on Ok whether an existing output file may be
    // overwritten: true for printing, a puzzle when only the printer is set
    // up. Its check, run on the Ok button, meets a name of no file instead,
    // and the printer keeps the name chosen.
    class TPrintSetupDialog : public QPrintDialog {
    public:
        TPrintSetupDialog(QPrinter* printer, QWidget* parent)
            : QPrintDialog(printer, parent)
        {
            auto* buttons = findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
            if (!buttons)
                return;
            // Clicked comes before accepted, where the check runs; the field
            // shows the chosen name again after it.
            connect(buttons, &QDialogButtonBox::clicked, this, [this, buttons](QAbstractButton* button) {
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    HideExistingFile();
            });
            connect(buttons, &QDialogButtonBox::accepted, this, [this] { ShowChosenFile(); });
        }

        void accept() override
        {
            ShowChosenFile();
            const QString chosen = fChosen;
            QPrintDialog::accept();
            if (!chosen.isEmpty())
                printer()->setOutputFileName(chosen);
            fChosen.clear();
        }

    private:
        QLineEdit* FileField() const { return findChild<QLineEdit*>(QStringLiteral("filename")); }

        void HideExistingFile()
        {
            QLineEdit* field = FileField();
            if (!field || !field->isEnabled() || !QFileInfo(field->text()).isFile())
                return;
            fChosen = field->text();
            QString unused = fChosen + QStringLiteral(".setup");
            for (int n = 1; QFileInfo::exists(unused); ++n)
                unused = fChosen + QStringLiteral(".setup%1").arg(n);
            field->setText(unused);
        }

        void ShowChosenFile()
        {
            if (QLineEdit* field = FileField(); field && !fChosen.isEmpty())
                field->setText(fChosen);
        }

        QString fChosen;
    };

} // namespace

std::unique_ptr<QPrintDialog> MakePrintSetupDialog(QPrinter& printer, QWidget* parent)
{
    auto dialog = std::make_unique<TPrintSetupDialog>(&printer, parent);
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog;
}

TPrinterDialog DefaultPrinterSetupDialog(QWidget* parent)
{
    return [parent](QPrinter& printer) { return MakePrintSetupDialog(printer, parent)->exec() == QDialog::Accepted; };
}

QString PrinterNotStartedText(const QPrinter& printer)
{
    const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    return kPrinterNotStarted.arg(QLatin1Char('"') + target + QLatin1Char('"'));
}

TCalendarPrint PrintCalendarWithDialog(TFrameCalendar& calendar, QPrinter& printer, const TPrinterDialog& dialog)
{
    if (!dialog(printer))
        return TCalendarPrint::Cancelled;
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(kCalendarJobTitle);
    QPainter painter;
    if (!painter.begin(&printer))
        return TCalendarPrint::Failed;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    calendar.PrintCalendar(painter, QRect(QPoint(0, 0), page.size()));
    return painter.end() ? TCalendarPrint::Printed : TCalendarPrint::Failed;
}

TCalendarMenu::TCalendarMenu(TFrameCalendar& calendar, IPrompt& prompt, std::function<void()> beforePrint)
    : QObject(&calendar)
    , fCalendar(calendar)
    , fPrompt(prompt)
    , fBeforePrint(std::move(beforePrint))
{
    fPrint = new QAction(QStringLiteral("&Print..."), &calendar);
    fCopy = new QAction(QStringLiteral("Copy to clipboard"), &calendar);
    // The clipboard wizard is not there yet.
    fCopy->setEnabled(false);
    connect(fPrint, &QAction::triggered, this, &TCalendarMenu::Print);
    calendar.addAction(fPrint);
    calendar.addAction(fCopy);
    calendar.setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TCalendarMenu::Print()
{
    if (fBeforePrint)
        fBeforePrint();
    QPrinter printer(QPrinter::HighResolution);
    const TCalendarPrint result = PrintCalendarWithDialog(
        fCalendar, printer, fPrinterDialog ? fPrinterDialog : DefaultPrinterDialog(fCalendar.window()));
    if (result == TCalendarPrint::Failed)
        fPrompt.ShowMessage(PrinterNotStartedText(printer), TPromptKind::Error);
}

} // namespace hl
