/*
 * Builds the worker's queued commands: a stop command with no document, or a document command
 * whose TSyncDoc is created for the identity's account and filled from a payload. FromPayload
 * copies the payload into the document and also keeps the payload itself. SyncDoc and Payload both
 * assert that a document exists, so a stop command yields neither.
 */
#include "sync/synccmd.h"
#include "cloud/clouderrors.h"

#include "sync/synctexts.h"

namespace hl {

TSyncCmd::TSyncCmd(
    TSyncOpCategory opCat, const TSyncIdentity& identity, const IFirestoreDatabase& firestore, const QString& syncID)
    : fSyncOpCat(opCat)
{
    // Only OnSyncDocReceive builds a document; any other category leaves fSyncDoc null.
    if (opCat == TSyncOpCategory::OnSyncDocReceive) {
        CloudAssert(!identity.LicId.isEmpty(), SyncText::kMissingLicenseID);
        fSyncDoc = std::make_unique<TSyncDoc>(
            identity.LicId, identity.DatabaseID, identity.UserID, identity.InstanceID, firestore, syncID);
    }
}

std::unique_ptr<TSyncCmd> TSyncCmd::DoStop()
{
    return std::unique_ptr<TSyncCmd>(new TSyncCmd(TSyncOpCategory::OnStop));
}

std::unique_ptr<TSyncCmd> TSyncCmd::FromPayload(const TSyncPayload& payload, const TSyncIdentity& identity,
    const IFirestoreDatabase& firestore, const QString& syncID)
{
    auto cmd = std::make_unique<TSyncCmd>(TSyncOpCategory::OnSyncDocReceive, identity, firestore, syncID);
    TSyncDoc& doc = *cmd->fSyncDoc;
    doc.SynchOp = payload.SyncOp;
    doc.PersSID = payload.PersSID;
    doc.CostSID = payload.CostSID;
    doc.CatSID = payload.CatSID;
    doc.PI = payload.PI;
    // PS is protected in TSyncDoc, so the texts go in through SetPS.
    doc.SetPS(payload.PS);
    doc.PF = payload.PF;
    cmd->fPayload = payload;
    return cmd;
}

TSyncDoc& TSyncCmd::SyncDoc() const
{
    CloudAssert(fSyncDoc != nullptr, SyncText::kMissingSyncDoc);
    return *fSyncDoc;
}

const TSyncPayload& TSyncCmd::Payload() const
{
    // The check is on the document, not the payload: a stop command's payload is never filled.
    CloudAssert(fSyncDoc != nullptr, SyncText::kMissingSyncDoc);
    return fPayload;
}

} // namespace hl
