// The calendar printout through the calendar's context menu, into a PDF.

#include "core/rights.h"
#include "desktop/views/calendarprint.h"
#include "desktop/views/framecalendar.h"
#include "formmain_fixture.h"
#include "qtprintdialog_fixture.h"

#include <QAction>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Starts the external pdfinfo tool on the file and returns its standard output. An empty
    // string comes back if the process has not finished within 10 s, which includes the case where
    // pdfinfo cannot be started. The caller asserts on that empty result, so the failure is
    // reported rather than matched against the regexes.
    QString PdfInfo(const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), { file });
        if (!p.waitForFinished(10000))
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The hook given to SetPrinterDialog is called in place of the print dialog. The hook
    // configures the QPrinter; returning true goes on to print and returning false cancels. The
    // hook is replaced three times, so each step below sees only its own hook.
    TEST(CalendarPrint, OneLandscapePageUnderTheJobTitle)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        ASSERT_NE(m.FrameCalendar(), nullptr);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("calendar.pdf"));
        int asked = 0;
        m.CalendarMenu()->SetPrinterDialog([&](QPrinter& printer) {
            ++asked;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setCopyCount(2);
            return true;
        });
        EXPECT_FALSE(m.CalendarMenu()->CopyAction()->isEnabled());
        EXPECT_TRUE(m.FrameCalendar()->actions().contains(m.CalendarMenu()->PrintAction()));
        m.CalendarMenu()->PrintAction()->trigger();
        EXPECT_EQ(asked, 1);
        const QString info = PdfInfo(pdf);
        ASSERT_FALSE(info.isEmpty()) << "pdfinfo gave nothing for " << pdf.toStdString();
        // The trailing \n makes the count match exactly: "Pages: 1" passes, but "Pages: 12" does
        // not.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Horalog Calendar\\n"))))
            << info.toStdString();
        const QRegularExpressionMatch size
            = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)")).match(info);
        ASSERT_TRUE(size.hasMatch()) << info.toStdString();
        // Landscape means width exceeds height. For example, "842 x 595" captures 842 and 595, and
        // 842 > 595 passes.
        EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble());

        // Cancelled: nothing printed.
        QFile::remove(pdf);
        // A hook returning false stands for the user cancelling the dialog. No file may appear and
        // no message may be shown.
        m.CalendarMenu()->SetPrinterDialog([](QPrinter&) { return false; });
        m.CalendarMenu()->PrintAction()->trigger();
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_TRUE(f.Demo.Prompt.Messages.isEmpty());

        // With no printer configured, Qt's own dialog prints it to a PDF file.
        QFile::remove(pdf);
        m.CalendarMenu()->SetPrinterDialog([&](QPrinter& printer) { return ChoosePdfInQtsDialog(printer, pdf); });
        m.CalendarMenu()->PrintAction()->trigger();
        const QString viaDialog = PdfInfo(pdf);
        EXPECT_TRUE(viaDialog.contains(QRegularExpression(QStringLiteral("Title:\\s+Horalog Calendar\\n"))))
            << viaDialog.toStdString();
        EXPECT_TRUE(f.Demo.Prompt.Messages.isEmpty());

        // A printer that cannot start says so instead of closing as if printed.
        const QString unwritable = dir.filePath(QStringLiteral("missing/calendar.pdf"));
        // The output folder "missing" does not exist inside the temporary directory, so the
        // printer cannot open its file.
        m.CalendarMenu()->SetPrinterDialog([&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(unwritable);
            return true;
        });
        m.CalendarMenu()->PrintAction()->trigger();
        // The whole message list is compared, so the earlier steps must have left it empty and
        // this step must add exactly one message naming the output path.
        EXPECT_EQ(f.Demo.Prompt.Messages,
            QStringList { QStringLiteral("The printer \"%1\" could not be started!").arg(unwritable) });
    }

} // namespace
} // namespace hl::test
