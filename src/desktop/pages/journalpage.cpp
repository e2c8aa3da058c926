/*
 * Two pages built on TEntryGridPage over the journal store: one for hour entries and one for
 * expenses. Each supplies its grid model and column layout, reads the row value summed by the base
 * (hundredth minutes or amount), formats the sum, maps the current row to the store's journal or
 * expense position, and passes a row to its modify callback. The journal page adds a person filter
 * above the grid, shown only with the rtJournalAll right; column visibility follows the settings
 * and whether all persons are listed.
 */
#include "desktop/pages/journalpage.h"

#include "core/datastores.h"
#include "core/encodings.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/views/journalgrids.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace hl {

namespace {
    // In both layouts the remark column takes the rest of the width.
    const TEntryGridPage::TLayout kJournalLayout { jcDate, jcPers, jcCost, jcRemark };
    const TEntryGridPage::TLayout kExpenseLayout { ecDate, ecPers, ecCost, ecRemark };

    std::function<bool()> LongNames(TDataStores& stores)
    {
        // Captures the stores by reference, so the models read UseLongCName at each call and the
        // stores must outlive them.
        return [&stores] { return stores.Settings().UseLongCName; };
    }
} // namespace

// ------------------------------------------------------------------ journal

TJournalPage::TJournalPage(TDataStores& stores, IFormMainLink& main, TGridOrder& order, TCostPathCache& paths,
    std::function<void(const TJournalRow&)> modify, QWidget* parent)
    : TEntryGridPage(stores.Journal(), order, new TJournalGridModel(stores.Journal(), LongNames(stores), paths),
        kJournalLayout, parent)
    , fStores(stores)
    , fMain(main)
    , fModify(std::move(modify))
{
    setObjectName(QStringLiteral("JournalPage"));
    Grid()->setObjectName(QStringLiteral("DBGridJournal"));
    fFilter = new QComboBox(this);
    fFilter->setObjectName(QStringLiteral("ComboBoxPersFilter"));
    fFilter->addItems({ JournalPageTexts::AllPersons, JournalPageTexts::MyRecords });
    // Index 0 of the base's vertical layout puts the filter above the grid.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, fFilter);
    connect(fFilter, &QComboBox::activated, this, [this](int item) {
        // Without rtJournalAll the filter changes nothing.
        if (!fMain.Has(rtJournalAll))
            return;
        // Item 0 shows all persons; item 1 shows only the signed-in person's records.
        fStore.SetJournalFilter(item == 0, fMain.PersonID());
        fStore.RefreshJournal();
        UpdateColumns();
    });
    ApplyUser();
}

void TJournalPage::ApplyUser()
{
    // Only the combo is set to its first item; the store's filter is set only when the combo is
    // activated.
    fFilter->setCurrentIndex(0);
    fFilter->setVisible(fMain.Has(rtJournalAll));
    UpdateColumns();
}

void TJournalPage::UpdateColumns()
{
    // The category column shows only with UseWorkCat, the person column only while all persons are
    // listed.
    Grid()->setColumnHidden(jcCat, !fStores.Settings().UseWorkCat);
    Grid()->setColumnHidden(jcPers, !fStore.JournalAllPersons());
    FitColumns();
}

std::int64_t TJournalPage::RowValue(int row) const { return fStore.JournalRows()[static_cast<size_t>(row)].Time100Min; }

std::pair<QString, QString> TJournalPage::SumText(std::int64_t sum) const
{
    // The time text depends on the industrial-minutes flag; the unit stays empty.
    return { Time100MinToStr(fStores.DataMain().UseIndustrieMinutes, sum), QString() };
}

void TJournalPage::StoreCurrentRow(int row) { fStore.SetJournalPos(row); }
int TJournalPage::StoreRowCount() const { return static_cast<int>(fStore.JournalRows().size()); }
int TJournalPage::StoreCurrentRowIndex() const { return fStore.JournalPos(); }

void TJournalPage::Modify(int row)
{
    // Out-of-range rows and a missing callback do nothing; the callback gets the store's row.
    if (row >= 0 && row < StoreRowCount() && fModify)
        fModify(fStore.JournalRows()[static_cast<size_t>(row)]);
}

// ------------------------------------------------------------------ expenses

TExpensePage::TExpensePage(TDataStores& stores, TGridOrder& order, TCostPathCache& paths, QWidget* parent)
    : TEntryGridPage(stores.Journal(), order, new TExpenseGridModel(stores.Journal(), LongNames(stores), paths),
        kExpenseLayout, parent)
    , fStores(stores)
{
    setObjectName(QStringLiteral("ExpensePage"));
    Grid()->setObjectName(QStringLiteral("DBGridSpesen"));
    ApplyUser();
}

void TExpensePage::ApplyUser()
{
    // Reference and calculation columns follow the settings; the person column shows only while
    // all persons' expenses are listed.
    Grid()->setColumnHidden(ecRef, !fStores.Settings().UseExpRefNo);
    Grid()->setColumnHidden(ecCalc, !fStores.Settings().UseExpCalc);
    Grid()->setColumnHidden(ecPers, !fStore.SpesenAllPersons());
    FitColumns();
}

std::int64_t TExpensePage::RowValue(int row) const { return fStore.ExpenseRows()[static_cast<size_t>(row)].Amount; }

std::pair<QString, QString> TExpensePage::SumText(std::int64_t sum) const
{
    // The unit is the settings' currency string.
    return { AmountToStr(sum), fStores.Settings().CurrencyString() };
}

void TExpensePage::StoreCurrentRow(int row) { fStore.SetSpesenPos(row); }
int TExpensePage::StoreRowCount() const { return static_cast<int>(fStore.ExpenseRows().size()); }
int TExpensePage::StoreCurrentRowIndex() const { return fStore.SpesenPos(); }

void TExpensePage::Modify(int row)
{
    // Same guard as the journal: out-of-range rows or no callback do nothing.
    if (row >= 0 && row < StoreRowCount() && fModify)
        fModify(fStore.ExpenseRows()[static_cast<size_t>(row)]);
}

} // namespace hl
