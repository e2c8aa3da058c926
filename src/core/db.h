#pragma once
// A thin RAII layer over the sqlite3 C API. Every value reaches SQL as a bound
// parameter; SQL texts are fixed strings of this program. Private to core and
// to the code that runs the schema's and the reports' statements: every
// other user reads and writes through core's readers and writers.

#include "core/dberror.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace hl {

class TDatabase;

// A prepared statement. Parameters are 1-based like sqlite3's; named
// parameters (":Name") may be bound by name.
class TStatement {
public:
    TStatement(TDatabase& db, const QString& sql);
    ~TStatement();
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    TStatement(TStatement&& other) noexcept;

    TStatement& bind(int index, std::int64_t value);
    TStatement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    TStatement& bind(int index, double value);
    TStatement& bind(int index, const QString& value);
    TStatement& bind(int index, const char* value) { return bind(index, QString::fromUtf8(value)); }
    TStatement& bindNull(int index);
    // Binds UTF-8 bytes without a copy: the caller keeps them unchanged
    // until the statement has run and its bindings are cleared or bound
    // again. For texts bound by the thousand.
    TStatement& bindUtf8(int index, QByteArrayView bytes);
    TStatement& bind(int index, const QVariant& value);
    TStatement& bind(const char* name, const QVariant& value);

    // Advances to the next row; false when done. Throws on errors.
    bool step();
    // Runs a statement that returns no rows; returns the number of changed rows.
    int exec();
    void reset();

    int columnCount() const;
    QString columnName(int col) const;
    int columnIndex(const QString& name) const; // -1 when absent, case-blind
    bool isNull(int col) const;
    std::int64_t int64(int col) const;
    int integer(int col) const { return static_cast<int>(int64(col)); }
    double real(int col) const;
    QString text(int col) const;
    // The column's UTF-8 bytes, valid until the next step or reset.
    QByteArrayView utf8(int col) const;
    QVariant value(int col) const;

private:
    TDatabase* fDb;
    sqlite3_stmt* fStmt = nullptr;
};

class TDatabase {
public:
    enum class OpenMode { ReadWrite, ReadWriteCreate, ReadOnly };

    TDatabase() = default;
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    // Opening an existing file never creates it unless asked to.
    void open(const QString& fileName, OpenMode mode = OpenMode::ReadWrite);
    void close();
    bool isOpen() const { return fDb != nullptr; }
    QString fileName() const { return fFileName; }
    // The connection cannot write: opened for reading, or SQLite fell back to
    // reading because the file refused writes (it does so without an error).
    bool isReadOnly() const;

    // Runs one or more statements without parameters.
    void execScript(const QString& sql);
    // Runs one statement with positional parameters; returns changed rows.
    int exec(const QString& sql, std::initializer_list<QVariant> params = {});
    // First column of the first row, or nullopt when there is no row. The
    // statement is kept prepared (see cached): look-ups run it line by line.
    std::optional<QVariant> scalar(const QString& sql, std::initializer_list<QVariant> params = {});

    // A statement prepared once per connection for statements that run very
    // often, finalized when the connection closes. It is handed out for one
    // use and reset when that use ends, so it holds no lock in between. Not
    // for long-running reads: a statement asked for while its kept one is in
    // use is prepared afresh for that use.
    class TCachedUse;
    TCachedUse cached(const QString& sql);

    int changes() const;
    // Counts every row this connection has written (rolled back or not)
    // since it was opened: equal counts mean it has written nothing between.
    std::int64_t totalChanges() const;
    // Counts the openings of every connection of the process: what is kept
    // about one database's rows is compared with it to notice another file.
    std::uint64_t openSerial() const { return fOpenSerial; }
    std::int64_t lastInsertRowId() const;
    bool inTransaction() const;
    sqlite3* handle() const { return fDb; }

    [[noreturn]] void raise(int rc, const QString& context = {}) const;

    // Runs action once the changes written so far are durable: at once
    // outside a transaction, else right after the outermost TTransaction
    // commits. A rollback of the transaction or savepoint that was open when
    // it was asked for drops it, so nothing leaves for changes that never
    // were. Actions run in the order asked for.
    void AfterCommit(std::function<void()> action);

private:
    friend class TSavepoint;
    friend class TTransaction;
    void RunAfterCommit();

    sqlite3* fDb = nullptr;
    QString fFileName;
    std::uint64_t fOpenSerial = 0;
    std::vector<std::function<void()>> fAfterCommit;
    struct TCachedEntry {
        std::unique_ptr<TStatement> Statement;
        bool InUse = false;
    };
    std::map<QString, TCachedEntry> fCached;
};

class TDatabase::TCachedUse {
public:
    TCachedUse(TStatement& kept, bool& inUse)
        : fSt(&kept)
        , fInUse(&inUse)
    {
        inUse = true;
    }
    explicit TCachedUse(std::unique_ptr<TStatement> own)
        : fSt(own.get())
        , fOwn(std::move(own))
    {
    }
    ~TCachedUse()
    {
        if (fInUse) {
            fSt->reset();
            *fInUse = false;
        }
    }
    TCachedUse(const TCachedUse&) = delete;
    TCachedUse& operator=(const TCachedUse&) = delete;
    TStatement* operator->() const { return fSt; }
    TStatement& operator*() const { return *fSt; }

private:
    TStatement* fSt;
    bool* fInUse = nullptr;
    std::unique_ptr<TStatement> fOwn;
};

// Rows per statement for inserts written in bulk: the rows share the
// statement's own work (cursors, transaction checks), which costs as much as
// writing a row. A power of two, and far below the limit of bound values.
constexpr size_t kRowsPerInsert = 256;
// The rows of the next statement of a bulk insert: a full statement, else the
// largest power of two left, so runs of any length need few distinct statements.
constexpr size_t NextInsertChunk(size_t left) { return left >= kRowsPerInsert ? kRowsPerInsert : std::bit_floor(left); }
// head + "row, row, ..." with `rows` copies of the parenthesised row.
QString MultiRowInsert(QStringView head, QStringView row, int rows);

// A savepoint: works inside and outside a caller's transaction and rolls
// back its own changes on destruction unless released.
class TSavepoint {
public:
    explicit TSavepoint(TDatabase& db);
    ~TSavepoint();
    TSavepoint(const TSavepoint&) = delete;
    TSavepoint& operator=(const TSavepoint&) = delete;
    void Release();

private:
    TDatabase& fDb;
    // The after-commit actions asked for inside this savepoint start here.
    std::size_t fAfterCommitMark;
    bool fDone = false;
};

// Rolls back on destruction unless committed. Inside an open transaction it
// is a savepoint: its changes are kept or dropped with the outer transaction,
// so a caller can wrap several writes, each with its own transaction, in one.
class TTransaction {
public:
    explicit TTransaction(TDatabase& db);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void commit();

private:
    TDatabase& fDb;
    std::optional<TSavepoint> fNested;
    bool fDone = false;
};

} // namespace hl
