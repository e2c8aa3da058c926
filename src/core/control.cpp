/*
 * Stores configuration values as text rows of the Control table, named "Container.Name" and owned
 * by a user name or by nobody. Reads choose their query by scope and fall back to the caller's
 * default when no row exists; the typed readers and writers convert through text and reuse the
 * string ones. Global writes to the shared containers go through UpdateControl instead. A scope
 * outside the four enumerators throws std::invalid_argument.
 */
#include "core/control.h"

#include "core/db.h"
#include "core/mainwindowif.h"

#include <exception>
#include <stdexcept>

namespace hl {

namespace {

    // For example ("Options", "TimeFormat") gives "Options.TimeFormat"; every query of this store
    // uses the joined name.
    QString CtrlNameOf(const QString& container, const QString& name) { return container + u'.' + name; }

    [[noreturn]] void BadScope() { throw std::invalid_argument("Unexcepted scope"); }

} // namespace

TControlStore::TControlStore(TDatabase& db, IAuditTrail& audit)
    : fDb(db)
    , fAudit(audit)
{
}

// Case-sensitive: "options" is not shared, so its global writes go straight to the table without
// an audit entry or outbox row.
bool TControlStore::IsSynchronisedContainer(const QString& container)
{
    return container == QLatin1String("Calendar") || container == QLatin1String("Printer")
        || container == QLatin1String("Options") || container == QLatin1String("Expenses");
}

QString TControlStore::BoolToStr(bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); }

// Numbers come before words: " 2 " and "-1" are true, "0.0" is false; "TRUE" and "false" match in
// any case; anything else, such as "yes" or an empty text, returns def.
bool TControlStore::StrToBoolDef(const QString& text, bool def)
{
    const QString t = text.trimmed();
    bool ok = false;
    const double number = t.toDouble(&ok); // C locale: "." only
    if (ok)
        return number != 0;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return def;
}

const QString& TControlStore::OwnerOf(TControlScope scope) const
{
    switch (scope) {
    case csCurrentUser:
        return fCurrentUserName;
    case csCurrentWindowsUser:
        return fCurrentWindowsUser;
    default:
        BadScope();
    }
}

QString TControlStore::ReadControlString(
    const QString& container, const QString& name, const QString& def, TControlScope scope)
{
    const QString ctrlName = CtrlNameOf(container, name);
    std::optional<QVariant> value;
    switch (scope) {
    // Global and all-scope reads do not filter on the owner, so they can also meet a row owned by
    // a user.
    case csGlobal:
    case csAll:
        value = fDb.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName=?"), { ctrlName });
        break;
    case csCurrentUser:
    case csCurrentWindowsUser:
        value = fDb.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE (CtrlName=?) AND (UserName=?)"),
            { ctrlName, OwnerOf(scope) });
        break;
    default:
        BadScope();
    }
    // No row gives def; a row holding NULL gives an empty string, not def.
    if (!value)
        return def;
    return value->isNull() ? QString() : value->toString();
}

int TControlStore::ReadControlInteger(const QString& container, const QString& name, int def, TControlScope scope)
{
    // The default goes in as text so that a missing row parses back to def; stored text such as
    // "1.5" or "abc" also yields def.
    const QString text = ReadControlString(container, name, QString::number(def), scope);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : def;
}

std::int64_t TControlStore::ReadControlLargeInt(
    const QString& container, const QString& name, std::int64_t def, TControlScope scope)
{
    const QString text = ReadControlString(container, name, QString::number(def), scope);
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok ? value : def;
}

bool TControlStore::ReadControlBool(const QString& container, const QString& name, bool def, TControlScope scope)
{
    // The default goes in as "-1" or "0" and so comes back unchanged through StrToBoolDef.
    return StrToBoolDef(ReadControlString(container, name, BoolToStr(def), scope), def);
}

void TControlStore::WriteControlString(
    const QString& container, const QString& name, const QString& value, TControlScope scope)
{
    const QString ctrlName = CtrlNameOf(container, name);
    switch (scope) {
    case csGlobal:
        // Shared containers are written as a global row (empty owner) with the current user as
        // origin, so unchanged values are not rewritten and changes are audited and sent.
        if (IsSynchronisedContainer(container)) {
            UpdateControl(ctrlName, QString(), value, fCurrentUserName, uaCloudSynch);
            return;
        }
        // Other global values take the csAll path: a direct write with no owner, audit entry or
        // outbox row.
        [[fallthrough]];
    case csAll:
        fDb.exec(QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal) VALUES(?,?)"), { ctrlName, value });
        return;
    case csCurrentUser:
    case csCurrentWindowsUser:
        fDb.exec(QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal, Username) VALUES(?,?,?)"),
            { ctrlName, value, OwnerOf(scope) });
        return;
    }
    BadScope();
}

void TControlStore::WriteControlInteger(const QString& container, const QString& name, int value, TControlScope scope)
{
    WriteControlString(container, name, QString::number(value), scope);
}

void TControlStore::WriteControlLargeInt(
    const QString& container, const QString& name, std::int64_t value, TControlScope scope)
{
    WriteControlString(container, name, QString::number(static_cast<qlonglong>(value)), scope);
}

void TControlStore::WriteControlBool(const QString& container, const QString& name, bool value, TControlScope scope)
{
    WriteControlString(container, name, BoolToStr(value), scope);
}

void TControlStore::PurgeControlString(const QString& container, const QString& name)
{
    // Removes the rows of this name for every owner, not only the global one.
    fDb.exec(QStringLiteral("DELETE FROM Control WHERE CtrlName = ?"), { CtrlNameOf(container, name) });
}

// Returns true only when a row was written; an unchanged value, a rejected name or an exception
// returns false.
bool TControlStore::UpdateControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue,
    const QString& origin, TDBUpdateAction action)
{
    // The synchronisation's own bookkeeping never travels between installations.
    if (ctrlName.startsWith(QLatin1String("Synch"), Qt::CaseInsensitive)) {
        // Names starting with "Synch" in any letter case are refused with a fatal entry, and
        // nothing is written.
        fAudit.AuditTrail(taDB, iFatal, QStringLiteral("Setting %1 für %2 rejected!").arg(ctrlName, userName));
        return false;
    }
    try {
        // An empty user name is written as NULL, and the current value is then looked up among
        // rows owned by NULL or ''.
        const QVariant owner = userName.isEmpty() ? QVariant() : QVariant(userName);
        const std::optional<QVariant> current = userName.isEmpty()
            // Older writers left '' as the owner of a global row.
            ? fDb.scalar(
                QStringLiteral("SELECT CtrlVal FROM Control WHERE (CtrlName = ?) and IFNULL(UserName, '') = ''"),
                { ctrlName })
            : fDb.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE (CtrlName = ?) and (UserName = ?)"),
                { ctrlName, userName });
        // Exact comparison: a change of letter case is a change too.
        if (current && (current->isNull() ? QString() : current->toString()) == ctrlValue)
            return false;
        // The setting, its audit entry and its outbox row commit together.
        TTransaction tr(fDb);
        fDb.exec(QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, UserName, CtrlVal) VALUES(?,?,?)"),
            { ctrlName, owner, ctrlValue });
        // The trigger follows TriggerOfAction (uaCloudSynch gives taUser, uaGUI and uaGUIDelayed
        // give taCloud, uaNone gives taDB); the logged value is cut to 200 characters.
        fAudit.AuditTrail(TriggerOfAction(action), iInfo,
            QStringLiteral("Setting %1 for %2 changed \"%3\" by %4")
                .arg(ctrlName, userName, ctrlValue.left(200), origin));
        // The forwarding and GUI refresh run before commit, so an exception from them reaches the
        // catch below without commit() having been called.
        switch (action) {
        case uaCloudSynch:
            if (fOutbox)
                fOutbox->SendCommand(SyncCmd::DoControl(ctrlName, userName, ctrlValue));
            break;
        case uaGUI:
            if (fSettings)
                fSettings->LoadIni();
            if (fMainWindow) {
                fMainWindow->ChangedTimeFormat();
                fMainWindow->RedrawCalendarViews();
            }
            break;
        case uaGUIDelayed:
            if (fDelayed)
                fDelayed->DelayedGUIUpdate(DelayedSet(duControl));
            break;
        case uaNone:
            break;
        }
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        fAudit.AuditTrail(taDB, iFatal,
            QStringLiteral("Exception when update setting %1: %2").arg(ctrlName, QString::fromUtf8(e.what())));
        return false;
    }
}

} // namespace hl
