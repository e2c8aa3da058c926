/*
 * Reads an INI file whose sections stand for registry key paths without keeping a key open. Each
 * read takes the key path itself, normalises it with Section and passes it, with the value name
 * and the caller's default, to TIniFile. KeyExists is the one method that reads the file text
 * directly, comparing section headers without regard to case.
 */
#include "platform/registryreader.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace hl {

QString RegistryIniFileName()
{
    return QFileInfo(HoralogIniFileName()).absolutePath() + QStringLiteral("/Registry.ini");
}

TRegistryReader::TRegistryReader(QString fileName)
    : fIni(std::move(fileName))
{
}

QString TRegistryReader::Section(const QString& keyPath)
{
    QString s = keyPath.trimmed();
    while (s.startsWith(QLatin1Char('\\')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('\\')))
        s.chop(1);
    return s;
}

bool TRegistryReader::KeyExists(const QString& keyPath) const
{
    // Opened afresh on each call; an absent or unreadable file has no keys.
    QFile file(fIni.FileName());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString wanted = Section(keyPath);
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // The text between the brackets is normalised like the key path before the comparison.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))
            && Section(line.mid(1, line.size() - 2)).compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString TRegistryReader::ReadString(const QString& keyPath, const QString& name, const QString& def) const
{
    return fIni.ReadString(name, def, Section(keyPath));
}

int TRegistryReader::ReadInteger(const QString& keyPath, const QString& name, int def) const
{
    return fIni.ReadInteger(name, def, Section(keyPath));
}

bool TRegistryReader::ReadBool(const QString& keyPath, const QString& name, bool def) const
{
    return fIni.ReadBool(name, def, Section(keyPath));
}

bool TRegistryReader::ValueExists(const QString& keyPath, const QString& name) const
{
    return fIni.ValueExists(name, Section(keyPath));
}

} // namespace hl
