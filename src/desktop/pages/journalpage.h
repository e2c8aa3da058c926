#pragma once
// The journal and expense pages of the main window.

#include "desktop/pages/entrygridpage.h"

class QComboBox;

namespace hl {

class IFormMainLink;
class TCostPathCache;
class TDataStores;

namespace JournalPageTexts {
    inline const QString AllPersons = QStringLiteral("Show records of all persons");
    inline const QString MyRecords = QStringLiteral("Show my records only");
} // namespace JournalPageTexts

class TJournalPage : public TEntryGridPage {
    Q_OBJECT

public:
    // modify: the command Modify on this page for a row (with its permission test).
    TJournalPage(TDataStores& stores, IFormMainLink& main, TGridOrder& order, TCostPathCache& paths,
        std::function<void(const TJournalRow&)> modify, QWidget* parent = nullptr);

    QComboBox* PersonFilter() const { return fFilter; }
    // Column visibility after the settings, the rights and the person filter;
    // the filter box shows "all persons" again.
    void ApplyUser();

protected:
    std::int64_t RowValue(int row) const override;
    std::pair<QString, QString> SumText(std::int64_t sum) const override;
    void StoreCurrentRow(int row) override;
    int StoreRowCount() const override;
    int StoreCurrentRowIndex() const override;
    void Modify(int row) override;

private:
    void UpdateColumns();

    TDataStores& fStores;
    IFormMainLink& fMain;
    std::function<void(const TJournalRow&)> fModify;
    QComboBox* fFilter = nullptr;
};

class TExpensePage : public TEntryGridPage {
    Q_OBJECT

public:
    TExpensePage(TDataStores& stores, TGridOrder& order, TCostPathCache& paths, QWidget* parent = nullptr);

    // Modify of an expense: set once the expense editor exists.
    void SetModifyHandler(std::function<void(const TExpenseRow&)> modify) { fModify = std::move(modify); }
    bool CanModify() const { return static_cast<bool>(fModify); }
    // The command Modify: the current expense, as a double-click opens it.
    void ModifyCurrent() { RequestModify(StoreCurrentRowIndex()); }
    void ApplyUser();

protected:
    std::int64_t RowValue(int row) const override;
    std::pair<QString, QString> SumText(std::int64_t sum) const override;
    void StoreCurrentRow(int row) override;
    int StoreRowCount() const override;
    int StoreCurrentRowIndex() const override;
    void Modify(int row) override;

private:
    TDataStores& fStores;
    std::function<void(const TExpenseRow&)> fModify;
};

} // namespace hl
