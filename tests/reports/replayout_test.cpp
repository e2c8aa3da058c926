// The base layout: logo, header text, title, footer, colours of the styles,
// checked in the drawing lists and in the pixels of the rendered page.

#include "repfixtures.h"

#include "reports/repcostunit.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // One hour in the journal's time unit; 8 * H prints as 8:00.
    constexpr int H = 10000;

    // One person, one cost centre and four one-hour rows on consecutive days from March 2. That
    // gives two rows with a list fill and one group header.
    class ReportLayout : public ::testing::Test {
    protected:
        void SetUp() override
        {
            src.CostRows = { { 1, QStringLiteral("Alpha"), 0, 0 } };
            src.PersonRows = { { 1, QStringLiteral("Anna"), QStringLiteral("Adler") } };
            for (int i = 0; i < 4; ++i)
                src.Journal.push_back({ Day() + i, 8 * H, 9 * H, 1, 1, 1 * H, QStringLiteral("row %1").arg(i), -1 });
            settings.ApplyLayout();
        }
        // Day number of 2 March 2026, the first day of every report here.
        static int Day() { return DateToDayNo(QDate(2026, 3, 2)); }

        void SetLogo(int w, int h)
        {
            // A solid red image, so BoxOf can find the printed logo by its colour.
            QImage img(w, h, QImage::Format_RGB32);
            img.fill(QColor(255, 0, 0));
            settings.ImageLogo = img;
            // Together with CustomLogo this makes the report use ImageLogo instead of the built-in
            // logo.
            settings.LogoData = QByteArray("x");
            settings.CustomLogo = true;
        }

        TReportDocumentPtr Prepare()
        {
            rep = std::make_unique<TFormRepCostUnit>(TReportContext { src, prompt, settings, clock });
            rep->SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
            // The page setup must be passed before Prepare; ContentPx below is read from the same
            // setup.
            rep->SetPageSetup(setup);
            rep->SetCost(-1, -1, false, false, false);
            rep->SetDates(true, Day(), Day() + 10, false, -1, QString());
            return rep->Prepare();
        }

        // The bounding box of all pixels of a colour.
        static QRect BoxOf(const QImage& img, const QColor& color)
        {
            // The union of one-pixel rects, empty when no pixel matches. The comparison is exact,
            // so blended edge pixels are not counted.
            QRect box;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (img.pixelColor(x, y) == color)
                        box |= QRect(x, y, 1, 1);
            return box;
        }

        static std::vector<TDrawCmd> Cmds(const TReportDocument& doc, TDrawKind kind)
        {
            std::vector<TDrawCmd> out;
            // Looks only at the first page.
            for (const TDrawCmd& c : doc.Pages[0])
                if (c.Kind == kind)
                    out.push_back(c);
            return out;
        }

        TMemReportSource src;
        TReportSettings settings;
        TFixedClock clock;
        TScriptedPrompt prompt;
        TPageSetup setup;
        std::unique_ptr<TFormRepCostUnit> rep;
    };

    TEST_F(ReportLayout, ALogoIsFittedIntoItsBox)
    {
        struct TCase {
            int W, H;
            QSize Printed;
        } cases[] = { { 400, 100, { 160, 40 } }, { 100, 100, { 45, 45 } }, { 320, 45, { 160, 22 } } };
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
            SetLogo(c.W, c.H);
            const auto doc = Prepare();
            EXPECT_EQ(rep->LogoRect().size(), c.Printed);
            const QImage page = doc->RenderPage(0);
            const QRect box = BoxOf(page, QColor(255, 0, 0));
            EXPECT_EQ(box.size(), c.Printed);
            const QRectF content = setup.ContentPx();
            EXPECT_NEAR(box.left(), content.left(), 1);
            EXPECT_NEAR(box.top(), content.top(), 1);
        }
    }

    TEST_F(ReportLayout, ALogoInOriginalSizeIsCutToTheBand)
    {
        SetLogo(2000, 300);
        settings.LogoOrgSize = true;
        settings.HeaderLayout = 2; // logo right
        // ApplyLayout must run again after HeaderLayout changes.
        settings.ApplyLayout();
        const auto doc = Prepare();
        const QRect r = rep->LogoRect();
        // Too wide for the band, so the logo is cut to the band's width and to a height of 80.
        EXPECT_EQ(r.size(), QSize(static_cast<int>(rep->BandWidth()), 80));
        const auto images = Cmds(*doc, TDrawKind::Image);
        ASSERT_EQ(images.size(), 1u);
        // The source rect starts at the image's origin, so the top-left part of the image is
        // printed.
        EXPECT_EQ(images[0].SourceRect, QRectF(0, 0, r.width(), 80)); // cut, not scaled

        SetLogo(100, 20);
        Prepare();
        // A small logo keeps its size and is placed against the band's right edge.
        EXPECT_EQ(rep->LogoRect(), QRect(static_cast<int>(rep->BandWidth()) - 100, 0, 100, 20));
    }

    TEST_F(ReportLayout, WithoutOwnLogoTheBuiltInOneIsShown)
    {
        const auto doc = Prepare();
        const auto images = Cmds(*doc, TDrawKind::Image);
        ASSERT_EQ(images.size(), 1u);
        // The built-in logo is drawn at its own size of 140 by 35.
        EXPECT_EQ(images[0].Rect.size(), QSizeF(140, 35));
        EXPECT_EQ(images[0].Image.size(), QSize(140, 35));
    }

    TEST_F(ReportLayout, HeaderTextIsPlacedByTheHeaderLayout)
    {
        settings.HeaderTxt = QStringLiteral("Vollmark Datavell\nMain Street 1");
        settings.HeaderCol = 0x0000FF; // red
        settings.HeaderFSize = 12;
        // Band width in whole pixels, which the expected left edges are built from.
        const int bw = static_cast<int>(std::floor(setup.ContentPx().width()));
        struct TCase {
            int Layout;
            int Left;
        } cases[] = { { 0, (bw - 255) / 2 }, { 1, bw - 255 - 2 }, { 2, 0 }, { 3, (bw - 255) / 2 }, { 4, 0 },
            { 5, bw - 257 } };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Layout);
            settings.HeaderLayout = c.Layout;
            settings.ApplyLayout();
            const auto doc = Prepare();
            EXPECT_EQ(rep->HeaderTextRect(), QRect(c.Left, 2, 255, 80));
            const QStringList t = PageTexts(*doc, 0);
            ASSERT_TRUE(t.contains(QStringLiteral("Main Street 1")));
            for (const TDrawCmd& cmd : doc->Pages[0]) {
                if (cmd.Text == QLatin1String("Vollmark Datavell")) {
                    EXPECT_EQ(cmd.Color, QColor(255, 0, 0));
                    // A size of 12 points is drawn 16 px high.
                    EXPECT_EQ(cmd.Font.pixelSize(), 16);
                    // The rect returned by HeaderTextRect is relative to the content's left edge.
                    EXPECT_NEAR(cmd.Rect.left(), setup.ContentPx().left() + c.Left, 0.01);
                }
            }
        }
    }

    TEST_F(ReportLayout, StyleFivePaintsItsColours)
    {
        settings.LayoutType = 5;
        settings.ApplyLayout();
        const auto doc = Prepare();
        const QImage page = doc->RenderPage(0);
        const auto fills = Cmds(*doc, TDrawKind::Fill);
        // Column header, group header, then the second and fourth rows.
        ASSERT_EQ(fills.size(), 4u);
        // head is the colour of the frame lines; list fills the group header and every second row.
        const QColor head(0x00, 0xF0, 0xF0);
        const QColor list(0xE0, 0xF0, 0xF0);
        // The column header is a white band framed above and below in the header colour.
        EXPECT_EQ(fills[0].Color, QColor(Qt::white));
        EXPECT_EQ(fills[1].Color, list);
        EXPECT_EQ(fills[2].Color, list);
        EXPECT_EQ(fills[3].Color, list);
        // Inset from the frame lines, the band's inside is white.
        EXPECT_EQ(page.pixelColor(fills[0].Rect.adjusted(1, 2, -1, -2).bottomRight().toPoint()), QColor(Qt::white));
        int frameLines = 0;
        // Counts horizontal header-coloured lines exactly as wide as the band that lie at its top
        // or its bottom; there must be one of each.
        for (const TDrawCmd& c : Cmds(*doc, TDrawKind::Line))
            if (c.Color == head && c.Rect.height() == 0 && c.Rect.width() == fills[0].Rect.width()
                && (c.Rect.top() < fills[0].Rect.top() + 1 || c.Rect.top() > fills[0].Rect.bottom() - 1))
                ++frameLines;
        EXPECT_EQ(frameLines, 2);
        EXPECT_EQ(page.pixelColor(fills[0].Rect.topLeft().toPoint() + QPoint(5, 0)), head);
        EXPECT_EQ(page.pixelColor(fills[2].Rect.adjusted(1, 1, -1, -1).bottomRight().toPoint()), list);
        // The first row is white, the second coloured.
        const double rowH = fills[2].Rect.height();
        // One text line gives a detail row 16 px high.
        EXPECT_EQ(rowH, 16);
        // Between the remark and duration columns, where no text pixel is drawn. The checks below
        // sample half a row above and half a row below the top of the second row.
        const double gapX = setup.ContentPx().left() + rep->Columns().DurL - 2; // between remark and time
        EXPECT_EQ(page.pixelColor(QPointF(gapX, fills[2].Rect.top() - rowH / 2).toPoint()), QColor(Qt::white));
        EXPECT_EQ(page.pixelColor(QPointF(gapX, fills[2].Rect.top() + rowH / 2).toPoint()), list);
        // Column header texts in the style's font colour and size.
        for (const TDrawCmd& c : doc->Pages[0]) {
            if (c.Text == QLatin1String("Remark")) {
                EXPECT_EQ(c.Color, QColor(0x20, 0xF0, 0xF0));
                EXPECT_EQ(c.Font.pixelSize(), PtToPx(14));
            }
            // The report title is left-aligned, 20 points and bold.
            if (c.Text.startsWith(QLatin1String("Journal from"))) {
                EXPECT_EQ(c.Align & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
                EXPECT_EQ(c.Font.pixelSize(), PtToPx(20));
                EXPECT_TRUE(c.Font.bold());
            }
        }
    }

    // Each style's column titles stand out from the band behind them: the pixels
    // of every title include some far from the band's own colour.
    TEST_F(ReportLayout, ColumnTitlesAreReadableInEveryStyle)
    {
        // Labels for the trace only; each label's index is the LayoutType.
        const char* const styles[] = { "Horalog Light", "Horalog Classic", "Standard", "Light", "Modern", "Blue" };
        for (int style = 0; style < 6; ++style) {
            SCOPED_TRACE(styles[style]);
            settings.LayoutType = style;
            settings.ApplyLayout();
            const auto doc = Prepare();
            const QImage page = doc->RenderPage(0);
            const auto fills = Cmds(*doc, TDrawKind::Fill);
            ASSERT_FALSE(fills.empty());
            const QRectF band = fills[0].Rect;
            // The band's colour where no title is: between its frame lines, at its left end.
            const QColor behind = page.pixelColor(band.topLeft().toPoint() + QPoint(1, int(band.height() / 2)));
            int titles = 0;
            for (const TDrawCmd& c : Cmds(*doc, TDrawKind::Text)) {
                // Only texts whose centre lies in the band count as titles; blank texts are
                // skipped.
                if (!band.contains(c.Rect.center()) || c.Text.trimmed().isEmpty())
                    continue;
                ++titles;
                SCOPED_TRACE(c.Text.toStdString());
                int distinct = 0;
                const QRect r = c.Rect.toAlignedRect().intersected(page.rect());
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x) {
                        const QColor p = page.pixelColor(x, y);
                        const int d = std::abs(p.red() - behind.red()) + std::abs(p.green() - behind.green())
                            + std::abs(p.blue() - behind.blue());
                        // A pixel counts when its summed channel difference from the band colour
                        // is at least 120.
                        distinct += d >= 120 ? 1 : 0;
                    }
                EXPECT_GE(distinct, 10);
            }
            // Every style must draw at least three titles in the band.
            EXPECT_GE(titles, 3);
        }
    }

    TEST_F(ReportLayout, DetailRowsGrowWithTheirTextLines)
    {
        settings.TextLines = 3;
        // CRLF-separated lines; the fourth one goes beyond the three allowed.
        src.Journal[1].Text = QStringLiteral("first line\r\nsecond line\r\nthird line\r\nfourth line");
        const auto doc = Prepare();
        const auto fills = Cmds(*doc, TDrawKind::Fill);
        ASSERT_GE(fills.size(), 3u);
        // Fill 2 is the second detail row, 3 lines of 15 px plus 1, which is 46.
        EXPECT_EQ(fills[2].Rect.height(), 3 * 15 + 1);
        const QStringList t = PageTexts(*doc, 0);
        EXPECT_TRUE(t.contains(QStringLiteral("third line")));
        EXPECT_FALSE(t.contains(QStringLiteral("fourth line")));
    }

    TEST_F(ReportLayout, ALongPathMakesATallGroupHeader)
    {
        // Two 60-character names make a path too long for one line.
        src.Groups.insert(1, { QString(60, QLatin1Char('G')), 0 });
        src.Groups.insert(2, { QString(60, QLatin1Char('H')), 1 });
        src.CostRows[0].GroupID = 2;
        const auto doc = Prepare();
        // Fill 1 is the group header, 63 px high here against 33 px when the cost centre has no
        // group.
        EXPECT_EQ(Cmds(*doc, TDrawKind::Fill)[1].Rect.height(), 63);
        src.CostRows[0].GroupID = 0;
        EXPECT_EQ(Cmds(*Prepare(), TDrawKind::Fill)[1].Rect.height(), 33);
    }

    TEST_F(ReportLayout, FooterShowsDateTimePageAndReportType)
    {
        struct TCase {
            bool DateTime;
            bool RepType;
            QString Own;
            QString Right; // empty: nothing on the right
        } cases[] = { { true, true, QString(), QStringLiteral("Cost Center Print") },
            { false, false, QStringLiteral("Internal"), QStringLiteral("Internal") },
            { true, false, QString(), QString() } };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Right.toStdString());
            settings.DTPrint = c.DateTime;
            settings.RepTypePrint = c.RepType;
            settings.RepTypeText = c.Own;
            const auto doc = Prepare();
            const QRectF content = setup.ContentPx();
            QStringList footer;
            for (const TDrawCmd& cmd : doc->Pages[0])
                if (cmd.Kind == TDrawKind::Text && cmd.Rect.top() >= content.bottom() - 24)
                    footer << cmd.Text;
            QStringList expected;
            // The fixed clock's time, written as the footer prints it.
            if (c.DateTime)
                expected << QStringLiteral("3/17/26 10:30 AM");
            expected << QStringLiteral("1");
            // An own text is printed even when RepTypePrint is false. Without one, the report type
            // is shown only when RepTypePrint is true.
            if (!c.Right.isEmpty())
                expected << c.Right;
            EXPECT_EQ(footer, expected);
        }
    }

} // namespace
} // namespace hl::test
