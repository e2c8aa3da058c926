#pragma once
// Horalog.ini: the small settings file that both programs share. Its keys sit
// under a section with an empty name ("[]"), which QSettings cannot express,
// so it has its own reader and writer here.

#include <QString>
#include <QStringList>

namespace hl {

// Full name of Horalog.ini: <generic config folder>/Horalog/Horalog.ini, the
// same for both programs whatever each executable is called.
QString HoralogIniFileName();

// The default folder of the database file (the common application-data folder).
QString DefaultDatabaseFolder();

// Reader and writer of one ini file. Every call reads (and a write rewrites)
// the file, so two programs working on it see each other's changes. Section and
// key names compare without regard to letter case; values are trimmed, and a
// value enclosed in matching quotes loses them, as the classic ini routines do.
// Lines of other sections and keys are kept as they stand.
class TIniFile {
public:
    explicit TIniFile(QString fileName = HoralogIniFileName());

    const QString& FileName() const { return fFileName; }
    bool Exists() const;

    QString ReadString(const QString& key, const QString& def = {}, const QString& section = {}) const;
    // Integer value; the default when missing or not a number ("$" prefix = hex).
    int ReadInteger(const QString& key, int def = 0, const QString& section = {}) const;
    // Boolean value: a non-zero integer is true; the default when missing or not a number.
    bool ReadBool(const QString& key, bool def = false, const QString& section = {}) const;
    bool ValueExists(const QString& key, const QString& section = {}) const;

    // Writes the value, creating the file (and its folder) when needed; the
    // file is readable by its owner only. Throws std::runtime_error when the
    // file cannot be written or the key, value or section holds a control
    // character (a line break would smuggle in other lines).
    void WriteString(const QString& key, const QString& value, const QString& section = {});
    void WriteInteger(const QString& key, int value, const QString& section = {});
    // Stored as "1" or "0".
    void WriteBool(const QString& key, bool value, const QString& section = {});
    // Removes the key; nothing happens when it does not exist.
    void DeleteKey(const QString& key, const QString& section = {});

private:
    QStringList ReadLines() const;
    void WriteLines(const QStringList& lines);
    QString fFileName;
};

// Shortcuts on Horalog.ini under the empty section.
QString IniReadString(const QString& key, const QString& def = {});
void IniWriteString(const QString& key, const QString& value);

} // namespace hl
