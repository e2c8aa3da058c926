// The documents of a get, list or query answer, read from either form the
// service sends, with the server time and the token of the next page.
#include "cloud/firestoredocument.h"

#include "cloud/firestoredocument_internal.h"

namespace hl {

using namespace FirestoreDocumentInternal;

// ------------------------------------------------------------------ document lists

TJsonNode FSParseResponse(const IFirebaseResponse& Response) { return TJsonNode::Parse(Response.ContentAsBytes()); }

// Reads the server time of the answer in UTC. The list keeps it in UTC, and ServerTimeStamp
// converts it to the requested zone only when asked.
TDateTime FSServerTimeUTC(const IFirebaseResponse& Response) { return Response.GetServerTime(tzUTC); }

// Accepts two forms. One is a list answer whose first member is "documents", holding an array of
// documents. The other is a single document object. Documents are appended, so repeated calls
// collect pages into one list. The page token and server time are overwritten by the latest call,
// and the skip count is reset to 0.
void TFirestoreDocuments::ReadDocumentsObj(const TJsonNode& Obj, TDateTime ServerTimeUTC)
{
    if (!Obj.IsObject())
        throw EJSONReader(QStringLiteral("JSON object expected, found %1").arg(TJsonNode::KindName(Obj.Kind())));
    std::vector<IFirestoreDocumentPtr> docs;
    // An empty object adds no documents, but the token, time and skip count below are still reset.
    if (Obj.Count() > 0) {
        // The form is chosen by the first member alone. With any other first member, the whole
        // object is read as one document.
        if (Obj.NameAt(0) == QLatin1String("documents")) {
            const TJsonNode& arr = Obj.ValueAt(0);
            if (!arr.IsArray())
                RaiseDoc(QStringLiteral("Invalid document - not an array: %1").arg(Obj.ToJsonString()));
            for (int i = 0; i < arr.Count(); ++i)
                docs.push_back(TFirestoreDocument::CreateFromJSONObj(arr.At(i)));
        } else {
            docs.push_back(TFirestoreDocument::CreateFromJSONObj(Obj));
        }
    }
    // Documents are collected in a local vector and appended only after every element has been
    // read. If an element throws, the list stays as it was.
    fDocumentList.insert(fDocumentList.end(), docs.begin(), docs.end());
    const TJsonNode* token = Obj.Find(QStringLiteral("nextPageToken"));
    // A missing or non-string token clears any token left by an earlier page.
    fPageToken = token && token->IsString() ? token->AsString() : QString();
    fServerTimeStampUTC = ServerTimeUTC;
    fSkippedResults = 0;
}

// Builds a new list from one answer. AddFromJSONDocumentsObj appends a further page to an existing
// list instead.
std::shared_ptr<TFirestoreDocuments> TFirestoreDocuments::CreateFromJSONDocumentsObj(
    const TJsonNode& Obj, TDateTime ServerTimeUTC)
{
    auto docs = std::make_shared<TFirestoreDocuments>();
    docs->ReadDocumentsObj(Obj, ServerTimeUTC);
    return docs;
}

std::shared_ptr<TFirestoreDocuments> TFirestoreDocuments::CreateFromJSONDocumentsObj(const IFirebaseResponse& Response)
{
    return CreateFromJSONDocumentsObj(FSParseResponse(Response), FSServerTimeUTC(Response));
}

void TFirestoreDocuments::AddFromJSONDocumentsObj(const TJsonNode& Obj, TDateTime ServerTimeUTC)
{
    ReadDocumentsObj(Obj, ServerTimeUTC);
}

void TFirestoreDocuments::AddFromJSONDocumentsObj(const IFirebaseResponse& Response)
{
    ReadDocumentsObj(FSParseResponse(Response), FSServerTimeUTC(Response));
}

// Reads the streamed query form: an array whose elements each hold either a "document" member or
// only metadata. An empty array raises.
std::shared_ptr<TFirestoreDocuments> TFirestoreDocuments::CreateFromJSONArr(
    const TJsonNode& Arr, TDateTime ServerTimeUTC)
{
    if (!Arr.IsArray())
        throw EJSONReader(QStringLiteral("JSON array expected, found %1").arg(TJsonNode::KindName(Arr.Kind())));
    if (Arr.Count() == 0)
        RaiseDoc(QStringLiteral("Invalid document - not one node only"));
    auto docs = std::make_shared<TFirestoreDocuments>();
    for (int i = 0; i < Arr.Count(); ++i) {
        const TJsonNode& e = Arr.At(i);
        if (!e.IsObject())
            RaiseDoc(
                QStringLiteral("Invalid document node: %1").arg(QStringLiteral("not an object: ") + e.ToJsonString()));
        // "document" is found at any position in the element. Such an element is taken as a
        // document even if it also carries metadata members.
        if (const TJsonNode* doc = e.Find(QStringLiteral("document"))) {
            if (!doc->IsObject())
                RaiseDoc(QStringLiteral("Invalid document node: %1")
                             .arg(QStringLiteral("not an object: ") + e.ToJsonString()));
            docs->fDocumentList.push_back(TFirestoreDocument::CreateFromJSONObj(*doc));
            continue;
        }
        // An element without a document reports the read time, the skipped
        // results or the end of the stream; the documents before it stay.
        static const QStringList kMetaMembers { QStringLiteral("readTime"), QStringLiteral("skippedResults"),
            QStringLiteral("transaction"), QStringLiteral("done"), QStringLiteral("explainMetrics") };
        // A metadata element must start with one of the known members. For example, {"readTime":
        // ...} passes, while {"foo": 1} raises with the quoted name "foo".
        if (e.Count() == 0 || !kMetaMembers.contains(e.NameAt(0))) {
            QByteArray quoted;
            // The name is quoted and escaped as a JSON string, so the message stays ASCII. An
            // empty element gives the quoted empty string.
            AppendJsonString(quoted, e.Count() ? e.NameAt(0) : QString());
            RaiseDoc(QStringLiteral("Invalid document node: %1").arg(QString::fromLatin1(quoted)));
        }
        // Any later element with skippedResults overwrites an earlier count. ToInt32 raises for
        // counts beyond 32 bits. This form never sets a page token.
        if (const TJsonNode* skipped = e.Find(QStringLiteral("skippedResults")))
            docs->fSkippedResults = ToInt32(skipped->AsInt64());
    }
    docs->fServerTimeStampUTC = ServerTimeUTC;
    return docs;
}

std::shared_ptr<TFirestoreDocuments> TFirestoreDocuments::CreateFromJSONArr(const IFirebaseResponse& Response)
{
    return CreateFromJSONArr(FSParseResponse(Response), FSServerTimeUTC(Response));
}

// True only for an object with exactly one member, "documents". This is stricter than
// ReadDocumentsObj, which only looks at the first member. Unparseable content gives false instead
// of an exception.
bool TFirestoreDocuments::IsJSONDocumentsObj(const IFirebaseResponse& Response)
{
    try {
        const TJsonNode obj = FSParseResponse(Response);
        return obj.IsObject() && obj.Count() == 1 && obj.NameAt(0) == QLatin1String("documents");
    } catch (const EJSONReader&) {
        return false;
    }
}

IFirestoreDocumentPtr TFirestoreDocuments::Document(int Ind) const
{
    // Out-of-range indexes raise, while the enumerator's Current returns nullptr in that case.
    if (Ind < 0 || Ind >= Count())
        RaiseDoc(QStringLiteral("Index out of bound for document list"));
    return fDocumentList[static_cast<size_t>(Ind)];
}

TDateTime TFirestoreDocuments::ServerTimeStamp(TTimeZone TimeZone) const
{
    return FSForZone(fServerTimeStampUTC, TimeZone);
}

void TFirestoreDocuments::AddPageTokenToNextQuery(TQueryParams& Query) const
{
    // Adds the token only when MorePagesToLoad reports more pages.
    if (MorePagesToLoad())
        TFirebaseHelpers::AddPageToken(Query, fPageToken);
}

bool TFirestoreDocsEnumerator::MoveNext()
{
    // Advances first, then tests. After the last document it returns false, and Current then
    // yields nullptr.
    ++fCursor;
    return fCursor < fDocs.Count();
}

IFirestoreDocumentPtr TFirestoreDocsEnumerator::Current() const
{
    // Returns nullptr both before the first MoveNext and after the end, instead of raising as
    // Document does.
    return fCursor >= 0 && fCursor < fDocs.Count() ? fDocs.Document(fCursor) : nullptr;
}

} // namespace hl
