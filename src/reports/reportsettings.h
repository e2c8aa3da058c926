#pragma once
// The print settings that every report reads: the report layout (global
// Control values of the container "Printer", with the options the reports
// need), the logo and its storage, the layout styles, and the page settings
// that each user keeps for himself.

#include "reports/reportlayer.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>

namespace hl {

class IAuditTrail;
class IControlStore;

// A stored logo must travel as one synchronised setting; the cloud's document
// limit is 1 MiB and the sync text may be encrypted and Base64-encoded again,
// so the Base64 text of the picture is kept below this length.
constexpr int kLogoTextLimit = 600000;

// The size of a picture of wi x hi pixels fitted into a box of w x h.
QPoint GetLogoDim(int w, int h, int wi, int hi);

// The picture shown when there is no own logo (140 x 35).
QImage BuiltInLogo();

struct TReportSettings {
    // Logo
    bool CustomLogo = false;
    QImage ImageLogo; // the decoded picture; null without own logo
    QByteArray LogoData; // the picture in its own file format
    bool LogoOrgSize = false;

    // Header and layout
    int HeaderLayout = 0;
    int LogoAlign = 0; // 0 left, 1 centred, 2 right
    int HeaderAlign = 1;
    QString HeaderTxt;
    std::int64_t HeaderCol = 0; // 0x00BBGGRR
    int HeaderFSize = 0; // points
    int LayoutType = 1;
    int TitelSize = 20; // points
    int TitelAlign = 2; // 0 left, 1 right, 2 centred
    std::int64_t ListBgndCol = 0xC0C0C0;
    std::int64_t ColumHeadCol = 0x000000;
    int ColumFontSiz = 14; // points
    std::int64_t ColumFontCol = 0x000000;

    // Footer
    bool RepTypePrint = true;
    QString RepTypeText;
    bool DTPrint = true;

    // Lists
    int TextLines = 1;
    int SumCat = 0;
    bool TimePrint = true;
    int ColWidPers = 1;
    int ColWidCost = 1;
    bool UseIndustrie4Prt = false;

    // Expenses report texts
    bool UseDefaultExpText = true;
    QString ExpRepTitle;
    QString ExpRepSummation;

    // Options the reports follow
    bool UseWorkCat = false;
    bool UseLongCName = false;
    bool UseExpRefNo = false;
    bool UseExpCalc = true;
    // The program settings' main currency, for where the locale names none.
    QString MainCurrency;
    // The currency amounts print with, as the program settings choose it
    // (their CurrencyString) under the locale in use when printing.
    QString CurrencyString() const;

    // Derives LogoAlign, HeaderAlign and the style fields from HeaderLayout
    // and LayoutType; values out of range leave the fields unchanged.
    void ApplyLayout();

    // The logo's Base64 text; empty without own logo.
    QString EncodeLogo() const;
    // Loads the logo from a Base64 text. A text that does not decode to a
    // picture records "Load of logo failed: %s" and falls back to the
    // built-in logo. A logo whose text is too long to travel is shrunk.
    // Returns true when an own logo was loaded.
    bool DecodeLogo(const QString& text, IAuditTrail& audit);
    // Takes a picture file as the own logo, shrinking it while its text is
    // too long. False (with error) when the file is no readable picture.
    bool LoadLogoFile(const QString& fileName, QString* error = nullptr);
    // Scales the logo to 80 % of its width and height and keeps it as PNG.
    void ShrinkLogo();
    // Shrinks the logo until its Base64 text is within kLogoTextLimit.
    void ShrinkWhileTooLarge();
    // Forgets the own logo.
    void ClearLogo();

    // The picture the page header shows.
    QImage LogoPicture() const { return CustomLogo && !ImageLogo.isNull() ? ImageLogo : BuiltInLogo(); }

    // The layout part of loading and saving the program settings.
    void Load(IControlStore& store, IAuditTrail& audit);
    void Save(IControlStore& store) const;
};

// The page settings of the current user.
struct TPageSettings {
    int PaperSize = psA4; // 0 A4, 1 Letter
    bool OrientationHoch = true;
    int Lw = 10;
    int Rw = 10;
    int Tw = 10;
    int Bw = 10;

    bool operator==(const TPageSettings&) const = default;
    // Paper, orientation and margins for every report; any paper size other
    // than 1 is A4.
    TPageSetup ToPageSetup() const;
    void Load(IControlStore& store, const TPageSetup& design = TPageSetup());
    void Save(IControlStore& store) const;
};

// Margins that the page dialog accepts, in millimetres.
constexpr int kMinMargin = 5;
constexpr int kMaxMargin = 30;

} // namespace hl
