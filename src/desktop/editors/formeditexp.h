#pragma once
// The expense editor: a modal dialog made for each use, in which the user
// records a new expense or changes or deletes an existing one. Three of the
// four expense types compute the amount from their own fields.

#include "core/journal_expensewrite.h"
#include "desktop/shared/desktopcontext.h"
#include "desktop/shared/formmainlink.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

namespace hl {

class IClock;
class IPrompt;
class TCostChoice;
class TCostComboBox;
class TDataStores;
class TFormPopupCost;
class TTextHistory;
struct TExpenseRow;

namespace formeditexptexts {
    inline const QString Caption = QStringLiteral("Expenses");
    inline const QString NumberUsed = QStringLiteral("Reference number %d already used!");
    inline const QString HelpTopic = QStringLiteral("sp_eintr.htm");
    inline const QStringList Types = { QStringLiteral("All including"), QStringLiteral("Quantity"),
        QStringLiteral("Driving Expenses"), QStringLiteral("Foreign Currency") };
    inline const QString CostsPer = QStringLiteral("Costs per %1:");
} // namespace formeditexptexts

// Currency values as the editor computes them: 1/10000 of the currency unit.
using TCurrency = std::int64_t;
constexpr TCurrency kCurrencyScale = 10000;
// A currency text read as ReadDecimal reads it; 0 when not a number.
TCurrency StrToCurrency(const QString& text);
// A real number read as ReadDecimal reads it; 0 when not a number.
double StrToReal(const QString& text);

class TFormEditExp : public QDialog {
    Q_OBJECT

public:
    // The kinds of expense every installation knows (kExpenseTypes).
    enum TExpType { etAllIncluding, etQuantity, etDriving, etForeign };

    TFormEditExp(
        IFormMainLink& formMain, const TDesktopContext& context, TFormPopupCost& popupCost, QWidget* parent = nullptr);
    // Remembers the list positions for the next dialog.
    ~TFormEditExp() override;

    void New();
    void Mutate(int actDate, int personId, int costId, int belegNo, const QString& text, int typ, int amount,
        int param1, int param2, double param3, const QString& param4);

    void SetHelpHandler(std::function<void(const QString&)> showHelp);
    // True once an expense was written or deleted.
    bool Changed() const { return fChanged; }

protected:
    // Runs the dialog modally; tests show it without blocking.
    virtual void ShowModal();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    QWidget* BuildPages();
    void SetCaptions();
    void FillPersons();
    void LoadRemembered();
    void SetPersonRow(bool shown);
    void SelectPerson(int persId);
    int SelectedPerson() const;
    int SelectedType() const;
    void ShowType(int typ);
    void ComboBoxExpTypeChange(int typ);
    TCurrency TypeAmount(int typ) const;
    void Recompute(int typ);
    void SetAmount(TCurrency value);
    void CurrencyChosen(int item);
    void UpdateCurrencyLabel();
    void UpdateOk();
    // The amount fields that the chosen type writes, its own ones first, and
    // its real number fields.
    QList<QLineEdit*> AmountFields() const;
    QList<QLineEdit*> NumberFields() const;
    bool AmountOffered() const;
    // Every amount the type stores fits the store; else the user is told.
    bool AmountsFit();
    TExpenseValues Values(int belegNo) const;
    bool SaveExpense(int& number);
    void ButtonOkClick();
    void ButtonDelClick();
    void WriteCurrencies();
    QStringList MemoLines() const;

    IFormMainLink& fFormMain;
    TDataStores& fStores;
    IPrompt& fPrompt;
    const IClock& fClock;
    TFormPopupCost& fPopupCost;
    std::function<void(const QString&)> fShowHelp;

    QDateEdit* fDateEdit = nullptr;
    QLabel* fLabelBelegNo = nullptr;
    QLineEdit* fEditBelegNo = nullptr;
    QPlainTextEdit* fMemoText = nullptr;
    QToolButton* fBtnBrowserHist = nullptr;
    QComboBox* fComboBoxExpType = nullptr;
    QStackedWidget* fNotebook = nullptr;
    QSpinBox* fEditNo = nullptr;
    QLineEdit* fEditAmountPiece = nullptr;
    QLineEdit* fEditDist = nullptr;
    QLineEdit* fEditTravelAmount = nullptr;
    QLabel* fLabelUnit = nullptr;
    QLabel* fLabelTravelCost = nullptr;
    QLineEdit* fEditForeignAmount = nullptr;
    QComboBox* fComboBoxForeignExchange = nullptr;
    QLineEdit* fEditExchange = nullptr;
    QLabel* fLabelExchangeCurr = nullptr;
    QLineEdit* fEditAmount = nullptr;
    TCostComboBox* fComboBoxCostPos = nullptr;
    QToolButton* fSpeedButtonDropDown = nullptr;
    QLabel* fLabelPerson = nullptr;
    QComboBox* fComboBoxPersonal = nullptr;
    QPushButton* fButtonHelp = nullptr;
    QPushButton* fButtonDel = nullptr;
    QPushButton* fButtonOk = nullptr;
    QPushButton* fButtonCancel = nullptr;
    QList<QLabel*> fLabels;
    TCostChoice* fCost = nullptr;
    TTextHistory* fHistory = nullptr;

    bool fModify = false;
    TExpenseKey fOld;
    std::vector<int> PersList;
    QStringList fRates;
    int LastPers = 0;
    int LastExp = 0;
    int fShownType = 0;
    bool fChanged = false;
};

// Entry points for the expense page and the search dialog: open the editor
// for a new expense or for the given one; true when something was written.
using THelpHandler = std::function<void(const QString&)>;
bool EditNewExpense(IFormMainLink& formMain, const TDesktopContext& context, TFormPopupCost& popupCost,
    const THelpHandler& help, QWidget* parent);
bool EditExpense(IFormMainLink& formMain, const TDesktopContext& context, TFormPopupCost& popupCost,
    const THelpHandler& help, QWidget* parent, const TExpenseRow& row);

} // namespace hl
