#pragma once
// The working-time report: one row per day and person with the first start,
// the last end, the working, non-working and target time and the difference,
// then the totals and the balances before and after the period; for one
// person also as a letter with the person's address.

#include "reports/repbasis.h"
#include "reports/reportsource.h"

#include <QHash>
#include <QLocale>

#include <cstdint>
#include <vector>

namespace hl {

class IPrompt;

class TFormRepWorkHour : public TFormRepBasis {
    Q_OBJECT

public:
    explicit TFormRepWorkHour(const TReportContext& context, QObject* parent = nullptr);

    QString ReportName() const override;

    // PersId -1: all persons. The letter form needs one person.
    void SetPers(int PersId, bool UseSoll, bool MailFormat);
    // With CheckOn the days S to E; else from the first to the last day with
    // entries of the reported persons.
    void SetDates(bool CheckOn, TDateTime S, TDateTime E);

    int Pers = -1;
    bool MailForm = false;
    bool SollUse = true;
    // First day and the day after the last.
    int StartD = 0;
    int EndeD = 0;
    std::int64_t SummeIst = 0, SummeNIst = 0, SummeSol = 0;
    std::int64_t TotalIst = 0, TotalNIst = 0, TotalSol = 0;
    int Counter = 0;

    // One generated row: the entries of a person's day.
    struct TDayRow {
        int Day = 0;
        QString Start;
        QString Ende;
        std::int64_t Ist = 0;
        std::int64_t NIst = 0;
        std::int64_t Sol = 0;
    };

    // Column boxes in report pixels, as last laid out.
    struct TColumns {
        double DateL = 0, DateW = 0;
        double StartL = 0, StartW = 0;
        double EndL = 0, EndW = 0;
        double IstL = 0, SolL = 0, DiffL = 0, NIstL = 0, DurW = 0;
    };
    const TColumns& Columns() const { return fCols; }

protected:
    void BuildBands(TPaginator& pages) override;
    TBand Title() override;
    TBand ColumnHeader(int pageNo) override;

private:
    using TEntries = std::vector<const TRepJournalRow*>;

    void LoadDetail();
    void FindRange();
    bool Reported(int persId) const { return Pers == -1 || Pers == persId; }
    void ShowError(const QString& filterText);
    QString FilterText() const;
    void LayoutColumns();
    // Rows of the days StartD .. before EndeD; false when cancelled.
    bool DayRows(int persId, const TEntries& entries, std::vector<TDayRow>& rows, int doneBefore, int total);

    TBand GroupHeaderBand(const TRepPerson& p);
    TBand DetailBand(const TDayRow& row);
    TBand GroupFooterBand(const TRepPerson& p);
    TBand SummaryBand(const TRepPerson* p);
    // The sums in the duration columns at top y.
    void SumTexts(TBand& band, double y, std::int64_t ist, std::int64_t sol, std::int64_t nist, bool withLine);
    QString Balance(const TRepPerson& p, int day);
    QString BalanceLine(const TRepPerson& p, int day, int shownDay);

    QString Duration(std::int64_t value) const;
    QString TimeText(int time100Min);

    IReportSource& fSource;
    IPrompt& fPrompt;
    std::vector<TRepPerson> fPersons;
    QHash<int, int> fAttrib;
    std::vector<TRepJournalRow> fRows;
    bool fDated = false;
    int fFirstDay = 0;
    int fLastDay = 0;
    TColumns fCols;
    QHash<int, QString> fTimes;
    QFont fFont;
    QFont fBold;
};

} // namespace hl
