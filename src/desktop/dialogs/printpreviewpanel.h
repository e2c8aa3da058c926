#pragma once
// The right half of the print dialog: the preview of the active tab's
// report, its page navigation and zoom (buttons, and the wheel with Ctrl).
// The zoom chosen last (a percentage, whole page or page width) holds for
// every page the preview shows afterwards.

#include <QWidget>

#include <array>

class QScrollArea;
class QToolButton;

namespace hl {

class TReportPreview;

class TPrintPreviewPanel : public QWidget {
    Q_OBJECT

public:
    explicit TPrintPreviewPanel(QWidget* parent);

    // What LastZoom says besides a percentage.
    static constexpr int kZoomUnset = -10;
    static constexpr int kZoomWholePage = 0;
    static constexpr int kZoomPageWidth = -1;

    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void ZoomIn();
    void ZoomOut();
    void ZoomBy(int step);
    void PageView();
    void PageWidthView();
    void ApplyLastZoom();

    // The texts of the status bar's page and zoom panels.
    QString PageText() const;
    QString ZoomText() const;

    std::array<QToolButton*, 9> SpeedButton {}; // 1 to 8 as in their names
    QScrollArea* PreviewArea = nullptr;
    TReportPreview* QRPreview = nullptr;
    int LastZoom = kZoomUnset;

Q_SIGNALS:
    // The page shown or the zoom changed.
    void ViewChanged();
    // A prepared page reached the preview, drawn at the last zoom.
    void PageShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace hl
