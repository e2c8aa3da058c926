#include "cloud/firestoredocument.h"

#include "cloud/firestoredatabase.h"

#include <limits>

namespace hl {

namespace {

    const QString kName = QStringLiteral("name");
    const QString kFields = QStringLiteral("fields");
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
        TFirestoreDatabase::InstallFactory();
        return true;
    }();

    [[noreturn]] void RaiseDoc(const QString& msg) { throw EFirestoreDocument(msg); }

    [[noreturn]] void RaiseFieldNotFound(const QString& fieldName)
    {
        RaiseDoc(QStringLiteral("Field %1 not found").arg(fieldName));
    }

    TDateTime ReadTimeMember(const TJsonNode& obj, const QString& member)
    {
        const TJsonNode* n = obj.Find(member);
        TDateTime t = 0;
        if (n && n->IsString() && FSDecodeISO8601ToUTC(n->AsString(), t))
            return t;
        return 0;
    }

    int ToInt32(std::int64_t v)
    {
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw EJSONReader(QStringLiteral("%1 is not a valid 32-bit integer").arg(v));
        return static_cast<int>(v);
    }

    TDateTime TimeStampOf(const TJsonNode& value)
    {
        const QString text = value.AsString();
        TDateTime utc = 0;
        if (!FSDecodeISO8601ToUTC(text, utc))
            throw EJSONReader(QStringLiteral("'%1' is not a valid date and time").arg(text));
        return utc;
    }

} // namespace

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
    fJSONObj.Add(kName, TJsonNode::MakeString(fDocumentName));
}

TFirestoreDocument::TFirestoreDocument(const QStringList& DocumentPath, const IFirestoreDatabase& Firestore)
    : TFirestoreDocument(DocumentPath, Firestore.GetProjectID(), Firestore.GetDatabaseID())
{
}

TFirestoreDocument::~TFirestoreDocument() = default;

void TFirestoreDocument::InitFromJSONObj(const TJsonNode& JSONObj)
{
    TJsonNode copy = JSONObj;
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
    std::shared_ptr<TFirestoreDocument> doc(new TFirestoreDocument());
    doc->InitFromJSONObj(JSONObj);
    return doc;
}

std::shared_ptr<TFirestoreDocument> TFirestoreDocument::CreateFromJSONObj(const IFirebaseResponse& Response)
{
    return CreateFromJSONObj(FSParseResponse(Response));
}

IFirestoreDocumentPtr TFirestoreDocument::CreateCursor(const QString& ProjectID)
{
    return std::make_shared<TFirestoreDocument>(
        QStringList { QStringLiteral("CursorDoc") }, ProjectID, QStringLiteral("(default)"));
}

QString TFirestoreDocument::GetDocFullPath(
    const QStringList& DocumentPath, const QString& ProjectID, const QString& Database)
{
    // The resource name carries the path elements as they are; encoding
    // belongs to URLs only.
    QString path = QStringLiteral("projects/%1/databases/%2/documents").arg(ProjectID, Database);
    for (const QString& p : DocumentPath)
        path += u'/' + p;
    return path;
}

QStringList TFirestoreDocument::GetDocFullPath(
    const QString& ProjectID, const QString& Database, const QStringList& DocumentPath)
{
    QStringList segments { QStringLiteral("projects"), ProjectID, QStringLiteral("databases"), Database,
        QStringLiteral("documents") };
    segments += DocumentPath;
    return segments;
}

TFirestoreFieldType TFirestoreDocument::GetFieldType(const QString& FieldType)
{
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
    return fDocumentName.mid(fDocumentName.lastIndexOf(u'/') + 1);
}

QStringList TFirestoreDocument::DocumentFullPath() const { return fDocumentName.split(u'/'); }

QStringList TFirestoreDocument::DocumentPathWithinDatabase() const
{
    int pos = -1;
    for (int n = 0; n < 5; ++n) {
        pos = static_cast<int>(fDocumentName.indexOf(u'/', pos + 1));
        if (pos < 0)
            RaiseDoc(QStringLiteral("Invalid document path \"%1\", expected \"projects/*/database/*/documents\"")
                         .arg(fDocumentName));
    }
    return fDocumentName.mid(pos + 1).split(u'/');
}

TDateTime TFirestoreDocument::CreateTime(TTimeZone TimeZone) const { return FSForZone(fCreated, TimeZone); }

TDateTime TFirestoreDocument::UpdateTime(TTimeZone TimeZone) const { return FSForZone(fUpdated, TimeZone); }

// ------------------------------------------------------------------ field list

int TFirestoreDocument::IndexOfField(const QString& FieldName) const
{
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
    GetFieldType(member);
    return v;
}

const TJsonNode* TFirestoreDocument::FieldObj(const QString& FieldName) const
{
    const int i = IndexOfField(FieldName);
    return i < 0 ? nullptr : &fFields[static_cast<size_t>(i)].Obj;
}

const TJsonNode& TFirestoreDocument::FieldObjOrRaise(const QString& FieldName) const
{
    const TJsonNode* obj = FieldObj(FieldName);
    if (!obj)
        RaiseFieldNotFound(FieldName);
    return *obj;
}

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

// ------------------------------------------------------------------ typed accessors

QString TFirestoreDocument::GetStringValue(const QString& FieldName) const
{
    return FieldObjOrRaise(FieldName).Get(QStringLiteral("stringValue")).AsString();
}

QString TFirestoreDocument::GetStringValueDef(const QString& FieldName, const QString& Default) const
{
    return OrDefault(Default, [&] { return GetStringValue(FieldName); });
}

int TFirestoreDocument::GetIntegerValue(const QString& FieldName) const { return ToInt32(GetInt64Value(FieldName)); }

int TFirestoreDocument::GetIntegerValueDef(const QString& FieldName, int Default) const
{
    return OrDefault(Default, [&] { return GetIntegerValue(FieldName); });
}

std::int64_t TFirestoreDocument::GetInt64Value(const QString& FieldName) const
{
    return FieldObjOrRaise(FieldName).Get(QStringLiteral("integerValue")).AsInt64();
}

std::int64_t TFirestoreDocument::GetInt64ValueDef(const QString& FieldName, std::int64_t Default) const
{
    return OrDefault(Default, [&] { return GetInt64Value(FieldName); });
}

double TFirestoreDocument::GetDoubleValue(const QString& FieldName) const
{
    return FieldObjOrRaise(FieldName).Get(QStringLiteral("doubleValue")).AsDouble();
}

double TFirestoreDocument::GetDoubleValueDef(const QString& FieldName, double Default) const
{
    return OrDefault(Default, [&] { return GetDoubleValue(FieldName); });
}

bool TFirestoreDocument::GetBoolValue(const QString& FieldName) const
{
    return FieldObjOrRaise(FieldName).Get(QStringLiteral("booleanValue")).AsBool();
}

bool TFirestoreDocument::GetBoolValueDef(const QString& FieldName, bool Default) const
{
    return OrDefault(Default, [&] { return GetBoolValue(FieldName); });
}

TDateTime TFirestoreDocument::GetTimeStampValue(const QString& FieldName, TTimeZone TimeZone) const
{
    const TDateTime utc = TimeStampOf(FieldObjOrRaise(FieldName).Get(QStringLiteral("timestampValue")));
    return TimeZone == tzLocalTime ? TFirebaseHelpers::ConvertToLocalDateTime(utc) : utc;
}

TDateTime TFirestoreDocument::GetTimeStampValueDef(
    const QString& FieldName, TDateTime Default, TTimeZone TimeZone) const
{
    return OrDefault(Default, [&] { return GetTimeStampValue(FieldName, TimeZone); });
}

TLocationCoord2D TFirestoreDocument::GetGeoPoint(const QString& FieldName) const
{
    const TJsonNode* obj = FieldObj(FieldName);
    if (!obj)
        throw EJSONReader(QStringLiteral("Value '%1.geoPointValue' not found").arg(FieldName));
    const TJsonNode& gp = obj->Get(QStringLiteral("geoPointValue"));
    if (!gp.IsObject())
        throw EJSONReader(QStringLiteral("JSON object expected for geoPointValue"));
    // The service leaves a coordinate of 0 out (its JSON form drops default
    // values), so a missing one is the equator or the prime meridian.
    TLocationCoord2D result;
    if (const TJsonNode* lat = gp.Find(QStringLiteral("latitude")))
        result.Latitude = lat->AsDouble();
    if (const TJsonNode* lon = gp.Find(QStringLiteral("longitude")))
        result.Longitude = lon->AsDouble();
    return result;
}

QString TFirestoreDocument::GetReference(const QString& FieldName) const
{
    return FieldObjOrRaise(FieldName)
        .Get(QStringLiteral("referenceValue"))
        .AsString()
        .replace(QStringLiteral("\\/"), QStringLiteral("/"));
}

QString TFirestoreDocument::GetReferenceDef(const QString& FieldName, const QString& Default) const
{
    return OrDefault(Default, [&] { return GetReference(FieldName); });
}

QByteArray TFirestoreDocument::GetBytes(const QString& FieldName) const
{
    const QString text = FieldObjOrRaise(FieldName).Get(QStringLiteral("bytesValue")).AsString();
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw EJSONReader(QStringLiteral("'%1' is not valid Base64").arg(text));
    return *decoded;
}

// ------------------------------------------------------------------ arrays

const TJsonNode* TFirestoreDocument::ArrayValuesOf(const QString& FieldName) const
{
    const TJsonNode* obj = FieldObj(FieldName);
    if (!obj)
        return nullptr;
    return obj->Get(QStringLiteral("arrayValue")).Find(QStringLiteral("values"));
}

TJSONObjects TFirestoreDocument::GetArrayValues(const QString& FieldName) const
{
    TJSONObjects result;
    const TJsonNode* values = ArrayValuesOf(FieldName);
    if (!values)
        return result;
    if (!values->IsArray())
        throw EJSONReader(QStringLiteral("JSON array expected for %1.arrayValue.values").arg(FieldName));
    for (int i = 0; i < values->Count(); ++i) {
        const TJsonNode& e = values->At(i);
        if (!e.IsObject())
            RaiseDoc(QStringLiteral("Arrayfield[%1] does not contain a JSONObject").arg(i));
        if (e.Count() != 1)
            RaiseDoc(QStringLiteral("Arrayfield[%1] does not contain type-value pair").arg(i));
        result.push_back(&e);
    }
    return result;
}

TJSONObjects TFirestoreDocument::GetArrayMapValues(const QString& FieldName) const
{
    TJSONObjects result;
    const TJSONObjects elems = GetArrayValues(FieldName);
    for (size_t i = 0; i < elems.size(); ++i) {
        if (!SameTextASCII(elems[i]->NameAt(0), QStringLiteral("mapValue")))
            RaiseDoc(QStringLiteral("Arrayfield[%1] does not contain a map").arg(i));
        result.push_back(&elems[i]->ValueAt(0).Get(kFields));
    }
    return result;
}

QStringList TFirestoreDocument::GetArrayStringValues(const QString& FieldName) const
{
    QStringList result;
    const TJSONObjects elems = GetArrayValues(FieldName);
    for (size_t i = 0; i < elems.size(); ++i) {
        if (!SameTextASCII(elems[i]->NameAt(0), QStringLiteral("stringValue")))
            RaiseDoc(QStringLiteral("Arrayfield[%1] does not contain a string").arg(i));
        result << elems[i]->ValueAt(0).AsString();
    }
    return result;
}

int TFirestoreDocument::GetArraySize(const QString& FieldName) const
{
    const TJsonNode* values = ArrayValuesOf(FieldName);
    return values ? values->Count() : 0;
}

namespace {

    const TJsonNode& ElementAt(const TJSONObjects& elems, const QString& fieldName, int index, const char* boundText)
    {
        if (elems.empty())
            RaiseFieldNotFound(fieldName);
        if (index < 0 || index >= static_cast<int>(elems.size()))
            RaiseDoc(QLatin1String(boundText));
        return *elems[static_cast<size_t>(index)];
    }

} // namespace

TFirestoreFieldType TFirestoreDocument::GetArrayType(const QString& FieldName, int Index) const
{
    return GetFieldType(
        ElementAt(GetArrayValues(FieldName), FieldName, Index, "Array index out of bound for array field").NameAt(0));
}

TJSONPairRef TFirestoreDocument::GetArrayItem(const QString& FieldName, int Index) const
{
    const TJsonNode& e
        = ElementAt(GetArrayValues(FieldName), FieldName, Index, "Array index out of bound for array field");
    return { e.NameAt(0), &e.ValueAt(0) };
}

const TJsonNode& TFirestoreDocument::GetArrayValue(const QString& FieldName, int Index) const
{
    return ElementAt(GetArrayValues(FieldName), FieldName, Index, "Array index out of bound for array field")
        .ValueAt(0);
}

// ------------------------------------------------------------------ maps

const TJsonNode* TFirestoreDocument::MapFieldsOf(const QString& FieldName) const
{
    const TJsonNode* obj = FieldObj(FieldName);
    if (!obj)
        return nullptr;
    return obj->Get(QStringLiteral("mapValue")).Find(kFields);
}

int TFirestoreDocument::GetMapSize(const QString& FieldName) const
{
    const TJsonNode* fields = MapFieldsOf(FieldName);
    return fields && fields->IsObject() ? fields->Count() : 0;
}

TJSONObjects TFirestoreDocument::GetMapValues(const QString& FieldName) const
{
    TJSONObjects result;
    const TJsonNode* fields = MapFieldsOf(FieldName);
    if (fields && fields->IsObject())
        for (int i = 0; i < fields->Count(); ++i)
            result.push_back(&fields->ValueAt(i));
    return result;
}

TFirestoreFieldType TFirestoreDocument::GetMapType(const QString& FieldName, int Index) const
{
    const TJsonNode& v = ElementAt(GetMapValues(FieldName), FieldName, Index, "Map index out of bound for array field");
    QString member;
    TypedMember(v, &member);
    return GetFieldType(member);
}

const TJsonNode& TFirestoreDocument::GetMapValue(const QString& FieldName, int Index) const
{
    return ElementAt(GetMapValues(FieldName), FieldName, Index, "Map index out of bound for array field");
}

QString TFirestoreDocument::GetMapSubFieldName(const QString& FieldName, int Index) const
{
    const TJsonNode& obj = FieldObjOrRaise(FieldName);
    const TJsonNode* fields = obj.Get(QStringLiteral("mapValue")).Find(kFields);
    if (!fields || !fields->IsObject())
        RaiseDoc(QStringLiteral("Field %1 is not a map field").arg(FieldName));
    if (Index < 0 || Index >= fields->Count())
        RaiseDoc(QStringLiteral("Map index out of bound for array field"));
    return fields->NameAt(Index);
}

const TJsonNode* TFirestoreDocument::GetMapValue(const QString& FieldName, const QString& SubFieldName) const
{
    const TJsonNode* fields = MapFieldsOf(FieldName);
    return fields ? fields->Find(SubFieldName) : nullptr;
}

// ------------------------------------------------------------------ changes

IFirestoreDocument& TFirestoreDocument::AddOrUpdateField(const TJsonPair& Field)
{
    return AddOrUpdateField(Field.first, Field.second);
}

IFirestoreDocument& TFirestoreDocument::AddOrUpdateField(const QString& FieldName, const TJsonNode& Val)
{
    CloudAssert(fJSONObj.IsObject(), "Missing JSON object in AddOrUpdateField");
    if (!Val.IsObject())
        RaiseDoc(QStringLiteral("Field %1 is not a JSON object as expected").arg(FieldName));
    TJsonNode* fields = fJSONObj.Find(kFields);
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
        fields->Remove(entry.Name);
        entry.Name = FieldName;
        entry.Obj = Val;
    } else {
        fFields.push_back({ FieldName, Val });
    }
    fields->Remove(FieldName);
    fields->Add(FieldName, Val);
    return *this;
}

IFirestoreDocumentPtr TFirestoreDocument::Clone() const
{
    // A plain document with a copy of the JSON; a valid document stays valid,
    // so a locally built one without fields can be copied too.
    std::shared_ptr<TFirestoreDocument> copy(new TFirestoreDocument());
    copy->fJSONObj = fJSONObj;
    copy->fCreated = fCreated;
    copy->fUpdated = fUpdated;
    copy->fDocumentName = fDocumentName;
    copy->fFields = fFields;
    return copy;
}

IFirestoreDocumentPtr TFirestoreDocument::SaveObjectToDocument(TOTDMapperOptions Options)
{
    OTDSaveObject(*this, MapperClassInfo(), Options);
    return Clone();
}

void TFirestoreDocument::LoadObjectFromDocument(const IFirestoreDocument& Doc, TOTDMapperOptions Options)
{
    InitFromJSONObj(Doc.AsJSON());
    OTDLoadObject(*this, MapperClassInfo(), Options);
}

// ------------------------------------------------------------------ document lists

TJsonNode FSParseResponse(const IFirebaseResponse& Response) { return TJsonNode::Parse(Response.ContentAsBytes()); }

TDateTime FSServerTimeUTC(const IFirebaseResponse& Response) { return Response.GetServerTime(tzUTC); }

void TFirestoreDocuments::ReadDocumentsObj(const TJsonNode& Obj, TDateTime ServerTimeUTC)
{
    if (!Obj.IsObject())
        throw EJSONReader(QStringLiteral("JSON object expected, found %1").arg(TJsonNode::KindName(Obj.Kind())));
    std::vector<IFirestoreDocumentPtr> docs;
    if (Obj.Count() > 0) {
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
    fDocumentList.insert(fDocumentList.end(), docs.begin(), docs.end());
    const TJsonNode* token = Obj.Find(QStringLiteral("nextPageToken"));
    fPageToken = token && token->IsString() ? token->AsString() : QString();
    fServerTimeStampUTC = ServerTimeUTC;
    fSkippedResults = 0;
}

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
        if (e.Count() == 0 || !kMetaMembers.contains(e.NameAt(0))) {
            QByteArray quoted;
            AppendJsonString(quoted, e.Count() ? e.NameAt(0) : QString());
            RaiseDoc(QStringLiteral("Invalid document node: %1").arg(QString::fromLatin1(quoted)));
        }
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
    if (MorePagesToLoad())
        TFirebaseHelpers::AddPageToken(Query, fPageToken);
}

bool TFirestoreDocsEnumerator::MoveNext()
{
    ++fCursor;
    return fCursor < fDocs.Count();
}

IFirestoreDocumentPtr TFirestoreDocsEnumerator::Current() const
{
    return fCursor >= 0 && fCursor < fDocs.Count() ? fDocs.Document(fCursor) : nullptr;
}

} // namespace hl
