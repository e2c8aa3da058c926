/*
 * Carries out the editor's writes to the Expense table. It finds the stored row of an opened key
 * and picks a free reference number for a person's day. It replaces or deletes that row inside one
 * transaction. Load picks the row, and FindRow and NumberFor build on it. Replace and Delete each
 * add an audit entry through AfterWrite and, when an outbox is present, queue sync commands that
 * ChangeOf builds from the row's values. Both build their commands before touching the table, then
 * write the audit and send the commands before the commit.
 */
#include "core/journal_expensewrite.h"

#include "core/datastores.h"
#include "core/db.h"
#include "core/journal_texts.h"

namespace hl {

namespace {
    // Matches the rows of a key. A key number of 0 matches rows stored with 0 and also rows whose
    // BelegNo is NULL, so older unnumbered rows can still be found.
    constexpr const char* kRowOf = "WHERE (PersId = :P) AND (ActDate = :D) AND (CostId = :C) AND (Typ = :T) "
                                   "AND ((BelegNo = :N) OR (:N = 0 AND BelegNo IS NULL))";

    // A row as the outbox carries it: its person and cost centre by their SIDs.
    TExpenseChange ChangeOf(const TExpenseValues& v, TMasterData& m)
    {
        // Outbox commands name the person and cost centre by SID rather than by local id.
        return { .PersSID = m.GetPersonSIDbyID(v.PersId),
            .CostSID = m.GetCostSIDbyID(v.CostId),
            .ActDate = v.ActDate,
            .Typ = v.Typ,
            .BelegNo = v.BelegNo,
            .Text = v.Text,
            .Amount = v.Amount,
            .Param1 = v.Param1,
            .Param2 = v.Param2,
            .Param3 = v.Param3,
            .Param4 = v.Param4 };
    }
} // namespace

std::optional<int> TExpenseWriter::NumberFor(int actDate, int persId, int wanted, const TExpenseKey* ignore)
{
    std::optional<std::int64_t> own;
    // The opened row can only clash with itself when it lies on the same person and day, so the
    // lookup is skipped otherwise.
    if (ignore && ignore->ActDate == actDate && ignore->PersId == persId)
        own = FindRow(*ignore);
    // Any negative wish is treated as -1, the first candidate for an unnumbered row.
    int number = wanted < 0 ? -1 : wanted;
    TStatement st(fStores.DataMain().Db(),
        QStringLiteral(
            "SELECT rowid, BelegNo FROM Expense WHERE (ActDate = ?) AND (PersId = ?) ORDER BY BelegNo DESC"));
    st.bind(1, actDate).bind(2, persId);
    // Descending order visits -1 before -2, so each clash moves number to the next candidate. With
    // rows -1 and -2 the loop ends on -3. With -1 and -3 it ends on -2, since -3 no longer
    // matches.
    while (st.step()) {
        if (own && st.int64(0) == *own)
            continue;
        // NULL numbers never clash with anything.
        if (st.isNull(1) || st.integer(1) != number)
            continue;
        // A number of 0 or more that another row already holds is refused outright.
        if (number >= 0)
            return std::nullopt;
        --number;
    }
    return number;
}

std::optional<TExpenseWriter::TKept> TExpenseWriter::Load(const TExpenseKey& key)
{
    TStatement st(fStores.DataMain().Db(),
        QStringLiteral("SELECT rowid, Text, Amount, Param1, Param2, Param3, Param4, BelegNo FROM Expense ")
            + QLatin1String(kRowOf) + QStringLiteral(" ORDER BY rowid"));
    st.bind(":P", key.PersId)
        .bind(":D", key.ActDate)
        .bind(":C", key.CostId)
        .bind(":T", key.Typ)
        .bind(":N", key.BelegNo);
    // Falls back to the lowest rowid when no row has the opened text and amount.
    std::optional<TKept> first;
    while (st.step()) {
        TKept k;
        k.RowId = st.int64(0);
        TExpenseValues& v = k.Values;
        // The key columns come from the key itself, since the WHERE clause fixed them.
        v.ActDate = key.ActDate;
        v.PersId = key.PersId;
        v.CostId = key.CostId;
        v.Typ = key.Typ;
        v.Text = st.text(1);
        v.Amount = st.integer(2);
        v.Param1 = st.integer(3);
        v.Param2 = st.integer(4);
        v.Param3 = st.real(5);
        v.Param4 = st.text(6);
        v.BelegNo = st.integer(7);
        // Equal keys happen only for rows without number: the opened text and
        // amount then tell which one the user meant.
        if (v.Text == key.Text && v.Amount == key.Amount)
            return k;
        if (!first)
            first = std::move(k);
    }
    return first;
}

std::optional<std::int64_t> TExpenseWriter::FindRow(const TExpenseKey& key)
{
    const auto kept = Load(key);
    if (!kept)
        return std::nullopt;
    return kept->RowId;
}

void TExpenseWriter::AfterWrite(const TExpenseValues& v, bool deleted, const QString& origin)
{
    TMasterDataContext& ctx = fStores.Context();
    const auto cost = ctx.Db.scalar(QStringLiteral("SELECT CostName FROM Cost WHERE CostId = ?"), { v.CostId });
    // A cost centre with no row gives an empty name in the message instead of failing.
    ctx.Audit.AuditTrail(taUser, iInfo,
        QString::fromLatin1(deleted ? jr::kMsgExpenseDeleted : jr::kMsgExpenseEntry)
            .arg(fStores.Master().GetPersName(v.PersId), cost ? cost->toString() : QString(), jr::DateToStr(v.ActDate),
                origin));
}

std::optional<int> TExpenseWriter::Replace(const TExpenseKey& old, TExpenseValues now, const QString& origin)
{
    TMasterDataContext& ctx = fStores.Context();
    TDatabase& db = ctx.Db;
    ISyncOutbox* outbox = ctx.Outbox;
    TSyncPayload delCmd;
    TSyncPayload newCmd;
    std::optional<TKept> kept;
    {
        // The rows, their audit entries and their outbox rows commit together.
        TTransaction tr(db);
        // Checked inside the transaction, before any write. Passing old keeps the row being
        // replaced from blocking its own number.
        const auto number = NumberFor(now.ActDate, now.PersId, now.BelegNo, &old);
        // Returning here leaves the transaction uncommitted with nothing written.
        if (!number)
            return std::nullopt;
        now.BelegNo = *number;
        // When the opened row is gone, kept stays empty and Replace acts as a plain insert, with
        // no delete command or delete audit.
        kept = Load(old);
        if (outbox) {
            // Unknown persons or cost centres raise here, before anything is written.
            TMasterData& m = fStores.Master();
            // The kept row carries the opened key's person, cost centre and type.
            if (kept)
                delCmd = SyncCmd::DoExpenseDelete(ChangeOf(kept->Values, m));
            newCmd = SyncCmd::DoExpense(ChangeOf(now, m));
        }
        if (kept)
            db.exec(
                QStringLiteral("DELETE FROM Expense WHERE rowid = ?"), { QVariant::fromValue<qlonglong>(kept->RowId) });
        db.exec(QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, Param1, "
                               "Param2, Param3, Param4) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { now.ActDate, now.PersId, now.CostId, now.BelegNo, now.Text, now.Typ, now.Amount, now.Param1, now.Param2,
                now.Param3, now.Param4 });
        // The delete's audit entry and command come before the new row's, in the same order as the
        // table writes.
        if (kept) {
            AfterWrite(kept->Values, true, origin);
            if (outbox)
                outbox->SendCommand(delCmd);
        }
        AfterWrite(now, false, origin);
        if (outbox)
            outbox->SendCommand(newCmd);
        tr.commit();
    }
    // The number actually stored, for example -3 when an unnumbered row found -1 and -2 already
    // taken.
    return now.BelegNo;
}

bool TExpenseWriter::Delete(const TExpenseKey& old, const QString& origin)
{
    TMasterDataContext& ctx = fStores.Context();
    TTransaction tr(ctx.Db);
    const auto kept = Load(old);
    // Gone already: returns false with nothing written and the transaction left uncommitted.
    if (!kept)
        return false;
    TSyncPayload cmd;
    if (ctx.Outbox) {
        // Built before the DELETE so that a raising SID lookup leaves the row in place.
        cmd = SyncCmd::DoExpenseDelete(ChangeOf(kept->Values, fStores.Master()));
    }
    ctx.Db.exec(QStringLiteral("DELETE FROM Expense WHERE rowid = ?"), { QVariant::fromValue<qlonglong>(kept->RowId) });
    AfterWrite(kept->Values, true, origin);
    if (ctx.Outbox)
        ctx.Outbox->SendCommand(cmd);
    tr.commit();
    return true;
}

} // namespace hl
