#pragma once
// The journal and expense pages: a grid of the period's entries with
// title-click sorting, multi-selection and the sum of the selected rows,
// their context menu and the double-click that changes an entry.

#include "core/journal.h"
#include "desktop/views/timeformatmenu.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>

class QAction;
class QLabel;
class QMenu;
class QTableView;

namespace hl {

class TGridModelBase;
class TJournalStore;

// Sort field and direction, shared by both grids.
struct TGridOrder {
    TOrderTyp Sort = otDate;
    bool SortDir = true; // ascending
};

namespace EntryGridTexts {
    inline const QString SumPanel = QStringLiteral("Total of %1 selected positions: %2 %3 ");
    inline const QString SelectAll = QStringLiteral("Select all");
    inline const QString UnselectAll = QStringLiteral("Unselect all");
} // namespace EntryGridTexts

class TEntryGridPage : public QWidget {
    Q_OBJECT

public:
    // The columns of the three sortable titles in this grid, and the one
    // that takes the rest of the width.
    struct TLayout {
        int DateColumn;
        int PersColumn;
        int CostColumn;
        int StretchColumn;
    };

    TEntryGridPage(TJournalStore& store, TGridOrder& order, TGridModelBase* model, const TLayout& layout,
        QWidget* parent = nullptr);

    QTableView* Grid() const { return fGrid; }
    QLabel* SumPanel() const { return fPanelSum; }
    QMenu* ContextMenu() const { return fMenu; }
    QAction* SelectAllAction() const { return fSelectAll; }
    QAction* UnselectAllAction() const { return fUnselectAll; }
    QAction* CopyAction() const { return fCopy; }
    QAction* HourMinutesAction() const { return fHourMinutes; }
    QAction* HourHundredthAction() const { return fHourHundredth; }

    // A click on a column title: sorts by date, person or cost centre, or
    // re-applies the current order.
    void TitleClicked(int column);
    // Captions of the sortable titles after the shared order.
    void UpdateCaptions();
    void SelectAll();
    void UnselectAll();
    // Recomputes the sum of the selected rows and the panel.
    void UpdateSum();
    std::int64_t SelectedSum(int* count) const;
    // Gives the stretch column the rest of the page's width.
    void StretchColumn();
    // Widens the other columns to their contents, then stretches.
    void FitColumns();
    // Time-format items: the data module's flag and its switch.
    void SetTimeFormatHooks(std::function<bool()> industrial, std::function<void(bool)> setIndustrial);
    // Copy to clipboard, enabled once there is a handler and a selection.
    void SetCopyHandler(std::function<void()> handler);
    // Whether a row may be opened for a change: a double-click, Enter and
    // the command Modify all ask it first.
    void SetModifyGate(std::function<bool(int row)> gate) { fModifyGate = std::move(gate); }
    void RequestModify(int row);

protected:
    virtual std::int64_t RowValue(int row) const = 0;
    // The sum as text and its unit.
    virtual std::pair<QString, QString> SumText(std::int64_t sum) const = 0;
    virtual void StoreCurrentRow(int row) = 0;
    virtual int StoreRowCount() const = 0;
    virtual int StoreCurrentRowIndex() const = 0;
    virtual void Modify(int row) = 0;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    TJournalStore& fStore;

private:
    void AfterReset();

    TGridOrder& fOrder;
    TGridModelBase* fModel;
    TLayout fLayout;
    QTableView* fGrid = nullptr;
    QLabel* fPanelSum = nullptr;
    QMenu* fMenu = nullptr;
    QAction* fSelectAll = nullptr;
    QAction* fUnselectAll = nullptr;
    QAction* fCopy = nullptr;
    QAction* fHourMinutes = nullptr;
    QAction* fHourHundredth = nullptr;
    TTimeFormatHooks fTimeFormat;
    std::function<void()> fCopyHandler;
    std::function<bool(int)> fModifyGate;
    bool fHasSum = false;
};

} // namespace hl
