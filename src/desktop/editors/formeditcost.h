#pragma once
// The cost-centre editor: name, colour, whether it counts as working time and
// whether it is offered for input. While it is open, name and images show
// live in the main window's cost tree. Deleting asks for each journal entry
// and expense still booked on the cost centre.

#include "desktop/shared/desktopcontext.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/views/costtreeview.h"

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace hl {

class IPrompt;
class TDataStores;

namespace formeditcosttexts {
    inline const QString Caption = QStringLiteral("Cost Center");
    inline const QString NoName = QStringLiteral("The cost center needs a name!");
    inline const QString IstHour = QStringLiteral("Cost center effects on working hours");
    inline const QString IstHourHint
        = QStringLiteral("Entry of this cost center will not be calculated for working hours");
    inline const QString Activate = QStringLiteral("Cost center for input activated");
    inline const QString ActivateHint = QStringLiteral("New entry can be assigned to this cost center");
    inline const QString WhiteColour = QStringLiteral("The white color is not visible in the view!");
    inline const QString& NoSlash = CostTreeTexts::NoSlash;
    inline const QString DeleteQuestion = QStringLiteral("Should the %1 \"%2\" from the %3 of %4 %5 be deleted?");
    inline const QString JournalEntry = QStringLiteral("journal entry");
    inline const QString CostCenter = QStringLiteral("cost center");
    inline const QString ExpenseEntry = QStringLiteral("expense entry");
    inline const QString DeleteFailed = QStringLiteral("Deleting the cost center failed due to missing database entry");
    inline const QString DebugLabel = QStringLiteral("CostId: %1, GroupId: %2, SID:");
    inline const QString HelpTopic = QStringLiteral("kst_eintr.htm");
} // namespace formeditcosttexts

// Cost.Attrib: bit 1 set does not count as working time, bit 2 set is not
// offered for input.
inline constexpr int kCostNoHours = 1;
inline constexpr int kCostInactive = 2;

// The stored colour is a Windows colour value: red in the low byte.
int RgbToStoredColour(const QColor& colour);

class TFormEditCost : public QDialog {
    Q_OBJECT

public:
    // The colour dialog, preset with the current colour; nothing when cancelled.
    using TColourChooser = std::function<std::optional<QColor>(const QColor& current, QWidget* parent)>;

    TFormEditCost(IFormMainLink& formMain, const TDesktopContext& context, QWidget* parent = nullptr);

    // The main window's cost tree (live mirroring, the new node) and the
    // title of its cost-centre page (the colour while it is chosen).
    void SetTree(TCostTreeView* tree) { fTree = tree; }
    void SetCostTitle(QLabel* title) { fCostTitle = title; }
    void SetColourChooser(TColourChooser choose) { fChooseColour = std::move(choose); }
    void SetHelpHandler(std::function<void(const QString&)> showHelp);

    // A new cost centre in the folder of the tree's selected node.
    void New();
    // Color is the stored value; Attrib the stored bits.
    void Mutate(const QString& text, int color, int attrib, int id);
    // Mutate with the values stored for the cost centre; false when it is gone.
    bool MutateId(int id);

    int CostId() const { return fCostId; }

protected:
    virtual void ShowModal();
    void reject() override;

private:
    void BuildForm();
    void ShowSid();
    void ShowColour();
    void ChooseColour();
    int Attrib() const;
    QTreeWidgetItem* EditedNode() const;
    void MirrorName(const QString& text);
    void MirrorImages();
    void SetNodeImage(QTreeWidgetItem* node, int attrib) const;
    void RestoreTitle();
    void ButtonOkClick();
    void ButtonDelClick();
    bool DeleteBookings();

    IFormMainLink& fFormMain;
    TDataStores& fStores;
    IPrompt& fPrompt;
    std::function<void(const QString&)> fShowHelp;
    TColourChooser fChooseColour;
    QPointer<TCostTreeView> fTree;
    QPointer<QLabel> fCostTitle;
    QPalette fTitlePalette;
    bool fTitleAutoFill = false;
    bool fTitleColoured = false;
    // A new cost centre shows a placeholder node in the tree; it is found
    // again by id, as the tree may be refilled while the dialog is open.
    bool fNodeAdded = false;

    QLineEdit* fEditName = nullptr;
    QFrame* fShapeColor = nullptr;
    QPushButton* fButtonColor = nullptr;
    QLineEdit* fEditDir = nullptr;
    QCheckBox* fCheckBoxIstHour = nullptr;
    QCheckBox* fCheckBoxActivate = nullptr;
    QLabel* fLblSID = nullptr;
    QLineEdit* fEdtSID = nullptr;
    QPushButton* fButtonHelp = nullptr;
    QPushButton* fButtonDel = nullptr;
    QPushButton* fButtonOk = nullptr;
    QPushButton* fButtonCancel = nullptr;

    bool fModify = false;
    int fCostId = -1;
    int fParentId = 0;
    QString fCostSID;
    int fColour = 0; // stored form of the colour shown
    // As loaded
    QString fCostName;
    int fColor = 0;
    int fAttrib = 0;
    // Kept as stored: the editor has no field for it.
    QString fAddress;
};

} // namespace hl
