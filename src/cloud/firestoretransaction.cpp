/*
 * Builds the JSON for field transforms and for the list of writes sent in one commit, and reads
 * the commit's answer. Each write call adds one write object and one delete flag at the same
 * index. The caller passes those flags on to TFirestoreCommitTransaction, which then accepts a
 * missing updateTime in the results of delete writes. Read throws as soon as the answer breaks the
 * expected shape.
 */
#include "cloud/firestoretransaction.h"

namespace hl {

// ------------------------------------------------------------------ transforms

IFirestoreDocTransform& TFirestoreDocTransform::Add(const QString& FieldName, const char* Kind, const TJsonNode& Value)
{
    // Each call adds one entry to fFieldTransforms and returns the transform itself, so calls
    // chain; Kind becomes the entry's second key.
    TJsonNode t = TJsonNode::MakeObject();
    t.Add(QStringLiteral("fieldPath"), TJsonNode::MakeString(FieldName));
    t.Add(QLatin1String(Kind), Value);
    fFieldTransforms.Append(std::move(t));
    return *this;
}

IFirestoreDocTransform& TFirestoreDocTransform::SetServerTime(const QString& FieldName)
{
    return Add(FieldName, "setToServerValue", TJsonNode::MakeString(QStringLiteral("REQUEST_TIME")));
}

IFirestoreDocTransform& TFirestoreDocTransform::Increment(const QString& FieldName, const TJsonNode& Value)
{
    return Add(FieldName, "increment", Value);
}

IFirestoreDocTransform& TFirestoreDocTransform::Maximum(const QString& FieldName, const TJsonNode& Value)
{
    return Add(FieldName, "maximum", Value);
}

IFirestoreDocTransform& TFirestoreDocTransform::Minimum(const QString& FieldName, const TJsonNode& Value)
{
    return Add(FieldName, "minimum", Value);
}

TJsonNode TFirestoreDocTransform::TransformAsJSON(const QString& FullDocumentName) const
{
    TJsonNode t = TJsonNode::MakeObject();
    t.Add(QStringLiteral("document"), TJsonNode::MakeString(FullDocumentName));
    // An empty transform leaves out the fieldTransforms member instead of sending an empty array.
    if (fFieldTransforms.Count() > 0)
        t.Add(QStringLiteral("fieldTransforms"), fFieldTransforms);
    return t;
}

QByteArray TFirestoreDocTransform::TransformAsJSONText(const QString& FullDocumentName) const
{
    return TransformAsJSON(FullDocumentName).ToJson();
}

// ------------------------------------------------------------------ write transaction

void TFirestoreWriteTransaction::AddWrite(TJsonNode Write, bool IsDelete)
{
    // The write array and fDeletes are extended together, so index i of each describes the same
    // write.
    fWritesObjArray.Append(std::move(Write));
    fDeletes.push_back(IsDelete);
}

void TFirestoreWriteTransaction::UpdateDoc(IFirestoreDocumentPtr Document)
{
    TJsonNode w = TJsonNode::MakeObject();
    w.Add(QStringLiteral("update"), Document->AsJSON()); // a copy: later changes stay out
    AddWrite(std::move(w), false);
}

void TFirestoreWriteTransaction::CreateDoc(IFirestoreDocumentPtr Document, IFirestoreDocTransformPtr Transform)
{
    TJsonNode w = TJsonNode::MakeObject();
    TJsonNode doc = Document->AsJSON();
    if (Transform) {
        // The document name is left empty because only the fieldTransforms list is taken, as
        // updateTransforms of this same write.
        const TJsonNode t = Transform->TransformAsJSON(QString());
        if (const TJsonNode* fields = t.Find(QStringLiteral("fieldTransforms")))
            w.Add(QStringLiteral("updateTransforms"), *fields);
    }
    w.Add(QStringLiteral("update"), std::move(doc));
    // The precondition exists false is attached to the write here.
    TJsonNode precondition = TJsonNode::MakeObject();
    precondition.Add(QStringLiteral("exists"), TJsonNode::MakeBool(false));
    w.Add(QStringLiteral("currentDocument"), std::move(precondition));
    AddWrite(std::move(w), false);
}

void TFirestoreWriteTransaction::PatchDoc(IFirestoreDocumentPtr Document, const QStringList& UpdateMask)
{
    TJsonNode w = TJsonNode::MakeObject();
    // With an empty mask the write has no updateMask and takes the same shape as a write from
    // UpdateDoc.
    if (!UpdateMask.isEmpty()) {
        TJsonNode paths = TJsonNode::MakeArray();
        for (const QString& p : UpdateMask)
            paths.Append(TJsonNode::MakeString(p));
        TJsonNode mask = TJsonNode::MakeObject();
        mask.Add(QStringLiteral("fieldPaths"), std::move(paths));
        w.Add(QStringLiteral("updateMask"), std::move(mask));
    }
    w.Add(QStringLiteral("update"), Document->AsJSON());
    AddWrite(std::move(w), false);
}

void TFirestoreWriteTransaction::TransformDoc(const QString& FullDocumentName, IFirestoreDocTransformPtr Transform)
{
    TJsonNode w = TJsonNode::MakeObject();
    // The transform names its own document inside the write, so the full document name is needed
    // here.
    w.Add(QStringLiteral("transform"), Transform->TransformAsJSON(FullDocumentName));
    AddWrite(std::move(w), false);
}

void TFirestoreWriteTransaction::DeleteDoc(const QString& DocumentFullPath)
{
    TJsonNode w = TJsonNode::MakeObject();
    w.Add(QStringLiteral("delete"), TJsonNode::MakeString(DocumentFullPath));
    // This is the only write method that marks its write as a delete.
    AddWrite(std::move(w), true);
}

// ------------------------------------------------------------------ commit result

namespace {

    // Returns false for a null node, a non-string node or text the ISO 8601 parser rejects.
    bool ReadTime(const TJsonNode* n, TDateTime& utc)
    {
        return n && n->IsString() && FSDecodeISO8601ToUTC(n->AsString(), utc);
    }

} // namespace

TFirestoreCommitTransaction::TFirestoreCommitTransaction(const TJsonNode& Answer, const std::vector<bool>& DeleteWrites)
{
    Read(Answer, DeleteWrites);
}

TFirestoreCommitTransaction::TFirestoreCommitTransaction(
    const IFirebaseResponse& Response, const std::vector<bool>& DeleteWrites)
{
    Read(FSParseResponse(Response), DeleteWrites);
}

void TFirestoreCommitTransaction::Read(const TJsonNode& Answer, const std::vector<bool>& DeleteWrites)
{
    if (!Answer.IsObject())
        throw EJSONReader(QStringLiteral("JSON object expected, found %1").arg(TJsonNode::KindName(Answer.Kind())));
    const TJsonNode* results = Answer.Find(QStringLiteral("writeResults"));
    if (!results)
        throw EFirestoreDatabase(QStringLiteral("JSON field writeResults missing"));
    if (!results->IsArray())
        throw EJSONReader(QStringLiteral("JSON array expected for writeResults"));
    for (int i = 0; i < results->Count(); ++i) {
        const TJsonNode* updateTime = results->At(i).Find(QStringLiteral("updateTime"));
        TDateTime t = 0;
        // If DeleteWrites is shorter than the results, the remaining writes count as non-deletes;
        // with the default empty vector every result must carry an update time.
        const bool isDelete = static_cast<size_t>(i) < DeleteWrites.size() && DeleteWrites[static_cast<size_t>(i)];
        // The service sends no update time for a delete.
        if (!ReadTime(updateTime, t) && !(isDelete && !updateTime))
            throw EFirestoreDatabase(QStringLiteral("JSON field updateTime missing"));
        fUpdateTime.push_back(t);
    }
    // The commit time is read after all the update times.
    if (!ReadTime(Answer.Find(QStringLiteral("commitTime")), fCommitTime))
        throw EFirestoreDatabase(QStringLiteral("JSON field commitTime missing"));
}

TDateTime TFirestoreCommitTransaction::CommitTime(TTimeZone TimeZone) const { return FSForZone(fCommitTime, TimeZone); }

TDateTime TFirestoreCommitTransaction::UpdateTime(quint32 Index, TTimeZone TimeZone) const
{
    // Index must be below NoUpdates, the number of results read.
    CloudAssert(Index < NoUpdates(), "Index out of bound for update times");
    return FSForZone(fUpdateTime[Index], TimeZone);
}

} // namespace hl
