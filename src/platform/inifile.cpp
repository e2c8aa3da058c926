/*
 * Reads and rewrites an ini file as a list of lines. ReadLines decodes the whole file, FindKey
 * finds a section's key by scanning those lines, and each write edits the list and hands it to
 * WriteLines, which replaces the file through QSaveFile. Nothing is kept between calls but the
 * file name, so each call sees the file as it is on disk. Lines above the first section header
 * belong to no section and are never found, not even for the empty section.
 */
#include "platform/inifile.h"

#include "platform/filemove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <optional>
#include <stdexcept>

namespace hl {

QString HoralogIniFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Horalog/Horalog.ini");
}

QString DefaultDatabaseFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Vollmark Datavell/Horalog");
}

namespace {

    // "[name]" -> name, otherwise nothing.
    std::optional<QString> SectionOf(const QString& line)
    {
        const QString t = line.trimmed();
        // Both "[]" and "[ ]" give the empty name that the shared keys use, because the name
        // inside the brackets is trimmed too.
        if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
            return t.mid(1, t.size() - 2).trimmed();
        return std::nullopt;
    }

    bool IsComment(const QString& line)
    {
        const QString t = line.trimmed();
        // Blank lines count as comments, so the key search skips them; only ';' starts a comment.
        return t.isEmpty() || t.startsWith(u';');
    }

    // Splits "key=value"; false for lines without "=".
    bool SplitEntry(const QString& line, QString& key, QString& value)
    {
        // Only the first '=' splits, so "Path=a=b" gives key Path and value "a=b".
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            return false;
        key = line.left(eq).trimmed();
        value = line.mid(eq + 1).trimmed();
        return true;
    }

    QString Unquote(const QString& v)
    {
        // Both ends must hold the same quote: "'abc'" gives abc, while a mixed pair or a lone
        // quote character stays as it is.
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
            return v.mid(1, v.size() - 2);
        return v;
    }

    bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

    // Index of the key's line within the section, or -1; sectionLine gets the index
    // of the section header (-1 when the section is missing) and sectionEnd the
    // index after the section's last non-empty line.
    qsizetype FindKey(const QStringList& lines, const QString& section, const QString& key,
        qsizetype* sectionLine = nullptr, qsizetype* sectionEnd = nullptr)
    {
        qsizetype found = -1;
        qsizetype header = -1;
        qsizetype end = -1;
        bool inSection = false;
        // A section name may appear more than once. The header is its first occurrence, the key is
        // the first match in any occurrence, and the end follows the last non-empty line of the
        // last occurrence. For "[]", "a=1", "", "[x]" and the empty section: header 0, end 2, so a
        // new entry goes right after a=1.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (const auto s = SectionOf(lines[i])) {
                inSection = SameName(*s, section);
                if (inSection && header < 0)
                    header = i;
                continue;
            }
            if (!inSection)
                continue;
            if (!lines[i].trimmed().isEmpty())
                end = i + 1;
            if (found >= 0 || IsComment(lines[i]))
                continue;
            QString k, v;
            if (SplitEntry(lines[i], k, v) && SameName(k, key))
                found = i;
        }
        if (sectionLine)
            *sectionLine = header;
        if (sectionEnd)
            *sectionEnd = end < 0 ? header + 1 : end;
        return found;
    }

    // A line break (or any control character) in a value would start a new line
    // of the file: a section or key of somebody else's choosing.
    bool HasControlCharacter(const QString& text)
    {
        // Other_Control covers tabs as well as line breaks, so a tab in a value is refused too.
        for (const QChar c : text)
            if (c.category() == QChar::Other_Control)
                return true;
        return false;
    }

} // namespace

TIniFile::TIniFile(QString fileName)
    : fFileName(std::move(fileName))
{
}

bool TIniFile::Exists() const { return QFileInfo::exists(fFileName); }

QStringList TIniFile::ReadLines() const
{
    QFile f(fFileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    // A leading byte-order mark is dropped and CRLF becomes LF, so a file saved with either splits
    // into the same lines.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // The final newline that WriteLines adds would leave an empty last element; dropping it keeps
    // a read and rewrite from adding a blank line each time.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

void TIniFile::WriteLines(const QStringList& lines)
{
    const QFileInfo info(fFileName);
    // The folder is made for the user alone, as the file is: it holds the
    // cloud account's key (an existing folder keeps the mode it has).
    QString folderError;
    if (!MakeFolderPath(info.absolutePath(), &folderError))
        throw std::runtime_error(
            QStringLiteral("Cannot create %1: %2").arg(info.absolutePath(), folderError).toStdString());
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file whole.
    QSaveFile f(fFileName);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(fFileName, f.errorString()).toStdString());
    // The file holds the cloud account's key: for the user's eyes only.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray data;
    for (const QString& line : lines) {
        data += line.toUtf8();
        data += '\n';
    }
    f.write(data);
    if (!f.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(fFileName, f.errorString()).toStdString());
}

bool TIniFile::ValueExists(const QString& key, const QString& section) const
{
    return FindKey(ReadLines(), section, key) >= 0;
}

QString TIniFile::ReadString(const QString& key, const QString& def, const QString& section) const
{
    const QStringList lines = ReadLines();
    const qsizetype i = FindKey(lines, section, key);
    if (i < 0)
        return def;
    QString k, v;
    SplitEntry(lines[i], k, v);
    return Unquote(v);
}

int TIniFile::ReadInteger(const QString& key, int def, const QString& section) const
{
    const QString text = ReadString(key, QString(), section).trimmed();
    if (text.isEmpty())
        return def;
    bool ok = false;
    int value = 0;
    // "$1F" and "0x1f" both give 31; "12abc" fails and gives def.
    if (text.startsWith(u'$'))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : def;
}

bool TIniFile::ReadBool(const QString& key, bool def, const QString& section) const
{
    // "2" or "-1" read as true; a missing or non-numeric value returns def as 1 or 0.
    return ReadInteger(key, def ? 1 : 0, section) != 0;
}

void TIniFile::WriteString(const QString& key, const QString& value, const QString& section)
{
    if (HasControlCharacter(value) || HasControlCharacter(key) || HasControlCharacter(section))
        throw std::runtime_error(QStringLiteral("Cannot write %1: the value of %2 contains a control character")
                                     .arg(fFileName, key)
                                     .toStdString());
    QStringList lines = ReadLines();
    qsizetype header = -1;
    qsizetype end = -1;
    const qsizetype i = FindKey(lines, section, key, &header, &end);
    const QString entry = key + u'=' + value;
    // An existing line is rewritten with the caller's spelling of the key, dropping the old line's
    // spacing and quotes. A new key goes after the section's last non-empty line. A new section is
    // appended, after a blank line when needed: "[]", "A=1" plus key B in x gives "[]", "A=1", "",
    // "[x]", "B=2".
    if (i >= 0) {
        lines[i] = entry;
    } else if (header >= 0) {
        lines.insert(end, entry);
    } else {
        if (!lines.isEmpty() && !lines.back().trimmed().isEmpty())
            lines.append(QString());
        lines.append(u'[' + section + u']');
        lines.append(entry);
    }
    WriteLines(lines);
}

void TIniFile::WriteInteger(const QString& key, int value, const QString& section)
{
    WriteString(key, QString::number(value), section);
}

void TIniFile::WriteBool(const QString& key, bool value, const QString& section)
{
    WriteString(key, value ? QStringLiteral("1") : QStringLiteral("0"), section);
}

void TIniFile::DeleteKey(const QString& key, const QString& section)
{
    QStringList lines = ReadLines();
    const qsizetype i = FindKey(lines, section, key);
    // A missing key leaves the file untouched. Only the first match is removed, so a later line
    // with the same key in that section becomes the one read.
    if (i < 0)
        return;
    lines.removeAt(i);
    WriteLines(lines);
}

QString IniReadString(const QString& key, const QString& def) { return TIniFile().ReadString(key, def); }

void IniWriteString(const QString& key, const QString& value) { TIniFile().WriteString(key, value); }

} // namespace hl
