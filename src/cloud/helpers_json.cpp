/*
 * Reads and writes the typed JSON values declared in helpers_json.h, keeping no state between
 * calls. Readers go through Member or Required. Member yields null for a non-object or an absent
 * member. Required raises EJSONReader for a non-object and leaves the member lookup to
 * TJsonNode::Get. A 64-bit integer becomes an int only through ToInt32's range check. Writers
 * build the value with a TJsonNode factory and wrap it with Typed in the one-member object, and
 * map and array values nest one level deeper under "fields" and "values".
 */
#include "cloud/helpers_json.h"

#include "cloud/clouderrors.h"

#include <limits>

namespace hl {

namespace {

    // Makes value the single member of a new object; for example, member "doubleValue" and 1.5
    // give {"doubleValue": 1.5}. The value is moved in.
    TJsonNode Typed(const char* member, TJsonNode value)
    {
        TJsonNode v = TJsonNode::MakeObject();
        v.Add(QLatin1String(member), std::move(value));
        return v;
    }

    // Returns null for a non-object as well as for an absent member, so the Def readers and the
    // map helpers never raise on a scalar or array input.
    const TJsonNode* Member(const TJsonNode& value, const char* name)
    {
        return value.IsObject() ? value.Find(QLatin1String(name)) : nullptr;
    }

    const TJsonNode& Required(const TJsonNode& value, const char* name)
    {
        if (!value.IsObject())
            throw EJSONReader(QStringLiteral("JSON object expected for %1").arg(QLatin1String(name)));
        return value.Get(QLatin1String(name));
    }

    // Raises for values outside int instead of truncating them: 3000000000 raises, while
    // -2147483648 passes unchanged.
    int ToInt32(std::int64_t v)
    {
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw EJSONReader(QStringLiteral("Integer value %1 out of range").arg(v));
        return static_cast<int>(v);
    }

    // Returns null unless "mapValue" and its "fields" both exist and "fields" is an object, so
    // callers can treat null as an empty map.
    const TJsonNode* MapFields(const TJsonNode& value)
    {
        const TJsonNode* map = Member(value, "mapValue");
        const TJsonNode* fields = map ? Member(*map, "fields") : nullptr;
        return fields && fields->IsObject() ? fields : nullptr;
    }

} // namespace

int TJSONHelpers::GetIntegerValue(const TJsonNode& value) { return ToInt32(GetInt64Value(value)); }

std::int64_t TJSONHelpers::GetInt64Value(const TJsonNode& value) { return Required(value, "integerValue").AsInt64(); }

QString TJSONHelpers::GetStringValue(const TJsonNode& value) { return Required(value, "stringValue").AsString(); }

double TJSONHelpers::GetDoubleValue(const TJsonNode& value) { return Required(value, "doubleValue").AsDouble(); }

TDateTime TJSONHelpers::GetTimeStampValue(const TJsonNode& value, TTimeZone timeZone)
{
    const QString text = Required(value, "timestampValue").AsString();
    const TDateTime utc = TFirebaseHelpers::DecodeRFC3339DateTimeToUTC(text);
    // Any zone other than tzLocalTime returns the decoded UTC value unchanged.
    return timeZone == tzLocalTime ? TFirebaseHelpers::ConvertToLocalDateTime(utc) : utc;
}

int TJSONHelpers::GetIntegerValueDef(const TJsonNode& value, int def)
{
    const TJsonNode* v = Member(value, "integerValue");
    // A member that is present but out of range still raises through ToInt32; the default covers
    // only a missing member.
    return v ? ToInt32(v->AsInt64()) : def;
}

std::int64_t TJSONHelpers::GetInt64ValueDef(const TJsonNode& value, std::int64_t def)
{
    const TJsonNode* v = Member(value, "integerValue");
    return v ? v->AsInt64() : def;
}

QString TJSONHelpers::GetStringValueDef(const TJsonNode& value, const QString& def)
{
    const TJsonNode* v = Member(value, "stringValue");
    return v ? v->AsString() : def;
}

TJsonNode TJSONHelpers::SetStringValue(const QString& text)
{
    return Typed("stringValue", TJsonNode::MakeString(text));
}

TJsonNode TJSONHelpers::SetIntegerValue(int n) { return Typed("integerValue", TJsonNode::MakeInt(n)); }

TJsonNode TJSONHelpers::SetInt64Value(std::int64_t n) { return Typed("integerValue", TJsonNode::MakeInt(n)); }

TJsonPair TJSONHelpers::SetInt64Pair(const QString& name, std::int64_t n) { return { name, SetInt64Value(n) }; }

TJsonNode TJSONHelpers::SetDoubleValue(double x) { return Typed("doubleValue", TJsonNode::MakeDouble(x)); }

TJsonNode TJSONHelpers::SetTimeStampValue(TDateTime local)
{
    return Typed("timestampValue", TJsonNode::MakeString(TFirebaseHelpers::CodeRFC3339DateTime(local)));
}

TJsonNode TJSONHelpers::SetMapValue(const TFirestoreMap& map)
{
    TJsonNode fields = TJsonNode::MakeObject();
    for (const auto& [name, v] : map)
        fields.Add(name, v);
    TJsonNode m = TJsonNode::MakeObject();
    m.Add(QStringLiteral("fields"), std::move(fields));
    return Typed("mapValue", std::move(m));
}

TJsonPair TJSONHelpers::SetMapPair(const QString& name, const TFirestoreMap& map) { return { name, SetMapValue(map) }; }

TJsonNode TJSONHelpers::SetArrayValue(const TFirestoreArr& arr)
{
    TJsonNode values = TJsonNode::MakeArray();
    for (const TJsonNode& v : arr)
        values.Append(v);
    TJsonNode a = TJsonNode::MakeObject();
    a.Add(QStringLiteral("values"), std::move(values));
    return Typed("arrayValue", std::move(a));
}

TJsonPair TJSONHelpers::SetArrayPair(const QString& name, const TFirestoreArr& arr)
{
    return { name, SetArrayValue(arr) };
}

const TJsonNode* TJSONHelpers::GetMapValue(const TJsonNode& value) { return Member(value, "mapValue"); }

int TJSONHelpers::GetMapSize(const TJsonNode& value)
{
    const TJsonNode* fields = MapFields(value);
    return fields ? fields->Count() : 0;
}

const TJsonNode* TJSONHelpers::GetMapItem(const TJsonNode& value, const QString& name)
{
    const TJsonNode* fields = MapFields(value);
    if (!fields)
        return nullptr;
    // Linear scan. When two names differ only in case, the first one in member order wins.
    for (int i = 0; i < fields->Count(); ++i)
        if (fields->NameAt(i).compare(name, Qt::CaseInsensitive) == 0)
            return &fields->ValueAt(i);
    return nullptr;
}

std::vector<const TJsonNode*> TJSONHelpers::GetArrayValues(const TJsonNode& value)
{
    std::vector<const TJsonNode*> result;
    const TJsonNode* arr = Member(value, "arrayValue");
    const TJsonNode* values = arr ? Member(*arr, "values") : nullptr;
    // A missing or non-array "values" gives an empty list, not an error.
    if (!values || !values->IsArray())
        return result;
    for (int i = 0; i < values->Count(); ++i) {
        const TJsonNode& e = values->At(i);
        // Checking stops at the first bad element and reports its index. The returned pointers
        // point into value and are valid only as long as value is.
        if (!e.IsObject())
            throw EFirestoreDocument(QStringLiteral("Arrayfield[%1] does not contain a JSONObject").arg(i));
        if (e.Count() != 1)
            throw EFirestoreDocument(QStringLiteral("Arrayfield[%1] does not contain type-value pair").arg(i));
        result.push_back(&e);
    }
    return result;
}

} // namespace hl
