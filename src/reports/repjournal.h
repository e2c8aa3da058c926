#pragma once
// What the cost-centre and personnel reports share: journal entries grouped
// by a master record (cost centre or person), one detail row per entry,
// group totals with category summaries, and the summary with the grand total.

#include "reports/repbasis.h"
#include "reports/reportsource.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <cstdint>
#include <vector>

namespace hl {

class IPrompt;

class TRepJournalGroups : public TFormRepBasis {
    Q_OBJECT

public:
    explicit TRepJournalGroups(const TReportContext& context, QObject* parent = nullptr);

    // Selected master id (CostId or PersId); -1 = all.
    int CPos = -1;
    bool UseIndustrieMin = false;
    bool UseWCat = false;
    std::int64_t Summe = 0;
    std::int64_t Total = 0;
    std::vector<std::int64_t> CatSum;
    std::vector<std::int64_t> CatTotSum;
    int Counter = 0;
    bool SuprsFlg = false;
    int OneHeight = kOneLineHeight;
    int SumOneHeight = kOneLineHeight;

    // Column boxes of the detail rows (report pixels), as last laid out.
    struct TColumns {
        double DateL = 0, DateW = 0;
        double StartL = 0, StartW = 0;
        double EndL = 0, EndW = 0;
        double NameL = 0, NameW = 0;
        double TextL = 0, TextW = 0;
        double CatL = 0, CatW = 0;
        double DurL = 0, DurW = 0;
    };
    TColumns Columns() const;

protected:
    // The master records in their order, and the master of a journal entry.
    virtual std::vector<int> MasterIds() = 0;
    virtual int MasterOf(const TRepJournalRow& row) const = 0;
    virtual bool GroupPrinted(int id) = 0;
    virtual bool FooterPrinted(int id) = 0;
    virtual bool SummaryPrinted() const = 0;
    virtual QString GroupHeaderText(int id) = 0;
    // The name column: person (cost-centre report) or cost centre.
    virtual QString NameHeader() const = 0;
    virtual int NameWidth() const = 0;
    virtual QString NameText(const TRepJournalRow& row) = 0;
    // The group footer's text without category summary.
    virtual QString FooterName(int id) = 0;
    // Whether rows that are not printed still advance the colour alternation.
    virtual bool CountSuppressedRows() const { return false; }
    // Line height of the summary's category element.
    virtual int SummaryLineHeight() const { return SumOneHeight; }
    // Text appended to the summary's category element, with the lines it adds.
    virtual QString SummaryAppendix(std::int64_t /*total*/, int& /*lines*/) { return QString(); }

    // Loads persons, cost centres and categories.
    void OpenDataSets();
    // Loads the journal entries of the current filter; a failure is shown as
    // "Error in:" with the filter text and keeps the rows loaded before.
    void ReopenDetail();
    virtual void ShowDetailError(const QString& error, const QString& filterText);
    // The filter as the user reads it in an error message.
    QString FilterText() const;
    // "Journal" or "Journal from S to E".
    static QString JournalTitle(bool dated, TDateTime s, TDateTime e);

    QString Duration(std::int64_t value) const;
    QString PersonName(int persId) const;
    QString CostName(int costId) const;
    QString CostFullPath(int costId);
    // The category texts of sums (by SumCat): one text and its lines.
    QString CategoryText(const std::vector<std::int64_t>& sums, int& lines, int& align) const;

    IReportSource& Source() { return fSource; }
    IPrompt& Prompt() { return fPrompt; }

    // Filter of the journal entries.
    bool fDated = false;
    int fFirstDay = 0;
    int fLastDay = 0;
    bool fOwnOnly = false;
    int fOwnPerson = -1;
    QString fSuppressedText;
    QSet<int> fSuppressed;
    bool fFilterValid = true;

private:
    void BuildBands(TPaginator& pages) override;
    TBand ColumnHeader(int pageNo) override;
    void LayoutColumns();
    TBand GroupHeaderBand(int id);
    TBand DetailBand(const TRepJournalRow& row, const QColor& background);
    TBand GroupFooterBand(int id);
    TBand SummaryBand();

    IReportSource& fSource;
    IPrompt& fPrompt;
    std::vector<TRepJournalRow> fRows;
    bool fRowsLoaded = false;
    QHash<int, QString> fPersons;
    QHash<int, TRepCost> fCosts;
    QHash<int, TRepCategory> fCats;
    QHash<int, QString> fFullPaths;
    TColumns fCols;
    QFont fDetailFont;
    QFont fTimeFont;
    QFont fBoldFont;
};

} // namespace hl
