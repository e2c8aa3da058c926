#pragma once
// The user's registry of the programs' earlier generation, kept on this
// system as Registry.ini beside Horalog.ini: one section per key path below
// the current user's root, e.g. "[Software\Vollmark Business Solution\Hora Log]".
// Read only: nothing here ever writes it.

#include "platform/inifile.h"

#include <QString>

namespace hl {

// <generic config folder>/Horalog/Registry.ini
QString RegistryIniFileName();

class TRegistryReader {
public:
    explicit TRegistryReader(QString fileName = RegistryIniFileName());

    // A key exists when its section is in the file (the leading "\" of a key
    // path is optional; letter case does not matter).
    bool KeyExists(const QString& keyPath) const;
    QString ReadString(const QString& keyPath, const QString& name, const QString& def = {}) const;
    int ReadInteger(const QString& keyPath, const QString& name, int def = 0) const;
    bool ReadBool(const QString& keyPath, const QString& name, bool def = false) const;
    bool ValueExists(const QString& keyPath, const QString& name) const;

    const QString& FileName() const { return fIni.FileName(); }

private:
    static QString Section(const QString& keyPath);
    TIniFile fIni;
};

} // namespace hl
