#pragma once
// The hour budget of a cost-centre folder, entered per year, month or week;
// stored as the workload it means for one full-time person this year.

#include "desktop/shared/desktopcontext.h"
#include "desktop/shared/formmainlink.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace hl {

class IPrompt;
class TDataStores;

namespace formeditcostgrouptexts {
    inline const QString Caption = QStringLiteral("Budget plan for cost center folder");
    inline const QString TooBig = QStringLiteral("Too big budget can not be stored");
    inline const QString NoPlan = QStringLiteral("Setup first your normal working times!");
    inline const QString HelpTopic = QStringLiteral("cug_planer.htm");
} // namespace formeditcostgrouptexts

class TFormEditCostGroup : public QDialog {
    Q_OBJECT

public:
    // The full-time week and this year's target hours of the default plan.
    TFormEditCostGroup(IFormMainLink& formMain, const TDesktopContext& context, QWidget* parent = nullptr);
    // The same with both figures given, in 1/10000 h.
    TFormEditCostGroup(IFormMainLink& formMain, const TDesktopContext& context, int fullPens, int hoursThisYear,
        QWidget* parent = nullptr);

    // True when closed with Ok (the budget was stored). Without a default
    // plan with hours the ratios have no value: the user is told, no dialog.
    bool Mutate(int id, const QString& groupName);

    void SetHelpHandler(std::function<void(const QString&)> showHelp);

protected:
    virtual int ShowModal();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void EnableFields(bool on);
    void Edited(QLineEdit* field);
    // The other fields and the workload after the value of one field.
    void FollowField(QLineEdit* field, double v);
    void ShowPensum(double weekHours);
    void ButtonOkClick();
    QString Num(double v) const;
    double Value(const QLineEdit* field) const;

    IFormMainLink& fFormMain;
    TDataStores& fStores;
    IPrompt& fPrompt;
    std::function<void(const QString&)> fShowHelp;

    QLabel* fStaticTextDir = nullptr;
    QCheckBox* fCheckBoxUseBudget = nullptr;
    QLineEdit* fEditYear = nullptr;
    QLineEdit* fEditMonth = nullptr;
    QLineEdit* fEditWeek = nullptr;
    QLabel* fStcPensum = nullptr;
    QLabel* fStcYearHours = nullptr;
    QLabel* fStaticTextWeekYear = nullptr;
    QLabel* fLblSID = nullptr;
    QLineEdit* fEdtSID = nullptr;
    QList<QWidget*> fBudgetLabels;
    QPushButton* fButtonHelp = nullptr;
    QPushButton* fButtonOk = nullptr;
    QPushButton* fButtonCancel = nullptr;

    int fFullPens = 0;
    int fYearHour = 0;
    double FWeeksPerYear = 0;
    static constexpr int FMonthsPerYear = 12;
    double FWeeksPerMonth = 0;
    int FId = -1;
    QString FSID;
    bool fUpdate = false;
};

} // namespace hl
