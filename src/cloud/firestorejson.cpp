/*
 * Implements an order-keeping JSON tree. Nodes are built by the Make factories, read by strict
 * accessors that raise EJSONReader on a wrong kind, edited in place with Add, InsertAt and Remove,
 * and written back as compact ASCII text. An object keeps its names and values in two parallel
 * vectors, so fNames[i] names fItems[i]; an array uses fItems alone. Numbers are held as their
 * literal text and converted only when read, so AsInt64 and AsDouble each parse that text on every
 * call.
 */
#include "cloud/firestorejson.h"

#include "cloud/firestorejson_internal.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace hl {

namespace {

    // First tries an exact decimal integer. Failing that, it accepts a double with no fractional
    // part: "4.2e1" gives 42, while "42.5" and "1e19" are rejected. The bounds are -2^63 inclusive
    // and 2^63 exclusive, so the cast always fits.
    bool TextToInt64(const QString& text, std::int64_t& value)
    {
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok, 10);
        if (ok) {
            value = v;
            return true;
        }
        // "42.0" or "4.2e1": accept when it is an exact integer in range
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d) || d != std::floor(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
            return false;
        value = static_cast<std::int64_t>(d);
        return true;
    }

} // namespace

using namespace FirestoreJsonInternal;

// --- construction ---------------------------------------------------------

TJsonNode TJsonNode::MakeBool(bool value)
{
    TJsonNode n;
    n.fKind = jkBool;
    n.fBool = value;
    return n;
}

TJsonNode TJsonNode::MakeInt(std::int64_t value)
{
    TJsonNode n;
    n.fKind = jkNumber;
    // Integers are stored as decimal text, so every 64-bit value is kept exactly.
    n.fText = QString::number(value);
    return n;
}

TJsonNode TJsonNode::MakeDouble(double value)
{
    // NaN and infinities have no JSON number form. They become strings, which AsDouble reads back
    // as the same values.
    if (std::isnan(value))
        return MakeString(QStringLiteral("NaN"));
    if (std::isinf(value))
        return MakeString(value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    TJsonNode n;
    n.fKind = jkNumber;
    // Uses the shortest text that reads back as the same double, so 0.1 is written as "0.1" rather
    // than with 17 digits.
    n.fText = QString::number(value, 'g', QLocale::FloatingPointShortest);
    return n;
}

TJsonNode TJsonNode::MakeNumberText(const QString& text)
{
    if (!IsValidNumberText(text))
        throw EJSONReader(QStringLiteral("Invalid JSON number: %1").arg(text));
    TJsonNode n;
    n.fKind = jkNumber;
    n.fText = text;
    return n;
}

TJsonNode TJsonNode::MakeString(const QString& value)
{
    TJsonNode n;
    n.fKind = jkString;
    n.fText = value;
    return n;
}

TJsonNode TJsonNode::MakeArray()
{
    TJsonNode n;
    n.fKind = jkArray;
    return n;
}

TJsonNode TJsonNode::MakeObject()
{
    TJsonNode n;
    n.fKind = jkObject;
    return n;
}

QString TJsonNode::KindName(TKind kind)
{
    switch (kind) {
    case jkNull:
        return QStringLiteral("null");
    case jkBool:
        return QStringLiteral("boolean");
    case jkNumber:
        return QStringLiteral("number");
    case jkString:
        return QStringLiteral("string");
    case jkArray:
        return QStringLiteral("array");
    case jkObject:
        return QStringLiteral("object");
    }
    // Reached only for a kind outside the enum; it yields an empty name.
    return QString();
}

void TJsonNode::CheckKind(TKind kind, const char* what) const
{
    // Example message: "JSON string expected for a text, found number".
    if (fKind != kind)
        throw EJSONReader(QStringLiteral("JSON %1 expected for %2, found %3")
                              .arg(KindName(kind), QLatin1String(what), KindName(fKind)));
}

// --- scalars --------------------------------------------------------------

bool TJsonNode::AsBool() const
{
    CheckKind(jkBool, "a boolean");
    return fBool;
}

QString TJsonNode::AsString() const
{
    CheckKind(jkString, "a text");
    return fText;
}

double TJsonNode::AsDouble() const
{
    // Number text comes from MakeInt, MakeDouble, MakeNumberText or the parser. It is converted
    // again on each call.
    if (fKind == jkNumber)
        return fText.toDouble();
    if (fKind == jkString) {
        if (fText == QLatin1String("NaN"))
            return std::numeric_limits<double>::quiet_NaN();
        if (fText == QLatin1String("Infinity"))
            return std::numeric_limits<double>::infinity();
        if (fText == QLatin1String("-Infinity"))
            return -std::numeric_limits<double>::infinity();
        bool ok = false;
        // Only strings are trimmed, so " 1.5 " held as a string is accepted.
        const double d = fText.trimmed().toDouble(&ok);
        if (ok)
            return d;
        throw EJSONReader(QStringLiteral("'%1' is not a valid floating point value").arg(fText));
    }
    throw EJSONReader(QStringLiteral("JSON number expected, found %1").arg(KindName(fKind)));
}

std::int64_t TJsonNode::AsInt64() const
{
    if (fKind == jkNumber || fKind == jkString) {
        std::int64_t v = 0;
        // Strings are trimmed before parsing, while number text is used as it stands.
        if (TextToInt64(fKind == jkString ? fText.trimmed() : fText, v))
            return v;
        throw EJSONReader(QStringLiteral("'%1' is not a valid integer value").arg(fText));
    }
    throw EJSONReader(QStringLiteral("JSON number expected, found %1").arg(KindName(fKind)));
}

QString TJsonNode::ScalarText() const
{
    switch (fKind) {
    case jkNumber:
    case jkString:
        return fText;
    case jkBool:
        return fBool ? QStringLiteral("true") : QStringLiteral("false");
    case jkNull:
        return QStringLiteral("null");
    default:
        // Arrays and objects fall back to their compact JSON text.
        return ToJsonString();
    }
}

// --- containers -----------------------------------------------------------

const QString& TJsonNode::NameAt(int index) const
{
    // Requires an object, whereas ValueAt also accepts arrays.
    CheckKind(jkObject, "a member name");
    if (index < 0 || index >= Count())
        throw EJSONReader(QStringLiteral("Member index %1 out of range").arg(index));
    return fNames[static_cast<size_t>(index)];
}

const TJsonNode& TJsonNode::ValueAt(int index) const
{
    if (fKind != jkObject && fKind != jkArray)
        throw EJSONReader(QStringLiteral("JSON object expected, found %1").arg(KindName(fKind)));
    if (index < 0 || index >= Count())
        throw EJSONReader(QStringLiteral("Member index %1 out of range").arg(index));
    return fItems[static_cast<size_t>(index)];
}

TJsonNode& TJsonNode::ValueAt(int index)
{
    // Forwards to the const overload, so both share the same checks.
    return const_cast<TJsonNode&>(static_cast<const TJsonNode*>(this)->ValueAt(index));
}

int TJsonNode::IndexOf(const QString& name) const
{
    // Searches linearly, and the first of any duplicate names wins. Non-objects give -1, so Find
    // returns nullptr and Get raises "not found" for arrays and scalars.
    if (fKind != jkObject)
        return -1;
    for (size_t i = 0; i < fNames.size(); ++i)
        if (fNames[i] == name)
            return static_cast<int>(i);
    return -1;
}

const TJsonNode* TJsonNode::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &fItems[static_cast<size_t>(i)];
}

TJsonNode* TJsonNode::Find(const QString& name)
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &fItems[static_cast<size_t>(i)];
}

const TJsonNode& TJsonNode::Get(const QString& name) const
{
    const TJsonNode* n = Find(name);
    if (!n)
        throw EJSONReader(QStringLiteral("Value '%1' not found").arg(name));
    return *n;
}

const TJsonNode& TJsonNode::GetPath(const QString& path) const
{
    const TJsonNode* n = this;
    // For example, "a.b.c" is read as Get("a"), then Get("b"), then Get("c"). Any missing step
    // raises with that part's name.
    for (const QString& part : path.split(u'.'))
        n = &n->Get(part);
    return *n;
}

TJsonNode& TJsonNode::Add(const QString& name, TJsonNode value)
{
    CheckKind(jkObject, "adding a member");
    // Names are not checked for duplicates. A second member with the same name is appended but
    // stays hidden from Find.
    fNames.push_back(name);
    fItems.push_back(std::move(value));
    return fItems.back();
}

void TJsonNode::InsertAt(int index, const QString& name, TJsonNode value)
{
    CheckKind(jkObject, "adding a member");
    // An out-of-range index appends at the end instead of raising.
    if (index < 0 || index > Count())
        index = Count();
    fNames.insert(fNames.begin() + index, name);
    fItems.insert(fItems.begin() + index, std::move(value));
}

bool TJsonNode::Remove(const QString& name)
{
    const int i = IndexOf(name);
    if (i < 0)
        return false;
    RemoveAt(i);
    return true;
}

void TJsonNode::RemoveAt(int index)
{
    // A bad index is ignored. Names are erased only for objects, which keeps the two vectors
    // parallel.
    if (index < 0 || index >= Count())
        return;
    if (fKind == jkObject)
        fNames.erase(fNames.begin() + index);
    fItems.erase(fItems.begin() + index);
}

const TJsonNode& TJsonNode::At(int index) const
{
    CheckKind(jkArray, "an element");
    if (index < 0 || index >= Count())
        throw EJSONReader(QStringLiteral("Element index %1 out of range").arg(index));
    return fItems[static_cast<size_t>(index)];
}

TJsonNode& TJsonNode::At(int index) { return const_cast<TJsonNode&>(static_cast<const TJsonNode*>(this)->At(index)); }

TJsonNode& TJsonNode::Append(TJsonNode value)
{
    CheckKind(jkArray, "appending an element");
    fItems.push_back(std::move(value));
    return fItems.back();
}

// --- text -----------------------------------------------------------------

void AppendJsonString(QByteArray& out, const QString& text)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c > 0x7F) {
                out += "\\u";
                out += kHex[(c >> 12) & 0xF];
                out += kHex[(c >> 8) & 0xF];
                out += kHex[(c >> 4) & 0xF];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void TJsonNode::Write(QByteArray& out) const
{
    switch (fKind) {
    case jkNull:
        out += "null";
        break;
    case jkBool:
        out += fBool ? "true" : "false";
        break;
    case jkNumber:
        // Number text is plain ASCII, so the Latin-1 conversion copies it unchanged.
        out += fText.toLatin1();
        break;
    case jkString:
        AppendJsonString(out, fText);
        break;
    case jkArray:
        out += '[';
        for (size_t i = 0; i < fItems.size(); ++i) {
            if (i)
                out += ',';
            fItems[i].Write(out);
        }
        out += ']';
        break;
    case jkObject:
        out += '{';
        for (size_t i = 0; i < fItems.size(); ++i) {
            if (i)
                out += ',';
            // Member names are escaped exactly as string values are.
            AppendJsonString(out, fNames[i]);
            out += ':';
            fItems[i].Write(out);
        }
        out += '}';
        break;
    }
}

QByteArray TJsonNode::ToJson() const
{
    QByteArray out;
    Write(out);
    return out;
}
bool TJsonNode::operator==(const TJsonNode& other) const
{
    if (fKind != other.fKind)
        return false;
    switch (fKind) {
    case jkNull:
        return true;
    case jkBool:
        return fBool == other.fBool;
    case jkNumber:
        // Numbers are equal when their texts match or their double values match, so "1", "1.0" and
        // "1e0" all compare equal.
        return fText == other.fText || fText.toDouble() == other.fText.toDouble();
    case jkString:
        return fText == other.fText;
    case jkArray:
    case jkObject:
        // Names and values are compared in order, so objects with the same members in a different
        // order are unequal. For arrays, both fNames vectors are empty.
        return fNames == other.fNames && fItems == other.fItems;
    }
    return false;
}

} // namespace hl
