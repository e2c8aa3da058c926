#pragma once
// The base of every report: the page header with logo and header text, the
// title on the first page, the page footer with date and time, page number
// and report type, the page setup, and the preparation of the pages with
// progress and cancellation.

#include "reports/reportcontext.h"
#include "reports/reportlayer.h"
#include "reports/reportsettings.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QRect>

#include <atomic>

namespace hl {

class IClock;

class TFormRepBasis : public QObject, protected TPaginator::IFrame {
    Q_OBJECT

public:
    // The context's settings: the program's report layout, whose current
    // values SetLogo takes; its clock: the date and time in the footer.
    explicit TFormRepBasis(const TReportContext& context, QObject* parent = nullptr);
    ~TFormRepBasis() override;

    // Takes the header, logo, title and footer settings and the three values.
    void SetLogo(int NoOfTextLines, bool DateTimePrint, bool StartEndTimePrint);

    // Column widths in report pixels by the settings' width classes.
    int GetPersColWidth() const;
    int GetCostColWidth() const;

    void SetPageSetup(const TPageSetup& setup) { fPageSetup = setup; }
    const TPageSetup& PageSetup() const { return fPageSetup; }

    // The report's name: the footer's default text and the document title.
    virtual QString ReportName() const = 0;

    // Lays out every page. Repeatable: each call starts from the same state.
    // Null when cancelled.
    TReportDocumentPtr Prepare();
    // Stops a running preparation (from a progress handler, say).
    void Cancel() { fCancel = true; }
    bool Preparing() const { return fPreparing; }

    // Geometry of the page header, in band coordinates (tests, dialogs).
    QRect LogoRect() const;
    QRect HeaderTextRect() const;
    double BandWidth() const;

    bool DTPrint = true;
    QString TitleStr;
    int NoTextLine = 0;
    bool TimePrt = true;

Q_SIGNALS:
    // Percentage of the preparation done.
    void Progress(int percent);
    // The pages are ready.
    void PagesReady(int pageCount);

protected:
    // The report's bands between title and summary, in order.
    virtual void BuildBands(TPaginator& pages) = 0;

    // IFrame
    TBand PageHeader(int pageNo) override;
    TBand Title() override;
    TBand PageFooter(int pageNo) override;
    double FooterHeight() const override { return kPageFooterHeight; }

    // A column header band in the layout's colours; each text is placed in
    // its box (left, width) with its alignment.
    struct TColumnText {
        double Left;
        double Width;
        QString Text;
        int Align;
    };
    TBand ColumnHeaderBand(const std::vector<TColumnText>& columns) const;

    // Reports progress; true when the preparation was cancelled.
    bool Step(int done, int total);
    bool Cancelled() const { return fCancel; }

    // The layout taken by SetLogo.
    const TReportSettings& Layout() const { return fLayout; }
    const IClock& Clock() const { return fClock; }

    // Fonts and heights shared by the reports.
    static QFont DetailFont();
    static QFont DetailBoldFont();
    QFont ColumnFont() const;
    // Height of a one-line text element.
    static constexpr int kOneLineHeight = 17;
    static constexpr int kPageHeaderHeight = 80;
    static constexpr int kPageFooterHeight = 24;
    // NoTextLine x (one-line height - 2) + 1.
    int DetailRowHeight() const;
    // White for the first printed row after each reset, then the list colour.
    QColor RowColor(int counter) const;
    // A detail row's band, filled with its background unless that is white.
    TBand RowBand(const QColor& background) const;
    // The date column's width: short dates longer than eight characters
    // (four-digit years) need a wider column.
    double DateColumnWidth() const;
    // The text up to its first line break: a row shows one line.
    static QString FirstLine(const QString& text);

    // A run's short date texts, in the locale taken by ResetDates.
    void ResetDates();
    QString DateText(int day);
    const QLocale& ReportLocale() const { return fLocale; }

private:
    const TReportSettings& fSettings;
    TReportSettings fLayout;
    const IClock& fClock;
    TPageSetup fPageSetup;
    std::atomic<bool> fCancel { false };
    bool fPreparing = false;
    int fLastPercent = -1;
    double fBandWidth = 0;
    QLocale fLocale;
    QHash<int, QString> fDates;
};

// Gives every report the same paper, orientation and margins.
void DistributePageSet(const TPageSetup& setup, std::initializer_list<TFormRepBasis*> reports);

} // namespace hl
