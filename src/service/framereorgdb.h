#pragma once
// The reorganisation wizard on the second page of the service window: the
// statistics of the database, the deletion choices and the confirmation, in
// reorganisation mode (pages 1 to 6) or migration mode (pages 0 and 6). Its
// StartReorg copies the database into the temporary file.

#include "service/formservice.h"

#include <QList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace hl {

class IClock;

class TFrameReorgDB : public QWidget, public IReorgWizard {
    Q_OBJECT
public:
    enum TPage { pgMigration, pgInfo, pgAskDelete, pgAskDate, pgDelCost, pgDelPers, pgConfirm };

    // unattended: the copy starts as soon as Init is done, deleting nothing.
    TFrameReorgDB(TFormService& form, const IClock& clock, bool unattended = false, QWidget* parent = nullptr);
    ~TFrameReorgDB() override;

    QWidget* Widget() override { return this; }
    void Init(const QString& databaseFileName, bool migration) override;
    bool StartReorg(QString* error) override;

    // How long the red prompt of an empty selection stays; the beep.
    int SelectionPauseMs = 2000;
    std::function<void()> Beep;

    // The controls, by their names.
    QLabel* PanelTitle = nullptr;
    QStackedWidget* PageControl = nullptr;
    QPushButton* ButtonBack = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonNext = nullptr;
    QPushButton* ButtonAll = nullptr;
    QLabel *LabelMigration = nullptr, *Label1 = nullptr, *LabelDBDir = nullptr, *LabelDirBack = nullptr;
    QLabel *Label1Backup = nullptr, *Label1End = nullptr;
    QGroupBox* GroupBoxInfo = nullptr;
    QLabel *Label14 = nullptr, *Label15 = nullptr, *Label16 = nullptr;
    QLabel *StaticTextNoJou = nullptr, *StaticTextNoPers = nullptr, *StaticTextNoCost = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox *CheckBoxDelDate = nullptr, *CheckBoxDelCost = nullptr, *CheckBoxDelPers = nullptr,
              *CheckBoxSPlaner = nullptr, *CheckBoxExpenses = nullptr;
    QLabel *Label3 = nullptr, *Label4 = nullptr;
    QDateEdit* DateEditDel = nullptr;
    QLabel* LabelCostChoice = nullptr;
    QListWidget* CheckListBoxCost = nullptr;
    QLabel* LabelPersChoice = nullptr;
    QListWidget* CheckListBoxPers = nullptr;
    QLabel *Label7 = nullptr, *Label8 = nullptr, *LabelConfBakDirDel = nullptr;

    bool MigrationActive = false;
    double MigrationNo = 0;
    QString DatabaseFileName;
    QString TempDBFileName;
    QString BackupDBFileName;
    // Ids of the list lines and the ids chosen for deletion.
    QList<qint64> IndCost, IndPers, DelCost, DelPers;

    // The group path of a cost centre ("Top/Middle/Group"); a cycle in the
    // parents ends the walk at the first repeated group.
    static QString GroupPath(const QHash<quint16, QPair<QString, qint64>>& groups, qint64 groupId);

    void ButtonNextClick();
    void ButtonBackClick();
    void ButtonCancelClick();
    void ButtonAllClick();

private:
    void BuildFrame();
    void LoadStatistics();
    bool EnterPage(int page);
    bool CheckSelection(int page);
    void ShowPage(int page);
    QString Operation() const;

    TFormService& fForm;
    const IClock& fClock;
    bool fUnattended;
    QTimer* fPromptTimer = nullptr;
};

} // namespace hl
