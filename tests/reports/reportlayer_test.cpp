// The band layer: units, text breaking, pagination and the devices it paints.

#include "repfixtures.h"

#include "reports/reportlayer.h"

#include <QFontInfo>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Report pixels are 96 per inch, so A4's 210 × 297 mm becomes 210 × 96 / 25.4 = 793.7 by
    // 1122.5, and the default 10 mm margin becomes 37.8.
    TEST(ReportUnits, PaperAndContentInReportPixels)
    {
        TPageSetup a4;
        EXPECT_NEAR(a4.PaperPx().width(), 793.7, 0.1);
        EXPECT_NEAR(a4.PaperPx().height(), 1122.5, 0.1);
        EXPECT_NEAR(a4.ContentPx().left(), 37.8, 0.1);
        EXPECT_NEAR(a4.ContentPx().width(), 793.7 - 2 * 37.8, 0.2);

        TPageSetup letter;
        // Letter is 8.5 × 11 inches, and landscape swaps the sides, giving 11 × 96 = 1056 wide and
        // 8.5 × 96 = 816 high.
        letter.PaperSize = psLetter;
        letter.Portrait = false;
        letter.RightMargin = 20;
        EXPECT_NEAR(letter.PaperPx().width(), 1056.0, 0.1);
        EXPECT_NEAR(letter.PaperPx().height(), 816.0, 0.1);
        // Only the right margin changed, so the content's right edge sits exactly that margin,
        // converted by MmToPx, inside the paper edge.
        EXPECT_NEAR(letter.ContentPx().right(), 1056.0 - MmToPx(20), 0.1);
        // Points convert at 96 / 72, so 20 pt is 26.67 px, and the result comes back as the
        // nearest whole pixel, 27.
        EXPECT_EQ(PtToPx(20), 27);
        // The low byte of the stored value becomes red and the high byte blue, so 0xF0F020 yields
        // red 0x20 with green and blue 0xF0.
        EXPECT_EQ(BgrToColor(0xF0F020), QColor(0x20, 0xF0, 0xF0));
    }

    TEST(ReportFonts, TheReportFamilyIsInstalled)
    {
        // QFontInfo reports the font actually resolved, so a missing family shows up as a
        // substitute's name; the size 12 is taken in pixels, not points.
        const QFontInfo info(ReportFont(12));
        EXPECT_TRUE(info.family().startsWith(QLatin1String("DejaVu Sans"))) << info.family().toStdString();
        EXPECT_EQ(info.pixelSize(), 12);
    }

    TEST(TextMeasure, WrapKeepsEveryLineInsideTheWidth)
    {
        const QFont font = ReportFont(12);
        const QString text
            = QStringLiteral("Development : 12:30   Meeting : 1:00   Travel : 100:45   "
                             "Supercalifragilisticexpialidocious-and-even-longer-word\r\nsecond paragraph");
        // The widths run from narrower than the long hyphenated word, which then has to be split
        // inside itself, to wider than the whole first paragraph, which still ends at the CR LF.
        for (double width : { 40.0, 90.0, 200.0, 1000.0 }) {
            SCOPED_TRACE(width);
            const QStringList lines = TTextMeasure::Wrap(font, text, width);
            // The line break inside the text forces at least two lines at any width.
            ASSERT_GE(lines.size(), 2);
            // The last line has to end with the last letter of the text, so wrapping drops no
            // tail.
            EXPECT_TRUE(lines.last().endsWith(QLatin1Char('h'))) << lines.last().toStdString();
            for (const QString& l : lines)
                EXPECT_LE(TTextMeasure::Width(font, l), width + 0.01) << l.toStdString();
            // Nothing is lost but blanks.
            EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')),
                QString(text).remove(QLatin1Char(' ')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')));
        }
        // An empty paragraph between two line breaks is kept as an empty line and not merged away.
        EXPECT_EQ(TTextMeasure::Wrap(font, QStringLiteral("a\r\n\r\nb"), 100), QStringList({ "a", "", "b" }));
    }

    TEST(TextMeasure, FitCutsWithAnEllipsis)
    {
        const QFont font = ReportFont(12);
        // Text that already fits comes back unchanged, with no ellipsis added.
        EXPECT_EQ(TTextMeasure::Fit(font, QStringLiteral("short"), 200), QStringLiteral("short"));
        const QString cut = TTextMeasure::Fit(font, QStringLiteral("a rather long text for a narrow box"), 60);
        // U+2026 is the single-character ellipsis, and the shortened text including it must still
        // fit the 60 px box.
        EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
        EXPECT_LE(TTextMeasure::Width(font, cut), 60);
    }

    // A frame whose bands are recognisable by their texts.
    class TTestFrame : public TPaginator::IFrame {
    public:
        // 700 px fits the 718.1 px content width of A4 with 10 mm margins, whether portrait or
        // landscape.
        double Width = 700;
        // Each band holds one left-aligned text over its whole area, so PageTexts can tell the
        // bands apart by that text.
        TBand Labelled(const QString& text, double h)
        {
            TBand b(Width, h);
            b.Text(QRectF(0, 0, Width, h), text, ReportFont(12), Qt::black, Qt::AlignLeft);
            return b;
        }
        // The fixed heights 80, 40, 20 and 24 of header, title, column header and footer feed the
        // page arithmetic in the tests below, and the page number tells each page's repeated bands
        // apart.
        TBand PageHeader(int pageNo) override { return Labelled(QStringLiteral("header %1").arg(pageNo), 80); }
        TBand Title() override { return Labelled(QStringLiteral("title"), 40); }
        TBand ColumnHeader(int pageNo) override { return Labelled(QStringLiteral("columns %1").arg(pageNo), 20); }
        TBand PageFooter(int pageNo) override { return Labelled(QStringLiteral("footer %1").arg(pageNo), 24); }
        // This must equal the height of the band PageFooter returns, because the paginator keeps
        // this much free at the bottom of every page before it places bands.
        double FooterHeight() const override { return 24; }
    };

    TEST(Paginator, BandsThatDoNotFitStartANewPage)
    {
        TTestFrame frame;
        TPageSetup setup; // content 1122.5 - 75.6 = 1046.9 high
        TPaginator pages(setup, frame);
        // Page 1: 80 + 40 + 20 = 140 used, 1046.9 - 24 - 140 = 882.9 free: 8 bands of 100.
        // Page 2: 80 + 20 = 100 used, 922.9 free: 9 bands.
        for (int i = 0; i < 20; ++i)
            pages.Add(frame.Labelled(QStringLiteral("band %1").arg(i), 100));
        // Finish closes the last page, adds its footer, and hands over the document.
        const auto doc = pages.Finish();
        ASSERT_EQ(doc->PageCount(), 3);
        const QStringList p1 = PageTexts(*doc, 0);
        const QStringList p2 = PageTexts(*doc, 1);
        const QStringList p3 = PageTexts(*doc, 2);
        EXPECT_EQ(p1.first(), QStringLiteral("header 1"));
        EXPECT_EQ(p1.at(1), QStringLiteral("title"));
        EXPECT_EQ(p1.at(2), QStringLiteral("columns 1"));
        // A ninth band would need 900 of the 882.9 px free, so it moves to page 2.
        EXPECT_EQ(p1.filter(QStringLiteral("band")).size(), 8);
        EXPECT_EQ(p1.last(), QStringLiteral("footer 1"));
        // The title appears on the first page only, while header and column header repeat with the
        // page number.
        EXPECT_FALSE(p2.contains(QStringLiteral("title")));
        EXPECT_EQ(p2.first(), QStringLiteral("header 2"));
        EXPECT_EQ(p2.at(1), QStringLiteral("columns 2"));
        EXPECT_EQ(p2.filter(QStringLiteral("band")).size(), 9);
        // 20 − 8 − 9 leaves 3 bands for the last page.
        EXPECT_EQ(p3.filter(QStringLiteral("band")).size(), 3);
        EXPECT_EQ(p3.last(), QStringLiteral("footer 3"));

        // Every band lies between the column header and the footer.
        for (int p = 0; p < doc->PageCount(); ++p) {
            for (const TDrawCmd& c : doc->Pages[static_cast<size_t>(p)]) {
                if (c.Text.startsWith(QLatin1String("band"))) {
                    // A band ends no lower than the top of the footer, which lies the footer
                    // height of 24 above the content bottom.
                    EXPECT_LE(c.Rect.bottom(), setup.ContentPx().bottom() - 24 + 0.01);
                }
                if (c.Text.startsWith(QLatin1String("footer"))) {
                    // The footer is pinned to the content bottom however full its page is.
                    EXPECT_NEAR(c.Rect.bottom(), setup.ContentPx().bottom(), 0.01);
                }
            }
        }
    }

    TEST(Paginator, ABandTallerThanAPageGetsAPageOfItsOwn)
    {
        TTestFrame frame;
        TPaginator pages(TPageSetup(), frame);
        pages.Add(frame.Labelled(QStringLiteral("small"), 10));
        // 5000 px is more than the content height of 1046.9 px, so this band fits no page; it
        // starts a fresh page instead of sharing one with "small", and the band after it opens
        // another.
        pages.Add(frame.Labelled(QStringLiteral("huge"), 5000));
        pages.Add(frame.Labelled(QStringLiteral("after"), 10));
        const auto doc = pages.Finish();
        ASSERT_EQ(doc->PageCount(), 3);
        EXPECT_TRUE(PageTexts(*doc, 1).contains(QStringLiteral("huge")));
        EXPECT_TRUE(PageTexts(*doc, 2).contains(QStringLiteral("after")));
    }

    TEST(Paginator, AnEmptyReportHasOnePage)
    {
        TTestFrame frame;
        TPaginator pages(TPageSetup(), frame);
        const auto doc = pages.Finish();
        // Finish on a paginator with no bands still yields one page with its header and footer.
        ASSERT_EQ(doc->PageCount(), 1);
        EXPECT_TRUE(PageTexts(*doc, 0).contains(QStringLiteral("footer 1")));
    }

    TEST(ReportDocument, PdfPageSizesFollowThePageSetup)
    {
        QTemporaryDir dir;
        // The expected strings are what pdfinfo prints, sizes in points at 72 per inch: A4's 793.7
        // × 1122.5 px become 595 × 842, and landscape swaps them.
        struct TCase {
            int Paper;
            bool Portrait;
            const char* Size;
        } cases[] = { { psA4, true, "595 x 842 pts (A4)" }, { psA4, false, "842 x 595 pts (A4)" },
            { psLetter, false, "792 x 612 pts (letter)" } };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Size);
            TTestFrame frame;
            TPageSetup setup;
            setup.PaperSize = c.Paper;
            setup.Portrait = c.Portrait;
            TPaginator pages(setup, frame);
            pages.Add(frame.Labelled(QStringLiteral("content"), 20));
            const auto doc = pages.Finish();
            const QString file = dir.filePath(QStringLiteral("page.pdf"));
            // Every case writes to the same file name, so each overwrites the PDF of the case
            // before.
            ASSERT_TRUE(doc->WritePdf(file));
            const QString info = RunPoppler(QStringLiteral("pdfinfo"), { file });
            EXPECT_TRUE(info.contains(QString::fromLatin1(c.Size))) << info.toStdString();
            const QString text = RunPoppler(QStringLiteral("pdftotext"), { file, QStringLiteral("-") });
            EXPECT_TRUE(text.contains(QStringLiteral("content")));
        }
    }

    // The first word's box on a page of a PDF, in points: xMin, yMin.
    QPointF WordPosition(const QString& file, int page, const QString& word)
    {
        // With -bbox, pdftotext lists each word with its box in points from the page's top left,
        // and -f and -l limit the output to one page, counted from 1.
        const QString bbox = RunPoppler(QStringLiteral("pdftotext"),
            { QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                QString::number(page), file, QStringLiteral("-") });
        // The word is escaped so that it matches literally, and only its first occurrence on the
        // page is used.
        const QRegularExpression re(QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>%1</word>)re")
                                        .arg(QRegularExpression::escape(word)));
        const auto m = re.match(bbox);
        if (!m.hasMatch())
            return QPointF(-1, -1);
        return QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
    }

    TEST(ReportDocument, PrinterGetsTheChosenPagesWhereThePdfHasThem)
    {
        QTemporaryDir dir;
        TTestFrame frame;
        TPageSetup setup;
        // Landscape A4 leaves 793.7 − 75.6 = 718.1 px of content height, so 20 bands of 100 px
        // spread over at least three pages.
        setup.Portrait = false;
        setup.LeftMargin = 20;
        TPaginator pages(setup, frame);
        for (int i = 0; i < 20; ++i)
            pages.Add(frame.Labelled(QStringLiteral("band%1").arg(i), 100));
        const auto doc = pages.Finish();
        ASSERT_GE(doc->PageCount(), 3);
        const QString pdf = dir.filePath(QStringLiteral("all.pdf"));
        ASSERT_TRUE(doc->WritePdf(pdf));

        // A printer of another resolution, asked for pages 2 to 3.
        QPrinter printer(QPrinter::HighResolution);
        // PDF output lets poppler check what the printer received, and HighResolution gives the
        // printer a resolution other than the report's 96 px per inch, so Print has to scale.
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
        printer.setOutputFileName(printed);
        // Pages are counted from 1 and both ends are included, so 2 to 3 prints two sheets, the
        // first being the document's second page.
        ASSERT_TRUE(doc->Print(printer, 2, 3));
        const QString info = RunPoppler(QStringLiteral("pdfinfo"), { printed });
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral(R"(Pages:\s+2\n)")))) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("842 x 595 pts (A4)"))) << info.toStdString();
        const QString first = RunPoppler(QStringLiteral("pdftotext"),
            { QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), printed,
                QStringLiteral("-") });
        EXPECT_TRUE(first.contains(QStringLiteral("header 2"))) << first.toStdString();
        EXPECT_FALSE(first.contains(QStringLiteral("header 1")));

        // The printed page and the PDF page put the same words in the same places.
        const QString firstBandOfPage2 = PageTexts(*doc, 1).filter(QStringLiteral("band")).first();
        // Header, a band and footer sit at the top, middle and bottom of the page, so a scaling or
        // offset error anywhere down the page would show.
        for (const QString& word : { QStringLiteral("header"), firstBandOfPage2, QStringLiteral("footer") }) {
            SCOPED_TRACE(word.toStdString());
            // The document's second page is compared with the first printed sheet, because
            // printing began at page 2.
            const QPointF inPdf = WordPosition(pdf, 2, word);
            const QPointF onPrinter = WordPosition(printed, 1, word);
            ASSERT_GE(inPdf.x(), 0);
            EXPECT_NEAR(onPrinter.x(), inPdf.x(), 0.5);
            EXPECT_NEAR(onPrinter.y(), inPdf.y(), 0.5);
        }
        // The left margin holds nothing.
        EXPECT_NEAR(WordPosition(printed, 1, QStringLiteral("header")).x(), 20 * 72 / 25.4, 1.0);
    }

    TEST(ReportDocument, ImageAndPdfShowTheSameFills)
    {
        TTestFrame frame;
        TPaginator pages(TPageSetup(), frame);
        // This band is built by hand and holds only a fill, no text.
        TBand band(700, 50);
        band.Fill(QRectF(100, 10, 200, 30), QColor(0x20, 0xF0, 0xF0));
        pages.Add(band);
        const auto doc = pages.Finish();
        const QRectF content = doc->Setup.ContentPx();
        // On the first page, header, title and column header come before the first band, so the
        // band's top lies 140 px below the content top.
        const double top = content.top() + 80 + 40 + 20; // header, title, columns
        for (double zoom : { 1.0, 2.0 }) {
            SCOPED_TRACE(zoom);
            // RenderPage draws at zoom times the report pixel size, so page coordinates are
            // multiplied by the zoom to find the same spot in the image.
            const QImage img = doc->RenderPage(0, zoom);
            EXPECT_EQ(
                img.pixelColor(QPointF(content.left() + 200, top + 25).toPoint() * zoom), QColor(0x20, 0xF0, 0xF0));
            // x = left + 50 lies left of the fill, where the white page background shows.
            EXPECT_EQ(img.pixelColor(QPointF(content.left() + 50, top + 25).toPoint() * zoom), QColor(Qt::white));
        }
    }

} // namespace
} // namespace hl::test
