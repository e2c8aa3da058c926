#include "core/syncstore.h"

#include "core/db.h"
#include "core/syncorder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringEncoder>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace hl {

namespace {

    constexpr QStringView kInsertHead = u"INSERT INTO Sync (SyncID, SyncOp, PersSID, CostSID, CatSID, PI1, PI2, PI3, "
                                        u"PI4, PI5, PI6, PS1, PS2, PS3, PS4, PS5, PF1) VALUES ";

    const QString kLastGivenName = QStringLiteral("Synch.LastSyncID");

    constexpr QChar kDocIdSeparator = QChar(23);
    // Ids per removing statement: well below the bound of bound parameters.
    constexpr int kIdsPerStatement = 500;
    // Consecutive ids that leave by their range rather than listed.
    constexpr std::size_t kShortestRun = 4;
    const QString kDeleteRun = QStringLiteral("DELETE FROM Sync WHERE SyncID BETWEEN ? AND ?");

    QString LastTextWithDocId(const TSyncPayload& c)
    {
        QString text = c.PS[4];
        if (c.DocID.isEmpty())
            return text;
        text.replace(kDocIdSeparator, QLatin1Char(' '));
        return text + kDocIdSeparator + c.DocID;
    }

    // The text read keeps the row's own text: one copy less per row.
    void SplitLastText(QString stored, TSyncPayload& c)
    {
        const qsizetype at = stored.lastIndexOf(kDocIdSeparator);
        if (at >= 0) {
            c.DocID = stored.mid(at + 1);
            stored.truncate(at);
        }
        c.PS[4] = std::move(stored);
    }

    const QString kColumns = QStringLiteral("SELECT SyncID, SyncOp, PersSID, CostSID, CatSID, PI1, PI2, PI3, PI4, "
                                            "PI5, PI6, PS1, PS2, PS3, PS4, PS5, PF1 FROM Sync ");

    QString DeleteSql(qsizetype n)
    {
        QString sql = QStringLiteral("DELETE FROM Sync WHERE SyncID IN (?");
        sql.reserve(sql.size() + 2 * n + 1);
        for (qsizetype i = 1; i < n; ++i)
            sql += QStringLiteral(",?");
        sql += QLatin1Char(')');
        return sql;
    }

    // The texts of a slice of rows repeat from row to row (the person, the
    // cost centre, the entry's text): a text equal to the last one read in
    // its column shares that one's characters instead of being made anew.
    class TRowReader {
    public:
        TStoredSync Read(const TStatement& st)
        {
            TStoredSync row;
            row.Id = st.int64(0);
            row.Cmd.SyncOp = static_cast<TSynchOp>(st.integer(1));
            row.Cmd.PersSID = Text(st, 2);
            row.Cmd.CostSID = Text(st, 3);
            row.Cmd.CatSID = Text(st, 4);
            for (int i = 0; i < 6; ++i)
                row.Cmd.PI[static_cast<std::size_t>(i)] = st.integer(5 + i);
            for (int i = 0; i < 4; ++i)
                row.Cmd.PS[static_cast<std::size_t>(i)] = Text(st, 11 + i);
            SplitLastText(st.text(15), row.Cmd);
            row.Cmd.PF = st.real(16);
            row.Cmd.OutboxNo = row.Id;
            return row;
        }

    private:
        static constexpr int kFirst = 2;
        static constexpr int kLast = 14;
        QString Text(const TStatement& st, int col)
        {
            const QByteArrayView bytes = st.utf8(col);
            TLast& last = fLast[static_cast<std::size_t>(col - kFirst)];
            if (!last.Read || bytes != QByteArrayView(last.Bytes) || bytes.isNull() != last.Bytes.isNull()) {
                last.Bytes = bytes.isNull() ? QByteArray() : bytes.toByteArray();
                last.Text = QString::fromUtf8(bytes);
                last.Read = true;
            }
            return last.Text;
        }
        struct TLast {
            bool Read = false;
            QByteArray Bytes;
            QString Text;
        };
        std::array<TLast, kLast - kFirst + 1> fLast;
    };

    // The texts of a statement's rows, encoded into one buffer that lives
    // until the statement has run: a bound text costs no allocation of its
    // own. Sized for the worst case, so it never moves.
    class TTextArena {
    public:
        explicit TTextArena(std::span<const TSyncPayload> rows)
        {
            qsizetype chars = 0;
            for (const TSyncPayload& c : rows) {
                chars += c.PersSID.size() + c.CostSID.size() + c.CatSID.size() + c.DocID.size() + 1;
                for (const QString& text : c.PS)
                    chars += text.size();
            }
            fBytes.resize(chars * 3);
        }
        // Appends text; the view runs from the first text appended since
        // the last Begin.
        void Begin() { fBegin = fUsed; }
        QByteArrayView Add(QStringView text)
        {
            char* const base = fBytes.data();
            fUsed = fEncoder.appendToBuffer(base + fUsed, text) - base;
            return QByteArrayView(base + fBegin, fUsed - fBegin);
        }
        QByteArrayView Text(QStringView text)
        {
            Begin();
            return Add(text);
        }

    private:
        QByteArray fBytes;
        qsizetype fUsed = 0;
        qsizetype fBegin = 0;
        QStringEncoder fEncoder { QStringEncoder::Utf8 };
    };

    // The columns after SyncID and SyncOp, in their order.
    enum TSlot : std::uint8_t { kPersSID, kCostSID, kCatSID, kPI1, kPS1 = kPI1 + 6, kPS5 = kPS1 + 4, kPF1, kSlotCount };
    constexpr std::uint32_t Bit(int slot) { return 1U << slot; }

    // The slots a command leaves at their default: an empty text, 0, 0.0.
    std::uint32_t DefaultSlots(const TSyncPayload& c)
    {
        std::uint32_t slots = 0;
        const auto text = [&slots](int slot, const QString& value) {
            if (value.isEmpty())
                slots |= Bit(slot);
        };
        text(kPersSID, c.PersSID);
        text(kCostSID, c.CostSID);
        text(kCatSID, c.CatSID);
        for (int i = 0; i < 6; ++i)
            if (c.PI[static_cast<std::size_t>(i)] == 0)
                slots |= Bit(kPI1 + i);
        for (int i = 0; i < 4; ++i)
            text(kPS1 + i, c.PS[static_cast<std::size_t>(i)]);
        if (c.PS[4].isEmpty() && c.DocID.isEmpty())
            slots |= Bit(kPS5);
        if (c.PF == 0.0 && !std::signbit(c.PF))
            slots |= Bit(kPF1);
        return slots;
    }

    // What all rows of a statement share: their operation, and the slots
    // every one of them leaves at its default. The statement writes those as
    // literals instead of binding them row by row (an import's lines bind 9
    // values of 17); the stored values are the same either way.
    struct TRowShape {
        int Op = -1; // -1: bound row by row
        std::uint32_t Defaults = 0;
        bool operator==(const TRowShape&) const = default;
    };

    TRowShape ShapeOf(std::span<const TSyncPayload> rows)
    {
        TRowShape shape { static_cast<int>(rows.front().SyncOp), ~0U };
        for (const TSyncPayload& c : rows) {
            if (static_cast<int>(c.SyncOp) != shape.Op)
                shape.Op = -1;
            shape.Defaults &= DefaultSlots(c);
        }
        return shape;
    }

    QString RowSql(const TRowShape& shape)
    {
        QString row = QStringLiteral("(?,");
        row += shape.Op < 0 ? QStringLiteral("?") : QString::number(shape.Op);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (!(shape.Defaults & Bit(slot)))
                row += QStringLiteral(",?");
            else if (slot >= kPI1 && slot < kPS1)
                row += QStringLiteral(",0");
            else if (slot == kPF1)
                row += QStringLiteral(",0.0");
            else
                row += QStringLiteral(",''");
        }
        return row + QLatin1Char(')');
    }

    const QString kInsert = MultiRowInsert(kInsertHead, RowSql({}), 1);

    // An import's statements all have one shape and size: the text of the
    // last is kept rather than made again for each.
    const QString& InsertSql(const TRowShape& shape, std::size_t rows)
    {
        thread_local TRowShape lastShape;
        thread_local std::size_t lastRows = 0;
        thread_local QString last;
        if (rows != lastRows || shape != lastShape || last.isEmpty()) {
            last = MultiRowInsert(kInsertHead, RowSql(shape), static_cast<int>(rows));
            lastShape = shape;
            lastRows = rows;
        }
        return last;
    }

    // Binds a row's values from parameter `param` on, but for those the shape
    // writes as literals, its texts encoded into the arena; returns the next
    // parameter.
    int BindRow(TStatement& st, int param, std::int64_t id, const TSyncPayload& c, TTextArena& texts,
        const TRowShape& shape = {})
    {
        const auto bound = [&shape](int slot) { return !(shape.Defaults & Bit(slot)); };
        const auto text = [&](int slot, const QString& value) {
            if (bound(slot))
                st.bindUtf8(param++, texts.Text(value));
        };
        st.bind(param++, id);
        if (shape.Op < 0)
            st.bind(param++, static_cast<int>(c.SyncOp));
        text(kPersSID, c.PersSID);
        text(kCostSID, c.CostSID);
        text(kCatSID, c.CatSID);
        for (int i = 0; i < 6; ++i)
            if (bound(kPI1 + i))
                st.bind(param++, static_cast<int>(c.PI[static_cast<std::size_t>(i)]));
        for (int i = 0; i < 4; ++i)
            text(kPS1 + i, c.PS[static_cast<std::size_t>(i)]);
        if (bound(kPS5)) {
            if (c.DocID.isEmpty() || c.PS[4].contains(kDocIdSeparator)) {
                st.bind(param++, LastTextWithDocId(c));
            } else {
                texts.Begin();
                texts.Add(c.PS[4]);
                texts.Add(QStringView(&kDocIdSeparator, 1));
                st.bindUtf8(param++, texts.Add(c.DocID));
            }
        }
        if (bound(kPF1))
            st.bind(param++, c.PF);
        return param;
    }

    // Writes rows with the ids after `id` by one statement of sql, made for
    // their count and shape; returns the last id.
    std::int64_t InsertRows(TDatabase& db, const QString& sql, std::int64_t id, std::span<const TSyncPayload> rows,
        const TRowShape& shape = {})
    {
        // The texts outlive the statement's use, whose end clears its bindings.
        TTextArena texts(rows);
        const auto st = db.cached(sql);
        int param = 1;
        for (const TSyncPayload& c : rows)
            param = BindRow(*st, param, ++id, c, texts, shape);
        st->exec();
        return id;
    }

} // namespace

std::int64_t TSyncTable::LastGiven()
{
    if (fLastId < 0) {
        const auto kept
            = fDb.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = ?"), { kLastGivenName });
        fLastId = std::max<std::int64_t>(LastSyncId(), kept && !kept->isNull() ? kept->toString().toLongLong() : 0);
    }
    return fLastId;
}

// Written by every commit that removes rows: until then the table itself
// holds the highest id.
void TSyncTable::KeepLastGiven()
{
    fDb.exec(QStringLiteral("INSERT OR REPLACE INTO Control (CtrlName, CtrlVal) VALUES (?, ?)"),
        { kLastGivenName, QString::number(LastGiven()) });
}

std::int64_t TSyncTable::AppendSync(const TSyncPayload& cmd, const QList<std::int64_t>& committed)
{
    // Inside a caller's transaction the rows simply join it.
    std::optional<TTransaction> tr;
    if (!fDb.inTransaction())
        tr.emplace(fDb);
    Remove(committed);
    // Kept prepared, in one shape: a change of a form writes one row at a time.
    const std::int64_t id = InsertRows(fDb, kInsert, LastGiven(), std::span(&cmd, 1));
    if (tr)
        tr->commit();
    fLastId = id;
    return id;
}

std::int64_t TSyncTable::AppendSyncs(std::span<const TSyncPayload> cmds)
{
    std::optional<TTransaction> tr;
    if (!fDb.inTransaction())
        tr.emplace(fDb);
    std::int64_t id = LastGiven();
    while (!cmds.empty()) {
        const auto part = cmds.first(NextInsertChunk(cmds.size()));
        cmds = cmds.subspan(part.size());
        // One statement per chunk: a row a statement costs about half as
        // much again, in an import's time, as the rows themselves.
        const TRowShape shape = ShapeOf(part);
        id = InsertRows(fDb, InsertSql(shape, part.size()), id, part, shape);
    }
    if (tr)
        tr->commit();
    fLastId = id;
    return id;
}

void TSyncTable::RemoveSyncs(const QList<std::int64_t>& ids) { Remove(ids); }

// The cloud commits commands in the order they were sent, so the ids of a
// drain come in runs: each run leaves in one statement that walks the key
// from its first id, and only the ids between runs are listed.
void TSyncTable::Remove(const QList<std::int64_t>& ids)
{
    if (ids.isEmpty())
        return;
    std::optional<TTransaction> tr;
    if (!fDb.inTransaction())
        tr.emplace(fDb);
    KeepLastGiven();
    std::vector<std::int64_t> sorted(ids.begin(), ids.end());
    if (!std::is_sorted(sorted.begin(), sorted.end()))
        std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<std::int64_t> single;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t end = i + 1;
        while (end < sorted.size() && sorted[end] == sorted[end - 1] + 1)
            ++end;
        if (end - i >= kShortestRun) {
            const auto st = fDb.cached(kDeleteRun);
            st->bind(1, sorted[i]);
            st->bind(2, sorted[end - 1]);
            st->exec();
        } else {
            for (std::size_t k = i; k < end; ++k)
                single << sorted[k];
        }
        i = end;
    }
    RemoveListed(single);
    if (tr)
        tr->commit();
}

void TSyncTable::RemoveListed(const QList<std::int64_t>& ids)
{
    for (qsizetype from = 0; from < ids.size(); from += kIdsPerStatement) {
        const qsizetype n = std::min<qsizetype>(kIdsPerStatement, ids.size() - from);
        // The statement of full size is kept prepared: a drain removes a
        // great many rows in statements of that size.
        static const QString full = DeleteSql(kIdsPerStatement);
        const auto st = n == kIdsPerStatement ? fDb.cached(full)
                                              : TDatabase::TCachedUse(std::make_unique<TStatement>(fDb, DeleteSql(n)));
        for (qsizetype i = 0; i < n; ++i)
            st->bind(static_cast<int>(i + 1), ids[from + i]);
        st->exec();
    }
}

QList<TStoredSync> TSyncTable::LoadSyncs() const
{
    QList<TStoredSync> rows;
    TStatement st(fDb, kColumns + QStringLiteral("ORDER BY SyncID ASC"));
    TRowReader reader;
    while (st.step())
        rows << reader.Read(st);
    return rows;
}

QList<TStoredSync> TSyncTable::LoadSyncsAfter(std::int64_t after, int limit) const
{
    // Kept prepared: the outbox is read in many small slices.
    static const QString sql = kColumns + QStringLiteral("WHERE SyncID > ? ORDER BY SyncID ASC LIMIT ?");
    QList<TStoredSync> rows;
    rows.reserve(std::max(limit, 0));
    const auto st = fDb.cached(sql);
    st->bind(1, after);
    st->bind(2, limit);
    TRowReader reader;
    while (st->step())
        rows << reader.Read(*st);
    return rows;
}

void TSyncTable::SetDocId(std::int64_t id, const TSyncPayload& cmd)
{
    fDb.exec(QStringLiteral("UPDATE Sync SET PS5 = ? WHERE SyncID = ?"),
        { LastTextWithDocId(cmd), QVariant::fromValue(id) });
}

int TSyncTable::CountSyncs() const
{
    const auto n = fDb.scalar(QStringLiteral("SELECT count(*) FROM Sync"));
    return n ? n->toInt() : 0;
}

std::int64_t TSyncTable::LastSyncId() const
{
    const auto max = fDb.scalar(QStringLiteral("SELECT COALESCE(MAX(SyncID), 0) FROM Sync"));
    return max ? max->toLongLong() : 0;
}

QString LastJournalIdToText(const QDateTime& utc)
{
    if (!utc.isValid())
        return {};
    return utc.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime LastJournalIdFromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt.toUTC();
    // An older database: the locale's short date and long time, meant as UTC.
    const QLocale locale;
    for (const QString& format : { locale.dateTimeFormat(QLocale::ShortFormat),
             locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + locale.timeFormat(QLocale::LongFormat),
             locale.dateTimeFormat(QLocale::LongFormat) }) {
        dt = locale.toDateTime(t, format);
        // Two-digit years are of this century.
        if (dt.isValid() && dt.date().year() < 1970)
            dt = dt.addYears(100);
        if (dt.isValid()) {
            dt.setTimeZone(QTimeZone::utc());
            return dt;
        }
    }
    return {};
}

namespace {

    const QString kOp = QStringLiteral("op");
    const QString kPers = QStringLiteral("pers");
    const QString kCost = QStringLiteral("cost");
    const QString kCat = QStringLiteral("cat");
    const QString kPI = QStringLiteral("pi");
    const QString kPS = QStringLiteral("ps");
    const QString kPF = QStringLiteral("pf");
    const QString kUTC = QStringLiteral("utc");
    const QString kDoc = QStringLiteral("doc");

} // namespace

QString HeldChangesToText(const QList<THeldChange>& held)
{
    if (held.isEmpty())
        return {};
    QJsonArray list;
    for (const THeldChange& h : held) {
        const TSyncPayload c = EncodeChange(h.Change);
        QJsonArray pi;
        for (std::int32_t v : c.PI)
            pi.append(v);
        QJsonArray ps;
        for (const QString& t : c.PS)
            ps.append(t);
        list.append(QJsonObject { { kOp, static_cast<int>(c.SyncOp) }, { kPers, c.PersSID }, { kCost, c.CostSID },
            { kCat, c.CatSID }, { kPI, pi }, { kPS, ps }, { kPF, c.PF }, { kUTC, h.Version.UTC },
            { kDoc, h.Version.DocID } });
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QList<THeldChange> HeldChangesFromText(const QString& text)
{
    QList<THeldChange> held;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        TSyncPayload c;
        c.SyncOp = static_cast<TSynchOp>(o.value(kOp).toInt());
        c.PersSID = o.value(kPers).toString();
        c.CostSID = o.value(kCost).toString();
        c.CatSID = o.value(kCat).toString();
        const QJsonArray pi = o.value(kPI).toArray();
        for (qsizetype i = 0; i < pi.size() && i < static_cast<qsizetype>(c.PI.size()); ++i)
            c.PI[static_cast<std::size_t>(i)] = pi.at(i).toInt();
        const QJsonArray ps = o.value(kPS).toArray();
        for (qsizetype i = 0; i < ps.size() && i < static_cast<qsizetype>(c.PS.size()); ++i)
            c.PS[static_cast<std::size_t>(i)] = ps.at(i).toString();
        c.PF = o.value(kPF).toDouble();
        const TChangeVersion version { o.value(kUTC).toDouble(), o.value(kDoc).toString() };
        // Only a change that decodes was ever held.
        const std::optional<TSyncChange> change = DecodeChange(c);
        if (change && !version.DocID.isEmpty())
            held << THeldChange { *change, version };
    }
    return held;
}

} // namespace hl
