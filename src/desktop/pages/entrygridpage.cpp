/*
 * Shows the period's entries in a grid, with a sum label under it and a context menu, and leaves
 * to subclasses the row values, the sum's text and the store's current row. Selection changes
 * recompute the sum. A new current row is written to the store, and after a model reset the view
 * takes the store's row back, refits the columns and recomputes the sum. Title clicks change the
 * shared TGridOrder, ask the store to reorder and redo the captions. Double-click and Enter both
 * go through RequestModify, which asks the optional gate before the subclass's Modify.
 */
#include "desktop/pages/entrygridpage.h"

#include "desktop/views/journalgrids.h"
#include "desktop/views/timeformatmenu.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace hl {

namespace {
    constexpr int kMinStretchWidth = 40;
}

TEntryGridPage::TEntryGridPage(
    TJournalStore& store, TGridOrder& order, TGridModelBase* model, const TLayout& layout, QWidget* parent)
    : QWidget(parent)
    , fStore(store)
    , fOrder(order)
    , fModel(model)
    , fLayout(layout)
{
    // The page takes ownership of the model, so it is deleted with the page.
    model->setParent(this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    fGrid = new QTableView(this);
    fGrid->setModel(model);
    fGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    fGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fGrid->setWordWrap(false);
    fGrid->setShowGrid(true);
    fGrid->verticalHeader()->hide();
    // One fixed row height: no measuring of 50,000 rows.
    fGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's height plus 6 pixels.
    fGrid->verticalHeader()->setDefaultSectionSize(fGrid->fontMetrics().height() + 6);
    fGrid->horizontalHeader()->setSectionsClickable(true);
    fGrid->horizontalHeader()->setHighlightSections(false);
    fGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter catches Escape and Enter before the grid handles them.
    fGrid->installEventFilter(this);
    box->addWidget(fGrid, 1);

    fPanelSum = new QLabel(this);
    fPanelSum->setObjectName(QStringLiteral("PanelSum"));
    fPanelSum->setFrameShape(QFrame::StyledPanel);
    // Hidden until UpdateSum finds a positive sum.
    fPanelSum->hide();
    box->addWidget(fPanelSum);

    fMenu = new QMenu(this);
    fSelectAll = fMenu->addAction(EntryGridTexts::SelectAll);
    fUnselectAll = fMenu->addAction(EntryGridTexts::UnselectAll);
    const TCopyTimeFormatItems items = AddCopyAndTimeFormat(fMenu, fCopyHandler, fTimeFormat, [] { return false; });
    fCopy = items.Copy;
    fHourMinutes = items.HourMinutes;
    fHourHundredth = items.HourHundredth;
    // Unselect all is enabled only while the selected rows sum above 0; a selection of zero-value
    // rows leaves it disabled.
    fUnselectAll->setEnabled(false);
    connect(fSelectAll, &QAction::triggered, this, &TEntryGridPage::SelectAll);
    connect(fUnselectAll, &QAction::triggered, this, &TEntryGridPage::UnselectAll);
    connect(fGrid, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { fMenu->popup(fGrid->viewport()->mapToGlobal(pos)); });

    connect(fGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TEntryGridPage::TitleClicked);
    connect(fGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            RequestModify(index.row());
    });
    connect(fGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TEntryGridPage::UpdateSum);
    connect(fGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        // The store is written only when the row differs from its own, so the current index
        // AfterReset sets from the store does not write the same row back.
        if (current.isValid() && current.row() != StoreCurrentRowIndex())
            StoreCurrentRow(current.row());
    });
    connect(model, &QAbstractItemModel::modelReset, this, &TEntryGridPage::AfterReset);
    connect(fGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        // Only resizes of other columns recompute the stretch; StretchColumn resizing the stretch
        // column itself therefore does not call itself again.
        if (column != fLayout.StretchColumn)
            StretchColumn();
    });
    UpdateCaptions();
}

void TEntryGridPage::SetTimeFormatHooks(std::function<bool()> industrial, std::function<void(bool)> setIndustrial)
{
    fTimeFormat = { std::move(industrial), std::move(setIndustrial) };
}

void TEntryGridPage::SetCopyHandler(std::function<void()> handler)
{
    fCopyHandler = std::move(handler);
    fCopy->setEnabled(fHasSum && fCopyHandler);
}

void TEntryGridPage::RequestModify(int row)
{
    // Without a gate every request opens the row.
    if (!fModifyGate || fModifyGate(row))
        Modify(row);
}

void TEntryGridPage::AfterReset()
{
    // The store keeps the current row across reloads; the view follows it.
    const int row = StoreCurrentRowIndex();
    // A store position of -1 or one past the rows of the reloaded model leaves the view's current
    // index as it is.
    if (row >= 0 && row < fModel->rowCount())
        fGrid->selectionModel()->setCurrentIndex(fModel->index(row, 0), QItemSelectionModel::NoUpdate);
    FitColumns();
    UpdateSum();
}

void TEntryGridPage::FitColumns()
{
    // Every column but the stretched one is at least as wide as its title
    // and the texts of the rows (the view measures a bounded sample), so no
    // figure is cut; a column the user widened keeps its width.
    QHeaderView* header = fGrid->horizontalHeader();
    for (int c = 0; c < fModel->columnCount(); ++c) {
        if (c == fLayout.StretchColumn || header->isSectionHidden(c))
            continue;
        const int before = header->sectionSize(c);
        fGrid->resizeColumnToContents(c);
        if (header->sectionSize(c) < before)
            header->resizeSection(c, before);
    }
    StretchColumn();
}

void TEntryGridPage::TitleClicked(int column)
{
    // Typ starts as the current sort, so a click on any other column leaves the order as it is but
    // still calls SetOrder.
    TOrderTyp typ = fOrder.Sort;
    bool sortable = true;
    if (column == fLayout.DateColumn)
        typ = otDate;
    else if (column == fLayout.PersColumn)
        typ = otPers;
    else if (column == fLayout.CostColumn)
        typ = otCost;
    else
        sortable = false;
    if (sortable) {
        // The same title again flips the direction; another sortable title keeps the direction.
        // E.g. date ascending, click Date gives date descending, then Personnel gives personnel
        // descending.
        if (fOrder.Sort == typ)
            fOrder.SortDir = !fOrder.SortDir;
        fOrder.Sort = typ;
    }
    fStore.SetOrder(fOrder.SortDir, fOrder.Sort);
    UpdateCaptions();
}

void TEntryGridPage::UpdateCaptions()
{
    const struct {
        int Column;
        TOrderTyp Typ;
        const char* Title;
    } titles[] = {
        { fLayout.DateColumn, otDate, "Date" },
        { fLayout.PersColumn, otPers, "Personnel" },
        { fLayout.CostColumn, otCost, "Cost Center" },
    };
    const QFontMetrics metrics(fGrid->horizontalHeader()->font());
    for (const auto& t : titles) {
        const QString title = QString::fromLatin1(t.Title);
        // Only the title of the current sort field goes through SortCaption, which gets the
        // direction, the section's width and the header font's metrics; the others show their
        // plain names.
        fModel->SetCaption(t.Column,
            t.Typ == fOrder.Sort
                ? SortCaption(title, fOrder.SortDir, fGrid->horizontalHeader()->sectionSize(t.Column), metrics)
                : title);
    }
}

void TEntryGridPage::SelectAll()
{
    const int rows = fModel->rowCount();
    // An empty model selects nothing; the sum is still recomputed, which hides the panel.
    if (rows == 0) {
        UpdateSum();
        return;
    }
    const QModelIndex current = fGrid->currentIndex();
    // One range for the whole grid: one selection change, not one per row.
    const QItemSelection all(fModel->index(0, 0), fModel->index(rows - 1, fModel->columnCount() - 1));
    fGrid->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
    // ClearAndSelect can move the current index; setting it back with NoUpdate restores the row
    // without touching the selection.
    if (current.isValid())
        fGrid->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void TEntryGridPage::UnselectAll() { fGrid->clearSelection(); }

std::int64_t TEntryGridPage::SelectedSum(int* count) const
{
    std::int64_t sum = 0;
    int n = 0;
    const int rows = fModel->rowCount();
    // Ranges, not indexes: a whole-grid selection is one range.
    for (const QItemSelectionRange& range : fGrid->selectionModel()->selection()) {
        // Rows past the model's end are skipped, and each row of each range counts once toward
        // count.
        for (int row = range.top(); row <= range.bottom() && row < rows; ++row) {
            sum += RowValue(row);
            ++n;
        }
    }
    if (count)
        *count = n;
    return sum;
}

void TEntryGridPage::UpdateSum()
{
    int count = 0;
    const std::int64_t sum = SelectedSum(&count);
    // A sum of 0 or less hides the panel and disables Unselect all and Copy.
    fHasSum = sum > 0;
    if (fHasSum) {
        const auto [text, unit] = SumText(sum);
        // Arguments fill the text as count, sum text and unit.
        fPanelSum->setText(EntryGridTexts::SumPanel.arg(QString::number(count), text, unit));
    }
    fPanelSum->setVisible(fHasSum);
    fUnselectAll->setEnabled(fHasSum);
    fCopy->setEnabled(fHasSum && fCopyHandler);
}

void TEntryGridPage::StretchColumn()
{
    QHeaderView* header = fGrid->horizontalHeader();
    int others = 0;
    for (int c = 0; c < fModel->columnCount(); ++c)
        if (c != fLayout.StretchColumn && !header->isSectionHidden(c))
            others += header->sectionSize(c);
    const int scroll = fGrid->verticalScrollBar()->sizeHint().width();
    const double scale = logicalDpiX() / 96.0;
    // With width 1000, 10 columns, a 17 px scrollbar at 96 dpi (scale 1) and others at 700: 1000 -
    // round(27 + 44) - 700 = 229; the result never falls below 40.
    const int rest = width() - qRound((fModel->columnCount() + scroll) * scale + 44) - others;
    header->resizeSection(fLayout.StretchColumn, std::max(kMinStretchWidth, rest));
}

void TEntryGridPage::resizeEvent(QResizeEvent* event)
{
    // The base resize runs first so width() is the new width when the stretch is computed.
    QWidget::resizeEvent(event);
    StretchColumn();
}

bool TEntryGridPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fGrid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape clears the selection and Return or Enter asks to open the current row; both keys
        // are consumed even with no current index, and other keys go on to the grid.
        if (key->key() == Qt::Key_Escape) {
            UnselectAll();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (fGrid->currentIndex().isValid())
                RequestModify(fGrid->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace hl
