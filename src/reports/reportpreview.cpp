/*
 * Shows one page of a prepared report in a widget at a zoom percentage. The widget's size hint is
 * the page at the current scale plus a border on each side. SetDocument and SetZoom change the
 * size and resize the widget, while SetPageNumber only repaints. Scale combines the zoom with the
 * screen's logical dpi over the report's 96 dpi. paintEvent draws a white sheet and hands the
 * painter, moved, clipped and scaled, to the document's PaintPage.
 */
#include "reports/reportpreview.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {
    // Gap in widget pixels around the sheet on each side; the fit-zoom sums subtract it twice.
    constexpr int kBorder = 8;
}

TReportPreview::TReportPreview(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QRPreview"));
    setAutoFillBackground(false);
}

void TReportPreview::SetDocument(TReportDocumentPtr doc)
{
    fDoc = std::move(doc);
    // Keeps the current page if the new document still has it; std::max keeps the upper bound at
    // least 1, so with no pages the page becomes 1.
    fPage = std::clamp(fPage, 1, std::max(1, PageCount()));
    updateGeometry();
    // The new document's paper may differ in size, so the widget takes the new hint at once.
    resize(sizeHint());
    update();
    Q_EMIT PageAvailable(PageCount());
}

void TReportPreview::SetPageNumber(int page)
{
    const int p = std::clamp(page, 1, std::max(1, PageCount()));
    if (p == fPage)
        return;
    fPage = p;
    update();
    Q_EMIT PageChanged(fPage);
}

void TReportPreview::SetZoom(int percent)
{
    const int z = std::max(1, percent);
    if (z == fZoom)
        return;
    fZoom = z;
    updateGeometry();
    resize(sizeHint());
    update();
    Q_EMIT ZoomChanged(fZoom);
}

QSizeF TReportPreview::PagePx() const { return fDoc ? fDoc->Setup.PaperPx() : TPageSetup().PaperPx(); }

// Example: zoom 150 on a 120-dpi screen gives 1.5 × 120 / 96 = 1.875 device pixels per report
// pixel.
double TReportPreview::Scale() const { return fZoom / 100.0 * logicalDpiX() / kReportDpi; }

int TReportPreview::ZoomForWholePage(const QSize& viewport) const
{
    const QSizeF page = PagePx() * (logicalDpiX() / kReportDpi);
    const double zx = (viewport.width() - 2 * kBorder) / page.width();
    const double zy = (viewport.height() - 2 * kBorder) / page.height();
    // Floors so the sheet never exceeds the viewport, e.g. a fit factor of 0.873 becomes 87 %;
    // tiny viewports still give at least 1.
    return std::max(1, static_cast<int>(std::floor(std::min(zx, zy) * 100)));
}

int TReportPreview::ZoomForPageWidth(const QSize& viewport) const
{
    const QSizeF page = PagePx() * (logicalDpiX() / kReportDpi);
    return std::max(1, static_cast<int>(std::floor((viewport.width() - 2 * kBorder) / page.width() * 100)));
}

QSize TReportPreview::sizeHint() const
{
    const QSizeF page = PagePx() * Scale();
    return QSize(static_cast<int>(std::ceil(page.width())) + 2 * kBorder,
        static_cast<int>(std::ceil(page.height())) + 2 * kBorder);
}

void TReportPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const QSizeF page = PagePx() * Scale();
    // Centred when the widget is wider than the sheet, otherwise pinned at the left border.
    const QRectF sheet(std::max<double>(kBorder, (width() - page.width()) / 2), kBorder, page.width(), page.height());
    p.fillRect(sheet, Qt::white);
    // Without a document or pages only the blank sheet shows.
    if (!fDoc || fDoc->PageCount() == 0)
        return;
    p.translate(sheet.topLeft());
    // Clips in widget pixels before scaling, so commands beyond the paper stay off the dark
    // background.
    p.setClipRect(QRectF(QPointF(0, 0), page));
    p.scale(Scale(), Scale());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    fDoc->PaintPage(p, fPage - 1);
}

} // namespace hl
