/*
 * Declares typed, scoped access to the Control table and the settings-reload hook that a changed
 * setting can trigger; every read takes a default for the case that no value is stored.
 */
#pragma once
// Typed access to the Control table by scope.

#include "core/updateaction.h"

#include <QString>

#include <cstdint>

namespace hl {

// In TControlStore, csGlobal and csAll read rows by name alone, csCurrentUser reads rows owned by
// the current user name and csCurrentWindowsUser reads those owned by the current Windows user;
// only csGlobal writes to shared containers are audited and sent.
enum TControlScope { csGlobal, csAll, csCurrentUser, csCurrentWindowsUser };

class IControlStore {
public:
    virtual ~IControlStore() = default;
    virtual QString ReadControlString(
        const QString& container, const QString& name, const QString& def, TControlScope scope)
        = 0;
    virtual int ReadControlInteger(const QString& container, const QString& name, int def, TControlScope scope) = 0;
    virtual std::int64_t ReadControlLargeInt(
        const QString& container, const QString& name, std::int64_t def, TControlScope scope)
        = 0;
    virtual bool ReadControlBool(const QString& container, const QString& name, bool def, TControlScope scope) = 0;
    virtual void WriteControlString(
        const QString& container, const QString& name, const QString& value, TControlScope scope)
        = 0;
    virtual void WriteControlInteger(const QString& container, const QString& name, int value, TControlScope scope) = 0;
    virtual void WriteControlLargeInt(
        const QString& container, const QString& name, std::int64_t value, TControlScope scope)
        = 0;
    virtual void WriteControlBool(const QString& container, const QString& name, bool value, TControlScope scope) = 0;
    virtual void PurgeControlString(const QString& container, const QString& name) = 0;
    virtual bool UpdateControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue,
        const QString& origin, TDBUpdateAction action)
        = 0;
};

// The program-settings object as the Control store sees it: a received change
// of a shared setting has it reload every setting.
class ISettingsReload {
public:
    virtual ~ISettingsReload() = default;
    // TControlStore calls it for a setting changed with uaGUI, before it refreshes the main
    // window's time format and calendar views.
    virtual void LoadIni() = 0;
};

} // namespace hl
