/*
 * Implements the document as two views kept in step: the full REST JSON in fJSONObj and a
 * name-ordered list of field entries in fFields. InitFromJSONObj checks and fills both from
 * received JSON, and the constructors build a fresh resource name for a local document. Readers
 * find a field by ASCII case-insensitive name, then unwrap its single-member typed value object.
 * AddOrUpdateField writes to both views, and Clone and the mapper hooks copy or reload all members
 * at once. Loading this file also installs the database factory during static initialization.
 */
#include "cloud/firestoredocument.h"

#include "cloud/firestoredatabase.h"
#include "cloud/firestoredocument_internal.h"

#include <limits>

namespace hl {

namespace FirestoreDocumentInternal {

    const QString kFields = QStringLiteral("fields");

    // Every document error goes through here, so callers see EFirestoreDocument; being noreturn
    // lets GetFieldType end without a return statement.
    [[noreturn]] void RaiseDoc(const QString& msg) { throw EFirestoreDocument(msg); }

    [[noreturn]] void RaiseFieldNotFound(const QString& fieldName)
    {
        RaiseDoc(QStringLiteral("Field %1 not found").arg(fieldName));
    }

    // Narrows a 64-bit integerValue to int: 2147483647 passes, 2147483648 throws. EJSONReader is
    // thrown here, which OrDefault also turns into the default.
    int ToInt32(std::int64_t v)
    {
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw EJSONReader(QStringLiteral("%1 is not a valid 32-bit integer").arg(v));
        return static_cast<int>(v);
    }

} // namespace FirestoreDocumentInternal

using namespace FirestoreDocumentInternal;

namespace {

    const QString kName = QStringLiteral("name");
    const QString kCreateTime = QStringLiteral("createTime");
    const QString kUpdateTime = QStringLiteral("updateTime");

    // Member names of the typed value objects, by TFirestoreFieldType ordinal.
    const char* const kTypeMembers[] = {
        "nullValue",
        "booleanValue",
        "integerValue",
        "doubleValue",
        "timestampValue",
        "stringValue",
        "bytesValue",
        "referenceValue",
        "geoPointValue",
        "arrayValue",
        "mapValue",
    };

    // Every program that works with documents links this file: configurations
    // then create the document client of this library for their databases.
    [[maybe_unused]] const bool kDatabaseFactoryInstalled = [] {
        // Runs once during static initialization of this translation unit, before main; the bool
        // exists only to trigger the lambda.
        TFirestoreDatabase::InstallFactory();
        return true;
    }();

    // Any failure (member missing, not a string, not decodable) gives 0, the same value as an
    // unset time, so callers cannot tell absent from invalid.
    TDateTime ReadTimeMember(const TJsonNode& obj, const QString& member)
    {
        const TJsonNode* n = obj.Find(member);
        TDateTime t = 0;
        if (n && n->IsString() && FSDecodeISO8601ToUTC(n->AsString(), t))
            return t;
        return 0;
    }

} // namespace

// Folds only a-z to upper case by subtracting 32 per UTF-16 unit: "Name" equals "nAME", but "é"
// never equals "É". Unequal lengths fail before the loop.
bool SameTextASCII(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ construction

TFirestoreDocument::TFirestoreDocument()
    : fJSONObj(TJsonNode::MakeObject())
{
}

TFirestoreDocument::TFirestoreDocument(
    const QStringList& DocumentPath, const QString& ProjectID, const QString& Database)
    : fJSONObj(TJsonNode::MakeObject())
    , fDocumentName(GetDocFullPath(DocumentPath, ProjectID, Database))
{
    // The resource name goes into the JSON right away so AsJSON carries it; the "fields" member
    // appears only with the first AddOrUpdateField.
    fJSONObj.Add(kName, TJsonNode::MakeString(fDocumentName));
}

TFirestoreDocument::TFirestoreDocument(const QStringList& DocumentPath, const IFirestoreDatabase& Firestore)
    : TFirestoreDocument(DocumentPath, Firestore.GetProjectID(), Firestore.GetDatabaseID())
{
}

TFirestoreDocument::~TFirestoreDocument() = default;

// All checks run on a local copy and a local field vector; members are assigned only at the end,
// so a throwing input leaves the document as it was.
void TFirestoreDocument::InitFromJSONObj(const TJsonNode& JSONObj)
{
    TJsonNode copy = JSONObj;
    // At least two members are needed, so {"name": "..."} alone is rejected while "fields" stays
    // optional.
    if (!copy.IsObject() || copy.Count() < 2)
        RaiseDoc(QStringLiteral("Invalid document - node count less 2"));
    const TJsonNode* name = copy.Find(kName);
    if (!name || !name->IsString())
        RaiseDoc(QStringLiteral("JSON field name missing"));
    std::vector<TField> fields;
    if (const TJsonNode* f = copy.Find(kFields)) {
        if (!f->IsObject())
            RaiseDoc(QStringLiteral("Field %1 is not a JSON object as expected").arg(0));
        fields.reserve(static_cast<size_t>(f->Count()));
        for (int i = 0; i < f->Count(); ++i) {
            if (!f->ValueAt(i).IsObject())
                RaiseDoc(QStringLiteral("Field %1 is not a JSON object as expected").arg(i));
            // Entries keep the member order of the JSON "fields" object.
            fields.push_back({ f->NameAt(i), f->ValueAt(i) });
        }
    }
    fDocumentName = name->AsString();
    fCreated = ReadTimeMember(copy, kCreateTime);
    fUpdated = ReadTimeMember(copy, kUpdateTime);
    fFields = std::move(fields);
    fJSONObj = std::move(copy);
}

std::shared_ptr<TFirestoreDocument> TFirestoreDocument::CreateFromJSONObj(const TJsonNode& JSONObj)
{
    // new instead of make_shared because the default constructor is protected.
    std::shared_ptr<TFirestoreDocument> doc(new TFirestoreDocument());
    doc->InitFromJSONObj(JSONObj);
    return doc;
}

std::shared_ptr<TFirestoreDocument> TFirestoreDocument::CreateFromJSONObj(const IFirebaseResponse& Response)
{
    // FSParseResponse throws EJSONReader when the content is no JSON.
    return CreateFromJSONObj(FSParseResponse(Response));
}

IFirestoreDocumentPtr TFirestoreDocument::CreateCursor(const QString& ProjectID)
{
    // Gives the name "projects/P/databases/(default)/documents/CursorDoc".
    return std::make_shared<TFirestoreDocument>(
        QStringList { QStringLiteral("CursorDoc") }, ProjectID, QStringLiteral("(default)"));
}

QString TFirestoreDocument::GetDocFullPath(
    const QStringList& DocumentPath, const QString& ProjectID, const QString& Database)
{
    // The resource name carries the path elements as they are; encoding
    // belongs to URLs only.
    QString path = QStringLiteral("projects/%1/databases/%2/documents").arg(ProjectID, Database);
    // Example: {"users","u1"}, "p", "(default)" gives
    // "projects/p/databases/(default)/documents/users/u1"; an empty path ends at "/documents".
    for (const QString& p : DocumentPath)
        path += u'/' + p;
    return path;
}

QStringList TFirestoreDocument::GetDocFullPath(
    const QString& ProjectID, const QString& Database, const QStringList& DocumentPath)
{
    // Same example as segments: projects, p, databases, (default), documents, users, u1.
    QStringList segments { QStringLiteral("projects"), ProjectID, QStringLiteral("databases"), Database,
        QStringLiteral("documents") };
    segments += DocumentPath;
    return segments;
}

TFirestoreFieldType TFirestoreDocument::GetFieldType(const QString& FieldType)
{
    // Table index equals the enum ordinal, so kTypeMembers must stay in enum order up to fftMap.
    // The match ignores ASCII case: "STRINGVALUE" gives fftString.
    for (int i = 0; i <= fftMap; ++i)
        if (SameTextASCII(FieldType, QLatin1String(kTypeMembers[i])))
            return static_cast<TFirestoreFieldType>(i);
    RaiseDoc(QStringLiteral("Unknown field type %1").arg(FieldType));
}

bool TFirestoreDocument::IsCompositeType(TFirestoreFieldType FieldType)
{
    return FieldType == fftArray || FieldType == fftMap;
}

// ------------------------------------------------------------------ names and times

QString TFirestoreDocument::DocumentName(bool FullPath) const
{
    if (FullPath)
        return fDocumentName;
    // With no '/', lastIndexOf gives -1 and mid(0) returns the whole name.
    return fDocumentName.mid(fDocumentName.lastIndexOf(u'/') + 1);
}

QStringList TFirestoreDocument::DocumentFullPath() const { return fDocumentName.split(u'/'); }

QStringList TFirestoreDocument::DocumentPathWithinDatabase() const
{
    int pos = -1;
    // The fifth '/' is the one after "documents": "projects/p/databases/d/documents/c/x" gives
    // {"c","x"}. The segment words are not compared, only counted.
    for (int n = 0; n < 5; ++n) {
        pos = static_cast<int>(fDocumentName.indexOf(u'/', pos + 1));
        if (pos < 0)
            RaiseDoc(QStringLiteral("Invalid document path \"%1\", expected \"projects/*/database/*/documents\"")
                         .arg(fDocumentName));
    }
    return fDocumentName.mid(pos + 1).split(u'/');
}

// fCreated is stored in UTC; FSForZone converts on each read.
TDateTime TFirestoreDocument::CreateTime(TTimeZone TimeZone) const { return FSForZone(fCreated, TimeZone); }

TDateTime TFirestoreDocument::UpdateTime(TTimeZone TimeZone) const { return FSForZone(fUpdated, TimeZone); }

// ------------------------------------------------------------------ field list

int TFirestoreDocument::IndexOfField(const QString& FieldName) const
{
    // Linear search; the first case-insensitive match wins.
    for (size_t i = 0; i < fFields.size(); ++i)
        if (SameTextASCII(fFields[i].Name, FieldName))
            return static_cast<int>(i);
    return -1;
}

int TFirestoreDocument::CountFields() const { return static_cast<int>(fFields.size()); }

QString TFirestoreDocument::FieldName(int Ind) const
{
    if (Ind < 0 || Ind >= CountFields())
        RaiseDoc(QStringLiteral("Index out of bound for field list"));
    return fFields[static_cast<size_t>(Ind)].Name;
}

const TJsonNode& TFirestoreDocument::FieldValue(int Ind) const
{
    if (Ind < 0 || Ind >= CountFields())
        RaiseDoc(QStringLiteral("Index out of bound for field list"));
    return fFields[static_cast<size_t>(Ind)].Obj;
}

const TJsonNode& TFirestoreDocument::TypedMember(const TJsonNode& obj, QString* name) const
{
    if (!obj.IsObject())
        RaiseDoc(QStringLiteral("Field does not contain a JSONObject"));
    // A typed value object holds exactly one kind, e.g. {"stringValue": "a"}; an empty or
    // two-member object throws.
    if (obj.Count() != 1)
        RaiseDoc(QStringLiteral("Field does not contain type-value pair"));
    if (name)
        *name = obj.NameAt(0);
    return obj.ValueAt(0);
}

TFirestoreFieldType TFirestoreDocument::FieldType(int Ind) const
{
    QString member;
    TypedMember(FieldValue(Ind), &member);
    return GetFieldType(member);
}

const TJsonNode& TFirestoreDocument::GetValue(int Ind) const
{
    QString member;
    const TJsonNode& v = TypedMember(FieldValue(Ind), &member);
    // Called only for its check: an unknown kind name throws; the result is dropped.
    GetFieldType(member);
    return v;
}

const TJsonNode* TFirestoreDocument::FieldObj(const QString& FieldName) const
{
    const int i = IndexOfField(FieldName);
    // Points into fFields, so a later AddOrUpdateField that grows the vector can invalidate it.
    return i < 0 ? nullptr : &fFields[static_cast<size_t>(i)].Obj;
}

const TJsonNode& TFirestoreDocument::FieldObjOrRaise(const QString& FieldName) const
{
    const TJsonNode* obj = FieldObj(FieldName);
    if (!obj)
        RaiseFieldNotFound(FieldName);
    return *obj;
}

// Null when missing, unlike GetValue and FieldTypeByName, which throw.
const TJsonNode* TFirestoreDocument::FieldByName(const QString& FieldName) const { return FieldObj(FieldName); }

TFirestoreFieldType TFirestoreDocument::FieldTypeByName(const QString& FieldName) const
{
    QString member;
    TypedMember(FieldObjOrRaise(FieldName), &member);
    return GetFieldType(member);
}

const TJsonNode& TFirestoreDocument::GetValue(const QString& FieldName) const
{
    QString member;
    const TJsonNode& v = TypedMember(FieldObjOrRaise(FieldName), &member);
    GetFieldType(member);
    return v;
}

QStringList TFirestoreDocument::AllFields() const
{
    QStringList names;
    for (const TField& f : fFields)
        names << f.Name;
    return names;
}

// ------------------------------------------------------------------ changes

IFirestoreDocument& TFirestoreDocument::AddOrUpdateField(const TJsonPair& Field)
{
    return AddOrUpdateField(Field.first, Field.second);
}

IFirestoreDocument& TFirestoreDocument::AddOrUpdateField(const QString& FieldName, const TJsonNode& Val)
{
    CloudAssert(fJSONObj.IsObject(), "Missing JSON object in AddOrUpdateField");
    // Only the object shape is checked here; the single-member rule is enforced later by
    // TypedMember on reading.
    if (!Val.IsObject())
        RaiseDoc(QStringLiteral("Field %1 is not a JSON object as expected").arg(FieldName));
    TJsonNode* fields = fJSONObj.Find(kFields);
    // A non-object "fields" member is replaced by an empty object and the list cleared, keeping
    // both views in step.
    if (!fields) {
        fields = &fJSONObj.Add(kFields, TJsonNode::MakeObject());
    } else if (!fields->IsObject()) {
        *fields = TJsonNode::MakeObject();
        fFields.clear();
    }
    const int i = IndexOfField(FieldName);
    if (i >= 0) {
        // The stored member goes even when its name differs in letter case,
        // so the document never carries the field twice.
        TField& entry = fFields[static_cast<size_t>(i)];
        // Stored "Age" updated as "age": the "Age" member leaves the JSON and the entry takes the
        // new spelling.
        fields->Remove(entry.Name);
        entry.Name = FieldName;
        entry.Obj = Val;
    } else {
        fFields.push_back({ FieldName, Val });
    }
    // Remove then Add moves the JSON member to the end, while its fFields entry keeps its index.
    fields->Remove(FieldName);
    fields->Add(FieldName, Val);
    return *this;
}

IFirestoreDocumentPtr TFirestoreDocument::Clone() const
{
    // A plain document with a copy of the JSON; a valid document stays valid,
    // so a locally built one without fields can be copied too.
    std::shared_ptr<TFirestoreDocument> copy(new TFirestoreDocument());
    // The copy is a plain TFirestoreDocument, so its MapperClassInfo is null even when this object
    // is a mapped class.
    copy->fJSONObj = fJSONObj;
    copy->fCreated = fCreated;
    copy->fUpdated = fUpdated;
    copy->fDocumentName = fDocumentName;
    copy->fFields = fFields;
    return copy;
}

IFirestoreDocumentPtr TFirestoreDocument::SaveObjectToDocument(TOTDMapperOptions Options)
{
    // The mapper writes through AddOrUpdateField-style changes on this object first; the returned
    // copy then carries those fields.
    OTDSaveObject(*this, MapperClassInfo(), Options);
    return Clone();
}

void TFirestoreDocument::LoadObjectFromDocument(const IFirestoreDocument& Doc, TOTDMapperOptions Options)
{
    // Loading the JSON first lets the mapper read the new fields; if it throws, this document
    // keeps its old state.
    InitFromJSONObj(Doc.AsJSON());
    OTDLoadObject(*this, MapperClassInfo(), Options);
}

} // namespace hl
