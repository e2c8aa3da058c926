#pragma once
// A queued command of the synchronisation worker: a stop, or one change to
// write as a new sync document.

#include "core/syncpayload.h"
#include "core/syncstate.h"
#include "sync/syncdoc.h"

#include <memory>

namespace hl {

// Who writes: the engine's own identity, handed to every command it builds.
struct TSyncIdentity {
    QString LicId; // path element "-" + account id
    QString DatabaseID;
    QString UserID;
    QString InstanceID;
};

class TSyncCmd {
public:
    // A command of the category; OnSyncDocReceive gets a new document for the
    // identity's account ("Missing license ID" without one), with the given
    // id or else a new one.
    TSyncCmd(TSyncOpCategory opCat, const TSyncIdentity& identity, const IFirestoreDatabase& firestore,
        const QString& syncID = {});

    static std::unique_ptr<TSyncCmd> DoStop();
    // A document command carrying the payload.
    static std::unique_ptr<TSyncCmd> FromPayload(const TSyncPayload& payload, const TSyncIdentity& identity,
        const IFirestoreDatabase& firestore, const QString& syncID = {});

    TSyncOpCategory SyncOpCat() const { return fSyncOpCat; }
    bool HasSyncDoc() const { return fSyncDoc != nullptr; }
    // "Missing SyncDoc" for a stop command.
    TSyncDoc& SyncDoc() const;
    // The payload as sent; it never changes, so Stop may read it while the
    // worker writes the document.
    const TSyncPayload& Payload() const;

    TSynchOp SyncOp() const { return SyncDoc().SynchOp; }
    QString PersSID() const { return SyncDoc().PersSID; }
    QString CostSID() const { return SyncDoc().CostSID; }
    QString CatSID() const { return SyncDoc().CatSID; }
    TPI PI() const { return SyncDoc().PI; }
    TPS PS() const { return SyncDoc().GetPS(); }
    double PF() const { return SyncDoc().PF; }

private:
    explicit TSyncCmd(TSyncOpCategory opCat)
        : fSyncOpCat(opCat)
    {
    }

    TSyncOpCategory fSyncOpCat;
    std::unique_ptr<TSyncDoc> fSyncDoc;
    TSyncPayload fPayload;
};

} // namespace hl
