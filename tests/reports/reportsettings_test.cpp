// Print settings: layout styles, logo fitting and storage, page settings.

#include "repfixtures.h"

#include "reports/reportsettings.h"
#include "support/fakes.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    TEST(LogoDim, FitsThePictureIntoTheBox)
    {
        // W and H are the box, Wi and Hi the picture, ExpW and ExpH the expected fitted size.
        struct TCase {
            int W, H, Wi, Hi, ExpW, ExpH;
        } cases[] = {
            { 160, 45, 400, 100, 160, 40 }, // wider than the box: full width
            { 160, 45, 100, 100, 45, 45 }, // narrower: full height
            { 160, 45, 320, 90, 160, 45 }, // same ratio
            { 160, 45, 10, 0, 160, 45 }, // no height: unchanged
            { 160, 0, 10, 10, 160, 0 }, // empty box: unchanged
            { 100, 50, 333, 100, 100, 30 }, // truncated, not rounded
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Wi << "x" << c.Hi << " in " << c.W << "x" << c.H);
            // GetLogoDim keeps the picture's aspect ratio and fills whichever side of the box it
            // reaches first: 400 × 100 in 160 × 45 is wider than the box, so the width is 160 and
            // the height 100 × 160 / 400 = 40.
            EXPECT_EQ(GetLogoDim(c.W, c.H, c.Wi, c.Hi), QPoint(c.ExpW, c.ExpH));
        }
    }

    TEST(ApplyLayout, StylesGiveTheirColoursAndFonts)
    {
        struct TCase {
            int Type;
            std::int64_t List;
            int TitelSize, TitelAlign;
            std::int64_t Head;
            int ColSize;
            std::int64_t ColFont;
        } cases[] = {
            { 0, 0xFFFFFF, 20, 2, 0x000000, 14, 0x000000 },
            { 1, 0xC0C0C0, 20, 2, 0x000000, 14, 0x000000 },
            { 2, 0xE0E0E0, 16, 0, 0xC0C0C0, 12, 0x000000 },
            { 3, 0xFFFFFF, 16, 0, 0xC0C0C0, 12, 0x808080 },
            { 4, 0xD0FFFF, 18, 0, 0x808080, 12, 0x808080 },
            { 5, 0xF0F0E0, 20, 0, 0xF0F000, 14, 0xF0F020 },
        };
        for (const TCase& c : cases) {
            // Each row sets only LayoutType on fresh settings and checks the fields that
            // ApplyLayout derives from it.
            SCOPED_TRACE(c.Type);
            TReportSettings s;
            s.LayoutType = c.Type;
            s.ApplyLayout();
            EXPECT_EQ(s.ListBgndCol, c.List);
            EXPECT_EQ(s.TitelSize, c.TitelSize);
            EXPECT_EQ(s.TitelAlign, c.TitelAlign);
            EXPECT_EQ(s.ColumHeadCol, c.Head);
            EXPECT_EQ(s.ColumFontSiz, c.ColSize);
            EXPECT_EQ(s.ColumFontCol, c.ColFont);
        }
        // Out of range: unchanged.
        TReportSettings s;
        s.LayoutType = 5;
        s.ApplyLayout();
        // Type 6 lies past the last style, so the fields keep what type 5 gave them.
        s.LayoutType = 6;
        s.ApplyLayout();
        EXPECT_EQ(s.ColumHeadCol, 0xF0F000);
    }

    TEST(ApplyLayout, HeaderLayoutsPlaceLogoAndText)
    {
        // Each row holds LogoAlign, then HeaderAlign, for header layouts 0 to 5.
        const int expected[6][2] = { { 0, 1 }, { 0, 2 }, { 2, 0 }, { 2, 1 }, { 1, 0 }, { 1, 2 } };
        for (int h = 0; h < 6; ++h) {
            SCOPED_TRACE(h);
            TReportSettings s;
            s.HeaderLayout = h;
            s.ApplyLayout();
            EXPECT_EQ(s.LogoAlign, expected[h][0]);
            EXPECT_EQ(s.HeaderAlign, expected[h][1]);
        }
        TReportSettings s;
        s.HeaderLayout = 2;
        s.ApplyLayout();
        // A negative header layout likewise leaves both alignments as layout 2 set them.
        s.HeaderLayout = -1;
        s.ApplyLayout();
        EXPECT_EQ(s.LogoAlign, 2);
        EXPECT_EQ(s.HeaderAlign, 0);
    }

    // The image is encoded into memory in the given format, and when that format cannot be written
    // the array stays empty.
    QByteArray ImageBytes(const QImage& img, const char* format)
    {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        img.save(&b, format);
        return bytes;
    }

    // A picture that compresses badly.
    QImage Noise(int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        // A fixed seed gives the same noise, and so the same encoded sizes, on every run.
        QRandomGenerator rng(42);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, rng.generate() | 0xFF000000u);
        return img;
    }

    TEST(LogoStorage, EncodeKeepsThePictureFileBytes)
    {
        QTemporaryDir dir;
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        // The JPEG is written to disk as it is, so the stored text can be compared with the exact
        // file bytes.
        const QByteArray jpeg = ImageBytes(img, "JPG");
        const QString file = dir.filePath(QStringLiteral("logo.jpg"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpeg);
        f.close();

        TReportSettings s;
        ASSERT_TRUE(s.LoadLogoFile(file));
        EXPECT_TRUE(s.CustomLogo);
        // EncodeLogo yields the Base64 of the file's own bytes, not of a fresh encoding of the
        // decoded image.
        EXPECT_EQ(s.EncodeLogo(), QString::fromLatin1(jpeg.toBase64()));

        TReportSettings back;
        TRecordingAudit audit;
        // A clean round trip records nothing in the audit.
        EXPECT_TRUE(back.DecodeLogo(s.EncodeLogo(), audit));
        EXPECT_TRUE(back.CustomLogo);
        EXPECT_EQ(back.ImageLogo.size(), QSize(40, 20));
        EXPECT_TRUE(audit.Records.isEmpty());
        // Without a custom logo there is nothing to encode.
        EXPECT_TRUE(TReportSettings().EncodeLogo().isEmpty());
    }

    TEST(LogoStorage, ATooLargePictureShrinksUntilItsTextFitsAndBecomesPng)
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("big.bmp"));
        ASSERT_TRUE(Noise(600, 400).save(file, "BMP")); // 960 kB of pixels, 1.28 M characters
        TReportSettings s;
        ASSERT_TRUE(s.LoadLogoFile(file));
        const QString text = s.EncodeLogo();
        // The limit bounds the Base64 text, which is about 4 / 3 of the byte count.
        EXPECT_LE(text.size(), kLogoTextLimit);
        // A PNG file starts with the byte 0x89 followed by "PNG".
        EXPECT_TRUE(s.LogoData.startsWith("\x89PNG"));
        EXPECT_LT(s.ImageLogo.width(), 600);
        // Each step keeps 80 % of the sides: the size is 600 x 0.8^n, rounded step by step.
        int w = 600;
        // The width is rebuilt step by step: 600, 480, 384, then 307.2 becomes 307, 245.6 becomes
        // 246, 196.8 becomes 197, and so on; it has to land on the stored width exactly rather
        // than pass it.
        while (w > s.ImageLogo.width())
            w = static_cast<int>(std::lround(w * 0.8));
        EXPECT_EQ(w, s.ImageLogo.width());
    }

    TEST(LogoStorage, AnOversizedStoredLogoIsShrunkOnLoad)
    {
        // A logo stored by an older version under the old, larger limit.
        const QString stored = QString::fromLatin1(ImageBytes(Noise(600, 400), "BMP").toBase64());
        // This checks that the stored text really is over the current limit before the test relies
        // on it.
        ASSERT_GT(stored.size(), kLogoTextLimit);
        TMemControlStore store;
        // The store keys this row by section and name as "Printer.LogoPic".
        store.WriteControlString(QStringLiteral("Printer"), QStringLiteral("LogoPic"), stored, csAll);
        TRecordingAudit audit;
        TReportSettings s;
        // Load shrinks the oversized logo and records no failure for it.
        s.Load(store, audit);
        EXPECT_TRUE(s.CustomLogo);
        EXPECT_TRUE(audit.Records.isEmpty());
        EXPECT_LE(s.EncodeLogo().size(), kLogoTextLimit);
        EXPECT_TRUE(s.LogoData.startsWith("\x89PNG"));
        s.Save(store);
        // Save writes the shrunken PNG back, so the stored row is under the limit as well.
        EXPECT_LE(store.Rows.value(QStringLiteral("Printer.LogoPic")).Value.size(), kLogoTextLimit);
    }

    TEST(LogoStorage, AnUndecodableLogoFallsBackToTheBuiltInOne)
    {
        TReportSettings s;
        TRecordingAudit audit;
        // A custom logo is set beforehand to show that a failed decode clears it.
        s.CustomLogo = true;
        s.ImageLogo = QImage(10, 10, QImage::Format_RGB32);
        // Base64 of plain text decodes to bytes that no image reader accepts.
        EXPECT_FALSE(s.DecodeLogo(QString::fromLatin1(QByteArray("not a picture").toBase64()), audit));
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_TRUE(audit.Records[0].Msg.startsWith(QLatin1String("Load of logo failed: ")))
            << audit.Records[0].Msg.toStdString();
        EXPECT_EQ(audit.Records[0].Trigger, taDB);
        // The failure is recorded once, as fatal and with the database as its trigger.
        EXPECT_EQ(audit.Records[0].Importancy, iFatal);
        EXPECT_FALSE(s.CustomLogo);
        // LogoPicture then returns the built-in 140 × 35 picture, and nothing is encoded for
        // storage.
        EXPECT_EQ(s.LogoPicture().size(), QSize(140, 35));
        EXPECT_TRUE(s.EncodeLogo().isEmpty());
    }

    TEST(ReportSettingsStore, SavedValuesLoadBack)
    {
        TMemControlStore store;
        TRecordingAudit audit;
        TReportSettings s;
        QImage img(30, 10, QImage::Format_RGB32);
        img.fill(Qt::blue);
        // LogoData holds the encoded bytes and ImageLogo the picture, and both are set here so
        // that they agree.
        s.LogoData = ImageBytes(img, "PNG");
        s.ImageLogo = img;
        s.CustomLogo = true;
        s.LayoutType = 4;
        s.HeaderLayout = 5;
        s.HeaderTxt = QStringLiteral("Vollmark\nLine 2");
        s.HeaderCol = 0x0000FF;
        s.HeaderFSize = 12;
        s.TextLines = 3;
        s.DTPrint = false;
        s.RepTypePrint = false;
        s.RepTypeText = QStringLiteral("Own footer");
        s.SumCat = 3;
        s.TimePrint = false;
        s.ColWidPers = 4;
        s.ColWidCost = 0;
        s.UseIndustrie4Prt = true;
        s.UseDefaultExpText = false;
        s.ExpRepTitle = QStringLiteral("Travel");
        s.ExpRepSummation = QStringLiteral("Sum");
        s.Save(store);
        // Values are stored as text, with false written as "0".
        EXPECT_EQ(store.Rows.value(QStringLiteral("Printer.Layout")).Value, QStringLiteral("4"));
        EXPECT_EQ(store.Rows.value(QStringLiteral("Printer.DateTime")).Value, QStringLiteral("0"));
        EXPECT_TRUE(store.Rows.value(QStringLiteral("Printer.DateTime")).Owner.isEmpty());

        TReportSettings l;
        l.Load(store, audit);
        EXPECT_TRUE(l.CustomLogo);
        EXPECT_EQ(l.ImageLogo.size(), QSize(30, 10));
        EXPECT_EQ(l.LayoutType, 4);
        // Load runs ApplyLayout, so style 4 brings back its column header colour even though only
        // the type was stored.
        EXPECT_EQ(l.ColumHeadCol, 0x808080); // style applied
        // Header layout 5 gives logo alignment 1 and text alignment 2, as in the table above.
        EXPECT_EQ(l.LogoAlign, 1);
        EXPECT_EQ(l.HeaderAlign, 2);
        EXPECT_EQ(l.HeaderTxt, s.HeaderTxt);
        EXPECT_EQ(l.HeaderCol, 0x0000FF);
        EXPECT_EQ(l.HeaderFSize, 12);
        EXPECT_EQ(l.TextLines, 3);
        EXPECT_FALSE(l.DTPrint);
        EXPECT_FALSE(l.RepTypePrint);
        EXPECT_EQ(l.RepTypeText, QStringLiteral("Own footer"));
        EXPECT_EQ(l.SumCat, 3);
        EXPECT_FALSE(l.TimePrint);
        EXPECT_EQ(l.ColWidPers, 4);
        EXPECT_EQ(l.ColWidCost, 0);
        EXPECT_TRUE(l.UseIndustrie4Prt);
        EXPECT_FALSE(l.UseDefaultExpText);
        EXPECT_EQ(l.ExpRepTitle, QStringLiteral("Travel"));
    }

    TEST(ReportSettingsStore, DefaultsAndForcedStandardExpenseTexts)
    {
        TMemControlStore store;
        TRecordingAudit audit;
        store.WriteControlBool(QStringLiteral("Printer"), QStringLiteral("UseDefaultExpText"), false, csAll);
        store.WriteControlString(QStringLiteral("Printer"), QStringLiteral("ExpRegTitle"), QStringLiteral("T"), csAll);
        TReportSettings l;
        l.Load(store, audit);
        // UseDefaultExpText was stored as false, but with no summation text stored Load turns it
        // back on; a stored title alone is not enough.
        EXPECT_TRUE(l.UseDefaultExpText); // the summation text is empty
        // An empty store gives layout 1, with style 1's list background already applied.
        EXPECT_EQ(l.LayoutType, 1);
        EXPECT_EQ(l.ListBgndCol, 0xC0C0C0);
        EXPECT_EQ(l.TextLines, 1);
        EXPECT_TRUE(l.DTPrint);
        EXPECT_TRUE(l.RepTypePrint);
        EXPECT_TRUE(l.TimePrint);
        EXPECT_EQ(l.ColWidPers, 1);
        EXPECT_FALSE(l.CustomLogo);
    }

    TEST(ReportSettingsStore, AReloadWithoutStoredLogoForgetsTheOwnOne)
    {
        TMemControlStore store;
        TRecordingAudit audit;
        QImage img(30, 10, QImage::Format_RGB32);
        img.fill(Qt::blue);
        store.WriteControlString(QStringLiteral("Printer"), QStringLiteral("LogoPic"),
            QString::fromLatin1(ImageBytes(img, "PNG").toBase64()), csAll);
        TReportSettings s;
        s.Load(store, audit);
        ASSERT_TRUE(s.CustomLogo);
        // Another installation removed the logo; the settings are loaded again.
        store.WriteControlString(QStringLiteral("Printer"), QStringLiteral("LogoPic"), QString(), csAll);
        // On reload, an empty stored logo resets the custom logo from the first load instead of
        // keeping it.
        s.Load(store, audit);
        EXPECT_FALSE(s.CustomLogo);
        EXPECT_EQ(s.LogoPicture().size(), QSize(140, 35));
        s.Save(store);
        // Save then writes the empty value, not the earlier picture.
        EXPECT_TRUE(store.Rows.value(QStringLiteral("Printer.LogoPic")).Value.isEmpty());
    }

    TEST(ReportSettingsStore, TheOlderLogoFileIsTakenOverAndPurged)
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("old.png"));
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(Qt::green);
        ASSERT_TRUE(img.save(file));
        TMemControlStore store;
        TRecordingAudit audit;
        // The older "Logo" entry holds a file path, not the picture itself.
        store.WriteControlString(QStringLiteral("Printer"), QStringLiteral("Logo"), file, csAll);
        TReportSettings l;
        l.Load(store, audit);
        EXPECT_TRUE(l.CustomLogo);
        EXPECT_EQ(l.ImageLogo.size(), QSize(20, 20));
        // Once the file has been read, the old path entry is purged from the store.
        EXPECT_TRUE(store.Purged.contains(QStringLiteral("Printer.Logo")));

        // A file that no longer exists is left alone.
        TMemControlStore other;
        other.WriteControlString(QStringLiteral("Printer"), QStringLiteral("Logo"), dir.filePath("gone.png"), csAll);
        TReportSettings m;
        m.Load(other, audit);
        // When the file is gone no picture loads and the entry is not purged.
        EXPECT_FALSE(m.CustomLogo);
        EXPECT_TRUE(other.Purged.isEmpty());
    }

    TEST(PageSettings, EachUserKeepsHisOwn)
    {
        TMemControlStore store;
        TPageSettings fresh;
        // Loading from an empty store leaves every page setting at its default.
        fresh.Load(store);
        EXPECT_EQ(fresh, TPageSettings());
        EXPECT_EQ(fresh.ToPageSetup(), TPageSetup()); // A4 portrait, 10 mm

        // Page settings are read and written for the store's current user, so each user's values
        // are kept apart.
        store.CurrentUser = QStringLiteral("bert");
        TPageSettings bert;
        bert.PaperSize = psLetter;
        // OrientationHoch set to false turns into a landscape page setup.
        bert.OrientationHoch = false;
        bert.Lw = 15;
        bert.Rw = 11;
        bert.Tw = 20;
        bert.Bw = 25;
        bert.Save(store);
        TPageSettings again;
        again.Load(store);
        EXPECT_EQ(again, bert);
        const TPageSetup setup = again.ToPageSetup();
        EXPECT_EQ(setup.PaperSize, psLetter);
        EXPECT_FALSE(setup.Portrait);
        EXPECT_EQ(setup.LeftMargin, 15);
        EXPECT_EQ(setup.BottomMargin, 25);

        store.CurrentUser = QStringLiteral("anna");
        TPageSettings anna;
        anna.Load(store);
        // A second user with nothing stored gets the defaults, untouched by the first user's
        // values.
        EXPECT_EQ(anna, TPageSettings());

        TPageSettings odd;
        odd.PaperSize = 7;
        // An unknown paper size falls back to A4 when converted.
        EXPECT_EQ(odd.ToPageSetup().PaperSize, psA4);
    }

} // namespace
} // namespace hl::test
