// Reading the typed values of a document's fields: scalars, arrays and maps.
#include "cloud/firestoredocument.h"

#include "cloud/firestoredocument_internal.h"

namespace hl {

using namespace FirestoreDocumentInternal;

namespace {

    // The value must be a string; AsString raises for any other kind. Text that
    // FSDecodeISO8601ToUTC rejects raises with that text in the message.
    TDateTime TimeStampOf(const TJsonNode& value)
    {
        const QString text = value.AsString();
        TDateTime utc = 0;
        if (!FSDecodeISO8601ToUTC(text, utc))
            throw EJSONReader(QStringLiteral("'%1' is not a valid date and time").arg(text));
        return utc;
    }

} // namespace

// ------------------------------------------------------------------ typed accessors

QString TFirestoreDocument::GetStringValue(const QString& FieldName) const
{
    // A field holds a one-member wrapper such as {"stringValue": "x"}. A field of any other type
    // raises here, because Get does not find "stringValue".
    return FieldObjOrRaise(FieldName).Get(QStringLiteral("stringValue")).AsString();
}

QString TFirestoreDocument::GetStringValueDef(const QString& FieldName, const QString& Default) const
{
    // Each Def accessor passes its strict getter to OrDefault as a lambda, so the field is read
    // inside OrDefault together with Default.
    return OrDefault(Default, [&] { return GetStringValue(FieldName); });
}

// Reads the full 64-bit value, then narrows it. A stored "3000000000" raises in ToInt32 instead of
// wrapping.
int TFirestoreDocument::GetIntegerValue(const QString& FieldName) const { return ToInt32(GetInt64Value(FieldName)); }

int TFirestoreDocument::GetIntegerValueDef(const QString& FieldName, int Default) const
{
    return OrDefault(Default, [&] { return GetIntegerValue(FieldName); });
}

std::int64_t TFirestoreDocument::GetInt64Value(const QString& FieldName) const
{
    // The service sends integerValue as a string such as "42". AsInt64 accepts both string and
    // number forms.
    return FieldObjOrRaise(FieldName).Get(QStringLiteral("integerValue")).AsInt64();
}

std::int64_t TFirestoreDocument::GetInt64ValueDef(const QString& FieldName, std::int64_t Default) const
{
    return OrDefault(Default, [&] { return GetInt64Value(FieldName); });
}

double TFirestoreDocument::GetDoubleValue(const QString& FieldName) const
{
    // Only the "doubleValue" member is read, so an integer-typed field such as {"integerValue":
    // "5"} raises here. AsDouble also accepts the strings "NaN", "Infinity" and "-Infinity".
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
    // Only tzLocalTime triggers a conversion; every other zone returns the UTC value unchanged.
    return TimeZone == tzLocalTime ? TFirebaseHelpers::ConvertToLocalDateTime(utc) : utc;
}

TDateTime TFirestoreDocument::GetTimeStampValueDef(
    const QString& FieldName, TDateTime Default, TTimeZone TimeZone) const
{
    return OrDefault(Default, [&] { return GetTimeStampValue(FieldName, TimeZone); });
}

TLocationCoord2D TFirestoreDocument::GetGeoPoint(const QString& FieldName) const
{
    // Uses FieldObj rather than FieldObjOrRaise, so a missing field raises with a message that
    // names the full path, for example "loc.geoPointValue".
    const TJsonNode* obj = FieldObj(FieldName);
    if (!obj)
        throw EJSONReader(QStringLiteral("Value '%1.geoPointValue' not found").arg(FieldName));
    // A field present with another type raises in Get, before the object check.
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
    // Replaces each escaped slash left in the text. For example, "projects\/p\/databases" becomes
    // "projects/p/databases".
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
    // With abort-on-error decoding, any invalid character fails the whole value instead of being
    // skipped. Characters outside Latin-1 become '?' in toLatin1, which then fails.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw EJSONReader(QStringLiteral("'%1' is not valid Base64").arg(text));
    return *decoded;
}

// ------------------------------------------------------------------ arrays

const TJsonNode* TFirestoreDocument::ArrayValuesOf(const QString& FieldName) const
{
    // A missing field gives nullptr. A present field without "arrayValue" raises in Get. An
    // arrayValue without "values" also gives nullptr, so an empty array reads as zero elements.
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
        // Each element must be a one-member object pairing a type with its value, such as
        // {"stringValue": "a"}. The returned pointers point into this document's tree.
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
        // Elements of any other type raise, naming their index. Each result is the map's "fields"
        // object, and a map value without "fields" raises in Get.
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
        // Example: [{"stringValue":"a"},{"integerValue":"1"}] raises for index 1 after reading
        // "a".
        if (!SameTextASCII(elems[i]->NameAt(0), QStringLiteral("stringValue")))
            RaiseDoc(QStringLiteral("Arrayfield[%1] does not contain a string").arg(i));
        result << elems[i]->ValueAt(0).AsString();
    }
    return result;
}

int TFirestoreDocument::GetArraySize(const QString& FieldName) const
{
    const TJsonNode* values = ArrayValuesOf(FieldName);
    // Counts the raw "values" without the element checks that GetArrayValues makes.
    return values ? values->Count() : 0;
}

namespace {

    // An empty list reports the field as not found, even when the field exists with an empty array
    // or map. Otherwise the index must lie in range: with 3 elements, index 3 raises boundText.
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
    // The type comes from the name of the element's single member, for example "stringValue".
    return GetFieldType(
        ElementAt(GetArrayValues(FieldName), FieldName, Index, "Array index out of bound for array field").NameAt(0));
}

TJSONPairRef TFirestoreDocument::GetArrayItem(const QString& FieldName, int Index) const
{
    const TJsonNode& e
        = ElementAt(GetArrayValues(FieldName), FieldName, Index, "Array index out of bound for array field");
    // Returns the type name together with a pointer to the value inside the tree.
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
    // A present field without "mapValue" raises. A mapValue without "fields" gives nullptr and is
    // read as an empty map.
    return obj->Get(QStringLiteral("mapValue")).Find(kFields);
}

int TFirestoreDocument::GetMapSize(const QString& FieldName) const
{
    const TJsonNode* fields = MapFieldsOf(FieldName);
    // A "fields" member that is not an object counts as 0.
    return fields && fields->IsObject() ? fields->Count() : 0;
}

TJSONObjects TFirestoreDocument::GetMapValues(const QString& FieldName) const
{
    TJSONObjects result;
    const TJsonNode* fields = MapFieldsOf(FieldName);
    // Values are returned in member order as received, the same order that GetMapSubFieldName
    // indexes.
    if (fields && fields->IsObject())
        for (int i = 0; i < fields->Count(); ++i)
            result.push_back(&fields->ValueAt(i));
    return result;
}

TFirestoreFieldType TFirestoreDocument::GetMapType(const QString& FieldName, int Index) const
{
    // Index i here refers to the same sub-field that GetMapSubFieldName(FieldName, i) names.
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
    // Unlike GetMapSize and GetMapValues, this raises when the field is missing or is not a map,
    // instead of treating it as empty.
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
    // Looks up the sub-field by exact name, first match first. Returns nullptr when the field, its
    // fields object or the sub-field is missing. A field without "mapValue" raises.
    return fields ? fields->Find(SubFieldName) : nullptr;
}

} // namespace hl
