/*
 * Implements the Firestore client over REST. Each document call builds its resource path with
 * DocSegments or OpSegments and sends it through a TFirebaseRequest against RequestBase with
 * bearer authentication. A synchronous call checks the answer on the calling thread and returns it
 * or raises. An asynchronous call wraps its own body in Handler, which stamps the shared
 * last-access time and routes any exception to the error callback carried by the response. The
 * caller's success callback travels inside the request as a TOnSuccess and is read back from the
 * answer, so the bodies capture no caller state. Subscriptions and listening go to one
 * TFSListenerThread, which StopListener replaces with a fresh, unstarted one and the destructor
 * tears down.
 */
#include "cloud/firestoredatabase.h"

#include "cloud/configuration.h"
#include "cloud/endpoints.h"
#include "cloud/request.h"
#include "cloud/restshared.h"
#include "platform/errortext.h"

namespace hl {

namespace {

    using TLastAccess = std::shared_ptr<std::atomic<TDateTime>>;

    using RestShared::ReportFailure;

    // A response handler: notes the time, runs Body on the answer, and routes
    // every failure to the caller's error callback or to the log.
    template <class F> TOnFirebaseResp Handler(const char* name, TLastAccess last, F body)
    {
        // The lambda keeps its own copy of the shared timestamp, not the client, so an answer that
        // arrives after the client is gone still has somewhere to write. name is kept as a raw
        // pointer, and every caller in this file passes a string literal.
        return [name, last, body](const QString& id, IFirebaseResponsePtr resp) {
            try {
                // Stored before Body runs, so an answer that then fails to parse still counts as
                // an access.
                last->store(TFirebaseHelpers::NowLocal());
                body(id, *resp);
            } catch (const std::exception& e) {
                // Any std::exception from Body lands here, tagged with name and the request id,
                // and goes to the error callback that the response carries.
                ReportFailure(QLatin1String(name), id, ErrorText(e), resp->GetOnError());
            }
        };
    }

    // Serializes a JSON tree to text for a request body. It is used for queries, documents,
    // transaction options and commits.
    TJSONBody Body(const TJsonNode& node) { return TJSONBody::FromText(node.ToJson()); }

    // Builds {"options": {"readOnly": {}}}, the body that asks ":beginTransaction" for a read-only
    // transaction.
    TJsonNode ReadOnlyOptions()
    {
        TJsonNode readOnly = TJsonNode::MakeObject();
        readOnly.Add(QStringLiteral("readOnly"), TJsonNode::MakeObject());
        TJsonNode body = TJsonNode::MakeObject();
        body.Add(QStringLiteral("options"), std::move(readOnly));
        return body;
    }

    // Builds {"writes": [...]} from the array of writes that the transaction has collected.
    TJsonNode CommitBody(const IFirestoreWriteTransaction& transaction)
    {
        TJsonNode body = TJsonNode::MakeObject();
        body.Add(QStringLiteral("writes"), transaction.GetWritesObjArray());
        return body;
    }

    // Parses the answer and returns its "transaction" field as a string, the identifier of the
    // transaction that the service opened.
    QString TransactionOf(const IFirebaseResponse& resp)
    {
        return FSParseResponse(resp).Get(QStringLiteral("transaction")).AsString();
    }

    // Shared end of the synchronous create, insert-or-update and patch calls. A 404 raises
    // EFirebaseResponse with the service's message. Any other answer must hold a JSON object,
    // which becomes the returned document.
    IFirestoreDocumentPtr DocumentOrRaise(const IFirebaseResponse& resp)
    {
        if (resp.StatusNotFound())
            throw EFirebaseResponse(resp.ErrorMsgOrStatusText());
        resp.CheckForJSONObj();
        return TFirestoreDocument::CreateFromJSONObj(resp);
    }

    // Each non-empty list becomes one multi-valued query key. For UpdateMask {"a","b"} and an
    // empty Mask the result is one entry, updateMask.fieldPaths = [a, b]. With both lists empty
    // the map is empty, and callers then pass a null pointer instead.
    TQueryParams PatchQuery(const QStringList& updateMask, const QStringList& mask)
    {
        TQueryParams q;
        if (!updateMask.isEmpty())
            q.insert(QStringLiteral("updateMask.fieldPaths"), updateMask);
        if (!mask.isEmpty())
            q.insert(QStringLiteral("mask.fieldPaths"), mask);
        return q;
    }

} // namespace

// ------------------------------------------------------------------ life cycle

namespace {

    // A stop waits this long for the listener's thread, then this long more
    // before it lets go of a thread that is still busy.
    constexpr int kListenerStopMs = 500;
    constexpr int kListenerEndMs = 300;

} // namespace

// An empty DatabaseID becomes "(default)" and an empty ServiceURL becomes the Firestore address
// from the environment's endpoints, so an explicit empty string ends up the same as the header's
// defaults. The timestamp starts at 0, which stands for "no answer yet".
TFirestoreDatabase::TFirestoreDatabase(const QString& ProjectID, IFirebaseAuthenticationPtr Auth,
    const QString& DatabaseID, const QString& ServiceURL, TFSListenerTiming ListenerTiming)
    : fProjectID(ProjectID)
    , fDatabaseID(DatabaseID.isEmpty() ? QStringLiteral("(default)") : DatabaseID)
    , fAuth(std::move(Auth))
    , fServiceURL(ServiceURL.isEmpty() ? TCloudEndpoints::FromEnvironment().FirestoreURL : ServiceURL)
    , fListenerTiming(ListenerTiming)
    , fLastReceivedMsg(std::make_shared<std::atomic<TDateTime>>(0))
    , fHandlerOwner(std::make_unique<QObject>())
{
    // Built here rather than in the initializer list: fListener is declared before fHandlerOwner,
    // so when fListener is initialized the guard that NewListener hands over does not exist yet.
    fListener = NewListener();
}

// DestroyListener runs before any member is destroyed, so the listener still finds fHandlerOwner
// alive while it stops. Members are destroyed in reverse order of declaration, which makes
// fHandlerOwner the first to go afterwards.
TFirestoreDatabase::~TFirestoreDatabase() { DestroyListener(); }

// Every listener this client makes gets the same project, database, credentials, address and
// timing, so a replacement after StopListener talks to the same database.
std::unique_ptr<TFSListenerThread> TFirestoreDatabase::NewListener() const
{
    auto listener = std::make_unique<TFSListenerThread>(fProjectID, fDatabaseID, fAuth, fServiceURL, fListenerTiming);
    // The client, not the listener, is what a caller that names no owner
    // holds: a replaced listener's stop still reaches it while the client
    // lives, one let go of tells it nothing.
    listener->SetGuard(fHandlerOwner.get());
    return listener;
}

void TFirestoreDatabase::DestroyListener()
{
    if (!fListener)
        return;
    // IsRunning picks the way down: a running thread gets the timed stop, and one that is not
    // running gets StopNotStarted.
    if (fListener->IsRunning())
        fListener->StopListener(kListenerStopMs);
    else
        fListener->StopNotStarted();
    // A running thread is never freed: wait a little more for its end
    // (processing the GUI's events, which the thread may be waiting for),
    // then let go of it; it deletes itself when it ends.
    if (fListener->WaitForEnd(kListenerEndMs))
        fListener.reset();
    else
        TFSListenerThread::Release(std::move(fListener));
}

// Stores a lambda in the shared configuration factories, so from then on each database a
// configuration asks for is a new TFirestoreDatabase on the endpoints' Firestore address with
// default listener timing. The factory's argument order (ProjectID, DatabaseID, Auth) differs from
// the constructor's (ProjectID, Auth, DatabaseID), and the lambda reorders them.
void TFirestoreDatabase::InstallFactory()
{
    TFirebaseConfiguration::Factories().Database
        = [](const QString& ProjectID, const QString& DatabaseID, IFirebaseAuthenticationPtr Auth,
              const TCloudEndpoints& Endpoints) -> IFirestoreDatabasePtr {
        return std::make_shared<TFirestoreDatabase>(ProjectID, std::move(Auth), DatabaseID, Endpoints.FirestoreURL);
    };
}

// Turns a path within the database into the segments of its full resource name, with fProjectID
// and fDatabaseID in front. The database-wide operations below pass an empty path.
QStringList TFirestoreDatabase::DocSegments(const QStringList& DocumentPath) const
{
    return TFirestoreDocument::GetDocFullPath(fProjectID, fDatabaseID, DocumentPath);
}

// The operation is glued onto the last segment rather than added as a new one, so no slash comes
// before it. For example, a list ending in "documents" becomes one ending in "documents:runQuery".
// last() needs DocSegments to return at least one segment.
QStringList TFirestoreDatabase::OpSegments(const QStringList& DocumentPath, const QString& Op) const
{
    QStringList segments = DocSegments(DocumentPath);
    segments.last() += Op;
    return segments;
}

// ------------------------------------------------------------------ queries

void TFirestoreDatabase::RunQuery(IStructuredQueryPtr StructuredQuery, TOnDocuments OnDocuments,
    TOnRequestError OnRequestError, const TQueryParams* QueryParams)
{
    // Forwards with an empty DocumentPath, so the query is sent without a parent document.
    RunQuery(QStringList(), std::move(StructuredQuery), std::move(OnDocuments), std::move(OnRequestError), QueryParams);
}

void TFirestoreDatabase::RunQuery(const QStringList& DocumentPath, IStructuredQueryPtr StructuredQuery,
    TOnDocuments OnDocuments, TOnRequestError OnRequestError, const TQueryParams* QueryParams)
{
    // The id names the query in failure reports and is the first argument that the callbacks
    // receive.
    const QString id = QStringLiteral("Run query for ") + StructuredQuery->GetInfo();
    TFirebaseRequest(RequestBase(), id, fAuth)
        .SendRequest(OpSegments(DocumentPath, QStringLiteral(":runQuery")), rmPOST, Body(StructuredQuery->AsJSON()),
            QueryParams, tmBearer,
            Handler("FirestoreDatabase.OnQueryResponse", fLastReceivedMsg,
                [](const QString& id, const IFirebaseResponse& resp) {
                    // A query answers with a JSON array of results. Any other answer throws inside
                    // Handler and reaches the error callback.
                    resp.CheckForJSONArr();
                    IFirestoreDocumentsPtr docs = TFirestoreDocuments::CreateFromJSONArr(resp);
                    // This is the OnDocuments handed to TOnSuccess below, fetched back from the
                    // response. An empty function is skipped.
                    if (const TOnDocuments& cb = resp.GetOnSuccess().OnDocuments)
                        cb(id, docs);
                }),
            OnRequestError, TOnSuccess::CreateFirestoreDocs(OnDocuments));
}

IFirestoreDocumentsPtr TFirestoreDatabase::RunQuerySynchronous(
    IStructuredQueryPtr StructuredQuery, const TQueryParams* QueryParams)
{
    return RunQuerySynchronous(QStringList(), std::move(StructuredQuery), QueryParams);
}

IFirestoreDocumentsPtr TFirestoreDatabase::RunQuerySynchronous(
    const QStringList& DocumentPath, IStructuredQueryPtr StructuredQuery, const TQueryParams* QueryParams)
{
    // There is no request id here: failures surface as exceptions on the calling thread, not
    // through an error callback.
    IFirebaseResponsePtr resp = TFirebaseRequest(RequestBase(), QString(), fAuth)
                                    .SendRequestSynchronous(OpSegments(DocumentPath, QStringLiteral(":runQuery")),
                                        rmPOST, Body(StructuredQuery->AsJSON()), QueryParams, tmBearer);
    // Stamped before any check, so an answer that then fails still moves the last-access time.
    fLastReceivedMsg->store(TFirebaseHelpers::NowLocal());
    resp->CheckForJSONArr();
    return TFirestoreDocuments::CreateFromJSONArr(*resp);
}

// ------------------------------------------------------------------ get

void TFirestoreDatabase::Get(const QStringList& Params, const TQueryParams* QueryParams, TOnDocuments OnDocuments,
    TOnRequestError OnRequestError)
{
    // Params are joined with commas only for the id; the request uses them as path segments.
    const QString id = QStringLiteral("Get document for ") + Params.join(u',');
    TFirebaseRequest(RequestBase(), id, fAuth)
        .SendRequest(DocSegments(Params), rmGET, TJSONBody(), QueryParams, tmBearer,
            Handler("FirestoreDatabase.OnGetResponse", fLastReceivedMsg,
                [](const QString& id, const IFirebaseResponse& resp) {
                    IFirestoreDocumentsPtr docs;
                    // A 404 is not an error here: the callback gets a null list, just as
                    // GetSynchronous returns null.
                    if (!resp.StatusNotFound()) {
                        resp.CheckForJSONObj();
                        docs = TFirestoreDocuments::CreateFromJSONDocumentsObj(resp);
                    }
                    if (const TOnDocuments& cb = resp.GetOnSuccess().OnDocuments)
                        cb(id, docs);
                }),
            OnRequestError, TOnSuccess::CreateFirestoreDocs(OnDocuments));
}

IFirebaseResponsePtr TFirestoreDatabase::GetDocumentsSynchronous(
    const QStringList& Params, const TQueryParams* QueryParams)
{
    IFirebaseResponsePtr resp
        = TFirebaseRequest(RequestBase(), QString(), fAuth)
              .SendRequestSynchronous(DocSegments(Params), rmGET, TJSONBody(), QueryParams, tmBearer);
    fLastReceivedMsg->store(TFirebaseHelpers::NowLocal());
    // Only a 404 gives null. Any other answer must be a JSON object, or the check throws to the
    // caller.
    if (resp->StatusNotFound())
        return nullptr;
    resp->CheckForJSONObj();
    return resp;
}

IFirestoreDocumentsPtr TFirestoreDatabase::GetSynchronous(const QStringList& Params, const TQueryParams* QueryParams)
{
    IFirebaseResponsePtr resp = GetDocumentsSynchronous(Params, QueryParams);
    // A null from GetDocumentsSynchronous stays null; any other answer is parsed into a new list.
    return resp ? TFirestoreDocuments::CreateFromJSONDocumentsObj(*resp) : nullptr;
}

bool TFirestoreDatabase::GetAndAddSynchronous(
    IFirestoreDocumentsPtr& Docs, const QStringList& Params, const TQueryParams* QueryParams)
{
    IFirebaseResponsePtr resp = GetDocumentsSynchronous(Params, QueryParams);
    if (!resp)
        return false;
    // Docs is appended to in place only when it already is a TFirestoreDocuments. A null Docs, or
    // another implementation of the interface, is replaced by a new list.
    auto list = std::dynamic_pointer_cast<TFirestoreDocuments>(Docs);
    if (!list) {
        // Start a list of our own, keeping whatever Docs held.
        list = std::make_shared<TFirestoreDocuments>();
        if (Docs)
            for (const IFirestoreDocumentPtr& d : *Docs)
                list->AddDocument(d);
        Docs = list;
    }
    // The found documents follow any earlier ones. Docs and list are the same object by now, so
    // the caller sees them through Docs.
    list->AddFromJSONDocumentsObj(*resp);
    return true;
}

// ------------------------------------------------------------------ create, insert or update, patch

void TFirestoreDatabase::CreateDocument(const QStringList& DocumentPath, const TQueryParams* QueryParams,
    TOnDocument OnDocument, TOnRequestError OnRequestError)
{
    const QString id = QStringLiteral("Create document for ") + DocumentPath.join(u',');
    // The POST carries an empty JSON body, and any options for the create travel in QueryParams.
    TFirebaseRequest(RequestBase(), id, fAuth)
        .SendRequest(DocSegments(DocumentPath), rmPOST, TJSONBody(), QueryParams, tmBearer,
            Handler("FirestoreDatabase.OnCreateResponse", fLastReceivedMsg,
                [](const QString& id, const IFirebaseResponse& resp) {
                    IFirestoreDocumentPtr doc;
                    // A 404 hands a null document to the success callback, whereas
                    // CreateDocumentSynchronous raises in the same case.
                    if (!resp.StatusNotFound()) {
                        resp.CheckForJSONObj();
                        doc = TFirestoreDocument::CreateFromJSONObj(resp);
                    }
                    if (const TOnDocument& cb = resp.GetOnSuccess().OnDocument)
                        cb(id, doc);
                }),
            OnRequestError, TOnSuccess::CreateFirestoreDoc(OnDocument));
}

IFirestoreDocumentPtr TFirestoreDatabase::CreateDocumentSynchronous(
    const QStringList& DocumentPath, const TQueryParams* QueryParams)
{
    IFirebaseResponsePtr resp
        = TFirebaseRequest(RequestBase(), QString(), fAuth)
              .SendRequestSynchronous(DocSegments(DocumentPath), rmPOST, TJSONBody(), QueryParams, tmBearer);
    fLastReceivedMsg->store(TFirebaseHelpers::NowLocal());
    return DocumentOrRaise(*resp);
}

namespace {

    // The shared answer of insert-or-update and patch.
    TOnFirebaseResp DocumentHandler(const char* name, TLastAccess last)
    {
        // A 404 gives the success callback a null document rather than an error, as in
        // CreateDocument.
        return Handler(name, std::move(last), [](const QString& id, const IFirebaseResponse& resp) {
            IFirestoreDocumentPtr doc;
            if (!resp.StatusNotFound()) {
                resp.CheckForJSONObj();
                doc = TFirestoreDocument::CreateFromJSONObj(resp);
            }
            if (const TOnDocument& cb = resp.GetOnSuccess().OnDocument)
                cb(id, doc);
        });
    }

} // namespace

void TFirestoreDatabase::InsertOrUpdateDocument(const QStringList& DocumentPath, IFirestoreDocumentPtr Document,
    const TQueryParams* QueryParams, TOnDocument OnDocument, TOnRequestError OnRequestError)
{
    const QString id = QStringLiteral("Insert or update document for ") + DocumentPath.join(u',');
    // PATCH with the whole document as body and only the caller's QueryParams. No update mask is
    // added here, unlike PatchDocument.
    TFirebaseRequest(RequestBase(), id, fAuth)
        .SendRequest(DocSegments(DocumentPath), rmPATCH, Body(Document->AsJSON()), QueryParams, tmBearer,
            DocumentHandler("FirestoreDatabase.OnInsertOrUpdateResponse", fLastReceivedMsg), OnRequestError,
            TOnSuccess::CreateFirestoreDoc(OnDocument));
}

void TFirestoreDatabase::InsertOrUpdateDocument(IFirestoreDocumentPtr Document, const TQueryParams* QueryParams,
    TOnDocument OnDocument, TOnRequestError OnRequestError)
{
    // The path comes from the document itself; DocumentName(true) only names it in the id.
    const QString id = QStringLiteral("Insert or update document for ") + Document->DocumentName(true);
    TFirebaseRequest(RequestBase(), id, fAuth)
        .SendRequest(DocSegments(Document->DocumentPathWithinDatabase()), rmPATCH, Body(Document->AsJSON()),
            QueryParams, tmBearer, DocumentHandler("FirestoreDatabase.OnInsertOrUpdateResponse", fLastReceivedMsg),
            OnRequestError, TOnSuccess::CreateFirestoreDoc(OnDocument));
}

IFirestoreDocumentPtr TFirestoreDatabase::InsertOrUpdateDocumentSynchronous(
    const QStringList& DocumentPath, IFirestoreDocumentPtr Document, const TQueryParams* QueryParams)
{
    IFirebaseResponsePtr resp = TFirebaseRequest(RequestBase(), QString(), fAuth)
                                    .SendRequestSynchronous(DocSegments(DocumentPath), rmPATCH,
                                        Body(Document->AsJSON()), QueryParams, tmBearer);
    fLastReceivedMsg->store(TFirebaseHelpers::NowLocal());
    return DocumentOrRaise(*resp);
}

IFirestoreDocumentPtr TFirestoreDatabase::InsertOrUpdateDocumentSynchronous(
    IFirestoreDocumentPtr Document, const TQueryParams* QueryParams)
{
    // Takes the path from the document, then the path-based overload does the work.
    return InsertOrUpdateDocumentSynchronous(Document->DocumentPathWithinDatabase(), Document, QueryParams);
}

void TFirestoreDatabase::PatchDocument(const QStringList& DocumentPath, IFirestoreDocumentPtr DocumentPart,
    const QStringList& UpdateMask, TOnDocument OnDocument, TOnRequestError OnRequestError, const QStringList& Mask)
{
    const QString id = QStringLiteral("Patch document for ") + DocumentPath.join(u',');
    // The masks become the whole query string, so this call takes no QueryParams of its own.
    const TQueryParams query = PatchQuery(UpdateMask, Mask);
    // An empty query is passed as null, so the request carries no query parameters at all.
    TFirebaseRequest(RequestBase(), id, fAuth)
        .SendRequest(DocSegments(DocumentPath), rmPATCH, Body(DocumentPart->AsJSON()),
            query.isEmpty() ? nullptr : &query, tmBearer,
            DocumentHandler("FirestoreDatabase.OnPatchResponse", fLastReceivedMsg), OnRequestError,
            TOnSuccess::CreateFirestoreDoc(OnDocument));
}

void TFirestoreDatabase::PatchDocument(IFirestoreDocumentPtr DocumentPart, const QStringList& UpdateMask,
    TOnDocument OnDocument, TOnRequestError OnRequestError, const QStringList& Mask)
{
    const QString id = QStringLiteral("Patch document for ") + DocumentPart->DocumentName(true);
    const TQueryParams query = PatchQuery(UpdateMask, Mask);
    TFirebaseRequest(RequestBase(), id, fAuth)
        .SendRequest(DocSegments(DocumentPart->DocumentPathWithinDatabase()), rmPATCH, Body(DocumentPart->AsJSON()),
            query.isEmpty() ? nullptr : &query, tmBearer,
            DocumentHandler("FirestoreDatabase.OnPatchResponse", fLastReceivedMsg), OnRequestError,
            TOnSuccess::CreateFirestoreDoc(OnDocument));
}

IFirestoreDocumentPtr TFirestoreDatabase::PatchDocumentSynchronous(const QStringList& DocumentPath,
    IFirestoreDocumentPtr DocumentPart, const QStringList& UpdateMask, const QStringList& Mask)
{
    // Same masks and the same null-for-empty rule as PatchDocument; a 404 raises through
    // DocumentOrRaise.
    const TQueryParams query = PatchQuery(UpdateMask, Mask);
    IFirebaseResponsePtr resp = TFirebaseRequest(RequestBase(), QString(), fAuth)
                                    .SendRequestSynchronous(DocSegments(DocumentPath), rmPATCH,
                                        Body(DocumentPart->AsJSON()), query.isEmpty() ? nullptr : &query, tmBearer);
    fLastReceivedMsg->store(TFirebaseHelpers::NowLocal());
    return DocumentOrRaise(*resp);
}

IFirestoreDocumentPtr TFirestoreDatabase::PatchDocumentSynchronous(
    IFirestoreDocumentPtr DocumentPart, const QStringList& UpdateMask, const QStringList& Mask)
{
    return PatchDocumentSynchronous(DocumentPart->DocumentPathWithinDatabase(), DocumentPart, UpdateMask, Mask);
}

// ------------------------------------------------------------------ delete

void TFirestoreDatabase::Delete(const QStringList& Params, const TQueryParams* QueryParams,
    TOnDeletedDocument OnDeletedDoc, TOnRequestError OnError)
{
    // This overload's id is the encoded full resource path, not a readable phrase, so that is what
    // OnDeletedDoc and the error callback receive.
    const QString id = TFirebaseHelpers::EncodeResourceParams(DocSegments(Params));
    TFirebaseRequest(RequestBase(), id, fAuth)
        .SendRequest(DocSegments(Params), rmDELETE, TJSONBody(), QueryParams, tmBearer,
            Handler("FirestoreDatabase.OnDeleteResponse", fLastReceivedMsg,
                [](const QString& id, const IFirebaseResponse& resp) {
                    // The JSON check comes before the status test. A non-OK answer without a JSON
                    // object therefore raises and goes through ReportFailure rather than the
                    // status-text branch below.
                    resp.CheckForJSONObj();
                    if (!resp.StatusOk()) {
                        if (const TOnRequestError& err = resp.GetOnError())
                            err(id, resp.StatusText());
                    } else if (const TOnDeletedDocument& cb = resp.GetOnSuccess().OnDocumentDeleted) {
                        // An answer without a "Date" header (a local
                        // server) is dated by its arrival.
                        TDateTime at = resp.GetServerTime(tzLocalTime);
                        // Any value not above 0 counts as "no server time"; for example, at = 0
                        // falls back to the local time of arrival.
                        cb(id, at > 0 ? at : TFirebaseHelpers::NowLocal());
                    }
                }),
            OnError, TOnSuccess::CreateFirestoreDocDelete(OnDeletedDoc));
}

void TFirestoreDatabase::Delete(const QStringList& Params, const TQueryParams* QueryParams,
    TOnFirebaseResp OnDeleteResp, TOnRequestError OnRequestError)
{
    const QString id = QStringLiteral("Delete document for ") + Params.join(u',');
    // Copies the shared timestamp so that the lambda captures no pointer to the client.
    TLastAccess last = fLastReceivedMsg;
    TFirebaseRequest(RequestBase(), id, fAuth)
        .SendRequest(
            DocSegments(Params), rmDELETE, TJSONBody(), QueryParams, tmBearer,
            [last](const QString& id, IFirebaseResponsePtr resp) {
                try {
                    last->store(TFirebaseHelpers::NowLocal());
                    // A non-OK answer that still holds a JSON object reaches OnResponse unchanged,
                    // so the callback has to test the status itself.
                    resp->CheckForJSONObj();
                    if (const TOnFirebaseResp& cb = resp->GetOnSuccess().OnResponse)
                        cb(id, resp);
                } catch (const std::exception& e) {
                    ReportFailure(
                        QStringLiteral("FirestoreDatabase.OnDeleteResponse"), id, ErrorText(e), resp->GetOnError());
                }
            },
            OnRequestError, TOnSuccess::Create(OnDeleteResp));
}

IFirebaseResponsePtr TFirestoreDatabase::DeleteSynchronous(const QStringList& Params, const TQueryParams* QueryParams)
{
    IFirebaseResponsePtr resp
        = TFirebaseRequest(RequestBase(), QString(), fAuth)
              .SendRequestSynchronous(DocSegments(Params), rmDELETE, TJSONBody(), QueryParams, tmBearer);
    // Nothing is checked, so a 404 or an error status comes back as an ordinary response.
    fLastReceivedMsg->store(TFirebaseHelpers::NowLocal());
    return resp;
}

// ------------------------------------------------------------------ listener

quint32 TFirestoreDatabase::SubscribeDocument(
    const QStringList& DocPath, TOnChangedDocument OnChangedDoc, TOnDeletedDocument OnDeletedDoc)
{
    // Forwarded to whichever listener is current. StopListener with RemoveAllSubscription true
    // drops this subscription along with that listener.
    return fListener->SubscribeDocument(DocPath, std::move(OnChangedDoc), std::move(OnDeletedDoc));
}

quint32 TFirestoreDatabase::SubscribeQuery(IStructuredQueryPtr Query, TOnChangedDocument OnChangedDoc,
    TOnDeletedDocument OnDeletedDoc, const QStringList& DocPath)
{
    // A query with a select clause fails this assertion before the listener sees it.
    CloudAssert(!Query->HasSelect(), "Select clause in query is not supported by Firestore for SubscribeQuery");
    return fListener->SubscribeQuery(std::move(Query), DocPath, std::move(OnChangedDoc), std::move(OnDeletedDoc));
}

void TFirestoreDatabase::Unsubscribe(quint32 TargetID) { fListener->Unsubscribe(TargetID); }

void TFirestoreDatabase::SetSnapshotHandler(quint32 TargetID, TOnTargetSnapshot OnSnapshot)
{
    fListener->SetSnapshotHandler(TargetID, std::move(OnSnapshot));
}

void TFirestoreDatabase::StartListener(TOnStopListenEvent OnStopListening, TOnRequestError OnError,
    TOnAuthRevokedEvent OnAuthRevoked, TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents,
    QObject* Context)
{
    // Events are registered before start(), so the thread never runs without them. The two
    // overloads differ only in the type of the stop callback.
    fListener->RegisterEvents(std::move(OnStopListening), std::move(OnError), std::move(OnAuthRevoked),
        std::move(OnConnectionStateChange), DoNotSynchronizeEvents, Context);
    fListener->start();
}

void TFirestoreDatabase::StartListener(TOnStopListenNotify OnStopListening, TOnRequestError OnError,
    TOnAuthRevokedEvent OnAuthRevoked, TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents,
    QObject* Context)
{
    fListener->RegisterEvents(std::move(OnStopListening), std::move(OnError), std::move(OnAuthRevoked),
        std::move(OnConnectionStateChange), DoNotSynchronizeEvents, Context);
    fListener->start();
}

void TFirestoreDatabase::StopListener(bool RemoveAllSubscription)
{
    fListener->StopListener(kListenerStopMs);
    // Cloned while fListener still holds the old thread, because Release below moves it away. A
    // null clone means that all subscriptions are dropped.
    std::unique_ptr<TTargets> targets = RemoveAllSubscription ? nullptr : fListener->CloneTargets();
    // When the thread ends in time, the assignment below frees the old listener; otherwise Release
    // takes it and it frees itself when it ends.
    if (!fListener->WaitForEnd(kListenerEndMs))
        TFSListenerThread::Release(std::move(fListener));
    // The fresh listener is not started; StartListener must be called again before it listens,
    // even with restored targets.
    fListener = NewListener();
    if (targets)
        fListener->RestoreClonedTargets(std::move(targets));
}

TDateTime TFirestoreDatabase::GetTimeStampOfLastAccess() const
{
    // The larger of the REST time and the listener time wins. With no answer on either side, both
    // are 0 and so is the result.
    return std::max(fLastReceivedMsg->load(), fListener->LastReceivedMsg());
}

bool TFirestoreDatabase::CheckListenerHasUnprocessedDocuments() const
{
    // A listener that is not running reports false, whatever is still pending.
    return fListener->IsRunning() && fListener->PendingDocumentChanges();
}

// ------------------------------------------------------------------ transactions

void TFirestoreDatabase::BeginReadTransaction(
    TOnBeginReadTransaction OnBeginReadTransaction, TOnRequestError OnRequestError)
{
    // Begun read-only on the database as a whole (empty path), with no query parameters.
    TFirebaseRequest(RequestBase(), QStringLiteral("Begin transaction"), fAuth)
        .SendRequest(OpSegments({}, QStringLiteral(":beginTransaction")), rmPOST, Body(ReadOnlyOptions()), nullptr,
            tmBearer,
            Handler("FirestoreDatabase.BeginReadOnlyTransactionResp", fLastReceivedMsg,
                [](const QString&, const IFirebaseResponse& resp) {
                    resp.CheckForJSONObj();
                    // Built from the "transaction" string of the answer.
                    const TFirestoreReadTransaction transaction = TransactionOf(resp);
                    if (const TOnBeginReadTransaction& cb = resp.GetOnSuccess().OnBeginReadTransaction)
                        cb(transaction);
                }),
            OnRequestError, TOnSuccess::CreateFirestoreReadTransaction(OnBeginReadTransaction));
}

TFirestoreReadTransaction TFirestoreDatabase::BeginReadTransactionSynchronous()
{
    IFirebaseResponsePtr resp = TFirebaseRequest(RequestBase(), QStringLiteral("Begin transaction"), fAuth)
                                    .SendRequestSynchronous(OpSegments({}, QStringLiteral(":beginTransaction")), rmPOST,
                                        Body(ReadOnlyOptions()), nullptr, tmBearer);
    fLastReceivedMsg->store(TFirebaseHelpers::NowLocal());
    // A non-OK answer raises with the service's message; unlike the commit, no status code is
    // attached.
    if (!resp->StatusOk())
        throw EFirebaseResponse(resp->ErrorMsgOrStatusText());
    return TransactionOf(*resp);
}

IFirestoreWriteTransactionPtr TFirestoreDatabase::BeginWriteTransaction()
{
    // Nothing is sent: the write transaction only collects writes on this side until a commit.
    return TFirestoreWriteTransaction::Create();
}

IFirestoreCommitTransactionPtr TFirestoreDatabase::CommitWriteTransactionSynchronous(
    IFirestoreWriteTransactionPtr Transaction)
{
    // A null transaction, or one without writes, fails here before any request is made.
    CloudAssert(Transaction && Transaction->NumberOfTransactions() > 0, "No transactions");
    IFirebaseResponsePtr resp = TFirebaseRequest(RequestBase(), QStringLiteral("Commit transaction"), fAuth)
                                    .SendRequestSynchronous(OpSegments({}, QStringLiteral(":commit")), rmPOST,
                                        Body(CommitBody(*Transaction)), nullptr, tmBearer);
    fLastReceivedMsg->store(TFirebaseHelpers::NowLocal());
    // A failed commit raises with the HTTP status code as well as the message.
    if (!resp->StatusOk())
        throw EFirebaseResponse(resp->ErrorMsgOrStatusText(), resp->StatusCode());
    // The result is built from the answer together with the transaction's DeleteWrites flags.
    return std::make_shared<TFirestoreCommitTransaction>(*resp, Transaction->DeleteWrites());
}

void TFirestoreDatabase::CommitWriteTransaction(IFirestoreWriteTransactionPtr Transaction,
    TOnCommitWriteTransaction OnCommitWriteTransaction, TOnRequestError OnRequestError)
{
    // The flags are read before sending and copied into the handler, so the answer can be turned
    // into a result without the transaction.
    const std::vector<bool> deletes = Transaction->DeleteWrites();
    TFirebaseRequest(RequestBase(), QStringLiteral("Commit transaction"), fAuth)
        .SendRequest(OpSegments({}, QStringLiteral(":commit")), rmPOST, Body(CommitBody(*Transaction)), nullptr,
            tmBearer,
            Handler("FirestoreDatabase.CommitWriteTransactionResp", fLastReceivedMsg,
                [deletes](const QString&, const IFirebaseResponse& resp) {
                    // The answer must be a JSON object; otherwise the error goes to OnRequestError
                    // through Handler.
                    resp.CheckForJSONObj();
                    if (const TOnCommitWriteTransaction& cb = resp.GetOnSuccess().OnCommitWriteTransaction)
                        cb(std::make_shared<TFirestoreCommitTransaction>(resp, deletes));
                }),
            OnRequestError, TOnSuccess::CreateFirestoreCommitWriteTransaction(OnCommitWriteTransaction));
}

} // namespace hl
