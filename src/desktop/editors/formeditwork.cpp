/*
 * Edits one work category in a modal dialog. New takes a free id and a fresh sync id, Mutate loads
 * an existing category, and both end in ShowModal. The OK button checks the name and the unique
 * short name, writes through the master data only when something differs, and then refreshes the
 * page list and the journal editor's category list. The sort buttons can move the category while
 * the dialog is open and give it a new id, so fShifted makes even Cancel refresh the journal's
 * category list. Delete first walks the category's journal entries one question at a time.
 */
#include "desktop/editors/formeditwork.h"

#include "core/datastores.h"
#include "core/editorqueries.h"
#include "core/journal_texts.h"
#include "core/prompt.h"
#include "desktop/editors/deleteloop.h"
#include "desktop/editors/editorbuttons.h"
#include "desktop/editors/editorparts.h"
#include "desktop/widgets/nohelp.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace hl {

namespace {
    // Limits on what the name and short name fields accept while typing.
    constexpr int kNameMax = 32;
    constexpr int kShortMax = 3;
} // namespace

TFormEditWork::TFormEditWork(IFormMainLink& formMain, const TDesktopContext& context, QWidget* parent)
    : QDialog(parent)
    , fFormMain(formMain)
    , fStores(context.Stores)
    , fPrompt(context.Prompt)
{
    setObjectName(QStringLiteral("FormEditWork"));
    setWindowTitle(formeditworktexts::Caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    BuildForm();
}

void TFormEditWork::BuildForm()
{
    fEditName = NamedLineEdit(this, "EditName");
    LimitTyping(fEditName, kNameMax);
    fEditShort = NamedLineEdit(this, "EditShort");
    LimitTyping(fEditShort, kShortMax);
    fSort.Create(this, TSortButtons::TKind::Category);
    fLblSID = NamedLabel(this, "lblSID", QString());
    fEdtSID = NamedLineEdit(this, "edtSID");
    // The lambda reads fCatSID each time it is called, so it reflects what New or Mutate stored
    // later, not the empty value present at construction.
    WatchSidField(fEdtSID, [this] { return fCatSID; });
    const TEditorButtons b = MakeEditorButtons(this);
    fButtonHelp = b.Help;
    fButtonDel = b.Del;
    fButtonOk = b.Ok;
    fButtonCancel = b.Cancel;

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    grid->addWidget(fEditName, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Short Name:"), this), 1, 0);
    grid->addWidget(fEditShort, 1, 1);
    grid->addWidget(fSort.Label(), 2, 0);
    grid->addWidget(fSort.Up(), 2, 1);
    grid->addWidget(fSort.Down(), 2, 2);
    grid->addWidget(fLblSID, 3, 0);
    grid->addWidget(fEdtSID, 3, 1, 1, 3);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(b.Panel);

    // Up moves the category earlier (down = false), Down moves it later.
    connect(fSort.Up(), &QPushButton::clicked, this, [this] { Shift(false); });
    connect(fSort.Down(), &QPushButton::clicked, this, [this] { Shift(true); });
    ConnectEditorButtons(
        *this, b, [this] { ButtonOkClick(); }, [this] { ButtonDelClick(); }, &fShowHelp);
    KeepHelpHandler(fShowHelp, fButtonHelp, NoHelpPages(fPrompt));
}

void TFormEditWork::ShowSid()
{
    // The CatId/SID row is visible only in debug mode, and it is read-only while
    // IsCloudSynchRunning reports true.
    const bool debug = fStores.DataMain().DebugMode;
    fLblSID->setVisible(debug);
    fEdtSID->setVisible(debug);
    fLblSID->setText(QStringLiteral("CatId: %1, SID:").arg(fCatId));
    fEdtSID->setText(fCatSID);
    fEdtSID->setReadOnly(fFormMain.IsCloudSynchRunning());
}

void TFormEditWork::New()
{
    TMasterData& md = fStores.Master();
    try {
        // GetFreeCatId can throw; the error is then shown and the dialog never opens, leaving
        // fCatId and the fields as they were.
        fCatId = md.GetFreeCatId();
    } catch (const std::exception& e) {
        fPrompt.ShowMessage(QString::fromUtf8(e.what()), TPromptKind::Error);
        return;
    }
    fCatSID = md.GenerateSID();
    fCatText.clear();
    fShortText.clear();
    SetEditText(fEditName, QString());
    SetEditText(fEditShort, QString());
    ShowSid();
    // A new category has nothing to delete and no place yet in the order, so Delete and the sort
    // buttons are hidden.
    fButtonDel->setVisible(false);
    fSort.Hide();
    fModify = false;
    fShifted = false;
    fEditName->setFocus();
    ShowModal();
}

void TFormEditWork::Mutate(const QString& text, const QString& shortText, int id)
{
    TMasterData& md = fStores.Master();
    fCatText = text;
    fShortText = shortText;
    fCatId = id;
    // A category without sync id (older data) is handled by its id alone.
    fCatSID.clear();
    md.TryGetCatSIDbyID(id, fCatSID);
    SetEditText(fEditName, text);
    SetEditText(fEditShort, shortText);
    fButtonDel->setVisible(true);
    // Delete is shown for an existing category but enabled only when the main window's NewEnabled
    // allows it.
    fButtonDel->setEnabled(fFormMain.NewEnabled());
    ShowSid();
    fSort.Show(md, fCatId);
    fModify = true;
    fShifted = false;
    fEditName->setFocus();
    ShowModal();
}

void TFormEditWork::ShowModal() { ExecCentredOn(*this, fFormMain.Window()); }

void TFormEditWork::Shift(bool down)
{
    // Shift returns the category's id after the move, or nothing when no move happened. The label
    // is rewritten because the id changed, and fShifted records that the journal editor's list is
    // stale.
    const std::optional<int> now = fSort.Shift(fStores, fPrompt, fCatId, fCatSID, down);
    if (!now)
        return;
    fCatId = *now;
    Refresh();
    fLblSID->setText(QStringLiteral("CatId: %1, SID:").arg(fCatId));
    fShifted = true;
}

void TFormEditWork::Refresh()
{
    if (fRefreshPage)
        fRefreshPage();
}

void TFormEditWork::RefreshAfterShift()
{
    // Only the journal editor's list is refreshed here; the page list was already refreshed by
    // Shift.
    if (fShifted && fRefreshWorkCat)
        fRefreshWorkCat();
}

void TFormEditWork::ButtonOkClick()
{
    // A category without a name or short name would stand as a blank row in
    // every list; the other editors refuse their empty names the same way.
    for (QLineEdit* e : { fEditName, fEditShort })
        if (e->text().trimmed().isEmpty()) {
            fPrompt.ShowMessage(
                e == fEditName ? formeditworktexts::NoName : formeditworktexts::NoShort, TPromptKind::Warning);
            e->setFocus();
            return;
        }
    TMasterData& md = fStores.Master();
    const QString shortText = fEditShort->text();
    // CatShortText maps each short name to its category id. A hit owned by another id, for example
    // "ADM" owned by id 4 while editing id 7, is refused; a hit on this category's own id is just
    // its unchanged short name.
    const auto owner = md.CatShortText().constFind(shortText);
    if (owner != md.CatShortText().constEnd() && owner.value() != fCatId) {
        fPrompt.ShowMessage(formeditworktexts::ShortInUse.arg(shortText), TPromptKind::Warning);
        return;
    }
    bool changed = false;
    bool shortChanged = false;
    // In debug mode a typed SID replaces the loaded one and counts as a change, even for an
    // existing category with the same name.
    if (fStores.DataMain().DebugMode) {
        const QString sid = TrimmedText(fEdtSID->text());
        if (sid != fCatSID) {
            fCatSID = sid;
            changed = true;
        }
    }
    // An existing category is written only if the SID, name or short name differs. A changed short
    // name also makes the main window call ActualiseDate.
    if (fModify) {
        changed = changed || fEditName->text() != fCatText;
        if (shortText != fShortText) {
            changed = true;
            shortChanged = true;
        }
    }
    // A new category is always written. On failure the audit trail's last message is shown and the
    // dialog stays open.
    if (!fModify || changed) {
        if (!md.InsertOrUpdateCat(
                fCatSID, fEditName->text(), shortText, fCatId, fStores.DataMain().CurrentUserName(), uaCloudSynch)) {
            fPrompt.ShowMessage(fStores.DataMain().Audit().LastAuditTrailMsg(), TPromptKind::Error);
            return;
        }
        Refresh();
        if (fRefreshWorkCat)
            fRefreshWorkCat();
        if (shortChanged)
            fFormMain.ActualiseDate();
    } else {
        // Nothing to write, but a reorder made while open still needs the journal's list
        // refreshed.
        RefreshAfterShift();
    }
    accept();
}

void TFormEditWork::reject()
{
    // Cancel also refreshes the journal's category list when a reorder happened while the dialog
    // was open.
    RefreshAfterShift();
    QDialog::reject();
}

void TFormEditWork::ButtonDelClick()
{
    TDataMain& dm = fStores.DataMain();
    TAuditTrail& audit = dm.Audit();
    // The last audit message starts as kRecordNotFound before any entry or the category is
    // deleted.
    audit.SetLastAuditTrailMsg(kRecordNotFound);
    const std::vector<TBooking> entries = JournalOfCategory(dm.Db(), fCatId);
    TDeleteLoop loop(fPrompt, audit);
    // Each journal entry carrying this category becomes one question. Row runs the delete lambda
    // for it, and a false result ends the walk early.
    for (const TBooking& e : entries) {
        const QString question
            = formeditworktexts::DeleteEntry.arg(e.Text, jr::DateToStr(e.ActDate), e.FirstName, e.LastName);
        const bool goOn = loop.Row(question, [&] {
            return fStores.Journal().DeleteFromJournal(
                e.PersId, e.ActDate, e.StartTime, dm.CurrentUserName(), uaCloudSynch);
        });
        if (!goOn)
            break;
    }
    // The journal is reloaded once after the walk, not once per deleted entry.
    if (!entries.empty())
        fStores.Journal().RefreshJournal();
    // The calendar is redrawn even on abort, because entries answered before the abort may already
    // be gone.
    if (loop.Aborted()) {
        fFormMain.DrawCalendar();
        return; // the dialog stays open
    }
    loop.ReportFailure();
    // The category itself is deleted only when the loop kept no entries. Otherwise KeptMessage
    // tells the user the category stays, naming it by its trimmed name.
    if (!loop.Kept()) {
        // The entries may be gone already: a refusal is told, not swallowed.
        if (!fStores.Master().DeleteCat(fCatSID, dm.CurrentUserName(), uaCloudSynch, fCatId))
            fPrompt.ShowMessage(audit.LastAuditTrailMsg(), TPromptKind::Error);
        Refresh();
        if (fRefreshWorkCat)
            fRefreshWorkCat();
    } else {
        fPrompt.ShowMessage(
            loop.KeptMessage(formeditworktexts::Category, fEditName->text().trimmed()), TPromptKind::Information);
    }
    // Both branches end here, so the calendar shows the deleted entries as removed and the dialog
    // closes.
    fFormMain.DrawCalendar();
    accept();
}

} // namespace hl
