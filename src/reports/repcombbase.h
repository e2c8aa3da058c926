#pragma once
// What the combined and expenses reports share: one flat list of rows read
// for a period and a person, filtered row by row by cost centre or folder,
// with the filter lines below the page header, the date, person and
// cost-centre texts of the rows, and the error message of a failed read.

#include "reports/repbasis.h"
#include "reports/reportsource.h"

#include <QHash>
#include <QLocale>

#include <cstdint>
#include <exception>
#include <vector>

namespace hl {

class IPrompt;

class TRepFilteredList : public TFormRepBasis {
    Q_OBJECT

public:
    explicit TRepFilteredList(const TReportContext& context, QObject* parent = nullptr);

    // PersId or -1.
    int FilterPersonal = -1;
    // CostId or -1.
    int FilterCostPos = -1;
    // The cost-centre folder; above 0 when one is chosen.
    int FilterGroupSel = -1;
    bool UseLongC = false;
    // Total duration (1/10000 h) or amount (smallest currency unit).
    std::int64_t Summe = 0;
    int Counter = 0;
    int OneHeight = kOneLineHeight;

    // The filter lines as the page header shows them; empty ones are left out.
    virtual QStringList FilterLines() const;

protected:
    // The period; the title suffix " from S to E" when dated, else empty.
    QString SetPeriod(bool CheckOn, TDateTime S, TDateTime E);
    // Stores person, cost centre and folder, reloads the master data and
    // sets the person and cost filter lines.
    void SetCommonFilter(int Personal, int CostId, int GroupSel, bool UseLongCostNames);
    // The statement the rows come from, as shown in an error message.
    QString QueryText(const QString& table, const QString& order) const;
    // "Error in:" + error + " :" + the statement.
    void ShowError(const QString& error, const QString& query);

    // The row's cost centre lies in the chosen folder or is the chosen one.
    bool CostPasses(int costId);
    // A column that would repeat one value on every row is hidden: the cost
    // centre when one is chosen without folder, the person when one is.
    bool CostColumnHidden() const { return FilterGroupSel == -1 && FilterCostPos > 0; }
    bool PersonColumnHidden() const { return FilterPersonal > 0; }
    // Row texts; caches are emptied by StartRows.
    void StartRows();
    QString PersonName(int persId) const;
    QString CostText(int costId);
    // A one-line element of a detail row.
    void LineText(TBand& band, double left, double width, const QString& text, int align) const;
    // A text element of a detail row: one line, or the row's lines of text.
    void RowText(TBand& band, double left, double width, const QString& text, int align = Qt::AlignLeft) const;
    // The column header without the hidden (zero-width) columns.
    TBand VisibleColumnHeader(std::vector<TColumnText> columns) const;

    // Adds print(row, colour) for each row that passes; a row whose test
    // raises is left out. Counter alternates the colours. False when
    // cancelled.
    template <class TRow, class TPasses, class TPrint>
    bool AddRows(TPaginator& pages, const std::vector<TRow>& rows, TPasses passes, TPrint print)
    {
        const int count = static_cast<int>(rows.size());
        for (int i = 0; i < count; ++i) {
            if (Step(i, count))
                return false;
            const TRow& row = rows[static_cast<size_t>(i)];
            bool ok = false;
            try {
                ok = passes(row);
            } catch (const std::exception&) {
                ok = false;
            }
            if (!ok)
                continue;
            pages.Add(print(row, RowColor(Counter)));
            ++Counter;
        }
        return true;
    }

    TBand PageHeader(int pageNo) override;

    IReportSource& Source() { return fSource; }
    bool fDated = false;
    int fFirstDay = 0;
    int fLastDay = 0;
    QString fCostFilterLine;
    QString fPersonalFilterLine;
    QFont fDetailFont;
    QFont fBoldFont;

private:
    IReportSource& fSource;
    IPrompt& fPrompt;
    QHash<int, QString> fPersons;
    QHash<int, QString> fCostNames;
    QHash<int, QString> fCostTexts;
    QHash<int, bool> fInFolder;
};

} // namespace hl
