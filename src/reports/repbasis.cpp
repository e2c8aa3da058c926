/*
 * Lays out the parts of a report page as TBand objects: the header with logo and text, the title,
 * the footer, the column headers and the detail rows. Each part is taken from the layout snapshot
 * that SetLogo copies from the settings. Prepare resets the cancel and progress state, refreshes
 * the band width and hands a TPaginator to BuildBands. It returns null when the build was
 * cancelled, and otherwise returns the finished document. Step turns progress into percent signals
 * and returns the cancel flag so a building loop can stop. Date texts are cached per day number
 * until ResetDates clears them.
 */
#include "reports/repbasis.h"

#include "core/clock.h"
#include "core/encodings.h"

#include <QLocale>

#include <cmath>

namespace hl {

namespace {

    constexpr int kLogoBoxW = 160;
    constexpr int kLogoBoxH = 45;
    constexpr int kHeaderTextW = 255;
    constexpr int kHeaderTextH = 80;
    constexpr int kDefaultHeaderPt = 10;

    // Alignment code 1 centres, 2 right-aligns leaving rightGap, and any other code is left.
    // Example with band 700 and width 160: centre gives 270, and right with gap 0 gives 540.
    int AlignedLeft(int align, double bandWidth, int width, int rightGap)
    {
        switch (align) {
        case 1:
            // The difference is truncated before integer division, so 701 - 160 = 541 also yields
            // 270.
            return static_cast<int>(bandWidth - width) / 2;
        case 2:
            return static_cast<int>(bandWidth) - width - rightGap;
        default:
            return 0;
        }
    }

    // Uses the same codes as AlignedLeft: 1 centre, 2 right, otherwise left.
    int TextAlignOf(int align)
    {
        switch (align) {
        case 1:
            return Qt::AlignHCenter;
        case 2:
            return Qt::AlignRight;
        default:
            return Qt::AlignLeft;
        }
    }

} // namespace

TFormRepBasis::TFormRepBasis(const TReportContext& context, QObject* parent)
    : QObject(parent)
    , fSettings(context.Settings)
    , fLayout(context.Settings)
    , fClock(context.Clock)
{
    // Prepare refreshes this through BandWidth, because SetPageSetup may change the page after
    // construction.
    fBandWidth = std::floor(fPageSetup.ContentPx().width());
}

TFormRepBasis::~TFormRepBasis() = default;

void TFormRepBasis::SetLogo(int NoOfTextLines, bool DateTimePrint, bool StartEndTimePrint)
{
    // Later changes to fSettings do not reach the bands until SetLogo is called again.
    fLayout = fSettings;
    DTPrint = DateTimePrint;
    NoTextLine = NoOfTextLines;
    TimePrt = StartEndTimePrint;
}

int TFormRepBasis::GetPersColWidth() const
{
    const int c = fLayout.ColWidPers;
    // Codes 0 to 4 give 120 to 200 in steps of 20, for example 3 gives 180. Any other code falls
    // back to 120.
    return c >= 0 && c <= 4 ? 120 + 20 * c : 120;
}

int TFormRepBasis::GetCostColWidth() const
{
    const int c = fLayout.ColWidCost;
    const int w = c >= 0 && c <= 4 ? 120 + 20 * c : 120;
    // Long cost-centre names add 100, so code 2 gives 160 + 100 = 260.
    return fLayout.UseLongCName ? w + 100 : w;
}

double TFormRepBasis::BandWidth() const { return std::floor(fPageSetup.ContentPx().width()); }

QRect TFormRepBasis::LogoRect() const
{
    const double bw = BandWidth();
    const QImage pic = fLayout.LogoPicture();
    int w = pic.width();
    int h = pic.height();
    // Only a custom logo with a loaded image is resized; otherwise the picture keeps its own size.
    // At original size it is clipped to the band width and header height. Otherwise GetLogoDim
    // fits it into the 160 by 45 box.
    if (fLayout.CustomLogo && !fLayout.ImageLogo.isNull()) {
        if (fLayout.LogoOrgSize) {
            w = std::min(w, static_cast<int>(bw));
            h = std::min(h, kPageHeaderHeight);
        } else {
            const QPoint dim = GetLogoDim(kLogoBoxW, kLogoBoxH, w, h);
            w = dim.x();
            h = dim.y();
        }
    }
    return QRect(AlignedLeft(fLayout.LogoAlign, bw, w, 0), 0, w, h);
}

QRect TFormRepBasis::HeaderTextRect() const
{
    // A fixed 255 by 80 box, 2 pixels down; when right-aligned it keeps 2 pixels from the edge.
    return QRect(AlignedLeft(fLayout.HeaderAlign, BandWidth(), kHeaderTextW, 2), 2, kHeaderTextW, kHeaderTextH);
}

TBand TFormRepBasis::PageHeader(int /*pageNo*/)
{
    TBand band(fBandWidth, kPageHeaderHeight);
    const QImage pic = fLayout.LogoPicture();
    const QRect logo = LogoRect();
    if (fLayout.CustomLogo && fLayout.LogoOrgSize)
        band.Image(logo, pic, QRectF(0, 0, logo.width(), logo.height())); // cut, not scaled
    else
        band.Image(logo, pic);
    if (!fLayout.HeaderTxt.isEmpty()) {
        // A font size of 0 or below falls back to 10 pt.
        const int pt = fLayout.HeaderFSize > 0 ? fLayout.HeaderFSize : kDefaultHeaderPt;
        band.MultiText(HeaderTextRect(), fLayout.HeaderTxt, ReportFont(PtToPx(pt)), BgrToColor(fLayout.HeaderCol),
            TextAlignOf(fLayout.HeaderAlign));
    }
    return band;
}

TBand TFormRepBasis::Title()
{
    TBand band(fBandWidth, 0);
    // These codes differ from the logo and header codes: here 0 is left, 1 is right and any other
    // value centres.
    int align = Qt::AlignHCenter;
    if (fLayout.TitelAlign == 0)
        align = Qt::AlignLeft;
    else if (fLayout.TitelAlign == 1)
        align = Qt::AlignRight;
    const QFont font = ReportFont(PtToPx(fLayout.TitelSize), true);
    band.MultiText(QRectF(0, 4, fBandWidth, TTextMeasure::LineHeight(font)), TitleStr, font, Qt::black, align, true);
    // The band's height after the text is rounded up and given 8 pixels more, so 23.4 becomes 32.
    band.Height = std::ceil(band.Height) + 8;
    return band;
}

TBand TFormRepBasis::PageFooter(int pageNo)
{
    TBand band(fBandWidth, kPageFooterHeight);
    const QFont font = DetailFont();
    // The footer is split into three equal parts: the optional date and time on the left, the page
    // number in the middle, and the report name or configured text on the right.
    const double third = fBandWidth / 3;
    const QRectF line(0, 4, third, kPageFooterHeight - 4);
    if (DTPrint)
        band.Text(line, QLocale().toString(fClock.Now(), QLocale::ShortFormat), font, Qt::black, Qt::AlignLeft);
    band.Text(line.translated(third, 0), QString::number(pageNo), font, Qt::black, Qt::AlignHCenter);
    const QString footer = fLayout.RepTypePrint ? ReportName() : fLayout.RepTypeText;
    band.Text(
        QRectF(2 * third, 4, fBandWidth - 2 * third, kPageFooterHeight - 4), footer, font, Qt::black, Qt::AlignRight);
    return band;
}

TBand TFormRepBasis::ColumnHeaderBand(const std::vector<TColumnText>& columns) const
{
    const QFont font = ColumnFont();
    // The line height is rounded up plus 6, and the text rectangles are inset 3 pixels at top and
    // bottom.
    const double h = std::ceil(TTextMeasure::LineHeight(font)) + 6;
    TBand band(fBandWidth, h);
    // Several styles give the titles the header colour itself: as a fill it
    // would swallow them, so it frames a white band instead.
    band.Fill(QRectF(0, 0, fBandWidth, h), Qt::white);
    const QColor frame = BgrToColor(fLayout.ColumHeadCol);
    band.Line(QPointF(0, 0.5), QPointF(fBandWidth, 0.5), frame);
    band.Line(QPointF(0, h - 0.5), QPointF(fBandWidth, h - 0.5), frame);
    const QColor color = BgrToColor(fLayout.ColumFontCol);
    for (const TColumnText& c : columns) {
        // A header wider than its narrow column is set smaller rather than cut.
        QFont f = font;
        // The pixel size shrinks one step at a time until the trimmed title fits its column or the
        // size reaches 8.
        while (f.pixelSize() > 8 && TTextMeasure::Width(f, c.Text.trimmed()) > c.Width)
            f.setPixelSize(f.pixelSize() - 1);
        band.Text(QRectF(c.Left, 3, c.Width, h - 6), c.Text, f, color, c.Align | Qt::AlignVCenter);
    }
    return band;
}

TReportDocumentPtr TFormRepBasis::Prepare()
{
    // The flags are reset before building so that a cancel from an earlier run does not stop this
    // one.
    fCancel = false;
    fPreparing = true;
    fLastPercent = -1;
    fBandWidth = BandWidth();
    TPaginator pages(fPageSetup, *this);
    BuildBands(pages);
    fPreparing = false;
    // A cancelled build returns null without calling Finish on the paginator.
    if (fCancel)
        return nullptr;
    auto doc = pages.Finish();
    doc->Title = ReportName();
    // Emits 100 percent unless the build already reported it.
    Step(1, 1);
    Q_EMIT PagesReady(doc->PageCount());
    return doc;
}

bool TFormRepBasis::Step(int done, int total)
{
    // The product is formed in 64 bits so that a large done value cannot overflow. A total of 0 or
    // less counts as 100. Example: 37 of 120 gives 30.
    const int percent = total > 0 ? static_cast<int>(static_cast<std::int64_t>(done) * 100 / total) : 100;
    if (percent != fLastPercent) {
        fLastPercent = percent;
        Q_EMIT Progress(percent);
    }
    return fCancel;
}

QFont TFormRepBasis::DetailFont() { return ReportFont(12); }

QFont TFormRepBasis::DetailBoldFont() { return ReportFont(12, true); }

QFont TFormRepBasis::ColumnFont() const { return ReportFont(PtToPx(fLayout.ColumFontSiz), true); }

// NoTextLine below 1 counts as one line.
int TFormRepBasis::DetailRowHeight() const { return std::max(1, NoTextLine) * (kOneLineHeight - 2) + 1; }

QColor TFormRepBasis::RowColor(int counter) const
{
    // Even counters are white and odd ones use the list background, which gives alternating rows.
    return counter % 2 == 0 ? QColor(Qt::white) : BgrToColor(fLayout.ListBgndCol);
}

TBand TFormRepBasis::RowBand(const QColor& background) const
{
    const double bw = BandWidth();
    const int height = DetailRowHeight();
    TBand band(bw, height);
    // White rows get no fill.
    if (background != QColor(Qt::white))
        band.Fill(QRectF(0, 0, bw, height), background);
    return band;
}

double TFormRepBasis::DateColumnWidth() const
{
    constexpr double kDateWidth = 62;
    // When today's short date in the current locale is longer than 8 characters, 62 widens by
    // trunc(62 / 3) = 20 to 82.
    const bool longDate = QLocale().toString(Clock().Now().date(), QLocale::ShortFormat).size() > 8;
    return longDate ? kDateWidth + std::trunc(kDateWidth / 3) : kDateWidth;
}

QString TFormRepBasis::FirstLine(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('\r') || text.at(i) == QLatin1Char('\n'))
            return text.left(i);
    return text;
}

void TFormRepBasis::ResetDates()
{
    // Takes the current default locale and drops the cache, so texts formatted under the old
    // locale are not reused.
    fLocale = QLocale();
    fDates.clear();
}

QString TFormRepBasis::DateText(int day)
{
    auto it = fDates.find(day);
    // Each day number is formatted once and then served from the cache.
    if (it == fDates.end())
        it = fDates.insert(day, fLocale.toString(DayNoToQDate(day), QLocale::ShortFormat));
    return *it;
}

void DistributePageSet(const TPageSetup& setup, std::initializer_list<TFormRepBasis*> reports)
{
    // Null entries in the list are skipped.
    for (TFormRepBasis* r : reports)
        if (r)
            r->SetPageSetup(setup);
}

} // namespace hl
