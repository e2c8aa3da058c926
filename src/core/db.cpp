/*
 * Wraps one SQLite connection with prepared statements, a statement cache, transactions that nest
 * as savepoints, and actions held back until commit. TDatabase::open configures SQLite once per
 * process and then opens in the chosen mode. TStatement prepares on a TDatabase and turns each
 * failing SQLite call into EDatabaseError through raise. TTransaction begins IMMEDIATE at the
 * outermost level and otherwise hands over to a TSavepoint. Both trim or run the after-commit
 * queue, so actions registered in a rolled-back scope never run, and those of a committed
 * outermost scope run once the connection is back in autocommit.
 */
#include "core/db.h"

#include <QStringEncoder>

#include <sqlite3.h>

#include <atomic>

namespace hl {

namespace {
    // Counts successful opens across the process; each open stores the next value, so every open
    // gets a distinct serial.
    std::atomic<std::uint64_t> gOpenings { 0 };

    // SQLite counts the memory it takes under a lock of its own, for figures
    // nothing here reads: every bound text of an import paid for it.
    void ConfigureOnce()
    {
        // A function-local static set by a lambda runs this once, thread-safely under C++ rules,
        // however many connections open.
        static const bool configured = [] {
            // Refused (and harmless) when something opened a database first.
            sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
            return true;
        }();
        (void)configured;
    }
} // namespace

// ---------------------------------------------------------------- TDatabase

TDatabase::~TDatabase() { close(); }

void TDatabase::open(const QString& fileName, OpenMode mode)
{
    // Reopening first closes the previous handle, dropping its cached statements and pending
    // actions.
    close();
    ConfigureOnce();
    // A connection is used by the one thread that opened it (the window's,
    // or the service's): SQLite's lock around every call would only cost,
    // about a tenth of an import's time in binding and stepping.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case OpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    sqlite3* db = nullptr;
    const QByteArray name = fileName.toUtf8();
    // On failure SQLite may still hand back a handle that carries the message; it is read, then
    // closed, and closing null is harmless.
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw EDatabaseError(msg, rc);
    }
    // Extended codes give the rc carried by EDatabaseError more detail; the busy timeout retries a
    // lock held by another connection for up to 5 seconds before SQLITE_BUSY.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    fDb = db;
    fFileName = fileName;
    fOpenSerial = ++gOpenings;
}

// Only the main schema is asked; false when no connection is open.
bool TDatabase::isReadOnly() const { return fDb && sqlite3_db_readonly(fDb, "main") == 1; }

void TDatabase::close()
{
    // Pending actions are dropped without being run.
    fAfterCommit.clear();
    fCached.clear(); // statements go before their connection
    if (fDb) {
        // close_v2 defers the real close while a statement outside the cache is still unfinalized.
        sqlite3_close_v2(fDb);
        fDb = nullptr;
    }
}

// Outside a transaction the write has already committed, so the action runs at once. Inside one it
// waits until the outermost commit calls RunAfterCommit; a rollback clears it.
void TDatabase::AfterCommit(std::function<void()> action)
{
    if (!inTransaction()) {
        action();
        return;
    }
    fAfterCommit.push_back(std::move(action));
}

void TDatabase::RunAfterCommit()
{
    // An action may write again and so ask for more: those run in a later round.
    while (!fAfterCommit.empty() && !inTransaction()) {
        // The queue is swapped out before running, so actions that add new ones do not disturb the
        // loop; if an action leaves a transaction open, the loop stops and the new ones wait for
        // that commit.
        std::vector<std::function<void()>> due;
        due.swap(fAfterCommit);
        for (const auto& action : due)
            action();
    }
}

// Always throws: the connection's message when open, else SQLite's generic text for rc, with
// context (the SQL, for prepare and step) appended in parentheses.
void TDatabase::raise(int rc, const QString& context) const
{
    QString msg = fDb ? QString::fromUtf8(sqlite3_errmsg(fDb)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty())
        msg += QStringLiteral(" (") + context + QLatin1Char(')');
    throw EDatabaseError(msg, rc);
}

// sqlite3_exec runs every statement in the text without a callback, so any rows are discarded;
// SQLite's error text is freed before the throw.
void TDatabase::execScript(const QString& sql)
{
    if (!fDb)
        throw EDatabaseError(QStringLiteral("DB is not connected"));
    char* err = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(fDb, text.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw EDatabaseError(msg, rc);
    }
}

// Prepares a fresh statement on every call, binds params positionally from 1, and returns
// sqlite3_changes.
int TDatabase::exec(const QString& sql, std::initializer_list<QVariant> params)
{
    TStatement st(*this, sql);
    int i = 1;
    for (const QVariant& p : params)
        st.bind(i++, p);
    return st.exec();
}

// Reads the first column of the first row only: nullopt when there is no row, an empty QVariant
// when that value is NULL.
std::optional<QVariant> TDatabase::scalar(const QString& sql, std::initializer_list<QVariant> params)
{
    const auto st = cached(sql);
    int i = 1;
    for (const QVariant& p : params)
        st->bind(i++, p);
    if (!st->step())
        return std::nullopt;
    return st->value(0);
}

// One prepared statement is kept per SQL text. While it is in use, for example by an outer loop
// over the same query, a temporary statement is prepared, so the two never share a cursor.
TDatabase::TCachedUse TDatabase::cached(const QString& sql)
{
    auto it = fCached.find(sql);
    if (it == fCached.end())
        it = fCached.emplace(sql, TCachedEntry { std::make_unique<TStatement>(*this, sql) }).first;
    if (it->second.InUse)
        return TCachedUse(std::make_unique<TStatement>(*this, sql));
    return TCachedUse(*it->second.Statement, it->second.InUse);
}

// Example: head "INSERT INTO T VALUES ", row "(?,?)" and rows 3 give "INSERT INTO T VALUES
// (?,?),(?,?),(?,?)"; rows 0 gives the head alone.
QString MultiRowInsert(QStringView head, QStringView row, int rows)
{
    QString sql;
    sql.reserve(head.size() + rows * (row.size() + 1));
    sql.append(head);
    for (int n = 0; n < rows; ++n) {
        if (n > 0)
            sql.append(QLatin1Char(','));
        sql.append(row);
    }
    return sql;
}

int TDatabase::changes() const { return fDb ? sqlite3_changes(fDb) : 0; }

std::int64_t TDatabase::totalChanges() const { return fDb ? sqlite3_total_changes64(fDb) : 0; }

std::int64_t TDatabase::lastInsertRowId() const { return fDb ? sqlite3_last_insert_rowid(fDb) : 0; }

// SQLite leaves autocommit between BEGIN (or an outermost SAVEPOINT) and the end of the
// transaction.
bool TDatabase::inTransaction() const { return fDb && !sqlite3_get_autocommit(fDb); }

// ---------------------------------------------------------------- TStatement

TStatement::TStatement(TDatabase& db, const QString& sql)
    : fDb(&db)
{
    // A failed prepare throws with the SQL text as context.
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("DB is not connected"));
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db.handle(), text.constData(), static_cast<int>(text.size()), &fStmt, nullptr);
    if (rc != SQLITE_OK)
        db.raise(rc, sql);
}

// The source gives up its handle, so only one destructor finalizes it; finalizing null does
// nothing.
TStatement::TStatement(TStatement&& other) noexcept
    : fDb(other.fDb)
    , fStmt(other.fStmt)
{
    other.fStmt = nullptr;
}

TStatement::~TStatement() { sqlite3_finalize(fStmt); }

TStatement& TStatement::bind(int index, std::int64_t value)
{
    const int rc = sqlite3_bind_int64(fStmt, index, value);
    if (rc != SQLITE_OK)
        fDb->raise(rc);
    return *this;
}

TStatement& TStatement::bind(int index, double value)
{
    const int rc = sqlite3_bind_double(fStmt, index, value);
    if (rc != SQLITE_OK)
        fDb->raise(rc);
    return *this;
}

TStatement& TStatement::bind(int index, const QString& value)
{
    if (value.isEmpty())
        return bindUtf8(index, {}); // no copy for nothing
    // Encoded straight into a buffer the statement takes over: the journal
    // and audit texts of an import are bound by the hundred thousand.
    char* utf8 = static_cast<char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(value.size()) * 3 + 1));
    if (!utf8)
        fDb->raise(SQLITE_NOMEM);
    QStringEncoder encoder(QStringEncoder::Utf8);
    const char* end = encoder.appendToBuffer(utf8, value);
    const int rc
        = sqlite3_bind_text64(fStmt, index, utf8, static_cast<sqlite3_uint64>(end - utf8), sqlite3_free, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        fDb->raise(rc);
    return *this;
}

TStatement& TStatement::bindUtf8(int index, QByteArrayView bytes)
{
    // An empty text stays a text, not NULL, as the columns have always held.
    const char* data = bytes.isEmpty() ? "" : bytes.data();
    // SQLITE_STATIC: SQLite does not copy, so the bytes must outlive the binding until reset,
    // rebind or finalize.
    const int rc = sqlite3_bind_text64(
        fStmt, index, data, static_cast<sqlite3_uint64>(bytes.size()), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        fDb->raise(rc);
    return *this;
}

TStatement& TStatement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(fStmt, index);
    if (rc != SQLITE_OK)
        fDb->raise(rc);
    return *this;
}

// Integer and bool types bind as 64-bit integers (true as 1), float types as doubles, and every
// other type as its toString text.
TStatement& TStatement::bind(int index, const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return bindNull(index);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return bind(index, static_cast<std::int64_t>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    default:
        return bind(index, value.toString());
    }
}

TStatement& TStatement::bind(const char* name, const QVariant& value)
{
    // The name includes its prefix, as in ":id"; an unknown name throws instead of binding index
    // 0.
    const int index = sqlite3_bind_parameter_index(fStmt, name);
    if (index == 0)
        throw EDatabaseError(QStringLiteral("Unknown parameter %1").arg(QString::fromUtf8(name)));
    return bind(index, value);
}

bool TStatement::step()
{
    const int rc = sqlite3_step(fStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // raise never returns, so no value follows.
    fDb->raise(rc, QString::fromUtf8(sqlite3_sql(fStmt)));
}

int TStatement::exec()
{
    while (step()) { }
    return fDb->changes();
}

void TStatement::reset()
{
    // Bindings are cleared too, so a reused statement starts with every parameter NULL.
    sqlite3_reset(fStmt);
    sqlite3_clear_bindings(fStmt);
}

int TStatement::columnCount() const { return sqlite3_column_count(fStmt); }

QString TStatement::columnName(int col) const { return QString::fromUtf8(sqlite3_column_name(fStmt, col)); }

// Linear, case-insensitive search; -1 when no column has the name.
int TStatement::columnIndex(const QString& name) const
{
    const int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TStatement::isNull(int col) const { return sqlite3_column_type(fStmt, col) == SQLITE_NULL; }

std::int64_t TStatement::int64(int col) const { return sqlite3_column_int64(fStmt, col); }

double TStatement::real(int col) const { return sqlite3_column_double(fStmt, col); }

QString TStatement::text(int col) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(fStmt, col));
    if (!p)
        return {};
    // The byte count is read after sqlite3_column_text, so it counts the text after any
    // conversion.
    return QString::fromUtf8(p, sqlite3_column_bytes(fStmt, col));
}

QByteArrayView TStatement::utf8(int col) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(fStmt, col));
    // The view points into SQLite's memory and stays valid only until the next step, reset or
    // finalize.
    return p ? QByteArrayView(p, sqlite3_column_bytes(fStmt, col)) : QByteArrayView();
}

QVariant TStatement::value(int col) const
{
    // BLOB columns fall into the text branch.
    switch (sqlite3_column_type(fStmt, col)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(int64(col)));
    case SQLITE_FLOAT:
        return QVariant(real(col));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(text(col));
    }
}

// ---------------------------------------------------------------- TSavepoint

// Savepoints of one name nest: RELEASE and ROLLBACK TO reach the innermost,
// which is the one this object opened as long as they are destroyed in order.

TSavepoint::TSavepoint(TDatabase& db)
    : fDb(db)
    , fAfterCommitMark(db.fAfterCommit.size())
{
    // The queue length at entry was recorded first, so a rollback drops exactly the actions added
    // inside this savepoint.
    fDb.execScript(QStringLiteral("SAVEPOINT HlNested"));
}

TSavepoint::~TSavepoint()
{
    // Without Release, the scope is undone: with 2 queued actions at entry and 5 now, 2 remain;
    // then ROLLBACK TO undoes the writes and RELEASE pops the savepoint.
    if (!fDone) {
        if (fDb.fAfterCommit.size() > fAfterCommitMark)
            fDb.fAfterCommit.resize(fAfterCommitMark);
        try {
            fDb.execScript(QStringLiteral("ROLLBACK TO HlNested"));
            fDb.execScript(QStringLiteral("RELEASE HlNested"));
        } catch (...) {
            // A failed statement may already have ended the transaction.
        }
    }
}

void TSavepoint::Release()
{
    // Inside an outer transaction RELEASE merges the work into it, and RunAfterCommit then does
    // nothing.
    fDb.execScript(QStringLiteral("RELEASE HlNested"));
    fDone = true;
    // Released outside any transaction, it was the commit.
    fDb.RunAfterCommit();
}

// ---------------------------------------------------------------- TTransaction

TTransaction::TTransaction(TDatabase& db)
    : fDb(db)
{
    // Nested scopes get a savepoint, so they can roll back alone; BEGIN IMMEDIATE takes the write
    // lock now, so a conflict shows here after the busy timeout.
    if (fDb.inTransaction())
        fNested.emplace(db);
    else
        fDb.execScript(QStringLiteral("BEGIN IMMEDIATE"));
}

TTransaction::~TTransaction()
{
    if (fDone || fNested)
        return; // a nested one rolls back through its savepoint
    // An outer rollback discards every queued action, including those of released inner
    // savepoints.
    fDb.fAfterCommit.clear();
    try {
        fDb.execScript(QStringLiteral("ROLLBACK"));
    } catch (...) {
        // A failed statement may already have ended the transaction.
    }
}

void TTransaction::commit()
{
    if (fNested) {
        fNested->Release();
        fDone = true;
        return;
    }
    // If COMMIT throws, fDone stays false and the destructor rolls back.
    fDb.execScript(QStringLiteral("COMMIT"));
    fDone = true;
    fDb.RunAfterCommit();
}

} // namespace hl
