#pragma once
// Mapping between the data members of a document class and the typed fields
// of its document. C++ has no reflection, so each mapped class (and each
// record type used inside one) declares its members once in a descriptor
// table; one generic mapper walks the tables.
//
//   class TBackupDoc : public TFirestoreDocument {
//   public:
//       QString UID;
//       TDateTime Created = 0;
//       int NoJournal = 0;
//       const TOTDClassInfo* MapperClassInfo() const override { return &ClassInfo(); }
//       static const TOTDClassInfo& ClassInfo()
//       {
//           static const TOTDClassInfo info{"TBackupDoc", nullptr, {
//               OTDField<&TBackupDoc::UID>("UID"),
//               OTDDateTimeField<&TBackupDoc::Created>("Created"),
//               OTDField<&TBackupDoc::NoJournal>("NoJournal")}};
//           return info;
//       }
//   };
//
// Enumerations name their values with HL_OTD_ENUM; records list their members
// in a static function OTDRecordInfo(). Sets of an enumeration are TEnumSet.

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace hl {

class TFirestoreDocument;

// ------------------------------------------------------------------ options

enum TOTDMapperOption {
    omSupressSaveDefVal,
    omSupressSavePrivateFields,
    omSupressSaveProtectedFields,
    omSupressSavePublicFields,
    omSupressSavePublishedFields,
    omEliminateFieldPrefixF,
    omSaveEnumAsString,
};

class TOTDMapperOptions {
public:
    constexpr TOTDMapperOptions() = default;
    constexpr TOTDMapperOptions(std::initializer_list<TOTDMapperOption> options)
    {
        for (const TOTDMapperOption o : options)
            fBits |= Bit(o);
    }
    constexpr bool Contains(TOTDMapperOption option) const { return (fBits & Bit(option)) != 0; }
    constexpr TOTDMapperOptions operator+(TOTDMapperOptions other) const
    {
        TOTDMapperOptions r;
        r.fBits = fBits | other.fBits;
        return r;
    }
    constexpr TOTDMapperOptions operator+(TOTDMapperOption option) const
    {
        return *this + TOTDMapperOptions { option };
    }
    constexpr bool operator==(const TOTDMapperOptions& other) const { return fBits == other.fBits; }

private:
    static constexpr unsigned Bit(TOTDMapperOption o) { return 1U << static_cast<unsigned>(o); }
    unsigned fBits = 0;
};

// ------------------------------------------------------------------ sets

// A set of enumeration values (ordinals 0 to 255).
template <class E> class TEnumSet {
public:
    TEnumSet() = default;
    TEnumSet(std::initializer_list<E> values)
    {
        for (const E v : values)
            Include(v);
    }
    void Include(E v) { fBits.set(static_cast<size_t>(v)); }
    void Exclude(E v) { fBits.reset(static_cast<size_t>(v)); }
    bool Contains(E v) const { return fBits.test(static_cast<size_t>(v)); }
    bool IsEmpty() const { return fBits.none(); }
    const std::bitset<256>& Bits() const { return fBits; }
    std::bitset<256>& Bits() { return fBits; }
    bool operator==(const TEnumSet& other) const { return fBits == other.fBits; }

private:
    std::bitset<256> fBits;
};

// ------------------------------------------------------------------ type information

enum TOTDVisibility { mvPrivate, mvProtected, mvPublic, mvPublished };

// Value kinds; their names appear in error texts.
enum TOTDTypeKind {
    tkUnknown,
    tkInteger,
    tkInt64,
    tkEnumeration,
    tkFloat,
    tkSet,
    tkChar,
    tkWChar,
    tkLString,
    tkUString,
    tkArray,
    tkDynArray,
    tkRecord,
    tkClass,
    tkInterface,
    tkVariant,
    tkMethod,
    tkPointer,
};
QString OTDKindName(TOTDTypeKind kind);

struct TOTDTypeInfo;

// One data member: its declared name and visibility, its type, and how to
// reach it inside its owner (a document object or a record).
struct TOTDMember {
    QString Name;
    TOTDVisibility Visibility = mvPublic;
    const TOTDTypeInfo* Type = nullptr; // null: no type information
    void* (*Access)(void* owner) = nullptr;
};

struct TOTDRecordInfo {
    QString Name;
    std::vector<TOTDMember> Members;
};

// The members a document class declares itself; Parent is the table of the
// mapped class it derives from (null when it derives from TFirestoreDocument).
struct TOTDClassInfo {
    QString ClassName;
    const TOTDClassInfo* Parent = nullptr;
    std::vector<TOTDMember> Members;
};

struct TOTDTypeInfo {
    TOTDTypeKind Kind = tkUnknown;
    QString TypeName;
    // Enumerations and the element type of sets: names from MinOrdinal on.
    QStringList EnumNames;
    int MinOrdinal = 0;
    // Arrays: element type; sets: element enumeration.
    const TOTDTypeInfo* ElemType = nullptr;
    // Static arrays: total element count.
    int ElemCount = 0;
    // Records.
    const TOTDRecordInfo* Record = nullptr;

    // Integers: the range the type holds (a received value outside it is refused).
    std::int64_t MinInt = std::numeric_limits<std::int64_t>::min();
    std::int64_t MaxInt = std::numeric_limits<std::int64_t>::max();

    // Access to a value of this type at the given address.
    std::int64_t (*GetOrd)(const void*) = nullptr; // integers, enumerations, characters
    void (*SetOrd)(void*, std::int64_t) = nullptr;
    long double (*GetFloat)(const void*) = nullptr;
    void (*SetFloat)(void*, long double) = nullptr;
    QString (*GetStr)(const void*) = nullptr;
    void (*SetStr)(void*, const QString&) = nullptr;
    std::bitset<256> (*GetSet)(const void*) = nullptr;
    void (*SetSet)(void*, const std::bitset<256>&) = nullptr;
    int (*Length)(const void*) = nullptr; // dynamic arrays
    void (*SetLength)(void*, int) = nullptr;
    void* (*Elem)(void*, int) = nullptr; // arrays (static ones flattened)

    int MaxOrdinal() const { return MinOrdinal + static_cast<int>(EnumNames.size()) - 1; }
};

// Names of an enumeration's values, from ordinal 0 on:
//   HL_OTD_ENUM(TSynchOp, "soInsertJournal", "soDeleteJournal", ...)
// at namespace scope.
template <class E> struct TOTDEnumInfo; // static const char* TypeName(); static QStringList Names();

#define HL_OTD_ENUM(EnumType, ...)                                                                                     \
    template <> struct hl::TOTDEnumInfo<EnumType> {                                                                    \
        static const char* TypeName() { return #EnumType; }                                                            \
        static QStringList Names() { return QStringList { __VA_ARGS__ }; }                                             \
    };

template <> struct TOTDEnumInfo<bool> {
    static const char* TypeName() { return "Boolean"; }
    static QStringList Names() { return QStringList { QStringLiteral("False"), QStringLiteral("True") }; }
};

namespace otd {

    template <class T> struct IsStdArray : std::false_type {
    };
    template <class T, size_t N> struct IsStdArray<std::array<T, N>> : std::true_type {
    };

    template <class T> struct IsDynArray : std::false_type {
    };
    template <class T, class A> struct IsDynArray<std::vector<T, A>> : std::true_type {
    };
    template <class T> struct IsDynArray<QList<T>> : std::true_type {
    };

    template <class T> struct IsEnumSet : std::false_type {
    };
    template <class E> struct IsEnumSet<TEnumSet<E>> : std::true_type {
    };

    template <class T> struct IsSharedPtr : std::false_type {
    };
    template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {
    };

    template <class T> struct IsFunction : std::false_type {
    };
    template <class T> struct IsFunction<std::function<T>> : std::true_type {
    };

    template <class T>
    concept HasRecordInfo = requires
    {
        {
            T::OTDRecordInfo()
            } -> std::convertible_to<const TOTDRecordInfo&>;
    };

    template <class T>
    concept HasEnumInfo = requires
    {
        TOTDEnumInfo<T>::Names();
    };

    // Flattened element count and element access of (nested) static arrays.
    template <class T> struct StaticArray {
        using Leaf = T;
        static constexpr int Count = 1;
        static void* Elem(void* p, int) { return p; }
    };
    template <class T, size_t N> struct StaticArray<std::array<T, N>> {
        using Leaf = typename StaticArray<T>::Leaf;
        static constexpr int Count = static_cast<int>(N) * StaticArray<T>::Count;
        static void* Elem(void* p, int i)
        {
            auto& a = *static_cast<std::array<T, N>*>(p);
            return StaticArray<T>::Elem(&a[static_cast<size_t>(i / StaticArray<T>::Count)], i % StaticArray<T>::Count);
        }
    };

    // The element type behind a set: recovered from the template argument.
    template <class T> struct SetElem;
    template <class E> struct SetElem<TEnumSet<E>> {
        using Type = E;
    };

    template <class T, bool DateTime> const TOTDTypeInfo* TypeOf();

    template <class T, bool DateTime> TOTDTypeInfo MakeTypeInfo()
    {
        TOTDTypeInfo t;
        if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T>) {
            t.Kind = tkEnumeration;
            if constexpr (HasEnumInfo<T>) {
                t.TypeName = QString::fromLatin1(TOTDEnumInfo<T>::TypeName());
                t.EnumNames = TOTDEnumInfo<T>::Names();
            }
            t.GetOrd
                = [](const void* p) -> std::int64_t { return static_cast<std::int64_t>(*static_cast<const T*>(p)); };
            t.SetOrd = [](void* p, std::int64_t v) { *static_cast<T*>(p) = static_cast<T>(v); };
        } else if constexpr (std::is_same_v<T, char>) {
            t.Kind = tkChar;
            t.TypeName = QStringLiteral("AnsiChar");
            t.GetOrd = [](const void* p) -> std::int64_t {
                return static_cast<unsigned char>(*static_cast<const char*>(p));
            };
            t.SetOrd = [](void* p, std::int64_t v) { *static_cast<char*>(p) = static_cast<char>(v); };
        } else if constexpr (std::is_same_v<T, QChar> || std::is_same_v<T, char16_t>) {
            t.Kind = tkWChar;
            t.TypeName = QStringLiteral("Char");
            t.GetOrd = [](const void* p) -> std::int64_t { return QChar(*static_cast<const T*>(p)).unicode(); };
            t.SetOrd = [](void* p, std::int64_t v) { *static_cast<T*>(p) = T(static_cast<char16_t>(v)); };
        } else if constexpr (std::is_integral_v<T>) {
            t.Kind = sizeof(T) <= 4 ? tkInteger : tkInt64;
            t.TypeName = sizeof(T) <= 4 ? QStringLiteral("Integer") : QStringLiteral("Int64");
            t.MinInt = static_cast<std::int64_t>(std::numeric_limits<T>::min());
            if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t))
                t.MaxInt = std::numeric_limits<std::int64_t>::max();
            else
                t.MaxInt = static_cast<std::int64_t>(std::numeric_limits<T>::max());
            t.GetOrd
                = [](const void* p) -> std::int64_t { return static_cast<std::int64_t>(*static_cast<const T*>(p)); };
            t.SetOrd = [](void* p, std::int64_t v) { *static_cast<T*>(p) = static_cast<T>(v); };
        } else if constexpr (std::is_floating_point_v<T>) {
            t.Kind = tkFloat;
            t.TypeName = DateTime                ? QStringLiteral("TDateTime")
                : std::is_same_v<T, float>       ? QStringLiteral("Single")
                : std::is_same_v<T, long double> ? QStringLiteral("Extended")
                                                 : QStringLiteral("Double");
            t.GetFloat
                = [](const void* p) -> long double { return static_cast<long double>(*static_cast<const T*>(p)); };
            t.SetFloat = [](void* p, long double v) { *static_cast<T*>(p) = static_cast<T>(v); };
        } else if constexpr (std::is_same_v<T, QString>) {
            t.Kind = tkUString;
            t.TypeName = QStringLiteral("string");
            t.GetStr = [](const void* p) { return *static_cast<const QString*>(p); };
            t.SetStr = [](void* p, const QString& v) { *static_cast<QString*>(p) = v; };
        } else if constexpr (std::is_same_v<T, std::string>) {
            t.Kind = tkLString;
            t.TypeName = QStringLiteral("AnsiString");
            t.GetStr = [](const void* p) { return QString::fromStdString(*static_cast<const std::string*>(p)); };
            t.SetStr = [](void* p, const QString& v) { *static_cast<std::string*>(p) = v.toStdString(); };
        } else if constexpr (IsEnumSet<T>::value) {
            t.Kind = tkSet;
            t.TypeName = QStringLiteral("Set");
            t.ElemType = TypeOf<typename SetElem<T>::Type, false>();
            t.GetSet = [](const void* p) { return static_cast<const T*>(p)->Bits(); };
            t.SetSet = [](void* p, const std::bitset<256>& v) { static_cast<T*>(p)->Bits() = v; };
        } else if constexpr (IsStdArray<T>::value) {
            using Leaf = typename StaticArray<T>::Leaf;
            t.Kind = tkArray;
            t.TypeName = QStringLiteral("array");
            t.ElemType = TypeOf<Leaf, DateTime>();
            t.ElemCount = StaticArray<T>::Count;
            t.Elem = &StaticArray<T>::Elem;
        } else if constexpr (IsDynArray<T>::value) {
            using V = typename T::value_type;
            t.Kind = tkDynArray;
            t.TypeName = QStringLiteral("TArray");
            t.ElemType = TypeOf<V, DateTime>();
            t.Length = [](const void* p) { return static_cast<int>(static_cast<const T*>(p)->size()); };
            t.SetLength = [](void* p, int n) { static_cast<T*>(p)->resize(n); };
            t.Elem = [](void* p, int i) -> void* { return &(*static_cast<T*>(p))[i]; };
        } else if constexpr (HasRecordInfo<T>) {
            t.Kind = tkRecord;
            t.Record = &T::OTDRecordInfo();
            t.TypeName = t.Record->Name;
        } else if constexpr (std::is_same_v<T, QVariant>) {
            t.Kind = tkVariant;
            t.TypeName = QStringLiteral("Variant");
        } else if constexpr (IsSharedPtr<T>::value) {
            t.Kind = tkInterface;
            t.TypeName = QStringLiteral("IInterface");
        } else if constexpr (std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>) {
            t.Kind = tkClass;
            t.TypeName = QStringLiteral("TObject");
        } else if constexpr (std::is_pointer_v<T>) {
            t.Kind = tkPointer;
            t.TypeName = QStringLiteral("Pointer");
        } else if constexpr (IsFunction<T>::value) {
            t.Kind = tkMethod;
            t.TypeName = QStringLiteral("TMethod");
        } else {
            t.Kind = tkUnknown;
        }
        return t;
    }

    template <class T, bool DateTime> const TOTDTypeInfo* TypeOf()
    {
        static const TOTDTypeInfo info = MakeTypeInfo<T, DateTime>();
        return &info;
    }

    template <class T> struct MemberPointer;
    template <class C, class T> struct MemberPointer<T C::*> {
        using Class = C;
        using Type = T;
    };

    template <auto PM> void* AccessMember(void* owner)
    {
        using C = typename MemberPointer<decltype(PM)>::Class;
        if constexpr (std::is_base_of_v<TFirestoreDocument, C>)
            return &(static_cast<C*>(static_cast<TFirestoreDocument*>(owner))->*PM);
        else
            return &(static_cast<C*>(owner)->*PM);
    }

} // namespace otd

// A member of a document class or of a record.
template <auto PM> TOTDMember OTDField(const char* name, TOTDVisibility visibility = mvPublic)
{
    using T = typename otd::MemberPointer<decltype(PM)>::Type;
    return TOTDMember { QString::fromUtf8(name), visibility, otd::TypeOf<T, false>(), &otd::AccessMember<PM> };
}

// A floating-point member (or an array of them) that holds a local date-time.
template <auto PM> TOTDMember OTDDateTimeField(const char* name, TOTDVisibility visibility = mvPublic)
{
    using T = typename otd::MemberPointer<decltype(PM)>::Type;
    return TOTDMember { QString::fromUtf8(name), visibility, otd::TypeOf<T, true>(), &otd::AccessMember<PM> };
}

// The mapper itself; TFirestoreDocument's SaveObjectToDocument and
// LoadObjectFromDocument call these. Errors are EFirestoreDocument (mapping),
// ECloudAssertion (broken descriptors) and EJSONReader (malformed fields).
void OTDSaveObject(TFirestoreDocument& doc, const TOTDClassInfo* info, TOTDMapperOptions options);
void OTDLoadObject(TFirestoreDocument& doc, const TOTDClassInfo* info, TOTDMapperOptions options);

// The set text of a set value ("0,2,5" or with names "a,c,f"); exposed for tests.
QString OTDSetToStr(const TOTDTypeInfo& setType, const std::bitset<256>& value, TOTDMapperOptions options);
std::bitset<256> OTDStrToSet(const TOTDTypeInfo& setType, const QString& text, TOTDMapperOptions options);

} // namespace hl
