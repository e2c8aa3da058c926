#pragma once
// One change of shared data as a document of the account's collection
// "syncs": the operation, the sync ids involved, six integers, one real and up
// to five texts. The texts travel joined (and encrypted when the account has
// a key) in the field "Blob".

#include "cloud/firestoredocument.h"
#include "core/syncpayload.h"

#include <QString>
#include <QStringList>

namespace hl {

class IFirestoreDatabase;
class TSymmetricCrypto;

// The account's path element below "licenses": "-" + account id, empty for
// an empty id.
QString LicPathElement(const QString& accountId);

// The texts joined with the character 23: trailing empty texts are left off,
// inner ones stay as empty parts. A character 23 inside a text becomes a
// blank, so that the receiver's split keeps every text in its slot.
QString JoinSyncTexts(const TPS& texts);
// The reverse: at most five parts, further ones are ignored.
TPS SplitSyncTexts(const QString& joined);

// A new document id that sorts after previous (byte order, as the service
// orders document names): documents of one commit share their "Updated", and
// the name then keeps them in the order they were sent. Empty previous: any
// new id. No other member can foresee it: another's document written at a
// change's id first would pass for that change.
QString NextSyncID(const QString& previous);
// A new id for a change whose id another document took: the same place
// among the ids of its neighbours, a new random part.
QString RenewedSyncID(const QString& clashed);

class TSyncDoc : public TFirestoreDocument {
public:
    // An empty object for loading a received document.
    TSyncDoc();
    // A new document under licenses/<licId>/syncs, with the given id or else
    // a new time-ordered one.
    TSyncDoc(const QString& licId, const QString& databaseID, const QString& userID, const QString& instanceID,
        const IFirestoreDatabase& firestore, const QString& syncID = {});

    // The four segments of a sync document's path.
    static QStringList DBPath(const QString& licId, const QString& syncID);
    // The document id (last path segment).
    QString SynclID() const;

    // Texts are encrypted with this key; null: clear text.
    void SetCrypto(const TSymmetricCrypto* crypto) { fCrypto = crypto; }

    const TPS& GetPS() const { return PS; }
    void SetPS(const TPS& ps) { PS = ps; }
    // "Updated" of the loaded document as the service wrote it (UTC); 0 when
    // absent.
    TDateTime UpdatedUTC() const { return fUpdatedUTC; }

    // This (loaded) document is the commit of sent: the same author, the
    // same installation and the same change, texts as they travel.
    bool IsCommitOf(const TSyncDoc& sent) const;

    IFirestoreDocumentPtr SaveObjectToDocument(TOTDMapperOptions Options = {}) override;
    void LoadObjectFromDocument(const IFirestoreDocument& Doc, TOTDMapperOptions Options = {}) override;
    const TOTDClassInfo* MapperClassInfo() const override { return &ClassInfo(); }
    static const TOTDClassInfo& ClassInfo();

    TDateTime Updated = 0; // local time in memory
    QString Created; // UID of the sender
    QString DBID;
    QString Instance;
    TSynchOp SynchOp = soInsertJournal;
    QString PersSID;
    QString CostSID;
    QString CatSID;
    TPI PI {};
    double PF = 0.0;
    QString Blob;

protected:
    TPS PS;

private:
    const TSymmetricCrypto* fCrypto = nullptr;
    TDateTime fUpdatedUTC = 0;
};

} // namespace hl
