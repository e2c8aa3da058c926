#include "core/dbcandidate.h"

#include "core/db.h"
#include "core/schema.h"

#include "platform/filemove.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <exception>

#include <unistd.h>

namespace hl {

namespace T = DBCandidateTexts;

namespace {

    // Far beyond any version a database will carry, and its thousandths
    // still fit an int.
    constexpr double kLargestVersion = 1e6;

    std::optional<QString> StoredVersionText(TDatabase& db)
    {
        const auto version = db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Version'"));
        if (!version)
            return std::nullopt;
        return version->toString().trimmed();
    }

} // namespace

std::optional<int> DatabaseVersionTimes1000(const QString& storedText)
{
    const QString text = storedText.trimmed();
    bool ok = false;
    const double v = text.toDouble(&ok); // "." whatever the user's locale
    if (!ok) {
        // A number out of range ("1e999") is refused as text is, but it is
        // no older version; nor is any spelling of infinity.
        static const QRegularExpression number(
            QStringLiteral("^[+-]?(([0-9]+\\.?[0-9]*|\\.[0-9]+)(e[+-]?[0-9]+)?|inf(inity)?|nan)$"),
            QRegularExpression::CaseInsensitiveOption);
        if (std::isinf(v) || number.match(text).hasMatch())
            return std::nullopt;
        return 0;
    }
    if (!std::isfinite(v) || v < 0 || v > kLargestVersion)
        return std::nullopt;
    return static_cast<int>(std::trunc(v * 1000));
}

TDatabaseVersion ReadDatabaseVersion(TDatabase& db, const QString& displayName)
{
    TDatabaseVersion result;
    const auto text = StoredVersionText(db);
    if (!text)
        return result;
    result.Present = true;
    result.Text = *text;
    const auto times1000 = DatabaseVersionTimes1000(*text);
    if (!times1000) {
        result.Problem = T::NoVersionNumber.arg(displayName, *text);
        return result;
    }
    result.Times1000 = *times1000;
    // Older versions are the migration's to complete.
    if (result.Times1000 >= 2000)
        result.Problem = DatabaseSchemaProblem(db, result.Times1000, displayName);
    return result;
}

TDatabaseVersion CheckDatabaseFileVersion(const QString& fileName)
{
    TDatabase db;
    db.open(fileName, TDatabase::OpenMode::ReadOnly);
    return ReadDatabaseVersion(db, fileName);
}

namespace {

    // Why the system refuses writes to the file or new files beside it (its
    // journal); empty when it does not. folderName: gets the folder when the
    // folder is the cause.
    QString WriteRefusal(const QString& fileName, QString* folderName)
    {
        if (::access(QFile::encodeName(fileName).constData(), W_OK) != 0)
            return SystemErrorText(errno);
        const QString folder = QFileInfo(fileName).absolutePath();
        QString error;
        if (!FolderIsWritable(folder, &error)) {
            *folderName = folder;
            return error;
        }
        return {};
    }

} // namespace

QString DatabaseWriteProblem(const QString& fileName, TDatabase* db)
{
    // Asked of the system first: it knows why (a read-only file system, the
    // file's mode), where SQLite only notices at the first write.
    QString folder;
    const QString refusal = WriteRefusal(fileName, &folder);
    if (!refusal.isEmpty())
        return folder.isEmpty() ? T::NotWritable.arg(fileName, refusal)
                                : T::FolderNotWritable.arg(fileName, folder, refusal);
    if (db && db->isOpen() && db->isReadOnly())
        return T::NotWritable.arg(fileName, T::OpenedReadOnly);
    return {};
}

std::optional<double> ReadDatabaseFileVersion(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return std::nullopt;
    TDatabase db;
    db.open(fileName, TDatabase::OpenMode::ReadOnly);
    const auto version = db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Version'"));
    if (!version)
        return std::nullopt;
    bool ok = false;
    const double v = version->toString().trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

bool IsUsableDatabaseFile(const QString& fileName)
{
    try {
        return ReadDatabaseFileVersion(fileName).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

bool IsValidDatabaseFile(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    const TDatabaseVersion version = CheckDatabaseFileVersion(fileName);
    return version.Present && version.Problem.isEmpty() && version.Times1000 >= 2000;
}

QString DatabaseVersionText(int versionTimes1000)
{
    return QStringLiteral("%1.%2").arg(versionTimes1000 / 1000).arg((versionTimes1000 % 1000) / 100);
}

QString DatabaseSchemaProblem(TDatabase& db, int versionTimes1000, const QString& displayName)
{
    if (versionTimes1000 > kKnownDBVersionTimes1000)
        return T::NewerVersion.arg(
            displayName, DatabaseVersionText(versionTimes1000), DatabaseVersionText(kKnownDBVersionTimes1000));
    TStatement st(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"));
    for (const QString& table : SchemaTableNames()) {
        st.bind(1, table);
        const bool present = st.step();
        st.reset();
        if (!present)
            return T::MissingTable.arg(displayName, table);
    }
    return {};
}

QStringList DatabaseJournalFiles(const QString& fileName)
{
    QStringList found;
    for (const char* suffix : { "-journal", "-wal" }) {
        const QFileInfo info(fileName + QLatin1String(suffix));
        if (info.exists() && info.size() > 0)
            found << info.filePath();
    }
    return found;
}

namespace {

    // The file header says write-ahead logging (read and write version 2).
    bool IsWalDatabase(const QString& fileName)
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray header = file.read(20);
        return header.size() == 20 && header.startsWith(QByteArrayLiteral("SQLite format 3")) && header[18] == 2
            && header[19] == 2;
    }

} // namespace

QString ResolveDatabaseJournal(const QString& fileName)
{
    const QStringList before = DatabaseJournalFiles(fileName);
    if (!QFileInfo(fileName).isFile() || (before.isEmpty() && !IsWalDatabase(fileName)))
        return {};
    const QString journals = before.isEmpty() ? fileName + QStringLiteral("-wal") : before.join(QStringLiteral(", "));
    try {
        TDatabase db;
        // Only a writer may roll a hot journal back or checkpoint a log.
        db.open(fileName, TDatabase::OpenMode::ReadWrite);
        // The first read rolls a hot journal back. A log is copied into the
        // file as the database returns to this program's own rollback
        // journal: a reader of a database in WAL mode would leave a new log
        // beside it.
        db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        const auto mode = db.scalar(QStringLiteral("PRAGMA journal_mode"));
        if (mode && mode->toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
            db.scalar(QStringLiteral("PRAGMA journal_mode=DELETE"));
        db.close();
    } catch (const EDatabaseError& e) {
        // The system's reason where it has one: SQLite's own words for a
        // refused write ("attempt to write a readonly database") tell the
        // user nothing about what to change.
        QString folder;
        QString reason = WriteRefusal(fileName, &folder);
        if (!folder.isEmpty())
            reason = QStringLiteral("%1: %2").arg(folder, reason);
        return T::JournalNotResolved.arg(fileName, journals, reason.isEmpty() ? e.message() : reason);
    }
    const QStringList after = DatabaseJournalFiles(fileName);
    if (!after.isEmpty())
        return T::JournalNotResolved.arg(
            fileName, after.join(QStringLiteral(", ")), QStringLiteral("the database is in use"));
    return {};
}

} // namespace hl
