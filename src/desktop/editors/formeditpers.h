#pragma once
// The person editor: names, personal id, calendar hatch, address, balance
// carried forward and place in the order of persons; deleting a person asks
// for each journal entry and expense still booked on the person.

#include "core/pagequeries.h"
#include "desktop/editors/sortbuttons.h"
#include "desktop/shared/desktopcontext.h"
#include "desktop/shared/formmainlink.h"

#include <QDialog>
#include <QSpinBox>
#include <QString>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace hl {

class IPrompt;
class TDataStores;

namespace formeditperstexts {
    inline const QString Caption = QStringLiteral("Personnel");
    inline const QString NoName = QStringLiteral("The collaborator needs a first name!");
    inline const QString Collaborator = QStringLiteral("collaborator");
    inline const QString SidChanged = QStringLiteral("Personnel SID changed from %1 to %2");
    inline const QString UserLinked
        = QStringLiteral("The user %1 still makes use of the personnel!\nDelete the user first!");
    inline const QString DeleteQuestion = QStringLiteral("Do you want to delete the %1 \"%2\" from the %3 of %4 ?");
    inline const QString JournalEntry = QStringLiteral("journal entry");
    inline const QString ExpenseEntry = QStringLiteral("expense entry");
    inline const QString HelpTopic = QStringLiteral("pers_eintr.htm");
    inline const QString CitySeparator
        = QStringLiteral("The city must not contain \";\": it separates the city from the phone number.");
} // namespace formeditperstexts

// The hours of a balance: a balance between -1 h and 0 shows "-0", so its
// sign survives the round trip through the two counters.
class TSaldoHoursBox : public QSpinBox {
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;
    bool Negative() const { return value() < 0 || (value() == 0 && fNegZero); }
    void SetHours(int hours, bool negative);
    void stepBy(int steps) override;

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;

private:
    mutable bool fNegZero = false;
};

class TFormEditPers : public QDialog {
    Q_OBJECT

public:
    TFormEditPers(IFormMainLink& formMain, const TDesktopContext& context, QWidget* parent = nullptr);

    void New();
    // The person as the personnel page lists it; the balance is in 1/10000 h.
    void Mutate(const TPersonRow& person);

    void SetHelpHandler(std::function<void(const QString&)> showHelp);
    // The personnel list, reloaded after a reorder or a write.
    void SetRefreshPage(std::function<void()> refresh) { fRefreshPage = std::move(refresh); }

    int PersId() const { return fPersID; }

protected:
    virtual void ShowModal();
    void reject() override;

private:
    void BuildForm();
    QWidget* BuildGeneral();
    QWidget* BuildAddress();
    QWidget* BuildWorkingTime();
    void ShowSid();
    void EnableBalance();
    // The date a new balance is proposed for: the person's first entry, else
    // the first day of the current month.
    QDate ProposedBalanceDate(int persId) const;
    void Shift(bool down);
    std::int64_t Balance() const;
    void ButtonOkClick();
    void ButtonDelClick();
    void Refresh();

    IFormMainLink& fFormMain;
    TDataStores& fStores;
    IPrompt& fPrompt;
    std::function<void(const QString&)> fShowHelp;
    std::function<void()> fRefreshPage;

    QTabWidget* fTabs = nullptr;
    QLineEdit* fEditFirstName = nullptr;
    QLineEdit* fEditLastName = nullptr;
    QLineEdit* fMaskEditAHV = nullptr;
    QComboBox* fComboBoxStyle = nullptr;
    QLabel* fLblSID = nullptr;
    QLineEdit* fEdtSID = nullptr;
    QPlainTextEdit* fMemoStreet = nullptr;
    QLineEdit* fEditCity = nullptr;
    QLineEdit* fEditTel = nullptr;
    QLabel* fStaticTextPens = nullptr;
    QCheckBox* fCheckBoxBalanceForward = nullptr;
    QDateEdit* fDateTimePicker = nullptr;
    TSaldoHoursBox* fEditSaldo = nullptr;
    QSpinBox* fEditSaldoMin = nullptr;
    TSortButtons fSort;
    QPushButton* fButtonHelp = nullptr;
    QPushButton* fButtonDel = nullptr;
    QPushButton* fButtonOk = nullptr;
    QPushButton* fButtonCancel = nullptr;

    bool fModify = false;
    bool fShifted = false;
    int fPersID = -1;
    QString fPersSID;
    // As loaded
    QString fFirstName;
    QString fLastName;
    QString fID;
    QString fAddress1;
    QString fAddress2;
    QString fCity;
    QString fTel;
    int fStyle = 0;
    int fSaldoDate = 0;
    std::int64_t fSaldoTime = 0;
};

} // namespace hl
