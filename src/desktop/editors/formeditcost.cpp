/*
 * Edits one cost centre in a modal dialog that New or Mutate opens. New takes a free id and a
 * fresh SID and puts a blank placeholder node into the selected folder of the main window's tree.
 * Mutate loads the stored values instead. While the dialog is open, edits to the name and clicks
 * on the check boxes are copied into the selected tree node when its id matches, and a chosen
 * colour tints the cost page's title. Cancel undoes these changes or removes the placeholder. Ok
 * checks the input and writes through InsertOrUpdateCost only for a new centre or a real change.
 */
#include "desktop/editors/formeditcost.h"

#include "core/costtree.h"
#include "core/datastores.h"
#include "core/editorqueries.h"
#include "core/prompt.h"
#include "desktop/editors/editorbuttons.h"
#include "desktop/editors/editorparts.h"
#include "desktop/views/calendargeometry.h"
#include "desktop/views/costtreeview.h"
#include "desktop/widgets/nohelp.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace hl {

namespace {
    // The number of characters LimitTyping allows in the name field.
    constexpr int kNameMax = 64;
    // Ok refuses this colour once the stored value is converted back to RGB.
    const QColor kWhite(255, 255, 255);

    // Default chooser. QColorDialog returns an invalid colour on Cancel, which becomes nullopt so
    // ChooseColour leaves everything unchanged.
    std::optional<QColor> ColourDialog(const QColor& current, QWidget* parent)
    {
        const QColor c = QColorDialog::getColor(current, parent);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    }
} // namespace

// Red goes in the low byte, green in the next and blue in the third: RGB(0x12, 0x34, 0x56) becomes
// 0x563412.
int RgbToStoredColour(const QColor& colour) { return colour.red() | (colour.green() << 8) | (colour.blue() << 16); }

// ---------------------------------------------------------------- creation

TFormEditCost::TFormEditCost(IFormMainLink& formMain, const TDesktopContext& context, QWidget* parent)
    : QDialog(parent)
    , fFormMain(formMain)
    , fStores(context.Stores)
    , fPrompt(context.Prompt)
    , fChooseColour(ColourDialog)
{
    setObjectName(QStringLiteral("FormEditCost"));
    setWindowTitle(formeditcosttexts::Caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    BuildForm();
}

void TFormEditCost::BuildForm()
{
    namespace T = formeditcosttexts;
    fEditDir = NamedLineEdit(this, "EditDir");
    // The folder path is only shown; the folder is fixed by the tree selection or the stored
    // group.
    fEditDir->setReadOnly(true);
    SetInputColour(fEditDir, QPalette::Button);
    fEditName = NamedLineEdit(this, "EditName");
    LimitTyping(fEditName, kNameMax);
    fShapeColor = new QFrame(this);
    fShapeColor->setObjectName(QStringLiteral("ShapeColor"));
    fShapeColor->setFrameShape(QFrame::Box);
    // Without auto fill, the Window colour that ShowColour sets in the palette would not be
    // painted.
    fShapeColor->setAutoFillBackground(true);
    fShapeColor->setMinimumSize(48, 20);
    fButtonColor = NamedButton(this, "ButtonColor", QStringLiteral("..."));
    // Keeps the colour button from becoming the default button, so Enter does not open the colour
    // dialog.
    fButtonColor->setAutoDefault(false);
    fCheckBoxIstHour = new QCheckBox(T::IstHour, this);
    fCheckBoxIstHour->setObjectName(QStringLiteral("CheckBoxIstHour"));
    fCheckBoxIstHour->setToolTip(T::IstHourHint);
    fCheckBoxActivate = new QCheckBox(T::Activate, this);
    fCheckBoxActivate->setObjectName(QStringLiteral("CheckBoxActivate"));
    fCheckBoxActivate->setToolTip(T::ActivateHint);
    fLblSID = NamedLabel(this, "lblSID", QString());
    fEdtSID = NamedLineEdit(this, "edtSID");
    // The lambda reads fCostSID each time it is called, so it sees the SID that New or Mutate set
    // later.
    WatchSidField(fEdtSID, [this] { return fCostSID; });

    const TEditorButtons b = MakeEditorButtons(this);
    fButtonHelp = b.Help;
    fButtonDel = b.Del;
    fButtonOk = b.Ok;
    fButtonCancel = b.Cancel;

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Folder:"), this), 0, 0);
    grid->addWidget(fEditDir, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Name:"), this), 1, 0);
    grid->addWidget(fEditName, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Color:"), this), 2, 0);
    grid->addWidget(fShapeColor, 2, 1);
    grid->addWidget(fButtonColor, 2, 2, Qt::AlignLeft);
    grid->addWidget(fCheckBoxIstHour, 3, 0, 1, 3);
    grid->addWidget(fCheckBoxActivate, 4, 0, 1, 3);
    grid->addWidget(fLblSID, 5, 0);
    grid->addWidget(fEdtSID, 5, 1, 1, 2);
    // Only the third column stretches, so the colour button stays next to the swatch.
    grid->setColumnStretch(2, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(b.Panel);

    connect(fEditName, &QLineEdit::textChanged, this, [this](const QString& t) { MirrorName(t); });
    // Connected to clicked rather than toggled: setChecked in New and Mutate emits no clicked, so
    // loading values does not repaint the node.
    connect(fCheckBoxIstHour, &QCheckBox::clicked, this, [this] { MirrorImages(); });
    connect(fCheckBoxActivate, &QCheckBox::clicked, this, [this] { MirrorImages(); });
    connect(fButtonColor, &QPushButton::clicked, this, [this] { ChooseColour(); });
    ConnectEditorButtons(
        *this, b, [this] { ButtonOkClick(); }, [this] { ButtonDelClick(); }, &fShowHelp, formeditcosttexts::HelpTopic);
    // NoHelpPages is the handler until SetHelpHandler replaces it.
    KeepHelpHandler(fShowHelp, fButtonHelp, NoHelpPages(fPrompt));
}

void TFormEditCost::SetHelpHandler(std::function<void(const QString&)> showHelp)
{
    KeepHelpHandler(fShowHelp, fButtonHelp, std::move(showHelp));
}

// The id row is visible only in debug mode. The SID is read-only while cloud synchronisation runs.
void TFormEditCost::ShowSid()
{
    const bool debug = fStores.DataMain().DebugMode;
    fLblSID->setVisible(debug);
    fEdtSID->setVisible(debug);
    fLblSID->setText(formeditcosttexts::DebugLabel.arg(fCostId).arg(fParentId));
    fEdtSID->setText(fCostSID);
    fEdtSID->setReadOnly(fFormMain.IsCloudSynchRunning());
}

void TFormEditCost::ShowColour()
{
    QPalette pal = fShapeColor->palette();
    pal.setColor(QPalette::Window, QColor(StoredColourToRgb(fColour)));
    fShapeColor->setPalette(pal);
}

// ---------------------------------------------------------------- opening

void TFormEditCost::New()
{
    TMasterData& md = fStores.Master();
    try {
        // Without a free id the user sees the error and the dialog is not shown.
        fCostId = md.GetFreeCostId();
    } catch (const std::exception& e) {
        fPrompt.ShowMessage(QString::fromUtf8(e.what()), TPromptKind::Error);
        return;
    }
    fCostSID = md.GenerateSID();
    fParentId = 0;
    fNodeAdded = false;
    fModify = false;
    // Emptied before the placeholder exists, which keeps its blank text.
    SetEditText(fEditName, QString());
    // If the selected node is a folder, it becomes the parent. If it is a cost centre, its group
    // and its parent item are used. Without a parent item the placeholder goes to the top level.
    // With no selection, no node is added and the parent id stays 0.
    if (QTreeWidgetItem* node = fTree ? fTree->currentItem() : nullptr) {
        const bool folder = TCostTreeView::IsGroup(node);
        fParentId = folder ? TCostTreeView::IdOf(node) : fStores.CostTree().GetCostPosGroup(TCostTreeView::IdOf(node));
        QTreeWidgetItem* parent = folder ? node : node->parent();
        auto* added = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(fTree.data());
        added->setText(0, QStringLiteral(" "));
        added->setData(0, TCostTreeView::kIdRole, fCostId);
        added->setData(0, TCostTreeView::kGroupRole, false);
        added->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        SetNodeImage(added, 0);
        if (parent)
            parent->setExpanded(true);
        fNodeAdded = true;
        // Making the placeholder current lets EditedNode find it, so typing the name updates it.
        fTree->setCurrentItem(added);
    }
    ShowSid();
    SetEditText(fEditDir, fStores.CostTree().GetGroupPath(fParentId, false));
    fColour = 0;
    ShowColour();
    fCheckBoxIstHour->setChecked(true);
    fCheckBoxActivate->setChecked(true);
    // A new cost centre has nothing to delete.
    fButtonDel->setVisible(false);
    fModify = false;
    // The loaded values are cleared because a new centre has no stored state to restore on Cancel.
    fCostName.clear();
    fColor = 0;
    fAttrib = 0;
    fAddress.clear();
    fTitleColoured = false;
    fEditName->setFocus();
    ShowModal();
}

void TFormEditCost::Mutate(const QString& text, int color, int attrib, int id)
{
    fNodeAdded = false;
    fCostName = text;
    fColor = color;
    fAttrib = attrib;
    fCostId = id;
    fCostSID = fStores.Master().GetCostSIDbyID(id);
    fParentId = fStores.CostTree().GetCostPosGroup(id);
    const std::optional<TCostRecord> stored = LoadCostRecord(fStores.DataMain().Db(), id);
    // The address is written back unchanged on Ok; it is empty when no record is found.
    fAddress = stored ? stored->Address : QString();
    // Set before the name, so its mirroring finds the node of this id.
    fModify = true;
    fTitleColoured = false;
    SetEditText(fEditName, text);
    SetEditText(fEditDir, fStores.CostTree().GetCostPosPath(id));
    ShowSid();
    // The swatch uses the absolute value, and Ok compares against std::abs(fColor), so a negative
    // stored value alone does not count as a change.
    fColour = std::abs(color);
    ShowColour();
    // Set bits leave a box unchecked: attrib 3 clears both boxes.
    fCheckBoxActivate->setChecked((attrib & kCostInactive) == 0);
    fCheckBoxIstHour->setChecked((attrib & kCostNoHours) == 0);
    fButtonDel->setVisible(true);
    // Delete is shown for every existing centre but enabled only when the main window allows new
    // entries.
    fButtonDel->setEnabled(fFormMain.NewEnabled());
    fEditName->setFocus();
    ShowModal();
}

bool TFormEditCost::MutateId(int id)
{
    const std::optional<TCostRecord> stored = LoadCostRecord(fStores.DataMain().Db(), id);
    if (!stored)
        return false;
    Mutate(stored->Name, stored->Color, stored->Attrib, id);
    return true;
}

void TFormEditCost::ShowModal() { ExecCentredOn(*this, fFormMain.Window()); }

// ---------------------------------------------------------------- live mirroring

int TFormEditCost::Attrib() const
{
    // The unchecked boxes add up their bits: both unchecked gives 1 + 2 = 3.
    return (fCheckBoxIstHour->isChecked() ? 0 : kCostNoHours) + (fCheckBoxActivate->isChecked() ? 0 : kCostInactive);
}

// The selected node when it stands for the cost centre being edited.
QTreeWidgetItem* TFormEditCost::EditedNode() const
{
    // Returns null when there is no tree or the selection has moved to another node, so mirroring
    // then changes nothing.
    QTreeWidgetItem* node = fTree ? fTree->currentItem() : nullptr;
    if (!node || TCostTreeView::IsGroup(node) || TCostTreeView::IdOf(node) != fCostId)
        return nullptr;
    return node;
}

void TFormEditCost::SetNodeImage(QTreeWidgetItem* node, int attrib) const
{
    node->setIcon(0, CostTreeImages()[CostImage(attrib, false)]);
}

void TFormEditCost::MirrorName(const QString& text)
{
    if (QTreeWidgetItem* node = EditedNode())
        node->setText(0, text);
}

void TFormEditCost::MirrorImages()
{
    if (QTreeWidgetItem* node = EditedNode())
        SetNodeImage(node, Attrib());
}

void TFormEditCost::ChooseColour()
{
    const std::optional<QColor> chosen = fChooseColour(QColor(StoredColourToRgb(fColour)), this);
    if (!chosen)
        return;
    fColour = RgbToStoredColour(*chosen);
    ShowColour();
    // The title is tinted only while an existing centre's node is selected.
    if (!fModify || !fCostTitle || !EditedNode())
        return;
    // The original palette is saved on the first choice only, so after several choices
    // RestoreTitle still returns to the untinted title.
    if (!fTitleColoured) {
        fTitlePalette = fCostTitle->palette();
        fTitleAutoFill = fCostTitle->autoFillBackground();
        fTitleColoured = true;
    }
    QPalette pal = fCostTitle->palette();
    pal.setColor(QPalette::WindowText, *chosen);
    // The background is white or black depending on CheckColBright, so the chosen text colour
    // stays readable.
    pal.setColor(QPalette::Window, CheckColBright(fColour) ? QColor(Qt::white) : QColor(Qt::black));
    fCostTitle->setPalette(pal);
    fCostTitle->setAutoFillBackground(true);
}

void TFormEditCost::RestoreTitle()
{
    if (!fTitleColoured)
        return;
    fTitleColoured = false;
    // fCostTitle is a QPointer and may have been destroyed meanwhile.
    if (fCostTitle) {
        fCostTitle->setPalette(fTitlePalette);
        fCostTitle->setAutoFillBackground(fTitleAutoFill);
    }
}

// ---------------------------------------------------------------- Cancel

void TFormEditCost::reject()
{
    if (fModify) {
        // The check boxes changed the images live: both go back.
        if (QTreeWidgetItem* node = EditedNode()) {
            node->setText(0, fCostName);
            SetNodeImage(node, fAttrib);
        }
        RestoreTitle();
    } else if (fNodeAdded && fTree) {
        // The placeholder is looked up by id. Deleting a null pointer does nothing, so a missing
        // node is harmless.
        delete fTree->FindNode(fCostId, false);
    }
    fNodeAdded = false;
    // The cost page is refreshed after either undo path.
    fFormMain.ActualiseCostPos();
    QDialog::reject();
}

// ---------------------------------------------------------------- Ok

void TFormEditCost::ButtonOkClick()
{
    // Blanks alone are no name: the node would stand empty in the tree.
    if (fEditName->text().trimmed().isEmpty()) {
        fPrompt.ShowMessage(formeditcosttexts::NoName, TPromptKind::Warning);
        fEditName->setFocus();
        return;
    }
    if (QColor(StoredColourToRgb(fColour)) == kWhite) {
        fPrompt.ShowMessage(formeditcosttexts::WhiteColour, TPromptKind::Warning);
        return;
    }
    // Slashes are changed to backslashes in the field and the dialog stays open, so a second Ok
    // saves the changed name.
    if (fEditName->text().contains(QLatin1Char('/'))) {
        QString name = fEditName->text();
        SetEditText(fEditName, name.replace(QLatin1Char('/'), QLatin1Char('\\')));
        fPrompt.ShowMessage(formeditcosttexts::NoSlash, TPromptKind::Warning);
        return;
    }
    const int attrib = Attrib();
    TDataMain& dm = fStores.DataMain();
    bool changed = false;
    const QString sid = TrimmedText(fEdtSID->text());
    // In debug mode a changed SID alone counts as a change; name, colour and attributes are then
    // not compared but are written all the same.
    if (dm.DebugMode && sid != fCostSID) {
        fCostSID = sid;
        changed = true;
    } else {
        changed = fEditName->text() != fCostName || fColour != std::abs(fColor) || attrib != fAttrib;
    }
    // A new cost centre is always written, even when nothing was typed.
    if (changed || !fModify) {
        // Clearing the message first means a failure reports only what this write left.
        dm.Audit().SetLastAuditTrailMsg(QString());
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = fStores.Master().InsertOrUpdateCost(fCostSID, fEditName->text(), fColour, attrib, fCostId,
            fParentId, fAddress, dm.CurrentUserName(), !fModify, fModify, uaCloudSynch);
        QApplication::restoreOverrideCursor();
        // On failure the placeholder goes as well, yet the dialog still closes below.
        if (!ok) {
            fPrompt.ShowMessage(dm.Audit().LastAuditTrailMsg(), TPromptKind::Error);
            // No record, no node.
            if (fNodeAdded && fTree)
                delete fTree->FindNode(fCostId, false);
        }
    }
    fNodeAdded = false;
    accept();
}

// ---------------------------------------------------------------- Delete

void TFormEditCost::ButtonDelClick()
{
    // A new cost centre has no bookings and no record to delete.
    if (!fModify)
        return;
    if (!DeleteBookings())
        return; // aborted: the dialog stays open, what was deleted stays deleted
    // The dialog closes only when DeleteBookings returned true.
    accept();
}

} // namespace hl
