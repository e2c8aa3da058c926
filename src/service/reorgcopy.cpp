/*
 * Copies a database into a prepared one table by table. CopyDatabase opens both files and starts a
 * transaction on the destination, and TCopier::Run then walks a fixed list of tables. For each
 * table a TTablePair prepares SELECT * on the source and a positional INSERT on the destination;
 * TRawStatement hands each column's sqlite3_value straight to the insert, and a per-table lambda
 * rebinds the columns that change. Rows are dropped by the TReorgChoices date and id sets, Control
 * names get a prefix, journal durations are recomputed and old audit rows are left out. CopyPers
 * must run before CopyPTime, which keeps only the persons that CopyPers recorded.
 */
#include "service/reorgcopy.h"

#include "core/db.h"
#include "core/encodings.h"

#include <QLocale>
#include <QStringList>

#include <sqlite3.h>

#include <functional>
#include <optional>

namespace hl {

namespace {

    // Prefix of Control rows kept back from before a reorganisation. Source rows already carrying
    // it are not copied, so only the generation made by this copy remains.
    const QString sBeforeReorg = QStringLiteral("BeforeReorg.");
    // Number of journal rows copied between two calls of the Progress callback.
    constexpr int kProgressEvery = 50;

    // A statement that hands column values straight to another statement: the
    // copy moves millions of values, and each one through a QVariant would
    // cost more than the rest of the copy.
    class TRawStatement {
    public:
        // Prepares the SQL as UTF-8 with its exact byte length. A failing prepare goes to db.raise
        // together with the SQL text.
        TRawStatement(TDatabase& db, const QString& sql)
            : fDb(db)
        {
            const QByteArray text = sql.toUtf8();
            const int rc
                = sqlite3_prepare_v2(db.handle(), text.constData(), static_cast<int>(text.size()), &fStmt, nullptr);
            if (rc != SQLITE_OK)
                db.raise(rc, sql);
        }
        ~TRawStatement() { sqlite3_finalize(fStmt); }
        TRawStatement(const TRawStatement&) = delete;
        TRawStatement& operator=(const TRawStatement&) = delete;

        // Returns true while a row is available and false once the statement is done; any other
        // result code goes to fDb.raise.
        bool Step()
        {
            const int rc = sqlite3_step(fStmt);
            if (rc == SQLITE_ROW)
                return true;
            if (rc != SQLITE_DONE)
                fDb.raise(rc);
            return false;
        }
        // Runs an insert once and resets it so it can run again. SQLite keeps bindings across a
        // reset, which is harmless here because CopyRow rebinds every column for each row.
        void Exec()
        {
            Step();
            sqlite3_reset(fStmt);
        }
        int ColumnCount() const { return sqlite3_column_count(fStmt); }
        QString ColumnName(int col) const { return QString::fromUtf8(sqlite3_column_name(fStmt, col)); }
        // Like FindColumn, but throws EDatabaseError naming the field; it is used for columns the
        // copy cannot do without.
        int Column(const QString& name) const
        {
            const int col = FindColumn(name);
            if (col < 0)
                throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
            return col;
        }
        // -1 when the table has no such column.
        int FindColumn(const QString& name) const
        {
            // Compares names without regard to case over the statement's result columns; the first
            // match wins.
            for (int i = 0; i < ColumnCount(); ++i)
                if (ColumnName(i).compare(name, Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        }
        // The returned value is only valid until this statement steps again, so CopyRow binds it
        // before the source moves to the next row.
        sqlite3_value* Value(int col) const { return sqlite3_column_value(fStmt, col); }
        qint64 Int(int col) const { return sqlite3_column_int64(fStmt, col); }
        double Real(int col) const { return sqlite3_column_double(fStmt, col); }
        QString Text(int col) const
        {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(fStmt, col));
            // A NULL column gives a null QString. The length comes from sqlite3_column_bytes
            // rather than from a terminating zero.
            return p ? QString::fromUtf8(p, sqlite3_column_bytes(fStmt, col)) : QString();
        }

        // col is 0-based, like the column reads, while SQLite parameters count from 1; hence col +
        // 1, so source column i feeds insert parameter i.
        void BindValue(int col, sqlite3_value* v) { Check(sqlite3_bind_value(fStmt, col + 1, v)); }
        void BindInt(int col, qint64 v) { Check(sqlite3_bind_int64(fStmt, col + 1, v)); }
        void BindNull(int col) { Check(sqlite3_bind_null(fStmt, col + 1)); }
        bool IsEmptyText(int col) const
        {
            // True only for a TEXT value of zero bytes; NULL and values of other types give false.
            return sqlite3_column_type(fStmt, col) == SQLITE_TEXT && sqlite3_column_bytes(fStmt, col) == 0;
        }
        void BindText(int col, const QString& v)
        {
            const QByteArray b = v.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because b is destroyed when BindText
            // returns.
            Check(sqlite3_bind_text(fStmt, col + 1, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT));
        }

    private:
        void Check(int rc)
        {
            if (rc != SQLITE_OK)
                fDb.raise(rc);
        }
        TDatabase& fDb;
        sqlite3_stmt* fStmt = nullptr;
    };

    // One table pair: the source in stored order, the destination's insert over
    // as many of its columns, by position, as the source row has.
    class TTablePair {
    public:
        // Src must stay declared before Dst: members are initialised in declaration order, and
        // Dst's insert is built from Src.ColumnCount().
        TTablePair(TDatabase& source, TDatabase& dest, const QString& table)
            : Src(source, QStringLiteral("SELECT * FROM ") + table)
            , Dst(dest, InsertSql(dest, table, Src.ColumnCount()))
        {
        }
        // Copies the current source row, with the given columns replaced.
        void CopyRow(const std::function<void(TRawStatement&)>& replace = {})
        {
            // Every parameter is rebound from the source before replace runs. Replace's bindings
            // therefore win, and no value from the previous row is left behind.
            for (int i = 0; i < Src.ColumnCount(); ++i)
                Dst.BindValue(i, Src.Value(i));
            if (replace)
                replace(Dst);
            Dst.Exec();
        }

        TRawStatement Src;
        TRawStatement Dst;

    private:
        static QString InsertSql(TDatabase& dest, const QString& table, int sourceColumns)
        {
            QStringList columns;
            TStatement info(dest, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
            info.bind(1, table);
            while (info.step())
                columns << QLatin1Char('"') + info.text(0) + QLatin1Char('"');
            if (columns.isEmpty())
                throw EDatabaseError(QStringLiteral("no such table: ") + table);
            // A source with more columns than the destination fails; one with fewer fills the
            // leading columns. With a source of 3 columns and destination columns A, B, C, D, the
            // SQL is INSERT INTO T("A","B","C") VALUES (?,?,?), and D takes its default.
            if (sourceColumns > columns.size())
                throw EDatabaseError(QStringLiteral("Table %1 has more columns (%2) than the new table (%3)")
                                         .arg(table)
                                         .arg(sourceColumns)
                                         .arg(columns.size()));
            columns = columns.mid(0, sourceColumns);
            QStringList marks;
            for (int i = 0; i < sourceColumns; ++i)
                marks << QStringLiteral("?");
            return QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
                .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
    };

    // Holds references to the choices and the feedback, which must outlive Run. fCopiedPers is
    // filled by CopyPers and read by CopyPTime.
    class TCopier {
    public:
        TCopier(TDatabase& source, TDatabase& dest, const TReorgChoices& choices, const TReorgFeedback& feedback,
            const QDateTime& now)
            : fSrc(source)
            , fDst(dest)
            , fChoices(choices)
            , fFeedback(feedback)
            , fNow(now)
        {
        }

        void Run()
        {
            CopyUsers();
            CopyControl();
            CopyAll(QStringLiteral("Cat"), QStringLiteral("Copy Table Work"));
            CopyPers();
            CopyCost();
            CopyAll(QStringLiteral("CostGrp"), QStringLiteral("Copy Table Groups"));
            CopyJournal();
            // PTime is copied whenever planning is offered, whether or not it was chosen for
            // deletion.
            if (fChoices.SPlanerEnabled)
                CopyPTime();
            // STime and Expense are copied only when their box is offered and not checked. A box
            // that is not offered leaves its table empty as well.
            if (fChoices.SPlanerEnabled && !fChoices.SPlanerChecked)
                CopyDated(QStringLiteral("STime"), QStringLiteral("Copy Table STime"), false,
                    QStringLiteral("  %1 Seasoanlly planned working hours copied (%2 entries deleted)"));
            if (fChoices.ExpensesEnabled && !fChoices.ExpensesChecked)
                CopyDated(QStringLiteral("Expense"), QStringLiteral("Copy Table Exp"), true,
                    QStringLiteral("  %1 Expense entries copied (%2 entries deleted)"));
            CopyAudit();
            // Changes not yet sent to the other installations must survive
            // (databases from before synchronisation have none).
            if (fSrc.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='Sync'")))
                CopyAll(QStringLiteral("Sync"), QStringLiteral("Copy Table Sync"));
        }

    private:
        void Log(const QString& msg)
        {
            if (fFeedback.Log)
                fFeedback.Log(msg);
        }
        // Without DelDate every day is kept. With DelDateDay 100, day 99 is dropped and day 100 is
        // kept.
        bool DateKept(qint64 day) const { return !fChoices.DelDate || day >= fChoices.DelDateDay; }
        bool CostKept(qint64 id) const { return !fChoices.DelCost.contains(id); }
        bool PersKept(qint64 id) const { return !fChoices.DelPers.contains(id); }

        void CopyUsers()
        {
            TTablePair t(fSrc, fDst, QStringLiteral("Users"));
            Log(QStringLiteral("Copy Table User"));
            // Column throws when UserName is missing, although here it is only read for the log.
            const int name = t.Src.Column(QStringLiteral("UserName"));
            while (t.Src.Step()) {
                t.CopyRow();
                Log(QStringLiteral("  User copied: ") + t.Src.Text(name));
            }
        }

        void CopyControl()
        {
            TTablePair t(fSrc, fDst, QStringLiteral("Control"));
            Log(QStringLiteral("Copy Table Control"));
            const int nameCol = t.Src.Column(QStringLiteral("CtrlName"));
            const int userCol = t.Src.FindColumn(QStringLiteral("UserName"));
            // A global row has no owner (NULL); older writers left '' instead,
            // which the lookups of global rows do not find.
            const auto globalOwner = [&](TRawStatement& dst) {
                if (userCol >= 0 && t.Src.IsEmptyText(userCol))
                    dst.BindNull(userCol);
            };
            bool hasExpenses = false;
            std::optional<qint64> refNo;
            while (t.Src.Step()) {
                const QString name = t.Src.Text(nameCol);
                // Rows carrying the prefix are skipped entirely, not copied again.
                if (name.startsWith(sBeforeReorg)) {
                    Log(QStringLiteral("  Supress copy control ") + name);
                    continue;
                }
                if (name == QLatin1String("RefNo")) {
                    bool ok = false;
                    // The value is trimmed and parsed; text that does not parse becomes -1, which
                    // rules out the fallback below.
                    const qint64 v = t.Src.Text(t.Src.Column(QStringLiteral("CtrlVal"))).trimmed().toLongLong(&ok);
                    refNo = ok ? v : -1;
                }
                // The expense counter and the group budgets are live data: they
                // keep their names besides the generation kept back.
                const bool live = name == QLatin1String("Expenses") || name == QLatin1String("Budget");
                hasExpenses = hasExpenses || name == QLatin1String("Expenses");
                // "Expenses" yields a row of its own name plus "BeforeReorg.Expenses"; "DBID" and
                // a name with a dot such as "A.B" are copied only as they are; any other name,
                // "RefNo" among them, is stored only under the prefix.
                if (name.contains(QLatin1Char('.')) || name == QLatin1String("DBID")
                    || name == QLatin1String("SystemID") || live) {
                    Log(QStringLiteral("  Copy control ") + name);
                    t.CopyRow(globalOwner);
                    if (!live)
                        continue;
                } else {
                    Log(QStringLiteral("  Supress copy control ") + name);
                }
                // The second copy of the row gets the prefixed name in the name column; the owner
                // rule is applied again.
                t.CopyRow([&](TRawStatement& dst) {
                    globalOwner(dst);
                    dst.BindText(nameCol, sBeforeReorg + name);
                });
            }
            // An older database kept the expense counter as RefNo.
            if (!hasExpenses && refNo && *refNo >= 0) {
                Log(QStringLiteral("  Copy control RefNo as Expenses"));
                fDst.exec(
                    QStringLiteral("INSERT INTO Control(CtrlName, UserName, CtrlVal) VALUES ('Expenses', NULL, ?)"),
                    { QString::number(*refNo) });
            }
        }

        void CopyAll(const QString& table, const QString& logText)
        {
            TTablePair t(fSrc, fDst, table);
            Log(logText);
            int copied = 0;
            while (t.Src.Step()) {
                t.CopyRow();
                ++copied;
            }
            // The count is logged only when at least one row was copied.
            if (copied > 0)
                Log(QStringLiteral("  %1 Records copied").arg(copied));
        }

        void CopyPers()
        {
            TTablePair t(fSrc, fDst, QStringLiteral("Pers"));
            Log(QStringLiteral("Copy Table Pers"));
            const int id = t.Src.Column(QStringLiteral("PersID"));
            while (t.Src.Step()) {
                const qint64 pers = t.Src.Int(id);
                if (!PersKept(pers))
                    continue;
                t.CopyRow();
                // Only persons actually copied are recorded, so their planning rows survive
                // CopyPTime.
                fCopiedPers.insert(pers);
                Log(QStringLiteral("PersID: %1").arg(pers));
            }
        }

        void CopyCost()
        {
            TTablePair t(fSrc, fDst, QStringLiteral("Cost"));
            Log(QStringLiteral("Copy Table Cost"));
            const int id = t.Src.Column(QStringLiteral("CostId"));
            // The rule applies only when MigrationNo equals exactly 12011. Then a negative Color
            // is stored as its absolute value with Attrib 1, and any other Color as it is with
            // Attrib 0: Color -255 becomes Color 255 and Attrib 1.
            const bool colourRule = fChoices.MigrationNo == 12011;
            const int color = colourRule ? t.Src.Column(QStringLiteral("Color")) : -1;
            const int attrib = colourRule ? t.Src.Column(QStringLiteral("Attrib")) : -1;
            while (t.Src.Step()) {
                const qint64 cost = t.Src.Int(id);
                if (!CostKept(cost))
                    continue;
                if (colourRule) {
                    const qint64 c = t.Src.Int(color);
                    t.CopyRow([&](TRawStatement& dst) {
                        // color and attrib are source indices used as insert parameters, which the
                        // positional insert makes match.
                        dst.BindInt(color, c < 0 ? -c : c);
                        dst.BindInt(attrib, c < 0 ? 1 : 0);
                    });
                } else {
                    t.CopyRow();
                }
                Log(QStringLiteral("CostID: %1").arg(cost));
            }
        }

        void CopyJournal()
        {
            TTablePair t(fSrc, fDst, QStringLiteral("Journal"));
            Log(QStringLiteral("Copy Table Jour"));
            const int actDate = t.Src.Column(QStringLiteral("ActDate")),
                      start = t.Src.Column(QStringLiteral("StartTime")), end = t.Src.Column(QStringLiteral("EndTime")),
                      pers = t.Src.Column(QStringLiteral("PersId")), cost = t.Src.Column(QStringLiteral("CostId")),
                      duration = t.Src.Column(QStringLiteral("Time100Min"));
            int copied = 0, deleted = 0;
            while (t.Src.Step()) {
                // A row is dropped, and counted as deleted, when its date, cost centre or person
                // is removed.
                if (!DateKept(t.Src.Int(actDate)) || !CostKept(t.Src.Int(cost)) || !PersKept(t.Src.Int(pers))) {
                    ++deleted;
                    continue;
                }
                const qint64 startTime = t.Src.Int(start), endTime = t.Src.Int(end), stored = t.Src.Int(duration);
                // An EndTime of 0 counts as the end of the day, kUnitsPerDay. Start 480 and end
                // 600 give 120; start 480 and end 0 give kUnitsPerDay - 480.
                const qint64 computed = (endTime == 0 ? kUnitsPerDay : endTime) - startTime;
                const auto message = [&] {
                    return QStringLiteral("Error in time calculation for journal entry %1 %2-%3: %4 <> %5")
                        .arg(t.Src.Int(actDate))
                        .arg(startTime)
                        .arg(endTime)
                        .arg(stored)
                        .arg(computed);
                };
                // A stored duration that differs from the computed one is logged and replaced by
                // the computed value.
                if (stored != computed) {
                    Log(message());
                    t.CopyRow([&](TRawStatement& dst) { dst.BindInt(duration, computed); });
                } else {
                    // A negative duration that matches the stored one is only logged, with "V2"
                    // appended, and copied unchanged.
                    if (computed < 0)
                        Log(message() + QStringLiteral("V2"));
                    t.CopyRow();
                }
                // Progress is called at every 50th copied row: 120 copies call it twice, at 50 and
                // 100.
                if (++copied % kProgressEvery == 0 && fFeedback.Progress)
                    fFeedback.Progress();
            }
            Log(QStringLiteral("  %1 journal entry copied (%2 entries deleted)").arg(copied).arg(deleted));
        }

        void CopyPTime()
        {
            TTablePair t(fSrc, fDst, QStringLiteral("PTime"));
            Log(QStringLiteral("Copy Table PTime"));
            const int pers = t.Src.Column(QStringLiteral("PersID"));
            while (t.Src.Step()) {
                const qint64 id = t.Src.Int(pers);
                // Rows with PersID -1 are always kept; any other person must have been copied by
                // CopyPers.
                if (id != -1 && !fCopiedPers.contains(id))
                    continue;
                t.CopyRow();
                Log(QStringLiteral("PersID: %1").arg(id));
            }
        }

        void CopyDated(const QString& table, const QString& logText, bool byMasterData, const QString& summary)
        {
            TTablePair t(fSrc, fDst, table);
            Log(logText);
            const int actDate = t.Src.Column(QStringLiteral("ActDate"));
            const int pers = byMasterData ? t.Src.Column(QStringLiteral("PersId")) : -1;
            const int cost = byMasterData ? t.Src.Column(QStringLiteral("CostId")) : -1;
            int copied = 0, deleted = 0;
            while (t.Src.Step()) {
                // With byMasterData false, as for STime, only the date decides; with it true, as
                // for Expense, the cost centre and person must also be kept.
                const bool kept = DateKept(t.Src.Int(actDate))
                    && (!byMasterData || (CostKept(t.Src.Int(cost)) && PersKept(t.Src.Int(pers))));
                if (!kept) {
                    ++deleted;
                    continue;
                }
                t.CopyRow();
                ++copied;
            }
            Log(summary.arg(copied).arg(deleted));
        }

        void CopyAudit()
        {
            TTablePair t(fSrc, fDst, QStringLiteral("AuditTrail"));
            Log(QStringLiteral("Copy Table Audit-Trail"));
            const int stamp = t.Src.Column(QStringLiteral("TimeStamp"));
            const int importancy = t.Src.Column(QStringLiteral("Importancy"));
            const TDateTime now = DateTimeToTDateTime(fNow);
            int wiped = 0;
            while (t.Src.Step()) {
                const double ts = t.Src.Real(stamp);
                const qint64 imp = t.Src.Int(importancy);
                // Rows of importance 0 are always kept. Rows of importance 1 go once older than
                // now minus 180, rows of importance 2 or more once older than now minus 30:
                // importance 2 at now minus 45 goes, importance 1 at now minus 45 stays.
                if ((ts < now - 180 && imp > 0) || (ts < now - 30 && imp > 1)) {
                    ++wiped;
                    continue;
                }
                t.CopyRow();
            }
            Log(QStringLiteral("Audit-Trail copied (%1 entry wiped)").arg(wiped));
        }

        TDatabase& fSrc;
        TDatabase& fDst;
        const TReorgChoices& fChoices;
        const TReorgFeedback& fFeedback;
        QDateTime fNow;
        QSet<qint64> fCopiedPers;
    };

} // namespace

// Opens the destination read-write and the source read-only, then runs the whole copy inside one
// destination transaction.
void CopyDatabase(const QString& sourceFile, const QString& destFile, const TReorgChoices& choices,
    const TReorgFeedback& feedback, const QDateTime& now)
{
    TDatabase dest;
    dest.open(destFile, TDatabase::OpenMode::ReadWrite);
    TDatabase source;
    source.open(sourceFile, TDatabase::OpenMode::ReadOnly);
    // Declared after dest, so it ends before dest is closed.
    TTransaction transaction(dest);
    TCopier(source, dest, choices, feedback, now).Run();
    // The commit is reached only when Run returns without throwing.
    transaction.commit();
}

} // namespace hl
