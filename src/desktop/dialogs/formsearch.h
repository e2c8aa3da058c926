#pragma once
// The search dialog: the search frame above a result grid over the journal
// or the expenses of a date range. Made for each use, modal. Collapsed to its
// criteria until a search finds something; any change of the criteria
// collapses it again.

#include "core/searchqueries.h"
#include "desktop/shared/desktopcontext.h"
#include "desktop/views/rowgridmodel.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableView;
class QTimer;

namespace hl {

class IFormMainLink;
class IJournalEditor;
class TFormPopupCost;
class TFrameSearch;
class TSearchRowFilter;
struct TExpenseRow;

namespace formsearchtexts {
    inline const QString Caption = QStringLiteral("Search entry");
    inline const QString Search = QStringLiteral("Search");
    inline const QString Cancel = QStringLiteral("Cancel");
    inline const QString NoEntry = QStringLiteral("No entry found!");
    inline const QString Date = QStringLiteral("Date");
    inline const QString Time = QStringLiteral("Time");
    inline const QString Amount = QStringLiteral("Amount");
    inline const QString CostCenter = QStringLiteral("Cost Center");
    inline const QString Personnel = QStringLiteral("Personnel");
    inline const QString Remark = QStringLiteral("Remark");
    inline const QString Cat = QStringLiteral("Cat.");
    inline const QString TotalAmount = QStringLiteral("%1 entries found with a total amount of: %2");
    inline const QString TotalTime = QStringLiteral("%1 entries found with a total time of: %2");
    inline const QString OneAmount = QStringLiteral("1 entry found with a total amount of: %1");
    inline const QString OneTime = QStringLiteral("1 entry found with a total time of: %1");
    inline const QString NoForeignChange = QStringLiteral("No permission to change foreign entries");
} // namespace formsearchtexts

// One hit: the fields of the journal or expense row and the texts shown.
struct TSearchHit : TSearchRecord {
    // Shown
    QString DateText;
    QString Value; // time or amount
    QString Path;
    QString Remark; // line breaks as blanks
    QString CatShort;
};

// What the search dialog needs beside the desktop context.
struct TFormSearchDeps {
    IFormMainLink* FormMain = nullptr;
    TFormPopupCost* PopupCost = nullptr;
    IJournalEditor* JournalEditor = nullptr;
    std::function<void(const TExpenseRow&)> EditExpense;
    std::function<void()> Beep; // the system's beep when empty
    int StatusResetMs = 3000;
    // Rows read between two looks at the user's input while searching.
    int RowsPerBatch = 256;
};

class TFormSearch : public QDialog {
    Q_OBJECT

public:
    enum TColumn : int { scDate, scValue, scCost, scPers, scRemark, scCat };

    TFormSearch(const TDesktopContext& context, TFormSearchDeps deps, QWidget* parent = nullptr);
    ~TFormSearch() override;

    // Set by the caller before showing.
    bool ExpenseMode = false;
    bool UseWorkcat = false;
    std::vector<TSearchHit> Browser;
    int Cw1 = 0;
    int Cw2 = 0;
    int heightSmall = 0;
    int heightLarge = 0;
    int widthSmall = 0;

    // Prepares the dialog for this use and runs it modally.
    int Execute();
    // What showing does: titles, the frame filled, collapsed.
    void Prepare();
    // "Search".
    void Search();
    bool Searching() const { return fSearching; }
    bool Collapsed() const;
    void OpenRow(int row);

    TFrameSearch* Frame() const { return fFrame; }
    QTableView* Grid() const { return fGrid; }
    QPushButton* SearchButton() const { return fButtonSearch; }
    QLabel* StatusText() const { return fStatusText; }
    QLabel* NoEntryPanel() const { return fPanelNoEntry; }
    QAbstractItemModel* Model() const;

public Q_SLOTS:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void CollapseResults();
    void ExpandResults();
    void SetSearching(bool searching);
    bool ReadHits(TSearchRowFilter& filter, std::vector<TSearchHit>& hits, std::int64_t& total);
    void ShowTotals(std::int64_t total);
    void ResizeColumns();
    void RefuseForeign();
    void StatusTimerTick();

    TDesktopContext fContext;
    TFormSearchDeps fDeps;
    TFrameSearch* fFrame = nullptr;
    QWidget* fPanelTop = nullptr;
    QPushButton* fButtonSearch = nullptr;
    QPushButton* fButtonCancel = nullptr;
    QLabel* fPanelNoEntry = nullptr;
    QProgressBar* fProgress = nullptr;
    QTableView* fGrid = nullptr;
    QStatusBar* fStatusBar = nullptr;
    QLabel* fStatusText = nullptr;
    QTimer* fTimerStatus = nullptr;
    std::unique_ptr<TRowGridModel<TSearchHit>> fModel;
    QString fTotalsText;
    bool fPrepared = false;
    bool fSearching = false;
    bool fStop = false;
};

// The search command: the dialog made, run and released.
void ShowSearchDialog(const TDesktopContext& context, TFormSearchDeps deps, bool expenseMode, QWidget* parent);

} // namespace hl
