/*
 * Reads and writes the report layout settings and the per-user page settings through a control
 * store, and keeps the own logo picture. Load takes over an old logo file name once, decodes the
 * stored Base64 logo or clears it, reads the layout values and ends with ApplyLayout. ApplyLayout
 * copies alignments and style values out of two fixed tables indexed by HeaderLayout and
 * LayoutType. DecodeLogo and LoadLogoFile both end in ShrinkWhileTooLarge, which scales the
 * picture to 80 % and re-encodes it as PNG until its Base64 text fits kLogoTextLimit. Layout
 * values are written as csGlobal, page values as csCurrentUser.
 */
#include "reports/reportsettings.h"

#include "core/audit.h"
#include "core/controlif.h"
#include "core/encodings.h"
#include "reports/reporttexts.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace hl {

namespace {

    const QString kPrinter = QStringLiteral("Printer");
    const QString kOptions = QStringLiteral("Options");
    const QString kExpenses = QStringLiteral("Expenses");

    // One layout style: list background, title size and alignment, column
    // header colour, column font size and colour.
    struct TLayoutStyle {
        std::int64_t ListBgndCol;
        int TitelSize;
        int TitelAlign;
        std::int64_t ColumHeadCol;
        int ColumFontSiz;
        std::int64_t ColumFontCol;
    };

    // Indexed by LayoutType 0 to 5; ApplyLayout copies one row into the settings. Colours are
    // 0x00BBGGRR like the stored colours, sizes are points, and the title alignment is 0 left, 1
    // right, 2 centred.
    constexpr TLayoutStyle kLayoutStyles[] = {
        { 0xFFFFFF, 20, 2, 0x000000, 14, 0x000000 }, // Horalog Light
        { 0xC0C0C0, 20, 2, 0x000000, 14, 0x000000 }, // Horalog Classic
        { 0xE0E0E0, 16, 0, 0xC0C0C0, 12, 0x000000 }, // Standard
        { 0xFFFFFF, 16, 0, 0xC0C0C0, 12, 0x808080 }, // Light
        { 0xD0FFFF, 18, 0, 0x808080, 12, 0x808080 }, // Modern
        { 0xF0F0E0, 20, 0, 0xF0F000, 14, 0xF0F020 }, // Blue
    };

    // (LogoAlign, HeaderAlign) of the six header layouts.
    constexpr int kHeaderLayouts[6][2] = { { 0, 1 }, { 0, 2 }, { 2, 0 }, { 2, 1 }, { 1, 0 }, { 1, 2 } };

    // Decodes picture bytes; the reader's error text when they are no picture.
    QImage DecodePicture(const QByteArray& bytes, QString* error)
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // No format is named, so the reader detects it from the bytes themselves.
        QImageReader reader(&buffer);
        QImage img = reader.read();
        // error may be null; then only the null image tells of the failure.
        if (img.isNull() && error)
            *error = reader.errorString();
        return img;
    }

} // namespace

// Keeps the aspect ratio. A picture relatively wider than the box gets width w and a scaled
// height, otherwise height h and a scaled width. Example: box 140 x 35 (ratio 4), picture 400 x
// 200 (ratio 2): the height limits, and the width is 400 × 35 / 200 = 70, giving 70 x 35.
QPoint GetLogoDim(int w, int h, int wi, int hi)
{
    // Without a positive height on both sides no ratio can be formed, and the box is returned
    // unchanged.
    if (hi > 0 && h > 0) {
        const double ratio = static_cast<double>(wi) / hi;
        const double box = static_cast<double>(w) / h;
        if (ratio > box)
            return QPoint(w, static_cast<int>(std::trunc(hi * (static_cast<double>(w) / wi))));
        return QPoint(static_cast<int>(std::trunc(wi * (static_cast<double>(h) / hi))), h);
    }
    return QPoint(w, h);
}

QImage BuiltInLogo()
{
    // Painted once on the first call into a function-local static, which C++ initialises
    // thread-safely; later calls return the implicitly shared QImage.
    static const QImage logo = [] {
        QImage img(140, 35, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 140, 0);
        g.setColorAt(0, QColor(0x1F, 0x4E, 0x79));
        g.setColorAt(1, QColor(0x5B, 0x9B, 0xD5));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1, 1, 138, 33), 6, 6);
        p.setPen(Qt::white);
        p.setFont(ReportFont(20, true));
        p.drawText(QRectF(0, 0, 140, 35), Qt::AlignCenter, QStringLiteral("Horalog"));
        return img;
    }();
    return logo;
}

// ---------------------------------------------------------------------------

void TReportSettings::ApplyLayout()
{
    // HeaderLayout picks a (LogoAlign, HeaderAlign) pair from kHeaderLayouts; e.g. 3 gives
    // LogoAlign 2 (right) and HeaderAlign 1.
    if (HeaderLayout >= 0 && HeaderLayout < 6) {
        LogoAlign = kHeaderLayouts[HeaderLayout][0];
        HeaderAlign = kHeaderLayouts[HeaderLayout][1];
    }
    // Load never reads the style fields from the store, so they always come from LayoutType here.
    if (LayoutType >= 0 && LayoutType < 6) {
        const TLayoutStyle& s = kLayoutStyles[LayoutType];
        ListBgndCol = s.ListBgndCol;
        TitelSize = s.TitelSize;
        TitelAlign = s.TitelAlign;
        ColumHeadCol = s.ColumHeadCol;
        ColumFontSiz = s.ColumFontSiz;
        ColumFontCol = s.ColumFontCol;
    }
}

QString TReportSettings::CurrencyString() const { return hl::CurrencyString(MainCurrency); }

QString TReportSettings::EncodeLogo() const
{
    // Without CustomLogo nothing is encoded, even if LogoData still holds bytes; Save then writes
    // an empty LogoPic.
    if (!CustomLogo || LogoData.isEmpty())
        return QString();
    // Base64 is pure ASCII, so Latin-1 carries it without loss.
    return QString::fromLatin1(LogoData.toBase64());
}

bool TReportSettings::DecodeLogo(const QString& text, IAuditTrail& audit)
{
    // An empty text leaves the current logo as it is.
    if (text.isEmpty())
        return false;
    // fromBase64 skips characters outside the alphabet, so a damaged text only shows up as bytes
    // that decode to no picture.
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    QString error;
    const QImage img = DecodePicture(bytes, &error);
    if (img.isNull()) {
        // Recorded under taDB at iFatal, with the reader's error filling the message's
        // placeholder.
        audit.AuditTrail(taDB, iFatal, RepTexts::LogoLoadFailed().arg(error));
        // Better the built-in logo than a picture that belongs to nobody.
        ClearLogo();
        return false;
    }
    // All three fields are set before shrinking, because ShrinkWhileTooLarge measures through
    // EncodeLogo, which needs CustomLogo and LogoData.
    ImageLogo = img;
    LogoData = bytes;
    CustomLogo = true;
    // Older databases kept logos of up to 1 MB of text; saved again as they
    // are, they would no longer travel as one synchronised setting.
    ShrinkWhileTooLarge();
    return true;
}

void TReportSettings::ShrinkWhileTooLarge()
{
    // EncodeLogo is empty without CustomLogo, so the loop only runs for an own logo. Each pass
    // keeps 80 % of each side, about 64 % of the pixels. Example: a 2000 x 1000 logo whose text is
    // 900000 characters becomes 1600 x 800 and is measured again. The 1-pixel guard ends the loop
    // even if a tiny picture stays above the limit.
    while (EncodeLogo().size() > kLogoTextLimit && ImageLogo.width() > 1 && ImageLogo.height() > 1)
        ShrinkLogo();
}

bool TReportSettings::LoadLogoFile(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // error may be null; the open error is then dropped.
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    const QImage img = DecodePicture(bytes, error);
    // On bytes that are no picture the current logo stays as it was, and DecodePicture has set
    // error.
    if (img.isNull())
        return false;
    ImageLogo = img;
    LogoData = bytes;
    CustomLogo = true;
    ShrinkWhileTooLarge();
    return true;
}

void TReportSettings::ShrinkLogo()
{
    if (ImageLogo.isNull())
        return;
    // lround and the floor of 1 keep each side at least 1 pixel; e.g. 5 x 1 becomes 4 x 1.
    const int w = std::max(1, static_cast<int>(std::lround(ImageLogo.width() * 0.8)));
    const int h = std::max(1, static_cast<int>(std::lround(ImageLogo.height() * 0.8)));
    // A transparent ARGB canvas keeps the logo's transparent parts transparent.
    QImage smaller(w, h, QImage::Format_ARGB32);
    smaller.fill(Qt::transparent);
    {
        // The painter must end before the image is saved, so it lives only in this block.
        QPainter p(&smaller);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, w, h), ImageLogo);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The result is PNG whatever format the logo had before, so LogoData changes format after the
    // first shrink.
    smaller.save(&buffer, "PNG");
    ImageLogo = smaller;
    LogoData = png;
}

void TReportSettings::ClearLogo()
{
    // LogoPicture then falls back to the built-in logo.
    CustomLogo = false;
    ImageLogo = QImage();
    LogoData.clear();
}

void TReportSettings::Load(IControlStore& store, IAuditTrail& audit)
{
    // The older form of the logo: a file name. Taken over once, then purged.
    bool tookOldLogo = false;
    // The old entry is purged only when the named file exists and loads, so a file that fails is
    // tried again on the next load.
    const QString oldLogo = store.ReadControlString(kPrinter, QStringLiteral("Logo"), QString(), csAll);
    if (!oldLogo.isEmpty() && QFileInfo::exists(oldLogo)) {
        if (LoadLogoFile(oldLogo)) {
            store.PurgeControlString(kPrinter, QStringLiteral("Logo"));
            tookOldLogo = true;
        }
    }
    // A stored LogoPic replaces a logo just taken from the file name when it decodes.
    const QString logoPic = store.ReadControlString(kPrinter, QStringLiteral("LogoPic"), QString(), csAll);
    if (!logoPic.isEmpty())
        DecodeLogo(logoPic, audit);
    else if (!tookOldLogo)
        // No own logo (any more): a reload after another installation removed
        // it must not keep the old picture and save it back.
        ClearLogo();

    LayoutType = store.ReadControlInteger(kPrinter, QStringLiteral("Layout"), 1, csAll);
    HeaderLayout = store.ReadControlInteger(kPrinter, QStringLiteral("HeaderLayout"), 0, csAll);
    LogoOrgSize = store.ReadControlBool(kPrinter, QStringLiteral("LogoOrgSize"), false, csAll);
    HeaderCol = store.ReadControlLargeInt(kPrinter, QStringLiteral("HeaderCol"), 0, csAll);
    HeaderTxt = store.ReadControlString(kPrinter, QStringLiteral("HeaderTxt"), QString(), csAll);
    TextLines = store.ReadControlInteger(kPrinter, QStringLiteral("TextLines"), 1, csAll);
    HeaderFSize = store.ReadControlInteger(kPrinter, QStringLiteral("HeaderFSize"), 0, csAll);
    DTPrint = store.ReadControlBool(kPrinter, QStringLiteral("DateTime"), true, csAll);
    RepTypePrint = store.ReadControlBool(kPrinter, QStringLiteral("RepType"), true, csAll);
    RepTypeText = store.ReadControlString(kPrinter, QStringLiteral("FootText"), QString(), csAll);
    SumCat = store.ReadControlInteger(kPrinter, QStringLiteral("SumCat"), 0, csAll);
    TimePrint = store.ReadControlBool(kPrinter, QStringLiteral("TimePrint"), true, csAll);
    ColWidPers = store.ReadControlInteger(kPrinter, QStringLiteral("ColWidPers"), 1, csAll);
    ColWidCost = store.ReadControlInteger(kPrinter, QStringLiteral("ColWidCost"), 1, csAll);
    UseDefaultExpText = store.ReadControlBool(kPrinter, QStringLiteral("UseDefaultExpText"), true, csAll);
    ExpRepTitle = store.ReadControlString(kPrinter, QStringLiteral("ExpRegTitle"), QString(), csAll);
    ExpRepSummation = store.ReadControlString(kPrinter, QStringLiteral("ExpRegSummation"), QString(), csAll);
    // Custom expense texts count only when both title and summation are stored; if either is
    // empty, the default texts are used.
    if (ExpRepTitle.isEmpty() || ExpRepSummation.isEmpty())
        UseDefaultExpText = true;
    UseIndustrie4Prt = store.ReadControlBool(kPrinter, QStringLiteral("UseIndustrieMin"), false, csAll);
    // These options come from other containers and are only read; Save writes none of them back.
    UseWorkCat = store.ReadControlBool(kOptions, QStringLiteral("UseWorkCat"), false, csAll);
    UseLongCName = store.ReadControlBool(kOptions, QStringLiteral("UseLongCName"), false, csAll);
    UseExpRefNo = store.ReadControlBool(kExpenses, QStringLiteral("UseExpRefNo"), false, csAll);
    UseExpCalc = store.ReadControlBool(kExpenses, QStringLiteral("UseExpCalc"), true, csAll);
    // Must come after LayoutType and HeaderLayout are read, since it derives the alignment and
    // style fields from them.
    ApplyLayout();
}

void TReportSettings::Save(IControlStore& store) const
{
    // Load treats an empty LogoPic as no own logo, so a cleared logo stays cleared on every
    // installation that reloads.
    store.WriteControlString(kPrinter, QStringLiteral("LogoPic"), EncodeLogo(), csGlobal);
    store.WriteControlInteger(kPrinter, QStringLiteral("Layout"), LayoutType, csGlobal);
    store.WriteControlInteger(kPrinter, QStringLiteral("HeaderLayout"), HeaderLayout, csGlobal);
    store.WriteControlBool(kPrinter, QStringLiteral("LogoOrgSize"), LogoOrgSize, csGlobal);
    store.WriteControlLargeInt(kPrinter, QStringLiteral("HeaderCol"), HeaderCol, csGlobal);
    store.WriteControlString(kPrinter, QStringLiteral("HeaderTxt"), HeaderTxt, csGlobal);
    store.WriteControlInteger(kPrinter, QStringLiteral("TextLines"), TextLines, csGlobal);
    store.WriteControlInteger(kPrinter, QStringLiteral("HeaderFSize"), HeaderFSize, csGlobal);
    store.WriteControlBool(kPrinter, QStringLiteral("DateTime"), DTPrint, csGlobal);
    store.WriteControlBool(kPrinter, QStringLiteral("RepType"), RepTypePrint, csGlobal);
    store.WriteControlString(kPrinter, QStringLiteral("FootText"), RepTypeText, csGlobal);
    store.WriteControlInteger(kPrinter, QStringLiteral("SumCat"), SumCat, csGlobal);
    store.WriteControlBool(kPrinter, QStringLiteral("TimePrint"), TimePrint, csGlobal);
    store.WriteControlInteger(kPrinter, QStringLiteral("ColWidPers"), ColWidPers, csGlobal);
    store.WriteControlInteger(kPrinter, QStringLiteral("ColWidCost"), ColWidCost, csGlobal);
    store.WriteControlBool(kPrinter, QStringLiteral("UseDefaultExpText"), UseDefaultExpText, csGlobal);
    store.WriteControlString(kPrinter, QStringLiteral("ExpRegTitle"), ExpRepTitle, csGlobal);
    store.WriteControlString(kPrinter, QStringLiteral("ExpRegSummation"), ExpRepSummation, csGlobal);
    store.WriteControlBool(kPrinter, QStringLiteral("UseIndustrieMin"), UseIndustrie4Prt, csGlobal);
}

// ---------------------------------------------------------------------------

TPageSetup TPageSettings::ToPageSetup() const
{
    TPageSetup s;
    // Any value other than psLetter maps to A4; e.g. a stored 7 becomes psA4.
    s.PaperSize = PaperSize == psLetter ? psLetter : psA4;
    s.Portrait = OrientationHoch;
    s.LeftMargin = Lw;
    s.RightMargin = Rw;
    s.TopMargin = Tw;
    s.BottomMargin = Bw;
    return s;
}

void TPageSettings::Load(IControlStore& store, const TPageSetup& design)
{
    // Without stored values the paper is 0 (A4) in portrait, and each margin takes the matching
    // design margin.
    PaperSize = store.ReadControlInteger(kPrinter, QStringLiteral("PaperSize"), 0, csCurrentUser);
    OrientationHoch = store.ReadControlBool(kPrinter, QStringLiteral("PaperOrientation"), true, csCurrentUser);
    Lw = store.ReadControlInteger(kPrinter, QStringLiteral("LeftMargin"), design.LeftMargin, csCurrentUser);
    Rw = store.ReadControlInteger(kPrinter, QStringLiteral("RightMargin"), design.RightMargin, csCurrentUser);
    Tw = store.ReadControlInteger(kPrinter, QStringLiteral("TopMargin"), design.TopMargin, csCurrentUser);
    Bw = store.ReadControlInteger(kPrinter, QStringLiteral("BottomMargin"), design.BottomMargin, csCurrentUser);
}

void TPageSettings::Save(IControlStore& store) const
{
    // PaperSize is written as it was read, unmapped; only ToPageSetup turns an unknown value into
    // A4.
    store.WriteControlInteger(kPrinter, QStringLiteral("PaperSize"), PaperSize, csCurrentUser);
    store.WriteControlBool(kPrinter, QStringLiteral("PaperOrientation"), OrientationHoch, csCurrentUser);
    store.WriteControlInteger(kPrinter, QStringLiteral("LeftMargin"), Lw, csCurrentUser);
    store.WriteControlInteger(kPrinter, QStringLiteral("RightMargin"), Rw, csCurrentUser);
    store.WriteControlInteger(kPrinter, QStringLiteral("TopMargin"), Tw, csCurrentUser);
    store.WriteControlInteger(kPrinter, QStringLiteral("BottomMargin"), Bw, csCurrentUser);
}

} // namespace hl
