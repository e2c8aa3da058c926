#pragma once
// The search criteria as one panel: a date range, a person, a cost centre or
// a folder of them, categories, a text of the remark and a text of the cost
// centre's path. The search dialog puts it above its results; the print and
// export dialog uses it for its selection.

#include "core/costtree.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QDateEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QToolButton;

namespace hl {

class IFormMainLink;
class TCostComboBox;
class TDataStores;
class TFormPopupCost;

namespace framesearchtexts {
    inline const QString JournalText = QStringLiteral("Journal text:");
    inline const QString DateFrom = QStringLiteral("Search Date from:");
    inline const QString DateTo = QStringLiteral("to:");
    inline const QString Personnel = QStringLiteral("Personnel:");
    inline const QString Category = QStringLiteral("Category:");
    inline const QString CostCenter = QStringLiteral("Cost Center:");
    inline const QString CostCenterText = QStringLiteral("Cost center text:");
    inline const QString SelectAll = QStringLiteral("Select all");
    inline const QString UnselectAll = QStringLiteral("Unselect all");
    inline const QString All = QStringLiteral("All");
    inline const QString WithoutCategory = QStringLiteral("without Category");
} // namespace framesearchtexts

// What the frame asks for, read once when a search starts.
struct TSearchCriteria {
    int FromDay = 0;
    int ToDay = 0; // exclusive
    int PersId = -1; // -1: everyone
    int CostId = -1; // one cost centre, -1: none chosen
    int GroupSel = -1; // a folder above 0 filters
    QString Text; // in the remark, any case
    QString CostText; // in the cost centre's full path, this case; empty: none
    bool UseCats = false;
    std::vector<bool> CatTicked; // by CatId
    bool WithoutCat = true;
};

// The row test of a search. Cost-centre facts are looked up once per cost
// centre, however many rows share it.
class TSearchRowFilter {
public:
    TSearchRowFilter(TCostTree& tree, TSearchCriteria criteria);
    // catId: 0 or less for a row without category.
    bool Keep(int costId, int catId, const QString& text);
    QString FullPath(int costId);
    const TSearchCriteria& Criteria() const { return fCriteria; }

private:
    bool InFolder(int costId);

    TCostTree& fTree;
    TSearchCriteria fCriteria;
    QString fTextUpper;
    QHash<int, bool> fInFolder;
    QHash<int, QString> fPaths;
};

class TFrameSearch : public QWidget {
    Q_OBJECT

public:
    using TChangeNotify = std::function<void()>;

    TFrameSearch(IFormMainLink& formMain, TDataStores& stores, TFormPopupCost& popupCost, QWidget* parent = nullptr);

    void Init(TChangeNotify changeNotifyMethode, TChangeNotify textChange, bool useWorkCatFlag, bool expenseMode);
    // "All" or a folder is chosen.
    bool GroupSelected() const;
    // The cost-path text field is enabled and holds a text.
    bool CostUnitSearchText() const;

    // The choices for a search.
    TSearchCriteria Criteria() const;
    int SelectedPersId() const;
    int SelectedCostId() const;
    bool CategoryTicked(int catId) const;
    bool WithoutCategoryTicked() const;
    void SetAllCategories(bool ticked);

    std::vector<int> PersList;
    TCostIndex CostIndex;
    int GroupSel = -1;
    std::vector<int> WorkIndex;
    std::vector<int> WorkIndex2;
    QStringList WorkText;
    int WorkMax = -1;
    bool UseWorkCat = false;
    bool InhibtCb = false;
    QString LastText;
    QString LastSearchTest;
    bool Initialized = false;
    TChangeNotify ChangeNotify;
    TChangeNotify TxtChngNotify;

    QDateEdit* DateEditFrom = nullptr;
    QDateEdit* DateEditTo = nullptr;
    QComboBox* ComboBoxPers = nullptr;
    TCostComboBox* ComboBoxCost = nullptr;
    QToolButton* SpeedButtonDropDown = nullptr;
    QListWidget* CheckListBoxCat = nullptr;
    QLineEdit* EditSearchText = nullptr;
    QLineEdit* EditSearchInCost = nullptr;
    QLabel* LabelText = nullptr;
    QLabel* LabelFrom = nullptr;
    QLabel* LabelTo = nullptr;
    QLabel* LabelPers = nullptr;
    QLabel* LabelCat = nullptr;
    QLabel* LabelCost = nullptr;
    QLabel* LabelCostText = nullptr;
    QMenu* PopupMenuCat = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFrame();
    void FillPersons();
    void FillCostCentres();
    void FillCategories();
    void OpenPicker();
    void EndPopupCost();
    void SetCostTextEnabled(bool enabled);
    void SelectionChanged();
    void TextLeft();
    void Notify();

    IFormMainLink& fFormMain;
    TDataStores& fStores;
    TFormPopupCost& fPopupCost;
    // Kept apart: while the combo is destroyed its line edit still sends
    // events, and the half-destroyed combo must not be asked for it.
    QObject* fCostEdit = nullptr;
    bool fFilling = false;
};

} // namespace hl
