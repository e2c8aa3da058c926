#pragma once
// The read-only stand-in for the user's registry of the version-1
// installation: Registry.ini beside Horalog.ini, one section per key path
// below HKEY_CURRENT_USER, such as [Software\Vollmark Business Solution\Hora Log]
// and its subkey [Software\Vollmark Business Solution\Hora Log\Calendar].
// Nothing here ever writes.

#include "platform/inifile.h"

#include <QString>

#include <optional>

namespace hl {

// <generic config folder>/Horalog/Registry.ini
QString RegistryIniFileName();

class TRegistryReader {
public:
    explicit TRegistryReader(const QString& fileName = RegistryIniFileName());

    // Key paths may start with a backslash and use either slash.
    // Opens the key for reading; false when the file has no such section.
    bool OpenKeyReadOnly(const QString& keyPath);
    void CloseKey();
    const QString& CurrentPath() const { return fCurrent; }
    bool KeyExists(const QString& keyPath) const;

    // Values of the open key.
    bool ValueExists(const QString& name) const;
    std::optional<QString> ReadString(const QString& name) const;
    // A number, stored as such or as text; nothing when missing or not a number.
    std::optional<qint64> ReadInteger(const QString& name) const;
    // An integer other than 0.
    std::optional<bool> ReadBool(const QString& name) const;

    // The normalised section name of a key path.
    static QString SectionOf(const QString& keyPath);

private:
    TIniFile fIni;
    QString fCurrent;
};

} // namespace hl
