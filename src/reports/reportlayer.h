#pragma once
// The band layer of the reports. A report lays its bands out once, in report
// pixels (96 per inch), into one list of drawing commands per page; the same
// lists then paint the preview, the printer and PDF files, so all three agree.
// Text is measured on one fixed 96-dpi device, and every text is broken into
// lines and cut to its box at layout time.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;
class QPrinter;

namespace hl {

constexpr double kReportDpi = 96.0;

// Millimetres to report pixels and back.
double MmToPx(double mm);
double PxToMm(double px);
// A point size (as the settings store it) as a pixel size at 96 dpi.
int PtToPx(int points);

// Colours are stored as 0x00BBGGRR values.
QColor BgrToColor(std::int64_t bgr);

// The fonts of every report: one family, pixel sizes, no hinting, so the
// measurements hold on every device.
QFont ReportFont(int pixelSize, bool bold = false);

// Measures on the one fixed 96-dpi device.
class TTextMeasure {
public:
    static double Width(const QFont& font, const QString& text);
    static double LineHeight(const QFont& font);
    // The text cut with an ellipsis so that it fits into width.
    static QString Fit(const QFont& font, const QString& text, double width);
    // Breaks text at its line breaks (CR LF, LF) and between words so that no
    // line is wider than width; a single word too wide is cut.
    static QStringList Wrap(const QFont& font, const QString& text, double width);
};

enum class TDrawKind { Text, Fill, Line, Image };

// One drawing command in page coordinates (report pixels from the paper's
// top-left corner).
struct TDrawCmd {
    TDrawKind Kind = TDrawKind::Text;
    QRectF Rect; // Line: from top-left to bottom-right
    QString Text; // one line
    QFont Font;
    QColor Color; // text, fill or line colour
    int Align = Qt::AlignLeft | Qt::AlignVCenter;
    double PenWidth = 1.0;
    QImage Image; // drawn stretched into Rect; SourceRect cuts it
    QRectF SourceRect; // empty: the whole image
};

using TReportPage = std::vector<TDrawCmd>;

enum TPaperSize { psA4 = 0, psLetter = 1 };

// Paper, orientation and margins of a report (millimetres).
struct TPageSetup {
    int PaperSize = psA4;
    bool Portrait = true;
    int LeftMargin = 10;
    int RightMargin = 10;
    int TopMargin = 10;
    int BottomMargin = 10;

    bool operator==(const TPageSetup&) const = default;
    QPageSize PageSize() const;
    QPageLayout::Orientation Orientation() const;
    // The paper in report pixels, oriented.
    QSizeF PaperPx() const;
    // The area inside the margins in report pixels.
    QRectF ContentPx() const;
};

// The pages of one prepared report.
class TReportDocument {
public:
    TPageSetup Setup;
    std::vector<TReportPage> Pages;
    QString Title;

    int PageCount() const { return static_cast<int>(Pages.size()); }
    // Paints page index (0-based) with the painter in report pixels: the
    // caller scales the painter to its device.
    void PaintPage(QPainter& painter, int index) const;
    // Paints the page filling a device whose pixels are dpi per inch.
    void PaintPageOnDevice(QPainter& painter, int index, double deviceDpi) const;
    // Renders the page into an image at the given zoom (1.0 = 96 dpi).
    QImage RenderPage(int index, double zoom = 1.0) const;
    // Writes every page into a PDF file; false when the file can't be written.
    bool WritePdf(const QString& fileName) const;
    // Sends every page (or the range from..to, 1-based, 0 = all) to a printer.
    bool Print(QPrinter& printer, int fromPage = 0, int toPage = 0) const;
};

using TReportDocumentPtr = std::shared_ptr<const TReportDocument>;

// A band: a strip of the page's content width with its elements at band
// coordinates. Adding a text breaks and cuts it there and then.
class TBand {
public:
    explicit TBand(double width = 0, double height = 0)
        : Width(width)
        , Height(height)
    {
    }

    double Width;
    double Height;

    void Fill(const QRectF& r, const QColor& color);
    void Line(const QPointF& a, const QPointF& b, const QColor& color, double penWidth = 1.0);
    // One line, cut with an ellipsis to the box width.
    void Text(const QRectF& r, const QString& text, const QFont& font, const QColor& color, int align);
    // Several lines broken to the box width; lines below the box are left out
    // unless grow is set, when the box (and, if needed, the band) grows.
    // Returns the height used.
    double MultiText(
        const QRectF& r, const QString& text, const QFont& font, const QColor& color, int align, bool grow = false);
    void Image(const QRectF& r, const QImage& image, const QRectF& source = QRectF());

    const std::vector<TDrawCmd>& Items() const { return fItems; }

private:
    std::vector<TDrawCmd> fItems;
};

// Places bands on pages: the page header, the title (first page), the column
// header on every page, then the content bands; a band that does not fit
// starts a new page; the page footer ends every page.
class TPaginator {
public:
    class IFrame {
    public:
        virtual ~IFrame() = default;
        virtual TBand PageHeader(int pageNo) = 0;
        virtual TBand Title() = 0;
        virtual TBand ColumnHeader(int pageNo) = 0;
        virtual TBand PageFooter(int pageNo) = 0;
        virtual double FooterHeight() const = 0;
    };

    TPaginator(const TPageSetup& setup, IFrame& frame);

    double BandWidth() const { return fContent.width(); }
    // Puts the band below the last one, on a new page when it does not fit.
    void Add(const TBand& band);
    // Ends the last page; the document holds at least one page.
    std::shared_ptr<TReportDocument> Finish();
    int PageCount() const { return static_cast<int>(fDoc->Pages.size()); }

private:
    void StartPage();
    void EndPage();
    void Place(const TBand& band, double top);

    IFrame& fFrame;
    QRectF fContent;
    std::shared_ptr<TReportDocument> fDoc;
    double fY = 0;
    double fBottom = 0;
    bool fOpen = false;
    int fBandsOnPage = 0;
};

} // namespace hl
