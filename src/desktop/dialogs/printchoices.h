#pragma once
// The choices on the print dialog's tabs, kept in step: one person chosen
// on the personnel, working-time and expenses tabs (as far as the rights
// let each follow), one cost centre or folder on the cost-centre and
// expenses tabs, the lists filled when the dialog opens and the main
// window's selection taken over. Signals of widgets it sets itself are not
// the user's choices: while it sets them it is quiet.

#include "core/costtree.h"

#include <QObject>

#include <vector>

class QComboBox;
class QWidget;

namespace hl {

class IFormMainLink;
class TDataStores;
class TFormPopupCost;
class TPrintCombiTab;
class TPrintCostChoice;
class TPrintCostTab;
class TPrintHourTab;
class TPrintPersonalTab;
class TPrintSpesenTab;
struct TPrintSelection;

class TPrintChoices : public QObject {
    Q_OBJECT

public:
    // While one lives, the choices are quiet.
    class TQuiet {
    public:
        explicit TQuiet(TPrintChoices& choices);
        ~TQuiet();
        TQuiet(const TQuiet&) = delete;
        TQuiet& operator=(const TQuiet&) = delete;

    private:
        TPrintChoices& fChoices;
    };

    // The tabs are made here, children of tabParent (the dialog's tab
    // widget, which places them).
    TPrintChoices(IFormMainLink& formMain, TDataStores& stores, TFormPopupCost& popup, QWidget* tabParent);
    ~TPrintChoices() override;

    // On opening: print or export mode, every list filled, the persons the
    // rights allow, and the cost centre or folder selected in the main
    // window (cost-centre page only; a folder only for printing).
    void Prepare(bool print, int mainPage, bool nodeSelected, int nodeId, bool nodeIsFolder);
    // Both cost combos, with or without the inactive cost centres; the
    // choice stays where it can.
    void FillCostCenterList();
    // The persons unticked on the cost-centre tab; none without the right
    // to print everyone's entries.
    QString SuppressedPersons() const;
    // The tabs' part of the reports' selection.
    void AddTo(TPrintSelection& selection) const;
    // Setting up, or a choice taken over from the other tab.
    bool Quiet() const { return fSyncDepth > 0 || fFilling; }

    TPrintCostTab* CostTab = nullptr;
    TPrintPersonalTab* PersonalTab = nullptr;
    TPrintHourTab* HourTab = nullptr;
    TPrintCombiTab* CombiTab = nullptr;
    TPrintSpesenTab* SpesenTab = nullptr;
    TCostIndex IndCost;
    TCostNames CostNames;

Q_SIGNALS:
    // The user changed a choice the reports take.
    void Changed();

private:
    void Connect();
    void FillPersons();
    void ApplyPersonRights();
    void PreselectCost(bool print, int mainPage, bool nodeSelected, int nodeId, bool nodeIsFolder);
    void PersonChanged(QComboBox* source);
    void CostChosen(TPrintCostChoice& from, TPrintCostChoice& to);

    IFormMainLink& fFormMain;
    TDataStores& fStores;
    int fOwnIndex = 0;
    int fSyncDepth = 0;
    bool fFilling = false;
};

} // namespace hl
