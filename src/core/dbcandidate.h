#pragma once
// Looking at a database file the user offers (another folder, a backup to
// restore, a wizard's target) without touching it and without moving the data
// module's own connection: a second, read-only connection that is closed again.
// Also the last look before a file is replaced or copied: what a crash left
// beside it (a rollback journal or a write-ahead log) is resolved first.

#include <QString>
#include <QStringList>

#include <optional>

namespace hl {

class TDatabase;

// The newest database version this program knows, times 1000.
constexpr int kKnownDBVersionTimes1000 = 2000;

namespace DBCandidateTexts {
    inline const QString NewerVersion = QStringLiteral("The database %1 has version %2, newer than version %3 that "
                                                       "this program knows. Please install the newer Horalog");
    inline const QString MissingTable = QStringLiteral("The database %1 is incomplete: the table %2 is missing");
    inline const QString JournalNotResolved
        = QStringLiteral("The database %1 has a crash journal (%2) that could not be rolled back: %3");
    inline const QString NoVersionNumber
        = QStringLiteral("The database %1 has the version \"%2\", which is no version of a Horalog database");
    inline const QString NullVersion = QStringLiteral(
        "The database %1 has an empty version entry (NULL), which is no version of a Horalog database");
    inline const QString NotWritable = QStringLiteral("The database %1 cannot be written: %2");
    inline const QString FolderNotWritable
        = QStringLiteral("The database %1 cannot be written: its folder %2 does not take new files (%3)");
    inline const QString OpenedReadOnly = QStringLiteral("the system opened it for reading only");
    // A file that a job must not work on or swap in.
    inline const QString NotADatabase = QStringLiteral("%1 is not a Horalog database: %2");
    inline const QString IsFolder = QStringLiteral("it is a folder");
    inline const QString IsPipe = QStringLiteral("it is a named pipe");
    inline const QString IsDevice = QStringLiteral("it is a device");
    inline const QString IsSocket = QStringLiteral("it is a socket");
    inline const QString IsSpecial = QStringLiteral("it is no ordinary file");
    inline const QString IsEmpty = QStringLiteral("the file is empty");
    inline const QString NoSQLiteFile = QStringLiteral("it is no database file at all");
    inline const QString Damaged = QStringLiteral("it is damaged (%1)");
    inline const QString NoControlTable = QStringLiteral("it has no Control table");
    inline const QString NoVersionRow = QStringLiteral("it has no version entry");
    inline const QString Missing = QStringLiteral("The database %1 does not exist");
    inline const QString Unreadable = QStringLiteral("The database %1 cannot be read: %2");
} // namespace DBCandidateTexts

// A version as this program writes it: major "." minor, each a whole number
// written without leading zeros ("2.0", "1.5", "8.99999").
struct TDBVersionNumber {
    int Major = 0;
    int Minor = 0;
    // The digits after the point as written: the decimal reading of the
    // version (times 1000) and the text shown come from them.
    QString MinorDigits;
    QString Text() const { return QStringLiteral("%1.%2").arg(Major).arg(MinorDigits); }
    int Times1000() const;
    // Negative, 0 or positive as this version is older than, the same as or
    // newer than the other.
    int Compare(const TDBVersionNumber& other) const;
};

// The stored text as a version; nullopt for any text this program never
// writes ("2.0 ", "2", "2,0", "2.00", "3.0-beta", "1e3", "inf", ...): such a
// file is refused, never taken for an older one.
std::optional<TDBVersionNumber> ParseDBVersionText(const QString& storedText);

// The version this program knows.
TDBVersionNumber KnownDBVersion();

// The stored text as the version times 1000 (DBVers); nullopt as above.
std::optional<int> DatabaseVersionTimes1000(const QString& storedText);

// The Control row "Version" of the file as a number (0 when its text is
// no version); nullopt when the file is missing or has no such row. Throws
// EDatabaseError when the file cannot be opened or queried (no database, no
// Control table).
std::optional<double> ReadDatabaseFileVersion(const QString& fileName);

// What the Control row "Version" of an open database says.
struct TDatabaseVersion {
    // The row exists (a file without it is no database of this program).
    bool Present = false;
    // Its text as stored, and the version times 1000 (0 when unusable).
    QString Text;
    int Times1000 = 0;
    // The text is a version this program writes (older, the same or newer).
    std::optional<TDBVersionNumber> Number;
    // Why this program cannot work on the database: the version is no
    // version, newer than this program's, or (from version 2.0 on) a table
    // of the schema is missing. Empty when it can, or when the version is
    // older (the migration's to complete).
    QString Problem;
};

// Reads and judges the version of an open database; displayName names it in
// the problem text. Throws EDatabaseError when the Control table cannot be read.
TDatabaseVersion ReadDatabaseVersion(TDatabase& db, const QString& displayName);

// The same on a file, opened read-only here, named by its path in the text.
// Throws EDatabaseError when the file cannot be opened or read.
TDatabaseVersion CheckDatabaseFileVersion(const QString& fileName);

// The look a job takes at a database before it works on it or puts it in
// place: never throws, never writes, never opens anything but an ordinary
// file, and leaves every file as it was (a database with a write-ahead log
// or a crash journal is read through a private copy).
struct TDatabaseFileCheck {
    // The version, when the Control table could be read.
    TDatabaseVersion Version;
    bool Readable = false;
    // Why a job must not work on the file, in words without SQL: missing,
    // no database, damaged, no version entry, a version that is none or is
    // newer, a table missing. Empty when it may.
    QString Problem;
};
// quickCheck: SQLite's quick check must pass too (a file about to take the
// live name).
TDatabaseFileCheck InspectDatabaseFile(const QString& fileName, bool quickCheck = false);

// Why the path cannot be a database file: it is a folder, a pipe, a device
// (told before anything opens it: a pipe would block). Empty for an
// ordinary file or nothing at all.
QString SpecialFileProblem(const QString& fileName);

// Why the program cannot write to the database file it is about to work on:
// the file or its folder refuses writes (a read-only file system, the file's
// mode, another owner), or SQLite opened db for reading only. Empty when it
// can write. db: the open connection to the file, or null.
QString DatabaseWriteProblem(const QString& fileName, TDatabase* db = nullptr);

// A database the data module's check would accept: the file exists and has a
// Control row "Version". Never throws.
bool IsUsableDatabaseFile(const QString& fileName);

// A database fit to be restored: its version is 2 or higher, known to this
// program, and it holds every table of the schema. Throws as
// ReadDatabaseFileVersion does.
bool IsValidDatabaseFile(const QString& fileName);

// Why this program cannot work on a database of version 2.0 or newer: its
// version is newer than this program's, or a table of the schema is missing.
// Empty when it can. displayName names the database in the text.
QString DatabaseSchemaProblem(TDatabase& db, const TDBVersionNumber& version, const QString& displayName);

// The rollback journal and write-ahead log of a database file that exist and
// hold something.
QStringList DatabaseJournalFiles(const QString& fileName);

// Lets SQLite itself resolve what a crash left beside the database file: a
// hot rollback journal is rolled back, a write-ahead log checkpointed into
// the file. Afterwards neither remains, so the file may be moved, replaced or
// copied on its own. Empty when done (or nothing was there); otherwise the
// text of why not (the file read-only, in use by another program, ...).
QString ResolveDatabaseJournal(const QString& fileName);

} // namespace hl
