// The user editor's Ok and Delete, and the cloud password change.
#include "desktop/editors/formnewuser.h"

#include "cloud/helpers.h"
#include "core/cloudpassword.h"
#include "core/datastores.h"
#include "core/prompt.h"
#include "core/rights.h"
#include "core/userwrite.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

namespace hl {

namespace {
    // Fills up to two %s placeholders printf-style, each argument passed as a local 8-bit C
    // string. A text with only one %s, such as UserExists, leaves the empty second argument
    // unused.
    QString Format(const QString& text, const QString& a, const QString& b = {})
    {
        return QString::asprintf(qPrintable(text), qPrintable(a), qPrintable(b));
    }
} // namespace

void TFormNewUser::ButtonOkClick()
{
    // fWaiting stays set while a cloud password change is pending, so a second click cannot start
    // another write before the callbacks run.
    if (fWaiting)
        return;
    // The name is trimmed and upper-cased, so " anna " is checked and stored as "ANNA".
    const QString name = fEditName->text().trimmed().toUpper();
    if (name.isEmpty()) {
        fPrompt.ShowMessage(formnewusertexts::EnterName);
        fEditName->setFocus();
        return;
    }
    // A combo index that fits PersId picks that person. Any other index, such as -1 with nothing
    // chosen, keeps fStoredPers only when changing a user in a database without persons; every
    // other case is refused below.
    const int persItem = fComboBoxEntry->currentIndex();
    int person = fStoredPers;
    if (persItem >= 0 && persItem < static_cast<int>(PersId.size())) {
        person = PersId[static_cast<size_t>(persItem)];
    } else if (!Modify || !PersId.empty()) {
        // In a database without persons a user is changed with the person it
        // has (a new database's user, whose password is to be changed), but
        // no user is made without one.
        fPrompt.ShowMessage(PersId.empty() ? formnewusertexts::NoPersonYet : formnewusertexts::SelectPerson);
        fComboBoxEntry->setFocus();
        return;
    }
    TUserStore& users = fStores.Users();
    // When the admin right is unticked and the name CheckUserAdmin returns is this user's or
    // empty, the save is refused. The Extra page is shown with the right ticked again, so a second
    // Ok goes through.
    const QString admin = users.CheckUserAdmin();
    if (!Ticked(rtUserAdmin) && (name == admin || admin.isEmpty())) {
        fPrompt.ShowMessage(formnewusertexts::NeedAdmin);
        fPages->setCurrentIndex(lExtra);
        SetTicked(rtUserAdmin, true);
        return;
    }
    // Only a new user is checked for a clash, because a change keeps the user's name.
    if (!Modify && TUserRowWrites(fStores.DataMain().Db()).Exists(name)) {
        fPrompt.ShowMessage(Format(formnewusertexts::UserExists, name), TPromptKind::Error);
        fEditName->setFocus();
        return;
    }
    // A change saves the mask the lists show. A new user gets the preset from PresetMask instead.
    const std::uint32_t key = Modify ? MaskFromLists() : PresetMask();
    // A field typed in and emptied again is no change.
    const bool withPassword = !Modify || !fEditPassword->text().isEmpty();
    // The cloud is used only when all of these hold: changing a user, the password field was
    // edited and is not empty, a cloud with an account is present, the user is the logged-in cloud
    // user, and synch is running. In every other case the write is local only.
    if (Modify && fPwdModified && withPassword && fCloud && fCloud->HasAccountId() && IsOwnCloudUser(name)
        && fCloud->IsCloudSynchRunning()) {
        CloudChangeThenWrite(name, key, person);
        return;
    }
    // The dialog closes only after a successful write; after a failure it stays open with the
    // error shown.
    if (WriteUser(name, key, person, withPassword))
        accept();
}

bool TFormNewUser::WriteUser(const QString& name, std::uint32_t key, int person, bool withPassword)
{
    TUserStore& users = fStores.Users();
    // The comparison ignores case because names are stored upper-cased.
    const bool own = name.compare(LoggedIn(), Qt::CaseInsensitive) == 0;
    // The one-person state is read before the write so ApplyToOwnUser can compare it with the new
    // rights.
    const bool analyseOne = fLink.AnalyseOne();
    try {
        if (Modify) {
            // nullopt is passed when no new password was typed.
            TUserRowWrites(fStores.DataMain().Db())
                .UpdateUser(name, static_cast<int>(key), person,
                    withPassword ? std::optional<QString>(fEditPassword->text()) : std::nullopt);
        } else {
            users.AddNewUser(name, fEditPassword->text(), static_cast<int>(key), person, false);
        }
    } catch (const std::exception& e) {
        // Any exception from the write is shown as an error. fChanged stays false and the dialog
        // stays open.
        fPrompt.ShowMessage(QString::fromUtf8(e.what()), TPromptKind::Error);
        return false;
    }
    // A set fChanged makes EditNewUser and EditUser report that something was written.
    fChanged = true;
    if (own)
        ApplyToOwnUser(name, key, person, analyseOne);
    return true;
}

void TFormNewUser::ApplyToOwnUser(const QString& name, std::uint32_t key, int person, bool analyseOne)
{
    TJournalStore& journal = fStores.Journal();
    journal.SetSpesenFilter(HasRight(key, rtExpenseAll), person);
    journal.SetJournalFilter(HasRight(key, rtJournalAll), person);
    // The main window takes the rights: pages, commands, the journal filter.
    fLink.SetUser(name, key, person);
    // The journal and expense lists reload after SetUser, under the filters set just above.
    journal.RefreshJournal();
    journal.RefreshSpesen();
    // Without the right for all, the working hours show one person.
    const bool nowOne = !HasRight(key, rtWorkingHoursAll);
    // The view is rebuilt only when the one-person state flips. Example: a user who had
    // rtWorkingHoursAll loses it; analyseOne was false and nowOne is true, so ActualisePers runs.
    if (nowOne != analyseOne)
        fLink.ActualisePers();
}

// The change is asynchronous: Ok and Delete stay disabled until a callback runs. The callbacks
// capture the password and name by value and the stores by reference, so they can still work if
// the dialog is gone.
void TFormNewUser::CloudChangeThenWrite(const QString& name, std::uint32_t key, int person)
{
    const QString password = fEditPassword->text();
    const QString user = LoggedIn();
    fWaiting = true;
    fButtonOk->setEnabled(false);
    fButtonDel->setEnabled(false);
    // The QPointer turns null when the dialog is destroyed; both callbacks test it before touching
    // any member.
    QPointer<TFormNewUser> self(this);
    IAuditTrail& audit = fStores.DataMain().Audit();
    IPrompt& prompt = fPrompt;
    TUserStore& users = fStores.Users();
    IUserEditorLink& link = fLink;
    fCloud->ChangeOwnPassword(
        password,
        [self, &audit, &prompt, &users, &link, user, name, key, person, password](const QString& response) {
            const QString msg = Format(formnewusertexts::CloudChanged, user);
            // A non-empty cloud response is appended in parentheses to the audit text.
            audit.AuditTrail(
                taUser, iWarning, response.isEmpty() ? msg : msg + QStringLiteral(" (") + response + QLatin1Char(')'));
            prompt.ShowMessage(msg);
            if (!self) {
                // Closed meanwhile: the local password still follows the cloud one.
                try {
                    // With the dialog gone, only the password is written locally; the rights and
                    // person it showed are dropped.
                    users.ChangeUserPwd(name, password, false);
                    link.KeepPassword(password);
                } catch (const std::exception& e) {
                    prompt.ShowMessage(QString::fromUtf8(e.what()), TPromptKind::Error);
                }
                return;
            }
            // The buttons are enabled again before WriteUser, so a failed write leaves the dialog
            // usable.
            self->fWaiting = false;
            self->fButtonOk->setEnabled(true);
            self->fButtonDel->setEnabled(true);
            if (self->WriteUser(name, key, person, true)) {
                self->fLink.KeepPassword(password);
                self->accept();
            }
        },
        [self, &audit, &prompt, user](const QString& error) {
            const QString msg = Format(formnewusertexts::CloudFailed, user, error);
            // On failure nothing is written locally, and the dialog is enabled again for a retry
            // or Cancel.
            audit.AuditTrail(taUser, iError, msg);
            prompt.ShowMessage(msg, TPromptKind::Error);
            if (!self)
                return;
            self->fWaiting = false;
            self->fButtonOk->setEnabled(true);
            self->fButtonDel->setEnabled(true);
        });
}

void TFormNewUser::ButtonDelClick()
{
    if (fWaiting)
        return;
    // Unlike Ok, the name is used exactly as typed, without trimming or upper-casing.
    const QString name = fEditName->text();
    // The program goes on under the logged-in user: its rights, audit
    // entries and last login must not name a user who is gone.
    if (name == fStores.DataMain().CurrentUserName()) {
        fPrompt.ShowMessage(formnewusertexts::OwnUser, TPromptKind::Error);
        return;
    }
    // The user named by CheckUserAdmin cannot be deleted.
    if (fStores.Users().CheckUserAdmin() == name) {
        fPrompt.ShowMessage(formnewusertexts::NeedAdmin);
        return;
    }
    try {
        TUserRowWrites(fStores.DataMain().Db()).Delete(name);
    } catch (const std::exception& e) {
        fPrompt.ShowMessage(QString::fromUtf8(e.what()), TPromptKind::Error);
        return;
    }
    // A delete counts as a change for the entry points, just as a write does.
    fChanged = true;
    accept();
}

// ---------------------------------------------------------------- entry points

bool EditNewUser(const TDesktopContext& context, IUserEditorLink& link, ICloudPassword* cloud,
    const std::function<void(const QString&)>& help, QWidget* parent)
{
    // Changed() is read after New returns. It is true only after a successful write or delete in
    // this dialog.
    TFormNewUser form(context, link, cloud, parent);
    form.SetHelpHandler(help);
    form.New();
    return form.Changed();
}

bool EditUser(const TDesktopContext& context, IUserEditorLink& link, ICloudPassword* cloud,
    const std::function<void(const QString&)>& help, QWidget* parent, const QString& userName, int key, int pers)
{
    TFormNewUser form(context, link, cloud, parent);
    form.SetHelpHandler(help);
    form.Mutate(userName, key, pers);
    return form.Changed();
}

} // namespace hl
