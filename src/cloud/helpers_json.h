#pragma once
// Readers and builders of the typed values of the document database: one JSON
// object with one member that names the type, e.g. {"integerValue": "42"} or
// {"mapValue": {"fields": {...}}}.

#include "cloud/cloudtypes.h"
#include "cloud/firestorejson.h"
#include "cloud/helpers.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace hl {

using TJsonPair = std::pair<QString, TJsonNode>;
// The fields of a map value, in order.
using TFirestoreMap = std::vector<TJsonPair>;
// The elements of an array value (each a typed value object).
using TFirestoreArr = std::vector<TJsonNode>;

class TJSONHelpers {
public:
    // Strict readers: a missing member or a value that does not convert
    // raises EJSONReader. Integers arrive as strings of digits or as numbers.
    static int GetIntegerValue(const TJsonNode& value);
    static std::int64_t GetInt64Value(const TJsonNode& value);
    static QString GetStringValue(const TJsonNode& value);
    static double GetDoubleValue(const TJsonNode& value);
    // "timestampValue" as UTC, or converted to local time for tzLocalTime.
    static TDateTime GetTimeStampValue(const TJsonNode& value, TTimeZone timeZone);

    // The default only when the member is missing.
    static int GetIntegerValueDef(const TJsonNode& value, int def);
    static std::int64_t GetInt64ValueDef(const TJsonNode& value, std::int64_t def);
    static QString GetStringValueDef(const TJsonNode& value, const QString& def);

    static TJsonNode SetStringValue(const QString& text);
    static TJsonNode SetIntegerValue(int n);
    static TJsonNode SetInt64Value(std::int64_t n);
    static TJsonPair SetInt64Pair(const QString& name, std::int64_t n);
    static TJsonNode SetDoubleValue(double x);
    // A local date-time, written as its UTC RFC 3339 text.
    static TJsonNode SetTimeStampValue(TDateTime local);
    static TJsonNode SetMapValue(const TFirestoreMap& map);
    static TJsonPair SetMapPair(const QString& name, const TFirestoreMap& map);
    static TJsonNode SetArrayValue(const TFirestoreArr& arr);
    static TJsonPair SetArrayPair(const QString& name, const TFirestoreArr& arr);

    // The member "mapValue", nullptr when missing.
    static const TJsonNode* GetMapValue(const TJsonNode& value);
    // Members of "mapValue"."fields" (0 when either is missing).
    static int GetMapSize(const TJsonNode& value);
    // The value object of the field whose name equals name ignoring case,
    // nullptr when there is none.
    static const TJsonNode* GetMapItem(const TJsonNode& value, const QString& name);
    // The element objects of "arrayValue"."values" (empty when either is
    // missing); EFirestoreDocument for an element that is no object or has
    // other than one member.
    static std::vector<const TJsonNode*> GetArrayValues(const TJsonNode& value);
};

} // namespace hl
