/*
 * Provides the drawing layer of the reports: unit conversions, text measuring and wrapping on one
 * fixed-resolution device, bands that record draw commands, a paginator that stacks bands onto
 * pages, and a document that replays the recorded pages into images, PDF files or printers.
 * Reports build TBand objects in report pixels; TPaginator places them below each page's header,
 * title and column header and above the footer that an IFrame supplies, shifting every command
 * into page coordinates. TReportDocument keeps only these commands, so each output replays the
 * same layout, scaled from report pixels to the device's resolution.
 */
#include "reports/reportlayer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

    constexpr double kMmPerInch = 25.4;

    // The one device on which every text is measured.
    QPaintDevice* MeasureDevice()
    {
        // A 1-pixel image set to the report resolution makes every measurement independent of the
        // screen or printer in use; it is created on first use and reused.
        static QImage* device = [] {
            auto* img = new QImage(1, 1, QImage::Format_ARGB32);
            // 0.0254 metres per inch turns dots per inch into dots per metre.
            const int dpm = static_cast<int>(std::lround(kReportDpi / 0.0254));
            img->setDotsPerMeterX(dpm);
            img->setDotsPerMeterY(dpm);
            return img;
        }();
        return device;
    }

    QString RightTrimmed(const QString& s)
    {
        int n = static_cast<int>(s.size());
        while (n > 0 && s.at(n - 1).isSpace())
            --n;
        return s.left(n);
    }

    // The longest prefix of text that fits into width (at least one character).
    int FittingPrefix(const QFontMetricsF& fm, const QString& text, double width)
    {
        // Binary search for the longest prefix whose width fits; lo starts at 1 so one character
        // is returned even when none fits, which lets Wrap always make progress. E.g. a
        // 10-character word of which 6 fit returns 6.
        int lo = 1;
        int hi = static_cast<int>(text.size());
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (fm.horizontalAdvance(text.left(mid)) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    }

} // namespace

// One inch is 25.4 mm.
double MmToPx(double mm) { return mm * kReportDpi / kMmPerInch; }

double PxToMm(double px) { return px * kMmPerInch / kReportDpi; }

// 72 points per inch, rounded to whole pixels.
int PtToPx(int points) { return static_cast<int>(std::lround(points * kReportDpi / 72.0)); }

QColor BgrToColor(std::int64_t bgr)
{
    // The low byte becomes red, the next green and the third blue; e.g. 0x0000FF gives pure red
    // and 0xFF0000 pure blue.
    return QColor(
        static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

QFont ReportFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    // Sizes are in pixels, at least 1.
    font.setPixelSize(std::max(1, pixelSize));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    // No shaping means no ligatures, so "ffi" stays three letters that a
    // reader of the PDF can find, and advances are plain sums everywhere.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
    font.setKerning(false);
    return font;
}

double TTextMeasure::Width(const QFont& font, const QString& text)
{
    return QFontMetricsF(font, MeasureDevice()).horizontalAdvance(text);
}

double TTextMeasure::LineHeight(const QFont& font) { return QFontMetricsF(font, MeasureDevice()).height(); }

QString TTextMeasure::Fit(const QFont& font, const QString& text, double width)
{
    const QFontMetricsF fm(font, MeasureDevice());
    // Text that fits is returned unchanged, a non-positive width yields an empty string, and
    // otherwise the end is replaced with an ellipsis so it fits.
    if (fm.horizontalAdvance(text) <= width)
        return text;
    if (width <= 0)
        return QString();
    return fm.elidedText(text, Qt::ElideRight, width);
}

QStringList TTextMeasure::Wrap(const QFont& font, const QString& text, double width)
{
    const QFontMetricsF fm(font, MeasureDevice());
    QString normal = text;
    // CR LF pairs and lone CRs become line feeds, so every kind of line break starts a new
    // paragraph, and an empty paragraph yields an empty line.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList out;
    const QStringList paragraphs = normal.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        QString line;
        int i = 0;
        const int n = static_cast<int>(para.size());
        while (i < n) {
            int j = i;
            // A token is the run of spaces before a word plus the word, so the spaces between
            // words travel with the following word.
            while (j < n && para.at(j) == QLatin1Char(' '))
                ++j;
            while (j < n && para.at(j) != QLatin1Char(' '))
                ++j;
            const QString token = para.mid(i, j - i);
            const QString candidate = line + token;
            // The first token of a line is always taken, and trailing spaces do not count toward
            // the width. A token that does not fit closes the line and starts the next one with
            // its leading spaces dropped.
            if (line.isEmpty() || fm.horizontalAdvance(RightTrimmed(candidate)) <= width) {
                line = candidate;
            } else {
                out << RightTrimmed(line);
                line = token.trimmed();
            }
            // A line still wider than the width, such as one long word, is cut into longest
            // fitting prefixes until the rest fits or is one character.
            while (line.size() > 1 && fm.horizontalAdvance(RightTrimmed(line)) > width) {
                const int k = FittingPrefix(fm, line, width);
                out << line.left(k);
                line = line.mid(k);
            }
            i = j;
        }
        // The unfinished line of each paragraph is always emitted, even when empty.
        out << RightTrimmed(line);
    }
    return out;
}

// ---------------------------------------------------------------------------

QPageSize TPageSetup::PageSize() const { return QPageSize(PaperSize == psLetter ? QPageSize::Letter : QPageSize::A4); }

QPageLayout::Orientation TPageSetup::Orientation() const
{
    return Portrait ? QPageLayout::Portrait : QPageLayout::Landscape;
}

QSizeF TPageSetup::PaperPx() const
{
    const QSizeF mm = PageSize().size(QPageSize::Millimeter);
    QSizeF px(MmToPx(mm.width()), MmToPx(mm.height()));
    // Landscape swaps width and height.
    return Portrait ? px : px.transposed();
}

QRectF TPageSetup::ContentPx() const
{
    const QSizeF paper = PaperPx();
    const double left = MmToPx(LeftMargin);
    const double top = MmToPx(TopMargin);
    // Margins are in millimetres; the content rectangle is the paper less all four margins.
    return QRectF(left, top, paper.width() - left - MmToPx(RightMargin), paper.height() - top - MmToPx(BottomMargin));
}

// ---------------------------------------------------------------------------

void TReportDocument::PaintPage(QPainter& painter, int index) const
{
    // Indexes out of range paint nothing.
    if (index < 0 || index >= PageCount())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const TDrawCmd& c : Pages[static_cast<size_t>(index)]) {
        switch (c.Kind) {
        case TDrawKind::Fill:
            painter.fillRect(c.Rect, c.Color);
            break;
        case TDrawKind::Line:
            painter.setPen(QPen(c.Color, c.PenWidth));
            // A line command stores its two end points as the rectangle's corners.
            painter.drawLine(c.Rect.topLeft(), c.Rect.bottomRight());
            break;
        case TDrawKind::Text:
            painter.setFont(c.Font);
            painter.setPen(c.Color);
            // Texts were already fitted to their boxes when recorded, so they are drawn on one
            // line without clipping.
            painter.drawText(c.Rect, c.Align | Qt::TextSingleLine | Qt::TextDontClip, c.Text);
            break;
        case TDrawKind::Image:
            // An empty source rectangle means the whole image.
            painter.drawImage(c.Rect, c.Image, c.SourceRect.isEmpty() ? QRectF(c.Image.rect()) : c.SourceRect);
            break;
        }
    }
    painter.restore();
}

void TReportDocument::PaintPageOnDevice(QPainter& painter, int index, double deviceDpi) const
{
    painter.save();
    // Report pixels are scaled to the device; a device with twice the report resolution draws
    // everything twice as large.
    const double scale = deviceDpi / kReportDpi;
    painter.scale(scale, scale);
    PaintPage(painter, index);
    painter.restore();
}

QImage TReportDocument::RenderPage(int index, double zoom) const
{
    const QSizeF paper = Setup.PaperPx() * zoom;
    QImage img(std::max(1, static_cast<int>(std::ceil(paper.width()))),
        std::max(1, static_cast<int>(std::ceil(paper.height()))), QImage::Format_ARGB32);
    img.fill(Qt::white);
    // The image reports the zoomed report resolution, matching the scale applied to the painter
    // below.
    const int dpm = static_cast<int>(std::lround(kReportDpi * zoom / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    QPainter p(&img);
    p.scale(zoom, zoom);
    PaintPage(p, index);
    return img;
}

bool TReportDocument::WritePdf(const QString& fileName) const
{
    QPdfWriter pdf(fileName);
    // Zero page margins, because the margins are already part of the recorded page coordinates via
    // ContentPx.
    pdf.setPageLayout(QPageLayout(Setup.PageSize(), Setup.Orientation(), QMarginsF(0, 0, 0, 0)));
    pdf.setTitle(Title);
    pdf.setCreator(QStringLiteral("Horalog"));
    QPainter painter;
    // A PDF that cannot be opened returns false; otherwise the result of ending the painter is
    // returned.
    if (!painter.begin(&pdf))
        return false;
    for (int i = 0; i < PageCount(); ++i) {
        // Every page after the first needs newPage before it is painted.
        if (i > 0)
            pdf.newPage();
        PaintPageOnDevice(painter, i, pdf.resolution());
    }
    return painter.end();
}

bool TReportDocument::Print(QPrinter& printer, int fromPage, int toPage) const
{
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(Setup.PageSize(), Setup.Orientation(), QMarginsF(0, 0, 0, 0)));
    printer.setDocName(Title);
    // Page numbers are 1-based and 0 means from the first or to the last page; toPage is clamped,
    // e.g. 2 to 99 on 5 pages prints indexes 1 to 4.
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? std::min(toPage, PageCount()) - 1 : PageCount() - 1;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int i = first; i <= last; ++i) {
        if (i > first)
            printer.newPage();
        PaintPageOnDevice(painter, i, printer.resolution());
    }
    return painter.end();
}

// ---------------------------------------------------------------------------

void TBand::Fill(const QRectF& r, const QColor& color)
{
    TDrawCmd c;
    c.Kind = TDrawKind::Fill;
    c.Rect = r;
    c.Color = color;
    fItems.push_back(std::move(c));
}

void TBand::Line(const QPointF& a, const QPointF& b, const QColor& color, double penWidth)
{
    TDrawCmd c;
    c.Kind = TDrawKind::Line;
    c.Rect = QRectF(a, b);
    c.Color = color;
    c.PenWidth = penWidth;
    fItems.push_back(std::move(c));
}

void TBand::Text(const QRectF& r, const QString& text, const QFont& font, const QColor& color, int align)
{
    // Boxes without width record nothing.
    if (r.width() <= 0)
        return;
    const QString line = TTextMeasure::Fit(font, RightTrimmed(text), r.width());
    // Whitespace-only text records nothing.
    if (line.trimmed().isEmpty())
        return;
    TDrawCmd c;
    c.Kind = TDrawKind::Text;
    c.Rect = r;
    c.Text = line;
    c.Font = font;
    c.Color = color;
    c.Align = align;
    fItems.push_back(std::move(c));
}

double TBand::MultiText(
    const QRectF& r, const QString& text, const QFont& font, const QColor& color, int align, bool grow)
{
    if (r.width() <= 0)
        return 0;
    const QStringList lines = TTextMeasure::Wrap(font, text, r.width());
    const double lh = TTextMeasure::LineHeight(font);
    // Each line is centred vertically in a box one font line high, keeping only the horizontal
    // part of the caller's alignment.
    const int hAlign = align & Qt::AlignHorizontal_Mask;
    double y = r.top();
    for (const QString& line : lines) {
        // Without grow, drawing stops at the first line whose bottom would pass the box by more
        // than half a pixel; with grow every line is drawn and the band is made tall enough.
        if (!grow && y + lh > r.bottom() + 0.5)
            break;
        Text(QRectF(r.left(), y, r.width(), lh), line, font, color, hAlign | Qt::AlignVCenter);
        y += lh;
    }
    const double used = y - r.top();
    if (grow && y > Height)
        Height = std::ceil(y);
    // The returned height covers only the lines drawn.
    return used;
}

void TBand::Image(const QRectF& r, const QImage& image, const QRectF& source)
{
    // Null images and empty target boxes record nothing.
    if (image.isNull() || r.isEmpty())
        return;
    TDrawCmd c;
    c.Kind = TDrawKind::Image;
    c.Rect = r;
    c.Image = image;
    c.SourceRect = source;
    fItems.push_back(std::move(c));
}

// ---------------------------------------------------------------------------

TPaginator::TPaginator(const TPageSetup& setup, IFrame& frame)
    : fFrame(frame)
    , fContent(setup.ContentPx())
    , fDoc(std::make_shared<TReportDocument>())
{
    // The content width is floored to whole pixels.
    fContent.setWidth(std::floor(fContent.width()));
    fDoc->Setup = setup;
}

void TPaginator::Place(const TBand& band, double top)
{
    TReportPage& page = fDoc->Pages.back();
    const QPointF offset(fContent.left(), top);
    // Each command is copied and shifted from band coordinates to page coordinates by the
    // content's left edge and the band's top.
    for (TDrawCmd c : band.Items()) {
        c.Rect.translate(offset);
        page.push_back(std::move(c));
    }
}

void TPaginator::StartPage()
{
    fDoc->Pages.emplace_back();
    fOpen = true;
    fBandsOnPage = 0;
    // Page numbers are 1-based: the new page has just been appended.
    const int pageNo = PageCount();
    fY = fContent.top();
    // The footer's height is held back from the bottom; EndPage places the footer there.
    fBottom = fContent.bottom() - fFrame.FooterHeight();
    const TBand header = fFrame.PageHeader(pageNo);
    Place(header, fY);
    fY += header.Height;
    // The report title appears only on the first page, the column header on every page.
    if (pageNo == 1) {
        const TBand title = fFrame.Title();
        Place(title, fY);
        fY += title.Height;
    }
    const TBand columns = fFrame.ColumnHeader(pageNo);
    Place(columns, fY);
    fY += columns.Height;
}

void TPaginator::EndPage()
{
    const TBand footer = fFrame.PageFooter(PageCount());
    Place(footer, fContent.bottom() - fFrame.FooterHeight());
    fOpen = false;
}

void TPaginator::Add(const TBand& band)
{
    if (!fOpen)
        StartPage();
    // A small tolerance keeps a band that fits exactly from causing a page break through rounding.
    if (fY + band.Height > fBottom + 0.01) {
        // A band taller than an empty page goes on a page of its own.
        if (fBandsOnPage > 0) {
            EndPage();
            StartPage();
        }
    }
    Place(band, fY);
    fY += band.Height;
    ++fBandsOnPage;
}

std::shared_ptr<TReportDocument> TPaginator::Finish()
{
    // An empty report still gets one page with header and footer, and an open page is closed with
    // its footer.
    if (!fOpen && fDoc->Pages.empty())
        StartPage();
    if (fOpen)
        EndPage();
    return fDoc;
}

} // namespace hl
