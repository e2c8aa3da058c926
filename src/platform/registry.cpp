/*
 * Reads an INI file whose sections stand for registry key paths. SectionOf normalises a key path.
 * KeyExists scans the file's section headers without regard to case. OpenKeyReadOnly checks the
 * key and keeps its section in fCurrent. The value readers then ask TIniFile for names in that
 * section. With no key open, fCurrent is empty and every value reads as missing, so a key must be
 * opened before values are read.
 */
#include "platform/registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace hl {

QString RegistryIniFileName()
{
    // Registry.ini lies in the same folder as the file named by HoralogIniFileName.
    return QFileInfo(HoralogIniFileName()).absolutePath() + QStringLiteral("/Registry.ini");
}

TRegistryReader::TRegistryReader(const QString& fileName)
    : fIni(fileName)
{
}

// Trims blanks, turns every slash into a backslash and strips backslashes at both ends; the letter
// case is kept. Example: " /Software/Hora Log/ " becomes "Software\Hora Log".
QString TRegistryReader::SectionOf(const QString& keyPath)
{
    QString path = keyPath.trimmed();
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

bool TRegistryReader::KeyExists(const QString& keyPath) const
{
    // The file is opened afresh on each call, and a file that is absent or unreadable has no keys.
    QFile file(fIni.FileName());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString wanted = SectionOf(keyPath);
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // A line counts as a header only when it is bracketed after trimming; its inner text is
        // normalised like the key path, so "[\Software\Hora Log]" matches "software/hora log".
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))
            && SectionOf(line.mid(1, line.size() - 2)).compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool TRegistryReader::OpenKeyReadOnly(const QString& keyPath)
{
    if (!KeyExists(keyPath))
        return false;
    // Only a key that exists replaces the open one; on failure the previous key stays open.
    fCurrent = SectionOf(keyPath);
    return true;
}

void TRegistryReader::CloseKey() { fCurrent.clear(); }

bool TRegistryReader::ValueExists(const QString& name) const
{
    // With no open key this is false, and every reader below returns nothing.
    return !fCurrent.isEmpty() && fIni.ValueExists(name, fCurrent);
}

std::optional<QString> TRegistryReader::ReadString(const QString& name) const
{
    if (!ValueExists(name))
        return std::nullopt;
    // The empty default is never returned here, since the value was checked just above.
    return fIni.ReadString(name, {}, fCurrent);
}

std::optional<qint64> TRegistryReader::ReadInteger(const QString& name) const
{
    const auto text = ReadString(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Trimmed first, so " 42 " reads as 42; "4x" or an empty text gives nothing.
    const qint64 v = text->trimmed().toLongLong(&ok);
    if (ok)
        return v;
    return std::nullopt;
}

std::optional<bool> TRegistryReader::ReadBool(const QString& name) const
{
    const auto v = ReadInteger(name);
    if (!v)
        return std::nullopt;
    // Example: "2" gives true, "0" gives false, and "yes" gives nothing, because it is not an
    // integer.
    return *v != 0;
}

} // namespace hl
