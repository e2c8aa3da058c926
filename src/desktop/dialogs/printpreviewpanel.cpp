/*
 * Builds the preview's tool bar and scroll area, then routes every navigation and zoom action to
 * the TReportPreview. Each action emits ViewChanged so the status texts can be re-read through
 * PageText and ZoomText. LastZoom records the zoom chosen last. When a new page arrives through
 * PageAvailable, ApplyLastZoom redraws it at that zoom before PageShown is emitted. Ctrl with the
 * mouse wheel is caught on both the preview and the viewport and turned into small zoom steps.
 */
#include "desktop/dialogs/printpreviewpanel.h"

#include "desktop/dialogs/formprinttexts.h"
#include "reports/reportpreview.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace hl {

TPrintPreviewPanel::TPrintPreviewPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelRight"));
    auto* l = new QVBoxLayout(this);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("PanelHeader"));
    auto* bar = new QHBoxLayout(header);
    bar->setContentsMargins(0, 0, 0, 0);
    // One row per button, holding its number for the object name and the SpeedButton slot, its
    // tool tip, its standard icon and the member it triggers.
    struct TButton {
        int No;
        const char* Hint;
        QStyle::StandardPixmap Icon;
        void (TPrintPreviewPanel::*Action)();
    };
    const TButton buttons[] = {
        { 8, "First Page", QStyle::SP_MediaSkipBackward, &TPrintPreviewPanel::FirstPage },
        { 2, "Previous Page", QStyle::SP_MediaSeekBackward, &TPrintPreviewPanel::PriorPage },
        { 1, "Next Page", QStyle::SP_MediaSeekForward, &TPrintPreviewPanel::NextPage },
        { 5, "Last Page", QStyle::SP_MediaSkipForward, &TPrintPreviewPanel::LastPage },
        { 3, "Zoom In", QStyle::SP_ArrowUp, &TPrintPreviewPanel::ZoomIn },
        { 4, "Zoom Out", QStyle::SP_ArrowDown, &TPrintPreviewPanel::ZoomOut },
        { 6, "Page View", QStyle::SP_FileDialogContentsView, &TPrintPreviewPanel::PageView },
        { 7, "Page Width View", QStyle::SP_FileDialogDetailedView, &TPrintPreviewPanel::PageWidthView },
    };
    for (const TButton& b : buttons) {
        auto* t = new QToolButton(header);
        t->setObjectName(QStringLiteral("SpeedButton%1").arg(b.No));
        t->setToolTip(QString::fromLatin1(b.Hint));
        t->setIcon(style()->standardIcon(b.Icon));
        // Numbers 1 to 8 are used directly as indices, so slot 0 of the nine-element array stays
        // null.
        SpeedButton[static_cast<size_t>(b.No)] = t;
        bar->addWidget(t);
        // The member pointer is connected as a slot on this panel, so each click calls the
        // matching action with no wrapper.
        connect(t, &QToolButton::clicked, this, b.Action);
    }
    bar->addStretch(1);
    l->addWidget(header);
    PreviewArea = new QScrollArea(this);
    PreviewArea->setObjectName(QStringLiteral("PreviewArea"));
    PreviewArea->setAlignment(Qt::AlignCenter);
    QRPreview = new TReportPreview;
    QRPreview->setObjectName(QStringLiteral("QRPreview"));
    QRPreview->SetZoom(100);
    PreviewArea->setWidget(QRPreview);
    // The wheel reaches the viewport where it lies outside the page, and the preview where it lies
    // over the page, so both are filtered.
    PreviewArea->viewport()->installEventFilter(this);
    QRPreview->installEventFilter(this);
    l->addWidget(PreviewArea, 1);
    // A page that arrives later would otherwise be drawn at the preview's own zoom and not at the
    // zoom the user chose last.
    connect(QRPreview, &TReportPreview::PageAvailable, this, [this] {
        ApplyLastZoom();
        Q_EMIT ViewChanged();
        Q_EMIT PageShown();
    });
}

void TPrintPreviewPanel::FirstPage()
{
    QRPreview->SetPageNumber(1);
    Q_EMIT ViewChanged();
}

void TPrintPreviewPanel::PriorPage()
{
    QRPreview->SetPageNumber(QRPreview->PageNumber() - 1);
    Q_EMIT ViewChanged();
}

void TPrintPreviewPanel::NextPage()
{
    QRPreview->SetPageNumber(QRPreview->PageNumber() + 1);
    Q_EMIT ViewChanged();
}

void TPrintPreviewPanel::LastPage()
{
    QRPreview->SetPageNumber(QRPreview->PageCount());
    Q_EMIT ViewChanged();
}

void TPrintPreviewPanel::ZoomIn() { ZoomBy(10); }

void TPrintPreviewPanel::ZoomOut() { ZoomBy(-10); }

void TPrintPreviewPanel::ZoomBy(int step)
{
    const int z = QRPreview->Zoom();
    // The bound is tested on the current zoom before the step is added. For example, 295 plus 10
    // gives 305, and only at 300 or above does zooming in stop.
    if ((step > 0 && z < 300) || (step < 0 && z > 10))
        QRPreview->SetZoom(z + step);
    // The zoom actually reached is stored as a percentage, so it is applied again to every page
    // prepared afterwards.
    LastZoom = QRPreview->Zoom();
    Q_EMIT ViewChanged();
}

void TPrintPreviewPanel::PageView()
{
    LastZoom = kZoomWholePage;
    ApplyLastZoom();
    Q_EMIT ViewChanged();
}

void TPrintPreviewPanel::PageWidthView()
{
    LastZoom = kZoomPageWidth;
    ApplyLastZoom();
    Q_EMIT ViewChanged();
}

void TPrintPreviewPanel::ApplyLastZoom()
{
    // Whole-page and page-width zooms depend on the visible area, so they are recomputed from the
    // viewport each time.
    const QSize viewport = PreviewArea->viewport()->size();
    // A positive LastZoom is a percentage. kZoomUnset (-10) matches no branch, so the preview
    // keeps its current zoom.
    if (LastZoom > 0)
        QRPreview->SetZoom(LastZoom);
    else if (LastZoom == kZoomWholePage)
        QRPreview->SetZoom(QRPreview->ZoomForWholePage(viewport));
    else if (LastZoom == kZoomPageWidth)
        QRPreview->SetZoom(QRPreview->ZoomForPageWidth(viewport));
}

QString TPrintPreviewPanel::PageText() const
{
    // PageOf is used as a printf format that takes the current page number and then the page
    // count.
    return QString::asprintf(
        formprinttexts::PageOf.toLatin1().constData(), QRPreview->PageNumber(), QRPreview->PageCount());
}

QString TPrintPreviewPanel::ZoomText() const
{
    return QStringLiteral("Zoom ") + QString::number(QRPreview->Zoom()) + QLatin1Char('%');
}

bool TPrintPreviewPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && (watched == QRPreview || watched == PreviewArea->viewport())) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // Each wheel event moves the zoom by one percent in the direction of the wheel, which
            // is finer than the buttons' step of 10.
            ZoomBy(wheel->angleDelta().y() > 0 ? 1 : -1);
            // Consuming the event keeps the scroll area from scrolling while zooming.
            return true;
        }
        // Without Ctrl the wheel is left to the scroll area, so the page scrolls as usual.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace hl
