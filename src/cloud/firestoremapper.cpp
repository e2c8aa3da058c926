/*
 * Copies the described members of a document object to and from Firestore typed values.
 * OTDSaveObject and OTDLoadObject walk the member descriptions of a class and then of its parents,
 * skipping members whose visibility the options suppress. Each member is reached through its
 * accessor on the document object and handled by its type kind: numbers, strings, chars, sets,
 * enums, timestamps, arrays and nested records, the last two recursively as typed arrays and maps.
 * Options decide whether an F prefix is dropped, whether enums and set elements are written as
 * names or ordinals, and whether zero or empty values are skipped on save. Unsupported kinds and
 * mismatched values raise EFirestoreDocument.
 */
#include "cloud/firestoremapper.h"

#include "cloud/firestoredocument.h"

namespace hl {

namespace {

    // Each of these names is quoted in an error message to show which step raised it.
    const QLatin1String kSaveWhere("TFirestoreDocument.SaveObjectToDocument");
    const QLatin1String kLoadWhere("TFirestoreDocument.LoadObjectFromDoc");
    const QLatin1String kDynArrWhere("TFirestoreDocument.DynArrToFSArr");
    const QLatin1String kArrWhere("TFirestoreDocument.ArrayToFSArr");
    const QLatin1String kMapWhere("TFirestoreDocument.MapToFSMap");
    const QLatin1String kDynArrLoadWhere("TFirestoreDocument.DynArrayToVal");
    const QLatin1String kArrLoadWhere("TFirestoreDocument.ArrayToVal");
    const QLatin1String kRecordWhere("TFirestoreDocument.RecordToVal");

    // Being [[noreturn]] lets switch branches end in RaiseDoc without a return statement.
    [[noreturn]] void RaiseDoc(const QString& msg) { throw EFirestoreDocument(msg); }

    // The typed-value builders of the shared helpers.
    using J = TJSONHelpers;

    // ------------------------------------------------------------------ helpers

    bool IsDateTime(const TOTDTypeInfo& t) { return SameTextASCII(t.TypeName, QStringLiteral("TDateTime")); }

    // Each visibility has its own suppress option; a value outside the four is never suppressed.
    bool Suppressed(TOTDVisibility v, TOTDMapperOptions o)
    {
        switch (v) {
        case mvPrivate:
            return o.Contains(omSupressSavePrivateFields);
        case mvProtected:
            return o.Contains(omSupressSaveProtectedFields);
        case mvPublic:
            return o.Contains(omSupressSavePublicFields);
        case mvPublished:
            return o.Contains(omSupressSavePublishedFields);
        }
        return false;
    }

    // With omEliminateFieldPrefixF, both FName and fName become Name, and a member named just F
    // becomes an empty name. Record members inside maps never pass through here.
    QString FieldNameOf(const TOTDMember& m, TOTDMapperOptions o)
    {
        if (o.Contains(omEliminateFieldPrefixF) && !m.Name.isEmpty() && (m.Name[0] == u'F' || m.Name[0] == u'f'))
            return m.Name.mid(1);
        return m.Name;
    }

    // A type without GetOrd cannot yield an ordinal, so the document is refused.
    std::int64_t EnumToI64(const TOTDMember& m, const TOTDTypeInfo& t, const void* p)
    {
        if (!t.GetOrd)
            RaiseDoc(
                QStringLiteral("%1: Field value not accessible in %2").arg(m.Name, "TFirestoreDocument.EnumToI64"));
        return t.GetOrd(p);
    }

    QString EnumName(const TOTDTypeInfo& t, std::int64_t ord)
    {
        // Example: MinOrdinal 1 with names {a,b}. Ordinal 2 gives "b"; ordinal 5 has no name and
        // is written as the text "5".
        const std::int64_t i = ord - t.MinOrdinal;
        if (i >= 0 && i < t.EnumNames.size())
            return t.EnumNames[static_cast<int>(i)];
        return QString::number(ord);
    }

    // The lowest ordinal when no name matches.
    std::int64_t EnumFromName(const TOTDTypeInfo& t, const QString& name)
    {
        // The names are compared case-insensitively in ASCII. With MinOrdinal 1 and names {a,b},
        // "B" gives 2.
        for (int i = 0; i < t.EnumNames.size(); ++i)
            if (SameTextASCII(t.EnumNames[i], name))
                return t.MinOrdinal + i;
        return t.MinOrdinal;
    }

    QString CharText(const TOTDTypeInfo& t, const void* p)
    {
        // The ordinal is taken as a single UTF-16 code unit.
        return QString(QChar(static_cast<char16_t>(t.GetOrd(p))));
    }

    void SetCharFromText(const TOTDTypeInfo& t, void* p, const QString& s)
    {
        // Only the first character of the text is kept; an empty text stores ordinal 0.
        t.SetOrd(p, s.isEmpty() ? 0 : s[0].unicode());
    }

    QString StringOf(const TJsonNode& typed)
    {
        // No type check or error message of its own; the empty string is the fallback handed to
        // OrDefault.
        return OrDefault(QString(), [&] { return typed.Get(QStringLiteral("stringValue")).AsString(); });
    }

    std::int64_t IntegerOf(const TJsonNode& typed)
    {
        return OrDefault<std::int64_t>(0, [&] { return typed.Get(QStringLiteral("integerValue")).AsInt64(); });
    }

    // An integer member's value: a missing or null field is 0; any other
    // type, or a number the member cannot hold, refuses the document.
    std::int64_t CheckedIntegerOf(const TOTDMember& m, const TOTDTypeInfo& t, const TJsonNode* typed)
    {
        // Cases: a missing field or {"nullValue":…} gives 0; {"stringValue":"x"} raises "integer
        // value expected, found stringValue"; an integerValue of 300 for a member whose range is
        // 0..255 raises out of range.
        if (!typed || typed->Find(QStringLiteral("nullValue")))
            return 0;
        const TJsonNode* value = typed->Find(QStringLiteral("integerValue"));
        if (!value)
            RaiseDoc(QStringLiteral("%1: integer value expected, found %2")
                         .arg(m.Name, typed->Count() > 0 ? typed->NameAt(0) : QStringLiteral("nothing")));
        std::int64_t v = 0;
        try {
            // The reader's parse error is rethrown as a document error naming the member and the
            // offending text.
            v = value->AsInt64();
        } catch (const EJSONReader&) {
            RaiseDoc(QStringLiteral("%1: '%2' is not a valid integer value").arg(m.Name, value->ScalarText()));
        }
        if (v < t.MinInt || v > t.MaxInt)
            RaiseDoc(QStringLiteral("%1: %2 is out of the range of %3").arg(m.Name).arg(v).arg(t.TypeName));
        return v;
    }

    // Floats raise the reader's error for a missing or foreign member.
    long double FloatOf(const TOTDTypeInfo& t, const TJsonNode& typed)
    {
        // A date member is recognized by the type name TDateTime alone. Its timestampValue is
        // decoded to UTC and converted to local time; every other float comes from doubleValue.
        if (IsDateTime(t)) {
            const QString text = typed.Get(QStringLiteral("timestampValue")).AsString();
            TDateTime utc = 0;
            if (!FSDecodeISO8601ToUTC(text, utc))
                throw EJSONReader(QStringLiteral("'%1' is not a valid date and time").arg(text));
            return TFirebaseHelpers::ConvertToLocalDateTime(utc);
        }
        return typed.Get(QStringLiteral("doubleValue")).AsDouble();
    }

    // The element objects of a typed array value (empty when "values" is missing).
    std::vector<const TJsonNode*> ArrayElements(const TJsonNode& typed)
    {
        // Each element must be an object with exactly one type-value pair, such as
        // {"integerValue":"1"}.
        std::vector<const TJsonNode*> result;
        const TJsonNode* values = typed.Get(QStringLiteral("arrayValue")).Find(QStringLiteral("values"));
        if (!values)
            return result;
        // A "values" entry that is not an array raises a reader error, while a bad element raises
        // a document error.
        if (!values->IsArray())
            throw EJSONReader(QStringLiteral("JSON array expected for arrayValue.values"));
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

    // Sets a member to zero or empty by kind; it is used when a record's map lacks that member.
    // Static arrays and records are reset element by element, recursively, and other kinds are
    // left untouched.
    void ResetToDefault(const TOTDTypeInfo& t, void* p)
    {
        switch (t.Kind) {
        case tkInteger:
        case tkInt64:
        case tkEnumeration:
        case tkChar:
        case tkWChar:
            t.SetOrd(p, 0);
            break;
        case tkFloat:
            t.SetFloat(p, 0);
            break;
        case tkLString:
        case tkUString:
            t.SetStr(p, QString());
            break;
        case tkSet:
            t.SetSet(p, {});
            break;
        case tkDynArray:
            t.SetLength(p, 0);
            break;
        case tkArray:
            for (int i = 0; i < t.ElemCount; ++i)
                ResetToDefault(*t.ElemType, t.Elem(p, i));
            break;
        case tkRecord:
            for (const TOTDMember& m : t.Record->Members)
                if (m.Type)
                    ResetToDefault(*m.Type, m.Access(p));
            break;
        default:
            break;
        }
    }

    // ------------------------------------------------------------------ save

    TFirestoreMap MapToFSMap(const TOTDRecordInfo& rec, void* p, TOTDMapperOptions o);
    // These declarations come first because ValueToFS, ArrayToFS and MapToFSMap call one another
    // recursively.
    TJsonNode ArrayToFS(const TOTDMember& m, const TOTDTypeInfo& t, void* p, TOTDMapperOptions o);

    // One value of an array element or a record member.
    TJsonNode ValueToFS(const TOTDMember& m, const TOTDTypeInfo& t, void* p, TOTDMapperOptions o, bool inRecord,
        const QString& arrWhere)
    {
        // inRecord tells a record member, which may itself be an array, from an array element,
        // where a nested array raises. arrWhere serves only the error text of an array element.
        switch (t.Kind) {
        case tkInteger:
        case tkInt64:
            return J::SetInt64Value(t.GetOrd(p));
        case tkEnumeration:
            return o.Contains(omSaveEnumAsString) ? J::SetStringValue(EnumName(t, EnumToI64(m, t, p)))
                                                  : J::SetInt64Value(EnumToI64(m, t, p));
        case tkFloat:
            return IsDateTime(t) ? J::SetTimeStampValue(static_cast<TDateTime>(t.GetFloat(p)))
                                 : J::SetDoubleValue(static_cast<double>(t.GetFloat(p)));
        case tkSet:
            return J::SetStringValue(OTDSetToStr(t, t.GetSet(p), o));
        case tkChar:
        case tkWChar:
            return J::SetStringValue(CharText(t, p));
        case tkLString:
        case tkUString:
            return J::SetStringValue(t.GetStr(p));
        case tkRecord:
            return J::SetMapValue(MapToFSMap(*t.Record, p, o));
        case tkArray:
        case tkDynArray:
            if (inRecord)
                return ArrayToFS(m, t, p, o);
            RaiseDoc(QStringLiteral("%1: array of array not supported by Firestore").arg(m.Name));
        default:
            if (inRecord)
                RaiseDoc(QStringLiteral("%1: record sub type %2 not yet supported in %3")
                             .arg(m.Name, OTDKindName(t.Kind), kMapWhere));
            RaiseDoc(
                QStringLiteral("%1: array type %2 not yet supported in %3").arg(m.Name, OTDKindName(t.Kind), arrWhere));
        }
    }

    // An array member (static or dynamic) as a typed array value.
    TJsonNode ArrayToFS(const TOTDMember& m, const TOTDTypeInfo& t, void* p, TOTDMapperOptions o)
    {
        // A dynamic array takes its length from the data and a static one from ElemCount. Its
        // elements go through ValueToFS with inRecord false, so an element that is itself an array
        // raises.
        const bool dyn = t.Kind == tkDynArray;
        if (!t.ElemType)
            throw ECloudAssertion(dyn
                    ? QStringLiteral("%1: Element type missing in %2.DynArrToFSArr").arg(m.Name, kDynArrWhere)
                    : QStringLiteral("%1: Element type missing in %2.ArrayToFSAss").arg(m.Name, kArrWhere));
        const int n = dyn ? t.Length(p) : t.ElemCount;
        TFirestoreArr values;
        for (int i = 0; i < n; ++i)
            values.push_back(ValueToFS(m, *t.ElemType, t.Elem(p, i), o, false, dyn ? kDynArrWhere : kArrWhere));
        return J::SetArrayValue(values);
    }

    TFirestoreMap MapToFSMap(const TOTDRecordInfo& rec, void* p, TOTDMapperOptions o)
    {
        TFirestoreMap fields;
        // Record members keep their own names in declaration order; prefix removal, visibility
        // suppression and default skipping do not apply inside maps.
        for (const TOTDMember& rm : rec.Members) {
            if (!rm.Type)
                RaiseDoc(QStringLiteral("%1: record sub type %2 not yet supported in %3")
                             .arg(rm.Name, OTDKindName(tkUnknown), kMapWhere));
            fields.emplace_back(rm.Name, ValueToFS(rm, *rm.Type, rm.Access(p), o, true, QString()));
        }
        return fields;
    }

    // With omSupressSaveDefVal, a zero integer, ordinal enum or float, and an empty set or string,
    // are left out of the document. Chars, named enums, arrays and records are always written. A
    // skipped integer field loads back as 0, because CheckedIntegerOf treats a missing field as 0.
    void SaveMember(TFirestoreDocument& doc, const TOTDMember& m, TOTDMapperOptions o)
    {
        if (!m.Type)
            RaiseDoc(QStringLiteral("%1: Fieldtype not accessible in %2").arg(m.Name, kSaveWhere));
        const TOTDTypeInfo& t = *m.Type;
        // The member is read out of the document object itself, at the place its accessor gives.
        void* p = m.Access(static_cast<void*>(&doc));
        const QString name = FieldNameOf(m, o);
        const bool skipDef = o.Contains(omSupressSaveDefVal);
        switch (t.Kind) {
        case tkInteger:
        case tkInt64: {
            const std::int64_t v = t.GetOrd(p);
            if (!(skipDef && v == 0))
                doc.AddOrUpdateField(name, J::SetInt64Value(v));
            break;
        }
        case tkEnumeration:
            if (o.Contains(omSaveEnumAsString)) {
                doc.AddOrUpdateField(name, J::SetStringValue(EnumName(t, EnumToI64(m, t, p))));
            } else {
                const std::int64_t v = EnumToI64(m, t, p);
                if (!(skipDef && v == 0))
                    doc.AddOrUpdateField(name, J::SetInt64Value(v));
            }
            break;
        case tkFloat: {
            const long double v = t.GetFloat(p);
            // The comparison is an exact floating check, so a TDateTime of 0 is also skipped.
            if (!(skipDef && v == 0))
                doc.AddOrUpdateField(name,
                    IsDateTime(t) ? J::SetTimeStampValue(static_cast<TDateTime>(v))
                                  : J::SetDoubleValue(static_cast<double>(v)));
            break;
        }
        case tkSet: {
            const QString text = OTDSetToStr(t, t.GetSet(p), o);
            if (!(skipDef && text.isEmpty()))
                doc.AddOrUpdateField(name, J::SetStringValue(text));
            break;
        }
        case tkChar:
        case tkWChar:
            doc.AddOrUpdateField(name, J::SetStringValue(CharText(t, p)));
            break;
        case tkLString:
        case tkUString: {
            const QString text = t.GetStr(p);
            if (!(skipDef && text.isEmpty()))
                doc.AddOrUpdateField(name, J::SetStringValue(text));
            break;
        }
        case tkArray:
        case tkDynArray:
            // An array is written even when empty, as a typed array value with no elements.
            doc.AddOrUpdateField(TJsonPair { name, ArrayToFS(m, t, p, o) });
            break;
        case tkRecord:
            doc.AddOrUpdateField(J::SetMapPair(name, MapToFSMap(*t.Record, p, o)));
            break;
        case tkClass:
        case tkInterface:
        case tkVariant:
            RaiseDoc(
                QStringLiteral("%1: Type %2 not yet supported in %3").arg(m.Name, OTDKindName(t.Kind), kSaveWhere));
        default:
            break; // methods, pointers and unknown kinds are not data
        }
    }

    // ------------------------------------------------------------------ load

    void RecordToVal(
        const TOTDMember& m, const TOTDRecordInfo& rec, void* p, const TJsonNode& typed, TOTDMapperOptions o);

    // One array element from its typed value object.
    void ElemFromFS(
        const TOTDMember& m, const TOTDTypeInfo& t, void* p, const TJsonNode& typed, TOTDMapperOptions o, bool dyn)
    {
        // Integer elements get the range check of CheckedIntegerOf. Enums read through IntegerOf
        // or StringOf with no range check.
        switch (t.Kind) {
        case tkInteger:
        case tkInt64:
            t.SetOrd(p, CheckedIntegerOf(m, t, &typed));
            break;
        case tkEnumeration:
            t.SetOrd(p, o.Contains(omSaveEnumAsString) ? EnumFromName(t, StringOf(typed)) : IntegerOf(typed));
            break;
        case tkFloat:
            t.SetFloat(p, FloatOf(t, typed));
            break;
        case tkSet:
            t.SetSet(p, OTDStrToSet(t, StringOf(typed), o));
            break;
        case tkChar:
        case tkWChar:
            SetCharFromText(t, p, StringOf(typed));
            break;
        case tkLString:
        case tkUString:
            t.SetStr(p, StringOf(typed));
            break;
        case tkRecord:
            // A nested record inside an array is read from its own mapValue, recursively.
            RecordToVal(m, *t.Record, p, typed, o);
            break;
        default:
            if (dyn)
                RaiseDoc(QStringLiteral("%1: dyn-array type %2 not yet supported in %3")
                             .arg(m.Name, OTDKindName(t.Kind), kDynArrLoadWhere));
            RaiseDoc(QStringLiteral("%1: array type %2 not yet supported in %3")
                         .arg(m.Name, OTDKindName(t.Kind), kArrLoadWhere));
        }
    }

    // A dynamic array is resized to the number of elements received, and zero elements empty it. A
    // static array needs exactly ElemCount elements: with ElemCount 3, two elements raise, and so
    // do none.
    void ArrayFromElements(const TOTDMember& m, const TOTDTypeInfo& t, void* p,
        const std::vector<const TJsonNode*>& elems, TOTDMapperOptions o)
    {
        const bool dyn = t.Kind == tkDynArray;
        if (!t.ElemType)
            throw ECloudAssertion(dyn
                    ? QStringLiteral("%1: Element type missing in %2.DynArrToFSArr").arg(m.Name, kDynArrWhere)
                    : QStringLiteral("%1: Element type missing in %2.ArrayToFSAss").arg(m.Name, kArrWhere));
        const int n = static_cast<int>(elems.size());
        if (dyn) {
            // The length is set before the loop so that Elem(p, i) addresses existing storage.
            t.SetLength(p, n);
        } else if (n != t.ElemCount) {
            RaiseDoc(QStringLiteral("Number of received array elements %1 does not fit to document %2")
                         .arg(n)
                         .arg(t.ElemCount));
        }
        for (int i = 0; i < n; ++i)
            ElemFromFS(m, *t.ElemType, t.Elem(p, i), *elems[static_cast<size_t>(i)], o, dyn);
    }

    // The lookup is linear and case-insensitive in ASCII; the first matching name wins.
    const TJsonNode* MapItem(const TJsonNode& fields, const QString& name)
    {
        for (int i = 0; i < fields.Count(); ++i)
            if (SameTextASCII(fields.NameAt(i), name))
                return &fields.ValueAt(i);
        return nullptr;
    }

    void RecordToVal(
        const TOTDMember& m, const TOTDRecordInfo& rec, void* p, const TJsonNode& typed, TOTDMapperOptions o)
    {
        // Fewer map fields than record members raises before anything is read, and extra fields
        // are ignored. With three members and three fields, one of them named differently, that
        // member is reset to its default instead of raising.
        const TJsonNode* fields = typed.Get(QStringLiteral("mapValue")).Find(QStringLiteral("fields"));
        const int have = fields && fields->IsObject() ? fields->Count() : 0;
        const int want = static_cast<int>(rec.Members.size());
        if (have < want)
            RaiseDoc(QStringLiteral("%1: record %2 to less fields in the Firestore %3, (expected: %4)")
                         .arg(kRecordWhere, m.Name)
                         .arg(have)
                         .arg(want));
        for (const TOTDMember& rm : rec.Members) {
            if (!rm.Type)
                RaiseDoc(QStringLiteral("%1.%2: record type %3 not yet supported in %4")
                             .arg(m.Name, rm.Name, OTDKindName(tkUnknown), kRecordWhere));
            const TOTDTypeInfo& t = *rm.Type;
            void* rp = rm.Access(p);
            // The count check above means fields is an object here whenever the loop runs, since a
            // record with members and no object fields has already raised.
            const TJsonNode* entry = MapItem(*fields, rm.Name);
            switch (t.Kind) {
            case tkInteger:
            case tkInt64:
            case tkEnumeration:
            case tkFloat:
            case tkSet:
            case tkChar:
            case tkWChar:
            case tkLString:
            case tkUString:
            case tkRecord:
                if (entry)
                    ElemFromFS(rm, t, rp, *entry, o, false);
                else
                    ResetToDefault(t, rp);
                break;
            case tkArray:
            case tkDynArray:
                if (entry)
                    ArrayFromElements(rm, t, rp, ArrayElements(*entry), o);
                else
                    ResetToDefault(t, rp);
                break;
            default:
                RaiseDoc(QStringLiteral("%1.%2: record type %3 not yet supported in %4")
                             .arg(m.Name, rm.Name, OTDKindName(t.Kind), kRecordWhere));
            }
        }
    }

    // Cases for a missing field: integers, floats and ordinal enums load 0; strings, chars, sets
    // and named enums load their empty default. Arrays get no elements, which empties a dynamic
    // array and makes a static one with ElemCount above 0 raise. A missing record raises a reader
    // error.
    void LoadMember(TFirestoreDocument& doc, const TOTDMember& m, TOTDMapperOptions o)
    {
        if (!m.Type)
            RaiseDoc(QStringLiteral("%1: Fieldtype not accessible in %2").arg(m.Name, kLoadWhere));
        const TOTDTypeInfo& t = *m.Type;
        void* p = m.Access(static_cast<void*>(&doc));
        const QString name = FieldNameOf(m, o);
        switch (t.Kind) {
        case tkInteger:
        case tkInt64:
            t.SetOrd(p, CheckedIntegerOf(m, t, doc.FieldByName(name)));
            break;
        case tkEnumeration:
            t.SetOrd(p,
                o.Contains(omSaveEnumAsString) ? EnumFromName(t, doc.GetStringValueDef(name, QString()))
                                               : doc.GetInt64ValueDef(name, 0));
            break;
        case tkFloat: {
            const TJsonNode* field = doc.FieldByName(name);
            t.SetFloat(p, field ? FloatOf(t, *field) : 0);
            break;
        }
        case tkSet:
            t.SetSet(p, OTDStrToSet(t, doc.GetStringValueDef(name, QString()), o));
            break;
        case tkChar:
        case tkWChar:
            SetCharFromText(t, p, doc.GetStringValueDef(name, QString()));
            break;
        case tkLString:
        case tkUString:
            t.SetStr(p, doc.GetStringValueDef(name, QString()));
            break;
        case tkArray:
        case tkDynArray: {
            const TJsonNode* field = doc.FieldByName(name);
            ArrayFromElements(m, t, p, field ? ArrayElements(*field) : std::vector<const TJsonNode*> {}, o);
            break;
        }
        case tkRecord: {
            const TJsonNode* field = doc.FieldByName(name);
            if (!field)
                throw EJSONReader(QStringLiteral("Value '%1' not found").arg(name));
            RecordToVal(m, *t.Record, p, *field, o);
            break;
        }
        case tkClass:
        case tkInterface:
        case tkVariant:
            RaiseDoc(
                QStringLiteral("%1: Type %2 not yet supported in %3").arg(m.Name, OTDKindName(t.Kind), kLoadWhere));
        default:
            break;
        }
    }

    // The class's own members are visited first, then each parent's in turn up the chain. A null
    // info visits nothing.
    template <class F> void ForEachMember(const TOTDClassInfo* info, TOTDMapperOptions o, F&& f)
    {
        for (; info; info = info->Parent)
            for (const TOTDMember& m : info->Members)
                if (!Suppressed(m.Visibility, o))
                    f(m);
    }

} // namespace

QString OTDKindName(TOTDTypeKind kind)
{
    // The table is indexed by TOTDTypeKind value, so its order must match that enumeration.
    static const char* const kNames[] = {
        "tkUnknown",
        "tkInteger",
        "tkInt64",
        "tkEnumeration",
        "tkFloat",
        "tkSet",
        "tkChar",
        "tkWChar",
        "tkLString",
        "tkUString",
        "tkArray",
        "tkDynArray",
        "tkRecord",
        "tkClass",
        "tkInterface",
        "tkVariant",
        "tkMethod",
        "tkPointer",
    };
    return QLatin1String(kNames[kind]);
}

// Only ordinals from the element's MinOrdinal to its highest are scanned, clipped to 0..255;
// without enum names the top is 255. Bits {1,3} give "1,3", or the two element names with
// omSaveEnumAsString.
QString OTDSetToStr(const TOTDTypeInfo& setType, const std::bitset<256>& value, TOTDMapperOptions options)
{
    CloudAssert(setType.Kind == tkSet, "Not set type as expected");
    CloudAssert(setType.ElemType != nullptr, "CompType missing in SetToStr");
    const TOTDTypeInfo& elem = *setType.ElemType;
    int lo = elem.MinOrdinal;
    int hi = elem.EnumNames.isEmpty() ? 255 : elem.MaxOrdinal();
    lo = std::max(lo, 0);
    hi = std::min(hi, 255);
    QStringList parts;
    for (int ord = lo; ord <= hi; ++ord)
        if (value.test(static_cast<size_t>(ord)))
            parts << (options.Contains(omSaveEnumAsString) ? EnumName(elem, ord) : QString::number(ord));
    return parts.join(u',');
}

// Parts are trimmed before use. In name mode an unknown name sets nothing. In number mode a
// non-number becomes 0, and ordinals outside 0..255 are dropped. Example, number mode: "1, x,300"
// sets bits 1 and 0.
std::bitset<256> OTDStrToSet(const TOTDTypeInfo& setType, const QString& text, TOTDMapperOptions options)
{
    CloudAssert(setType.Kind == tkSet, "Not set type as expected");
    CloudAssert(setType.ElemType != nullptr, "CompType missing in SetToStr");
    const TOTDTypeInfo& elem = *setType.ElemType;
    std::bitset<256> result;
    // An empty text is the empty set (not the set of ordinal 0).
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        int ord = -1;
        if (options.Contains(omSaveEnumAsString)) {
            for (int i = 0; i < elem.EnumNames.size(); ++i)
                if (SameTextASCII(elem.EnumNames[i], part.trimmed()))
                    ord = elem.MinOrdinal + i;
        } else {
            bool ok = false;
            ord = part.trimmed().toInt(&ok);
            if (!ok)
                ord = 0;
        }
        if (ord >= 0 && ord <= 255)
            result.set(static_cast<size_t>(ord));
    }
    return result;
}

// Fields are written in member order, with the class's own members before its parents'; the first
// member that raises stops the walk.
void OTDSaveObject(TFirestoreDocument& doc, const TOTDClassInfo* info, TOTDMapperOptions options)
{
    ForEachMember(info, options, [&](const TOTDMember& m) { SaveMember(doc, m, options); });
}

// Loads in the same order as OTDSaveObject and also stops at the first member that raises.
void OTDLoadObject(TFirestoreDocument& doc, const TOTDClassInfo* info, TOTDMapperOptions options)
{
    ForEachMember(info, options, [&](const TOTDMember& m) { LoadMember(doc, m, options); });
}

} // namespace hl
