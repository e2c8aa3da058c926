#pragma once
// A small JSON tree that keeps the order of object members as received.
// The document service's answers are read by their first member ("documents",
// "readTime", "targetChange", ...), and the order of fields is what callers
// enumerate, so a key-sorting JSON object would lose information we need.
// Numbers keep their literal text, so 64-bit integers survive unchanged.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace hl {

// Errors of the JSON reader: malformed text, a missing member, a value of
// another kind or one that cannot be converted.
class EJSONReader : public std::runtime_error {
public:
    explicit EJSONReader(const QString& msg)
        : std::runtime_error(msg.toStdString())
    {
    }
    QString Message() const { return QString::fromStdString(what()); }
};

class TJsonNode {
public:
    enum TKind { jkNull, jkBool, jkNumber, jkString, jkArray, jkObject };

    TJsonNode() = default; // null

    static TJsonNode MakeNull() { return TJsonNode(); }
    static TJsonNode MakeBool(bool value);
    static TJsonNode MakeInt(std::int64_t value);
    static TJsonNode MakeDouble(double value);
    // The number exactly as written; must be a valid JSON number.
    static TJsonNode MakeNumberText(const QString& text);
    static TJsonNode MakeString(const QString& value);
    static TJsonNode MakeArray();
    static TJsonNode MakeObject();

    TKind Kind() const { return fKind; }
    bool IsNull() const { return fKind == jkNull; }
    bool IsBool() const { return fKind == jkBool; }
    bool IsNumber() const { return fKind == jkNumber; }
    bool IsString() const { return fKind == jkString; }
    bool IsArray() const { return fKind == jkArray; }
    bool IsObject() const { return fKind == jkObject; }
    static QString KindName(TKind kind);

    // Strict conversions; they raise EJSONReader for another kind.
    bool AsBool() const;
    QString AsString() const;
    // A number, or a string holding a number (as the service sends 64-bit
    // integers, and "NaN"/"Infinity" for doubles).
    double AsDouble() const;
    std::int64_t AsInt64() const;
    // The literal text of a number, or the text of a string.
    QString ScalarText() const;

    // Members of an object or elements of an array; 0 for scalars.
    int Count() const { return static_cast<int>(fItems.size()); }

    // Objects. Names compare exactly; the first match wins.
    const QString& NameAt(int index) const;
    const TJsonNode& ValueAt(int index) const;
    TJsonNode& ValueAt(int index);
    int IndexOf(const QString& name) const;
    const TJsonNode* Find(const QString& name) const;
    TJsonNode* Find(const QString& name);
    // The member, or EJSONReader when it is missing or this is no object.
    const TJsonNode& Get(const QString& name) const;
    // Members separated by "." looked up one after the other (required path).
    const TJsonNode& GetPath(const QString& path) const;
    TJsonNode& Add(const QString& name, TJsonNode value);
    void InsertAt(int index, const QString& name, TJsonNode value);
    bool Remove(const QString& name);
    void RemoveAt(int index);

    // Arrays.
    const TJsonNode& At(int index) const;
    TJsonNode& At(int index);
    TJsonNode& Append(TJsonNode value);

    // Compact text; every character below 32 and above 127 is written as a
    // \u escape, so the text is pure ASCII.
    QByteArray ToJson() const;
    QString ToJsonString() const { return QString::fromLatin1(ToJson()); }

    // Raises EJSONReader for anything that is not exactly one JSON value
    // (surrounding white space allowed).
    static TJsonNode Parse(const QByteArray& utf8);
    static TJsonNode Parse(const QString& text);

    bool operator==(const TJsonNode& other) const;
    bool operator!=(const TJsonNode& other) const { return !(*this == other); }

private:
    void CheckKind(TKind kind, const char* what) const;
    void Write(QByteArray& out) const;

    TKind fKind = jkNull;
    bool fBool = false;
    QString fText; // string value or number literal
    std::vector<QString> fNames; // object member names, parallel to fItems
    std::vector<TJsonNode> fItems; // object member values or array elements

    friend class TJsonParser;
};

// Writes one string as a JSON string literal (with quotes), ASCII only.
void AppendJsonString(QByteArray& out, const QString& text);

} // namespace hl
