// The preview widget shows the pages of a prepared report.

#include "repfixtures.h"

#include "reports/reportpreview.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Three pages, each with a coloured block at a known place.
    TReportDocumentPtr ThreePages()
    {
        // The pages are filled in directly, without a paginator, so the document keeps its default
        // page setup.
        auto doc = std::make_shared<TReportDocument>();
        const QColor colors[] = { Qt::red, Qt::green, Qt::blue };
        for (const QColor& c : colors) {
            TDrawCmd fill;
            fill.Kind = TDrawKind::Fill;
            // Every page has its fill from 100 to 300 px in both directions, coloured red, green
            // and blue in page order.
            fill.Rect = QRectF(100, 100, 200, 200);
            fill.Color = c;
            doc->Pages.push_back({ fill });
        }
        return doc;
    }

    TEST(ReportPreview, ShowsPagesAtTheZoom)
    {
        TReportPreview preview;
        QSignalSpy available(&preview, &TReportPreview::PageAvailable);
        QSignalSpy changed(&preview, &TReportPreview::PageChanged);
        preview.SetDocument(ThreePages());
        // SetDocument announces the page count once through PageAvailable.
        ASSERT_EQ(available.size(), 1);
        EXPECT_EQ(available[0][0].toInt(), 3);
        EXPECT_EQ(preview.PageCount(), 3);

        preview.SetZoom(50);
        preview.SetPageNumber(2);
        // Moving from page 1 to page 2 emits PageChanged once.
        EXPECT_EQ(changed.size(), 1);
        preview.SetPageNumber(9);
        // A page number past the end is clamped to the last page.
        EXPECT_EQ(preview.PageNumber(), 3);
        preview.SetPageNumber(2);
        // The zoom is in percent and the sheet is drawn at the widget's logical DPI, so one report
        // pixel spans 0.5 × dpi / 96 screen pixels.
        const double scale = 0.5 * preview.logicalDpiX() / 96.0;
        const QImage shot = preview.grab().toImage();
        const QSize hint = preview.sizeHint();
        // The size hint adds 8 px on each side of the sheet, and the sheet is centred across the
        // widget but kept at least 8 px from its left edge, and 8 px from the top.
        const double sheetLeft = std::max(8.0, (preview.width() - (hint.width() - 16)) / 2.0);
        // Page coordinate 200 lies inside page 2's green fill, and 50 lies outside it.
        EXPECT_EQ(shot.pixelColor(QPointF(sheetLeft + 200 * scale, 8 + 200 * scale).toPoint()), QColor(Qt::green));
        EXPECT_EQ(shot.pixelColor(QPointF(sheetLeft + 50 * scale, 8 + 50 * scale).toPoint()), QColor(Qt::white));
    }

    TEST(ReportPreview, WholePageAndPageWidthZooms)
    {
        TReportPreview preview;
        preview.SetDocument(ThreePages()); // A4 portrait: 794 x 1123 at 100 %
        const double dpi = preview.logicalDpiX() / 96.0;
        // A wide viewport: the height decides; a narrow one: the width.
        EXPECT_NEAR(preview.ZoomForWholePage(QSize(900, 600)), (600 - 16) / (1122.5 * dpi) * 100, 1);
        EXPECT_NEAR(preview.ZoomForWholePage(QSize(416, 1000)), 400 / (793.7 * dpi) * 100, 1);
        const int width = preview.ZoomForPageWidth(QSize(416, 1000));
        // ZoomForPageWidth returns a whole percent, hence the tolerance of 1.
        EXPECT_NEAR(width, 400 / (793.7 * dpi) * 100, 1);
    }

} // namespace
} // namespace hl::test
