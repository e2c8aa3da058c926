/*
 * Edits a user's name, password, linked personnel entry and rights mask in a modal dialog. Each
 * right is one bit of the key mask. kRightItems places bit n on a row of one of the tabbed check
 * lists, and MaskFromLists and ShowMask translate between the mask and the ticks, flipping each
 * bit that RightIsInverted marks. EnforceDependencies runs after every tick change and unticks and
 * disables rights whose conditions fail; fEnforcing keeps its own changes from re-entering it. New
 * starts from kMaskNewUser and shows preset radio buttons, while Mutate loads an existing user
 * with the name read-only and may lock the password of cloud users.
 */
#include "desktop/editors/formnewuser.h"

#include "cloud/helpers.h"
#include "core/cloudpassword.h"
#include "core/datastores.h"
#include "core/editorqueries.h"
#include "core/pagequeries.h"
#include "core/prompt.h"
#include "desktop/editors/editorbuttons.h"
#include "desktop/editors/editorparts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

namespace {
    // List is the TList page index, Item the row within that list and Caption the row's text.
    struct TRightItem {
        int List;
        int Item;
        const char* Caption;
    };
    using L = TFormNewUser::TList;
    // Entry n is right n (TRight), bit n of the mask.
    const TRightItem kRightItems[TFormNewUser::kRights] = {
        { L::lCostPos, 0, "Cost Center View" },
        { L::lPersonal, 0, "Personnel View" },
        { L::lJournal, 0, "Calendar View" },
        { L::lExtra, 0, "User View / Change User Rights" },
        { L::lJournal, 2, "Journal View with all Collaborator Entries" },
        { L::lJournal, 3, "Delete own Journal Entries" },
        { L::lJournal, 5, "Create / Delete Journal Entries of all Collaborators" },
        { L::lExtra, 1, "Change of Program Settings" },
        { L::lJournal, 4, "Change Journal Entries of all Collaborators" },
        { L::lExtra, 2, "Export Function" },
        { L::lExtra, 3, "Import Function (Is allowd to create new Cost Centers and Collaborators indirectly)" },
        { L::lCostPos, 1, "Change Cost Center" },
        { L::lCostPos, 2, "Create / Delete Cost Centers" },
        { L::lPersonal, 1, "Change Collaborator Entries" },
        { L::lPersonal, 2, "Create / Delete Collaborator Entries" },
        { L::lWorkCat, 0, "Category View; Change / Create / Delete Categories" },
        { L::lPersonal, 3, "Working Hours View" },
        { L::lExtra, 6, "Working Time Planning (for all Collaborators)" },
        { L::lExtra, 4, "Print Function" },
        { L::lJournal, 1, "Calendar View with all Collaborator Entries" },
        { L::lPersonal, 4, "Working Hours View for all Collaborators" },
        { L::lExtra, 5, "Export/Print Function for all Collaborators" },
        { L::lSpesen, 0, "View Expenses" },
        { L::lSpesen, 1, "View Expenses with all collaborator items" },
        { L::lSpesen, 2, "Expenses item new / modify / delete" },
        { L::lSpesen, 3, "Edit expenses item for other collaborators allowed" },
        { L::lJournal, 6, "Locking of Journal Entries from last month and past" },
    };
    // Bits 0 to kRights-1 are the rights shown in the lists; MaskFromLists copies every other bit
    // from KeyFlag. If kRights were 3, this would be binary 111.
    constexpr std::uint32_t kListBits = (1u << TFormNewUser::kRights) - 1;

    // Object names and tab captions, indexed by TList just like fLists.
    const char* const kListNames[TFormNewUser::lCount] = { "CheckListBoxJournal", "CheckListBoxCostPos",
        "CheckListBoxPersonal", "CheckListBoxWorkCat", "CheckListBoxExtra", "CheckListBoxSpesen" };
    const char* const kTabs[TFormNewUser::lCount]
        = { "Journal / Calendar", "Cost Centers", "Collaborators / Working Time", "Category", "Extra", "Expenses" };
} // namespace

TFormNewUser::TFormNewUser(
    const TDesktopContext& context, IUserEditorLink& link, ICloudPassword* cloud, QWidget* parent)
    : QDialog(parent)
    , fStores(context.Stores)
    , fPrompt(context.Prompt)
    , fLink(link)
    , fCloud(cloud)
{
    setObjectName(QStringLiteral("FormNewUser"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    setWindowTitle(formnewusertexts::Caption);
    BuildForm();
}

void TFormNewUser::BuildForm()
{
    fEditName = new QLineEdit(this);
    fEditName->setObjectName(QStringLiteral("EditName"));
    // Names are forced to upper case while typed. setText moves the cursor to the end, so the
    // position is saved first and restored afterwards.
    connect(fEditName, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int pos = fEditName->cursorPosition();
        fEditName->setText(t.toUpper());
        fEditName->setCursorPosition(pos);
    });
    fEditPassword = new QLineEdit(this);
    fEditPassword->setObjectName(QStringLiteral("EditPassword"));
    fEditPassword->setEchoMode(QLineEdit::Password);
    // textChanged also fires when the code clears a non-empty field, so PasswordChanged runs then
    // too and sets fPwdModified.
    connect(fEditPassword, &QLineEdit::textChanged, this, [this] { PasswordChanged(); });
    fComboBoxEntry = new QComboBox(this);
    fComboBoxEntry->setObjectName(QStringLiteral("ComboBoxEntry"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), fEditName);
    form->addRow(QStringLiteral("Password:"), fEditPassword);
    form->addRow(QStringLiteral("Personnel\rEntry").replace(QLatin1Char('\r'), QLatin1Char('\n')), fComboBoxEntry);

    fPages = new QTabWidget(this);
    fPages->setObjectName(QStringLiteral("PageControl"));
    for (int l = 0; l < lCount; ++l) {
        auto* list = new QListWidget(fPages);
        list->setObjectName(QString::fromLatin1(kListNames[l]));
        fLists[static_cast<size_t>(l)] = list;
        fPages->addTab(list, QString::fromLatin1(kTabs[l]));
    }
    // Rows are created on demand: a list grows with blank items until row r.Item exists, so a row
    // can arrive before the rows above it, which are filled in later. Each row keeps its bit in
    // Qt::UserRole.
    for (int bit = 0; bit < kRights; ++bit) {
        const TRightItem& r = kRightItems[bit];
        QListWidget* list = fLists[static_cast<size_t>(r.List)];
        while (list->count() <= r.Item)
            list->addItem(QString());
        QListWidgetItem* item = list->item(r.Item);
        item->setText(QString::fromLatin1(r.Caption));
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, bit);
    }
    // Every tick change in any list re-checks the dependency rules.
    for (QListWidget* list : fLists)
        connect(list, &QListWidget::itemChanged, this, [this] { EnforceDependencies(); });

    fPanelNew = new QWidget(this);
    fPanelNew->setObjectName(QStringLiteral("PanelNew"));
    auto* group = new QGroupBox(QStringLiteral("Setup user rights for new user"), fPanelNew);
    auto* g = new QVBoxLayout(group);
    auto radio = [group, g](const char* name, const char* caption) {
        auto* r = new QRadioButton(QString::fromLatin1(caption), group);
        r->setObjectName(QString::fromLatin1(name));
        g->addWidget(r);
        return r;
    };
    fRadioButtonMinimal = radio("RadioButtonMinimal", "Simple user without view for other collaborators");
    fRadioButtonStandard = radio("RadioButtonStandard", "Standard user with limited view to other collaborators");
    fRadioButtonPower = radio("RadioButtonPower", "Administrator with all rights");
    fRadioButtonSame = radio("RadioButtonSame", "Take same rights like:");
    fComboBoxUserList = new QComboBox(group);
    fComboBoxUserList->setObjectName(QStringLiteral("ComboBoxUserList"));
    g->addWidget(fComboBoxUserList);
    auto* pn = new QVBoxLayout(fPanelNew);
    pn->setContentsMargins(0, 0, 0, 0);
    pn->addWidget(group);

    const TEditorButtons buttons = MakeEditorButtons(this);
    fButtonHelp = buttons.Help;
    fButtonDel = buttons.Del;
    fButtonOk = buttons.Ok;
    fButtonCancel = buttons.Cancel;
    ConnectEditorButtons(
        *this, buttons, [this] { ButtonOkClick(); }, [this] { ButtonDelClick(); }, &fShowHelp,
        formnewusertexts::HelpTopic);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(new QLabel(QStringLiteral("User rights:"), this));
    outer->addWidget(fPages);
    outer->addWidget(fPanelNew);
    outer->addWidget(buttons.Panel);
}

void TFormNewUser::SameSizeInBothModes()
{
    // New shows the presets, Modify the Delete button: the dialog takes the
    // room of both, so the rights lists are as wide in either mode.
    fPanelNew->setVisible(true);
    fButtonDel->setVisible(true);
    // The layout is activated so that sizeHint counts the panel and the button just made visible.
    // The minimum size is taken before New or Mutate hides one of them, and it never shrinks below
    // an earlier minimum.
    layout()->activate();
    setMinimumSize(sizeHint().expandedTo(minimumSize()));
}

void TFormNewUser::SetHelpHandler(std::function<void(const QString&)> showHelp)
{
    KeepHelpHandler(fShowHelp, fButtonHelp, std::move(showHelp));
}

// ---------------------------------------------------------------- rights

bool TFormNewUser::Ticked(int bit) const
{
    const TRightItem& r = kRightItems[bit];
    return fLists[static_cast<size_t>(r.List)]->item(r.Item)->checkState() == Qt::Checked;
}

void TFormNewUser::SetTicked(int bit, bool on)
{
    const TRightItem& r = kRightItems[bit];
    fLists[static_cast<size_t>(r.List)]->item(r.Item)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

std::uint32_t TFormNewUser::MaskFromLists() const
{
    // Bits outside kListBits pass through from KeyFlag unchanged. A list bit is set when its tick
    // differs from RightIsInverted, so for an inverted right an unticked row sets the bit and a
    // ticked row clears it.
    std::uint32_t mask = KeyFlag & ~kListBits;
    for (int bit = 0; bit < kRights; ++bit)
        if (Ticked(bit) != RightIsInverted(bit))
            mask |= 1u << bit;
    return mask;
}

void TFormNewUser::ShowMask(std::uint32_t mask)
{
    // fEnforcing silences the itemChanged handler during the bulk update, so the rules run once at
    // the end instead of once per row.
    fEnforcing = true;
    for (int bit = 0; bit < kRights; ++bit)
        SetTicked(bit, (((mask >> bit) & 1u) != 0) != RightIsInverted(bit));
    fEnforcing = false;
    EnforceDependencies();
}

void TFormNewUser::EnforceDependencies()
{
    // Unticking or changing flags below emits itemChanged; this guard stops that from recursing
    // into another pass.
    if (fEnforcing)
        return;
    fEnforcing = true;
    // Each item with its condition; items follow the ones they depend on, so
    // one pass settles every chain.
    const std::pair<int, std::function<bool()>> rules[] = {
        { rtCalendarAll, [this] { return Ticked(rtCalendarView); } },
        { rtChangeAll, [this] { return Ticked(rtJournalAll); } },
        { rtNewDeleteAll, [this] { return Ticked(rtJournalAll) && Ticked(rtDeleteOwn) && Ticked(rtChangeAll); } },
        { rtChangeCost, [this] { return Ticked(rtCostView); } },
        { rtNewDeleteCost, [this] { return Ticked(rtChangeCost); } },
        { rtChangePers, [this] { return Ticked(rtPersView); } },
        { rtNewPers, [this] { return Ticked(rtChangePers); } },
        { rtWorkingHoursAll, [this] { return Ticked(rtWorkingHours); } },
        { rtImport, [this] { return Ticked(rtExport); } },
        { rtPrintExportAll, [this] { return Ticked(rtExport) || Ticked(rtPrint); } },
        { rtExpenseAll, [this] { return Ticked(rtExpenseView); } },
        { rtExpenseEdit, [this] { return Ticked(rtExpenseView); } },
        { rtExpenseOthers, [this] { return Ticked(rtExpenseAll); } },
    };
    for (const auto& [bit, holds] : rules) {
        const TRightItem& r = kRightItems[bit];
        QListWidgetItem* item = fLists[static_cast<size_t>(r.List)]->item(r.Item);
        const bool ok = holds();
        // A right whose condition fails is unticked and loses ItemIsEnabled, so the user cannot
        // tick it. When the condition holds again it becomes tickable, but it stays unticked until
        // the user ticks it.
        if (!ok)
            item->setCheckState(Qt::Unchecked);
        item->setFlags(ok ? (Qt::ItemIsUserCheckable | Qt::ItemIsEnabled) : Qt::ItemIsUserCheckable);
    }
    fEnforcing = false;
}

std::uint32_t TFormNewUser::PresetMask() const
{
    // Preset masks: Minimal, Power, or the rights of the user chosen under Same. UserKey runs
    // parallel to fComboBoxUserList, so Same with no valid selection falls back to the Standard
    // mask.
    if (fRadioButtonMinimal->isChecked())
        return kMaskMinimal;
    if (fRadioButtonPower->isChecked())
        return kMaskPower;
    if (fRadioButtonSame->isChecked()) {
        const int i = fComboBoxUserList->currentIndex();
        if (i >= 0 && i < static_cast<int>(UserKey.size()))
            return static_cast<std::uint32_t>(UserKey[static_cast<size_t>(i)]);
    }
    return kMaskStandard;
}

// ---------------------------------------------------------------- opening

void TFormNewUser::FillPersons(int pers)
{
    // PersId runs parallel to the combo, so row i is person PersId[i]. An id not in the list, such
    // as the -1 passed by New, leaves no row selected.
    fComboBoxEntry->clear();
    PersId.clear();
    for (const TPersonRow& p : LoadPersons(fStores.DataMain().Db())) {
        PersId.push_back(p.PersID);
        fComboBoxEntry->addItem(p.FirstName + QLatin1Char(' ') + p.LastName);
    }
    const auto it = std::find(PersId.begin(), PersId.end(), pers);
    fComboBoxEntry->setCurrentIndex(it == PersId.end() ? -1 : static_cast<int>(it - PersId.begin()));
}

void TFormNewUser::New()
{
    Modify = false;
    fStoredPers = 0;
    fEditName->clear();
    fEditName->setReadOnly(false);
    fEditName->setBackgroundRole(QPalette::Base);
    fEditPassword->clear();
    fEditPassword->setReadOnly(false);
    fEditPassword->setToolTip(QString());
    // A new user starts from kMaskNewUser; the ticks and dependency states come from ShowMask.
    KeyFlag = kMaskNewUser;
    ShowMask(KeyFlag);
    FillPersons(-1);
    SameSizeInBothModes();
    // SameSizeInBothModes showed both parts to size the dialog; New then hides Delete and keeps
    // the preset panel.
    fButtonDel->setVisible(false);
    fPanelNew->setVisible(true);
    fRadioButtonStandard->setChecked(true);
    fComboBoxUserList->clear();
    UserKey.clear();
    // Names fill the Same list and their key masks fill UserKey in the same order, so PresetMask
    // can index UserKey by the combo's index.
    for (const TUserRights& u : LoadUserRights(fStores.DataMain().Db())) {
        fComboBoxUserList->addItem(u.UserName);
        UserKey.push_back(u.KeyBit);
    }
    fComboBoxUserList->setCurrentIndex(fComboBoxUserList->count() > 0 ? 0 : -1);
    // The Category tab is shown only while the UseWorkCat setting is on; its ticks still count in
    // the mask.
    fPages->setTabVisible(lWorkCat, fStores.Settings().UseWorkCat);
    fPwdModified = false;
    PasswordChanged();
    // PasswordChanged sets fPwdModified, and so can the clear above. The flag is reset after the
    // call, so it stays false until the password field's text changes again.
    fPwdModified = false;
    ShowModal();
}

void TFormNewUser::Mutate(const QString& userName, int key, int pers)
{
    Modify = true;
    fEditName->setText(userName);
    fEditName->setReadOnly(true);
    fEditPassword->clear();
    fEditPassword->setReadOnly(false);
    fEditPassword->setToolTip(QString());
    // The cloud rules apply only with a cloud link that has an account id and a user name that is
    // an e-mail address. In all other cases the password stays editable.
    if (fCloud && fCloud->HasAccountId() && TFirebaseHelpers::IsEMailAdress(userName)) {
        if (!IsOwnCloudUser(userName)) {
            fEditPassword->setReadOnly(true);
            fEditPassword->setToolTip(formnewusertexts::OnlyOwnCloudUser);
        } else if (!fCloud->IsCloudSynchRunning()) {
            // A local change alone would make the next cloud sign-in fail.
            fEditPassword->setReadOnly(true);
            fEditPassword->setToolTip(formnewusertexts::OnlyConnected);
        }
    }
    // The stored key becomes KeyFlag, so bits outside the lists survive MaskFromLists unchanged.
    KeyFlag = static_cast<std::uint32_t>(key);
    ShowMask(KeyFlag);
    fStoredPers = pers;
    FillPersons(pers);
    SameSizeInBothModes();
    fButtonDel->setVisible(true);
    fPanelNew->setVisible(false);
    fPages->setTabVisible(lWorkCat, fStores.Settings().UseWorkCat);
    PasswordChanged();
    fPwdModified = false;
    ShowModal();
}

void TFormNewUser::ShowModal() { ExecCentredOn(*this, parentWidget()); }

void TFormNewUser::PasswordChanged()
{
    fPwdModified = true;
    QPalette pal = fEditPassword->palette();
    if (fEditPassword->text().isEmpty()) {
        // An empty field gets a warning tint, and its placeholder is Unchanged when editing or
        // NoPassword for a new user.
        pal.setColor(QPalette::Base, QColor(255, 160, 122));
        fEditPassword->setPlaceholderText(Modify ? formnewusertexts::Unchanged : formnewusertexts::NoPassword);
    } else {
        // A non-empty field gets the dialog's own base colour back.
        pal.setColor(QPalette::Base, palette().color(QPalette::Base));
    }
    fEditPassword->setPalette(pal);
}

QString TFormNewUser::LoggedIn() const { return fLink.LoggedInUser(); }

bool TFormNewUser::IsOwnCloudUser(const QString& name) const
{
    return TFirebaseHelpers::IsEMailAdress(name) && name.compare(LoggedIn(), Qt::CaseInsensitive) == 0;
}

} // namespace hl
