#pragma once
// The Sync table: commands not yet committed to the cloud. A command is
// written in the transaction of its change and kept until the engine reports
// it committed, so a crash or power loss loses none, nor does a clean
// shut-down.
//
// Row ids only grow for the life of the database, also across a table that
// has emptied: whoever hands rows on may take "above the last one handed on"
// for "not handed on yet". The highest id given is kept in Control
// Synch.LastSyncID by every commit that removes rows (the table holds it
// otherwise), so a new id is above every id ever committed, whatever ended
// the program; the schema stays as it is.
//
// A command's document id travels in the row's last text column, behind the
// separator character 23 (the one that joins the texts of a sync document,
// so no text that reaches the cloud holds it): the table of older databases
// has no column of its own for it, and the desktop never changes a schema.

#include "core/syncpayload.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <span>

namespace hl {

class TDatabase;

struct TStoredSync {
    std::int64_t Id = 0;
    TSyncPayload Cmd;
};

class TSyncTable {
public:
    explicit TSyncTable(TDatabase& db)
        : fDb(db)
    {
    }

    // Appends a command after the highest id ever given and removes the rows
    // of committed commands, in one commit; returns the new row's id.
    std::int64_t AppendSync(const TSyncPayload& cmd, const QList<std::int64_t>& committed = {});
    // Appends commands in their order, several rows a statement (an import
    // writes one per line), inside the caller's transaction; returns the
    // last id given.
    std::int64_t AppendSyncs(std::span<const TSyncPayload> cmds);
    // Commands the cloud has committed, in statements of many ids each: one
    // pass over the table per statement even where it has no key yet.
    void RemoveSyncs(const QList<std::int64_t>& ids);
    // Every stored command in id order.
    QList<TStoredSync> LoadSyncs() const;
    // At most limit commands with ids above after, in id order.
    QList<TStoredSync> LoadSyncsAfter(std::int64_t after, int limit) const;
    // Keeps the document id of a stored command (a row of an older program).
    void SetDocId(std::int64_t id, const TSyncPayload& cmd);
    // The number of stored commands.
    int CountSyncs() const;
    // The highest id stored now (0: none).
    std::int64_t LastSyncId() const;

private:
    void Remove(const QList<std::int64_t>& ids);
    void RemoveListed(const QList<std::int64_t>& ids);
    // The highest id ever given, read once.
    std::int64_t LastGiven();
    void KeepLastGiven();

    TDatabase& fDb;
    std::int64_t fLastId = -1; // -1: not read yet
};

// Synch.LastJournalId: the time of the last change received, in UTC, written
// as ISO-8601 with milliseconds. Older databases hold a text in the locale's
// date-time format (whole seconds), which is still read; an unreadable text
// is the beginning of time (an invalid value).
QString LastJournalIdToText(const QDateTime& utc);
QDateTime LastJournalIdFromText(const QString& text);

// Synch.HeldBack: the received changes held back behind local ones, as JSON
// (an array of objects, one per change). A text that cannot be read holds
// none.
struct THeldChange;
QString HeldChangesToText(const QList<THeldChange>& held);
QList<THeldChange> HeldChangesFromText(const QString& text);

} // namespace hl
