#include "core/dbcandidate.h"

#include "core/db.h"
#include "core/schema.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace hl {

namespace T = DBCandidateTexts;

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
    const auto version = ReadDatabaseFileVersion(fileName);
    if (!version || *version < 2.0)
        return false;
    TDatabase db;
    db.open(fileName, TDatabase::OpenMode::ReadOnly);
    return DatabaseSchemaProblem(db, static_cast<int>(*version * 1000 + 0.5), fileName).isEmpty();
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
        return T::JournalNotResolved.arg(fileName, journals, e.message());
    }
    const QStringList after = DatabaseJournalFiles(fileName);
    if (!after.isEmpty())
        return T::JournalNotResolved.arg(
            fileName, after.join(QStringLiteral(", ")), QStringLiteral("the database is in use"));
    return {};
}

} // namespace hl
