#include "core/dbcandidate.h"

#include "core/db.h"
#include "core/schema.h"

#include "platform/filemove.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <exception>
#include <limits>

#include <sys/stat.h>

#include <unistd.h>

namespace hl {

namespace T = DBCandidateTexts;

namespace {

    const QString kVersionQuery = QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Version'");

    // Each part at most nine digits: far beyond any version, and an int.
    const QRegularExpression& VersionPattern()
    {
        static const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QStringLiteral("(0|[1-9][0-9]{0,8})\\.(0|[1-9][0-9]{0,8})")));
        return pattern;
    }

} // namespace

int TDBVersionNumber::Times1000() const
{
    const qint64 thousandths = MinorDigits.left(3).leftJustified(3, u'0').toInt();
    return static_cast<int>(qMin<qint64>(qint64(Major) * 1000 + thousandths, std::numeric_limits<int>::max()));
}

int TDBVersionNumber::Compare(const TDBVersionNumber& other) const
{
    if (Major != other.Major)
        return Major < other.Major ? -1 : 1;
    if (Minor != other.Minor)
        return Minor < other.Minor ? -1 : 1;
    return 0;
}

std::optional<TDBVersionNumber> ParseDBVersionText(const QString& storedText)
{
    const QRegularExpressionMatch m = VersionPattern().match(storedText);
    if (!m.hasMatch())
        return std::nullopt;
    TDBVersionNumber version;
    version.Major = m.captured(1).toInt();
    version.MinorDigits = m.captured(2);
    version.Minor = version.MinorDigits.toInt();
    return version;
}

TDBVersionNumber KnownDBVersion()
{
    TDBVersionNumber known;
    known.Major = kKnownDBVersionTimes1000 / 1000;
    known.Minor = 0;
    known.MinorDigits = QStringLiteral("0");
    return known;
}

std::optional<int> DatabaseVersionTimes1000(const QString& storedText)
{
    const auto version = ParseDBVersionText(storedText);
    if (!version)
        return std::nullopt;
    return version->Times1000();
}

TDatabaseVersion ReadDatabaseVersion(TDatabase& db, const QString& displayName)
{
    TDatabaseVersion result;
    TStatement stored(
        db, QStringLiteral("SELECT CtrlVal, typeof(CtrlVal) FROM Control WHERE CtrlName='Version' LIMIT 1"));
    if (!stored.step())
        return result;
    result.Present = true;
    const QString type = stored.text(1);
    if (type == QLatin1String("null")) {
        result.Problem = T::NullVersion.arg(displayName);
        return result;
    }
    result.Text = stored.text(0);
    // Only text is written; a blob that spells a version is none.
    if (type == QLatin1String("text"))
        result.Number = ParseDBVersionText(result.Text);
    if (!result.Number) {
        result.Problem = T::NoVersionNumber.arg(displayName, result.Text);
        return result;
    }
    result.Times1000 = result.Number->Times1000();
    // Older versions are the migration's to complete.
    if (result.Number->Major >= KnownDBVersion().Major)
        result.Problem = DatabaseSchemaProblem(db, *result.Number, displayName);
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
    const auto version = db.scalar(kVersionQuery);
    if (!version)
        return std::nullopt;
    const auto number = ParseDBVersionText(version->toString());
    return number ? number->Times1000() / 1000.0 : 0.0;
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

QString DatabaseSchemaProblem(TDatabase& db, const TDBVersionNumber& version, const QString& displayName)
{
    if (version.Compare(KnownDBVersion()) > 0)
        return T::NewerVersion.arg(displayName, version.Text(), KnownDBVersion().Text());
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

QString SpecialFileProblem(const QString& fileName)
{
    struct stat st { };
    // Through a symbolic link: what matters is what would be opened.
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    QString kind = T::IsSpecial;
    if (S_ISDIR(st.st_mode))
        kind = T::IsFolder;
    else if (S_ISFIFO(st.st_mode))
        kind = T::IsPipe;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        kind = T::IsDevice;
    else if (S_ISSOCK(st.st_mode))
        kind = T::IsSocket;
    return T::NotADatabase.arg(fileName, kind);
}

namespace {

    // SQLite's own words for what went wrong, without the statement.
    QString FailureWithoutSql(const QString& fileName, const EDatabaseError& e)
    {
        switch (e.code() & 0xff) {
        case SQLITE_NOTADB:
            return T::NotADatabase.arg(fileName, T::NoSQLiteFile);
        case SQLITE_CORRUPT:
            return T::NotADatabase.arg(fileName, T::Damaged.arg(QString::fromUtf8(sqlite3_errstr(e.code()))));
        default:
            return T::Unreadable.arg(fileName, QString::fromUtf8(sqlite3_errstr(e.code())));
        }
    }

    // Reads the file's version as it stands: displayName names it in the
    // texts, fileName is what is opened (the file or its private copy).
    TDatabaseFileCheck InspectOpened(
        const QString& fileName, const QString& displayName, TDatabase::OpenMode mode, bool quickCheck)
    {
        TDatabaseFileCheck check;
        try {
            TDatabase db;
            db.open(fileName, mode);
            if (!db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='Control'"))) {
                check.Problem = T::NotADatabase.arg(displayName, T::NoControlTable);
                return check;
            }
            if (quickCheck) {
                const auto result = db.scalar(QStringLiteral("PRAGMA quick_check"));
                const QString text = result ? result->toString() : QString();
                if (text != QLatin1String("ok")) {
                    check.Problem = T::NotADatabase.arg(displayName, T::Damaged.arg(text));
                    return check;
                }
            }
            check.Version = ReadDatabaseVersion(db, displayName);
            check.Readable = true;
        } catch (const EDatabaseError& e) {
            check.Problem = FailureWithoutSql(displayName, e);
            return check;
        }
        check.Problem = check.Version.Problem;
        if (!check.Version.Present)
            check.Problem = T::NotADatabase.arg(displayName, T::NoVersionRow);
        return check;
    }

    bool HasSQLiteHeader(const QString& fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
    }

} // namespace

TDatabaseFileCheck InspectDatabaseFile(const QString& fileName, bool quickCheck)
{
    TDatabaseFileCheck check;
    check.Problem = SpecialFileProblem(fileName);
    if (!check.Problem.isEmpty())
        return check;
    const QFileInfo info(fileName);
    if (!info.exists()) {
        check.Problem = T::Missing.arg(fileName);
        return check;
    }
    if (info.size() == 0) {
        check.Problem = T::NotADatabase.arg(fileName, T::IsEmpty);
        return check;
    }
    QFile probe(fileName);
    if (!probe.open(QIODevice::ReadOnly)) {
        check.Problem = T::Unreadable.arg(fileName, probe.errorString());
        return check;
    }
    probe.close();
    if (!HasSQLiteHeader(fileName)) {
        check.Problem = T::NotADatabase.arg(fileName, T::NoSQLiteFile);
        return check;
    }
    // A reader of a database in write-ahead mode leaves a log and an index
    // beside it, and only a writer may roll a crash journal back: such a
    // file is read through a copy of its own, so nothing of it changes.
    if (!IsWalDatabase(fileName) && DatabaseJournalFiles(fileName).isEmpty())
        return InspectOpened(fileName, fileName, TDatabase::OpenMode::ReadOnly, quickCheck);
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("inspect.sdb"));
    bool copied = scratch.isValid() && QFile::copy(fileName, copy);
    for (const char* suffix : { "-wal", "-journal" }) {
        const QString beside = fileName + QLatin1String(suffix);
        if (copied && QFileInfo::exists(beside))
            copied = QFile::copy(beside, copy + QLatin1String(suffix));
    }
    if (!copied) {
        check.Problem = T::Unreadable.arg(fileName, QStringLiteral("no private copy could be made"));
        return check;
    }
    return InspectOpened(copy, fileName, TDatabase::OpenMode::ReadWrite, quickCheck);
}

} // namespace hl
