#pragma once
// The preview of a prepared report: one page at a zoom, painted from the
// same drawing lists as the printer and PDF output.

#include "reports/reportlayer.h"

#include <QWidget>

namespace hl {

class TReportPreview : public QWidget {
    Q_OBJECT

public:
    explicit TReportPreview(QWidget* parent = nullptr);

    void SetDocument(TReportDocumentPtr doc);
    TReportDocumentPtr Document() const { return fDoc; }
    int PageCount() const { return fDoc ? fDoc->PageCount() : 0; }

    // 1-based; clamped to the pages there are.
    int PageNumber() const { return fPage; }
    void SetPageNumber(int page);

    // Percent of the page's size at 96 dpi.
    int Zoom() const { return fZoom; }
    void SetZoom(int percent);
    // The zoom that shows the whole page (or its width) in a viewport.
    int ZoomForWholePage(const QSize& viewport) const;
    int ZoomForPageWidth(const QSize& viewport) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A new document with its pages is shown.
    void PageAvailable(int pageCount);
    void PageChanged(int page);
    void ZoomChanged(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF PagePx() const;
    double Scale() const;

    TReportDocumentPtr fDoc;
    int fPage = 1;
    int fZoom = 100;
};

} // namespace hl
