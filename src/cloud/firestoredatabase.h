/*
 * Declares IFirestoreDatabase, the abstract interface that callers program against, and
 * TFirestoreDatabase, its REST implementation. Most operations come in two forms: an asynchronous
 * one that reports through a success callback and an error callback, and a synchronous one that
 * returns the result. Several also have one overload that takes a path within the database and
 * another that takes a document which knows its own path. TFirestoreDatabase holds one listener at
 * a time for subscriptions, swaps it for a new one on each stop, and shares a last-access time
 * with answers still in flight. InstallFactory registers it with the configuration.
 */
#pragma once
// The client of one Cloud Firestore database through the REST API v1beta1:
// documents, collections, structured queries, read transactions, commits of
// write transactions, and the listen channel of the database. Every
// asynchronous call completes on the GUI thread; the synchronous twins run on
// the calling thread and raise.

#include "cloud/cloudtypes.h"
#include "cloud/firestoredocument.h"
#include "cloud/firestorelisten.h"
#include "cloud/firestorequery.h"
#include "cloud/firestoretransaction.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace hl {

using IFirestoreWriteTransactionPtr = std::shared_ptr<IFirestoreWriteTransaction>;

// A pure interface. Its destructor is virtual, so clients can be held and destroyed through
// IFirestoreDatabasePtr.
class IFirestoreDatabase {
public:
    virtual ~IFirestoreDatabase() = default;

    // The values the client was built with. In TFirestoreDatabase an empty database id has already
    // become "(default)".
    virtual QString GetProjectID() const = 0;
    virtual QString GetDatabaseID() const = 0;

    // The query goes to the ":runQuery" operation; the overload without a path uses an empty
    // DocumentPath.
    virtual void RunQuery(IStructuredQueryPtr StructuredQuery, TOnDocuments OnDocuments, TOnRequestError OnRequestError,
        const TQueryParams* QueryParams = nullptr)
        = 0;
    virtual void RunQuery(const QStringList& DocumentPath, IStructuredQueryPtr StructuredQuery,
        TOnDocuments OnDocuments, TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr)
        = 0;
    // Blocking twins of RunQuery: the documents are returned, and failures raise on the calling
    // thread.
    virtual IFirestoreDocumentsPtr RunQuerySynchronous(
        IStructuredQueryPtr StructuredQuery, const TQueryParams* QueryParams = nullptr)
        = 0;
    virtual IFirestoreDocumentsPtr RunQuerySynchronous(
        const QStringList& DocumentPath, IStructuredQueryPtr StructuredQuery, const TQueryParams* QueryParams = nullptr)
        = 0;

    // Params is the path within the database. In TFirestoreDatabase, "not found" reaches
    // OnDocuments as a null list, not OnRequestError.
    virtual void Get(const QStringList& Params, const TQueryParams* QueryParams, TOnDocuments OnDocuments,
        TOnRequestError OnRequestError)
        = 0;
    // Null for "not found".
    virtual IFirestoreDocumentsPtr GetSynchronous(const QStringList& Params, const TQueryParams* QueryParams = nullptr)
        = 0;
    // False for "not found"; otherwise the documents are appended to Docs.
    virtual bool GetAndAddSynchronous(
        IFirestoreDocumentsPtr& Docs, const QStringList& Params, const TQueryParams* QueryParams = nullptr)
        = 0;

    // Sends an empty body to DocumentPath and hands the resulting document to OnDocument.
    virtual void CreateDocument(const QStringList& DocumentPath, const TQueryParams* QueryParams,
        TOnDocument OnDocument, TOnRequestError OnRequestError)
        = 0;
    // Raises on "not found" as on any other failure, unlike GetSynchronous.
    virtual IFirestoreDocumentPtr CreateDocumentSynchronous(
        const QStringList& DocumentPath, const TQueryParams* QueryParams = nullptr)
        = 0;

    // Writes the whole document with a PATCH, with no update mask of its own.
    virtual void InsertOrUpdateDocument(const QStringList& DocumentPath, IFirestoreDocumentPtr Document,
        const TQueryParams* QueryParams, TOnDocument OnDocument, TOnRequestError OnRequestError)
        = 0;
    // Takes the path from the document itself.
    virtual void InsertOrUpdateDocument(IFirestoreDocumentPtr Document, const TQueryParams* QueryParams,
        TOnDocument OnDocument, TOnRequestError OnRequestError)
        = 0;
    virtual IFirestoreDocumentPtr InsertOrUpdateDocumentSynchronous(
        const QStringList& DocumentPath, IFirestoreDocumentPtr Document, const TQueryParams* QueryParams = nullptr)
        = 0;
    virtual IFirestoreDocumentPtr InsertOrUpdateDocumentSynchronous(
        IFirestoreDocumentPtr Document, const TQueryParams* QueryParams = nullptr)
        = 0;

    // UpdateMask and Mask are lists of field paths, sent as updateMask.fieldPaths and
    // mask.fieldPaths. An empty list adds nothing to the request.
    virtual void PatchDocument(const QStringList& DocumentPath, IFirestoreDocumentPtr DocumentPart,
        const QStringList& UpdateMask, TOnDocument OnDocument, TOnRequestError OnRequestError,
        const QStringList& Mask = {})
        = 0;
    virtual void PatchDocument(IFirestoreDocumentPtr DocumentPart, const QStringList& UpdateMask,
        TOnDocument OnDocument, TOnRequestError OnRequestError, const QStringList& Mask = {})
        = 0;
    // Raises on "not found"; the overload without a path takes it from DocumentPart.
    virtual IFirestoreDocumentPtr PatchDocumentSynchronous(const QStringList& DocumentPath,
        IFirestoreDocumentPtr DocumentPart, const QStringList& UpdateMask, const QStringList& Mask = {})
        = 0;
    virtual IFirestoreDocumentPtr PatchDocumentSynchronous(
        IFirestoreDocumentPtr DocumentPart, const QStringList& UpdateMask, const QStringList& Mask = {})
        = 0;

    // Reports the deletion time to OnDeletedDoc: the server's Date header, or the local time of
    // arrival when the answer has none.
    virtual void Delete(const QStringList& Params, const TQueryParams* QueryParams, TOnDeletedDocument OnDeletedDoc,
        TOnRequestError OnError)
        = 0;
    // Passes the response to OnDeleteResp whatever its status, once it has been found to hold a
    // JSON object.
    virtual void Delete(const QStringList& Params, const TQueryParams* QueryParams, TOnFirebaseResp OnDeleteResp,
        TOnRequestError OnRequestError)
        = 0;
    // The answer as it is, unchecked.
    virtual IFirebaseResponsePtr DeleteSynchronous(const QStringList& Params, const TQueryParams* QueryParams = nullptr)
        = 0;

    // Listener: subscriptions only while it is not running.
    virtual quint32 SubscribeDocument(
        const QStringList& DocPath, TOnChangedDocument OnChangedDoc, TOnDeletedDocument OnDeletedDoc)
        = 0;
    // In TFirestoreDatabase, a query with a select clause fails an assertion.
    virtual quint32 SubscribeQuery(IStructuredQueryPtr Query, TOnChangedDocument OnChangedDoc,
        TOnDeletedDocument OnDeletedDoc, const QStringList& DocPath = {})
        = 0;
    // Takes an id returned by SubscribeDocument or SubscribeQuery.
    virtual void Unsubscribe(quint32 TargetID) = 0;
    // Hears when the target stands at a consistent snapshot of the server
    // (see TFSListenerThread::SetSnapshotHandler).
    virtual void SetSnapshotHandler(quint32 TargetID, TOnTargetSnapshot OnSnapshot) = 0;
    // Registers the events and starts the listener thread. DoNotSynchronizeEvents and Context are
    // handed to the listener as they are.
    virtual void StartListener(TOnStopListenEvent OnStopListening, TOnRequestError OnError,
        TOnAuthRevokedEvent OnAuthRevoked = {}, TOnConnectionStateChange OnConnectionStateChange = {},
        bool DoNotSynchronizeEvents = false, QObject* Context = nullptr)
        = 0;
    virtual void StartListener(TOnStopListenNotify OnStopListening, TOnRequestError OnError,
        TOnAuthRevokedEvent OnAuthRevoked = {}, TOnConnectionStateChange OnConnectionStateChange = {},
        bool DoNotSynchronizeEvents = false, QObject* Context = nullptr)
        = 0;
    // With false, the current targets carry over to the replacement listener; either way the new
    // one is not started.
    virtual void StopListener(bool RemoveAllSubscription = true) = 0;
    // Local time of the last answer this client or its listener received.
    virtual TDateTime GetTimeStampOfLastAccess() const = 0;
    // True only while the listener runs and has document changes it has not yet handled.
    virtual bool CheckListenerHasUnprocessedDocuments() const = 0;

    // Opens a read-only transaction; the synchronous form raises on a non-OK answer.
    virtual void BeginReadTransaction(TOnBeginReadTransaction OnBeginReadTransaction, TOnRequestError OnRequestError)
        = 0;
    virtual TFirestoreReadTransaction BeginReadTransactionSynchronous() = 0;
    // Purely local. Fill it with writes, then pass it to a commit; the synchronous commit asserts
    // that it holds at least one write.
    virtual IFirestoreWriteTransactionPtr BeginWriteTransaction() = 0;
    // Raises on a non-OK answer, with the status code attached.
    virtual IFirestoreCommitTransactionPtr CommitWriteTransactionSynchronous(IFirestoreWriteTransactionPtr Transaction)
        = 0;
    virtual void CommitWriteTransaction(IFirestoreWriteTransactionPtr Transaction,
        TOnCommitWriteTransaction OnCommitWriteTransaction, TOnRequestError OnRequestError)
        = 0;
};

// Because it owns fListener and fHandlerOwner through unique_ptr, it cannot be copied.
class TFirestoreDatabase : public IFirestoreDatabase {
public:
    // ServiceURL: scheme and host of the document service; empty for the
    // configured endpoint (production, or FIRESTORE_EMULATOR_HOST).
    TFirestoreDatabase(const QString& ProjectID, IFirebaseAuthenticationPtr Auth,
        const QString& DatabaseID = QStringLiteral("(default)"), const QString& ServiceURL = {},
        TFSListenerTiming ListenerTiming = {});
    // Stops the listener and waits for its end.
    ~TFirestoreDatabase() override;

    QString GetProjectID() const override { return fProjectID; }
    QString GetDatabaseID() const override { return fDatabaseID; }

    void RunQuery(IStructuredQueryPtr StructuredQuery, TOnDocuments OnDocuments, TOnRequestError OnRequestError,
        const TQueryParams* QueryParams = nullptr) override;
    void RunQuery(const QStringList& DocumentPath, IStructuredQueryPtr StructuredQuery, TOnDocuments OnDocuments,
        TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr) override;
    IFirestoreDocumentsPtr RunQuerySynchronous(
        IStructuredQueryPtr StructuredQuery, const TQueryParams* QueryParams = nullptr) override;
    IFirestoreDocumentsPtr RunQuerySynchronous(const QStringList& DocumentPath, IStructuredQueryPtr StructuredQuery,
        const TQueryParams* QueryParams = nullptr) override;
    void Get(const QStringList& Params, const TQueryParams* QueryParams, TOnDocuments OnDocuments,
        TOnRequestError OnRequestError) override;
    IFirestoreDocumentsPtr GetSynchronous(
        const QStringList& Params, const TQueryParams* QueryParams = nullptr) override;
    bool GetAndAddSynchronous(
        IFirestoreDocumentsPtr& Docs, const QStringList& Params, const TQueryParams* QueryParams = nullptr) override;
    void CreateDocument(const QStringList& DocumentPath, const TQueryParams* QueryParams, TOnDocument OnDocument,
        TOnRequestError OnRequestError) override;
    IFirestoreDocumentPtr CreateDocumentSynchronous(
        const QStringList& DocumentPath, const TQueryParams* QueryParams = nullptr) override;
    void InsertOrUpdateDocument(const QStringList& DocumentPath, IFirestoreDocumentPtr Document,
        const TQueryParams* QueryParams, TOnDocument OnDocument, TOnRequestError OnRequestError) override;
    void InsertOrUpdateDocument(IFirestoreDocumentPtr Document, const TQueryParams* QueryParams, TOnDocument OnDocument,
        TOnRequestError OnRequestError) override;
    IFirestoreDocumentPtr InsertOrUpdateDocumentSynchronous(const QStringList& DocumentPath,
        IFirestoreDocumentPtr Document, const TQueryParams* QueryParams = nullptr) override;
    IFirestoreDocumentPtr InsertOrUpdateDocumentSynchronous(
        IFirestoreDocumentPtr Document, const TQueryParams* QueryParams = nullptr) override;
    void PatchDocument(const QStringList& DocumentPath, IFirestoreDocumentPtr DocumentPart,
        const QStringList& UpdateMask, TOnDocument OnDocument, TOnRequestError OnRequestError,
        const QStringList& Mask = {}) override;
    void PatchDocument(IFirestoreDocumentPtr DocumentPart, const QStringList& UpdateMask, TOnDocument OnDocument,
        TOnRequestError OnRequestError, const QStringList& Mask = {}) override;
    IFirestoreDocumentPtr PatchDocumentSynchronous(const QStringList& DocumentPath, IFirestoreDocumentPtr DocumentPart,
        const QStringList& UpdateMask, const QStringList& Mask = {}) override;
    IFirestoreDocumentPtr PatchDocumentSynchronous(
        IFirestoreDocumentPtr DocumentPart, const QStringList& UpdateMask, const QStringList& Mask = {}) override;
    void Delete(const QStringList& Params, const TQueryParams* QueryParams, TOnDeletedDocument OnDeletedDoc,
        TOnRequestError OnError) override;
    void Delete(const QStringList& Params, const TQueryParams* QueryParams, TOnFirebaseResp OnDeleteResp,
        TOnRequestError OnRequestError) override;
    IFirebaseResponsePtr DeleteSynchronous(
        const QStringList& Params, const TQueryParams* QueryParams = nullptr) override;
    quint32 SubscribeDocument(
        const QStringList& DocPath, TOnChangedDocument OnChangedDoc, TOnDeletedDocument OnDeletedDoc) override;
    quint32 SubscribeQuery(IStructuredQueryPtr Query, TOnChangedDocument OnChangedDoc, TOnDeletedDocument OnDeletedDoc,
        const QStringList& DocPath = {}) override;
    void Unsubscribe(quint32 TargetID) override;
    void SetSnapshotHandler(quint32 TargetID, TOnTargetSnapshot OnSnapshot) override;
    void StartListener(TOnStopListenEvent OnStopListening, TOnRequestError OnError,
        TOnAuthRevokedEvent OnAuthRevoked = {}, TOnConnectionStateChange OnConnectionStateChange = {},
        bool DoNotSynchronizeEvents = false, QObject* Context = nullptr) override;
    void StartListener(TOnStopListenNotify OnStopListening, TOnRequestError OnError,
        TOnAuthRevokedEvent OnAuthRevoked = {}, TOnConnectionStateChange OnConnectionStateChange = {},
        bool DoNotSynchronizeEvents = false, QObject* Context = nullptr) override;
    void StopListener(bool RemoveAllSubscription = true) override;
    // Starts at 0 until an answer arrives on either side.
    TDateTime GetTimeStampOfLastAccess() const override;
    bool CheckListenerHasUnprocessedDocuments() const override;
    void BeginReadTransaction(TOnBeginReadTransaction OnBeginReadTransaction, TOnRequestError OnRequestError) override;
    TFirestoreReadTransaction BeginReadTransactionSynchronous() override;
    // No request is sent until the transaction is committed.
    IFirestoreWriteTransactionPtr BeginWriteTransaction() override;
    IFirestoreCommitTransactionPtr CommitWriteTransactionSynchronous(
        IFirestoreWriteTransactionPtr Transaction) override;
    void CommitWriteTransaction(IFirestoreWriteTransactionPtr Transaction,
        TOnCommitWriteTransaction OnCommitWriteTransaction, TOnRequestError OnRequestError) override;

    // The listener object (always one; replaced by a fresh one after a stop).
    TFSListenerThread& Listener() const { return *fListener; }
    // The service's "/v1beta1" address that every document call starts from.
    QString RequestBase() const { return fServiceURL + QStringLiteral("/v1beta1"); }

    // Makes configurations create this client for their databases.
    static void InstallFactory();

private:
    // The full resource segments of a path within this database.
    QStringList DocSegments(const QStringList& DocumentPath) const;
    // The documents base with an operation appended (":runQuery", ":commit").
    QStringList OpSegments(const QStringList& DocumentPath, const QString& Op) const;
    // A listener for this database, guarded by fHandlerOwner and not yet started.
    std::unique_ptr<TFSListenerThread> NewListener() const;
    // A synchronous GET of documents: null when the service answers "not found".
    IFirebaseResponsePtr GetDocumentsSynchronous(const QStringList& Params, const TQueryParams* QueryParams);
    // Stops the current listener, then frees it, or releases it to delete itself if its thread has
    // not ended.
    void DestroyListener();

    // Project that every resource path starts from.
    QString fProjectID;
    // Never empty: the constructor puts "(default)" in place of an empty id.
    QString fDatabaseID;
    // Credentials shared by every request and by each listener.
    IFirebaseAuthenticationPtr fAuth;
    // Scheme and host without the "/v1beta1" suffix, which RequestBase adds.
    QString fServiceURL;
    // Kept so that each replacement listener gets the same timing.
    TFSListenerTiming fListenerTiming;
    // StopListener puts a new listener here right after letting the old one go, so the forwarding
    // calls always find one.
    std::unique_ptr<TFSListenerThread> fListener;
    // Shared with the answers still on their way, which may outlive the client.
    std::shared_ptr<std::atomic<TDateTime>> fLastReceivedMsg;
    // The guard of the listener's handlers when the caller names no owner:
    // what is still queued for them when this client goes is dropped.
    std::unique_ptr<QObject> fHandlerOwner;
};

} // namespace hl
