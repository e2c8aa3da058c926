#pragma once
// The Control table: every configurable value except the database folder, as
// text rows keyed by "Container.Name", global or owned by one user.

#include "core/audit.h"
#include "core/controlif.h"
#include "core/syncpayload.h"

#include <QString>

namespace hl {

class TDatabase;
class IMainWindow;

class TControlStore : public IControlStore {
public:
    TControlStore(TDatabase& db, IAuditTrail& audit);

    // Owners of the user-scoped values.
    void SetCurrentUserName(const QString& name) { fCurrentUserName = name; }
    const QString& CurrentUserName() const { return fCurrentUserName; }
    void SetCurrentWindowsUser(const QString& name) { fCurrentWindowsUser = name; }
    const QString& CurrentWindowsUser() const { return fCurrentWindowsUser; }

    // Where changes go after they are written; each may be null. A set outbox
    // means that synchronisation is active.
    void SetSyncOutbox(ISyncOutbox* outbox) { fOutbox = outbox; }
    void SetMainWindow(IMainWindow* mainWindow) { fMainWindow = mainWindow; }
    void SetSettings(ISettingsReload* settings) { fSettings = settings; }
    void SetDelayedGUIUpdate(IDelayedGUIUpdate* delayed) { fDelayed = delayed; }

    QString ReadControlString(
        const QString& container, const QString& name, const QString& def, TControlScope scope) override;
    int ReadControlInteger(const QString& container, const QString& name, int def, TControlScope scope) override;
    std::int64_t ReadControlLargeInt(
        const QString& container, const QString& name, std::int64_t def, TControlScope scope) override;
    bool ReadControlBool(const QString& container, const QString& name, bool def, TControlScope scope) override;
    void WriteControlString(
        const QString& container, const QString& name, const QString& value, TControlScope scope) override;
    void WriteControlInteger(const QString& container, const QString& name, int value, TControlScope scope) override;
    void WriteControlLargeInt(
        const QString& container, const QString& name, std::int64_t value, TControlScope scope) override;
    void WriteControlBool(const QString& container, const QString& name, bool value, TControlScope scope) override;
    void PurgeControlString(const QString& container, const QString& name) override;
    bool UpdateControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue,
        const QString& origin, TDBUpdateAction action) override;

    // Text conversions of the stored values: booleans are "-1"/"0"; reading
    // accepts any number (non-zero is true) and the words true and false.
    static QString BoolToStr(bool value);
    static bool StrToBoolDef(const QString& text, bool def);

    // Containers whose global values are shared by all installations.
    static bool IsSynchronisedContainer(const QString& container);

private:
    const QString& OwnerOf(TControlScope scope) const;

    TDatabase& fDb;
    IAuditTrail& fAudit;
    QString fCurrentUserName;
    QString fCurrentWindowsUser;
    ISyncOutbox* fOutbox = nullptr;
    IMainWindow* fMainWindow = nullptr;
    ISettingsReload* fSettings = nullptr;
    IDelayedGUIUpdate* fDelayed = nullptr;
};

} // namespace hl
