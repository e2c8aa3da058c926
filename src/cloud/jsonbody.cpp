#include "cloud/jsonbody.h"

#include <QLocale>
#include <QVariant>

#include <cmath>

namespace hl {

namespace {

    void AppendEscapedChar(QByteArray& out, char16_t c)
    {
        static const char kHex[] = "0123456789abcdef";
        out += "\\u";
        out += kHex[(c >> 12) & 0xF];
        out += kHex[(c >> 8) & 0xF];
        out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
    }

    void AppendString(QByteArray& out, const QString& s)
    {
        out += '"';
        for (const QChar qc : s) {
            const char16_t c = qc.unicode();
            if (c == u'"')
                out += "\\\"";
            else if (c == u'\\')
                out += "\\\\";
            else if (c < 32 || c > 127)
                AppendEscapedChar(out, c); // UTF-16 units: a surrogate pair gives two escapes
            else
                out += static_cast<char>(c);
        }
        out += '"';
    }

    void AppendNumber(QByteArray& out, const QJsonValue& v)
    {
        const QVariant var = v.toVariant();
        // Integer variants are printed from the integer itself, so values beyond 2^53 keep every
        // digit instead of being rounded through a double.
        if (var.typeId() == QMetaType::LongLong || var.typeId() == QMetaType::Int) {
            out += QByteArray::number(var.toLongLong());
            return;
        }
        const double d = v.toDouble();
        if (!std::isfinite(d)) {
            out += "null"; // JSON has no infinities
            return;
        }
        // Whole doubles below 2^53 in magnitude are printed as integers: 3.0 gives "3" and 1e15
        // gives "1000000000000000", not an exponent form. Below that bound the cast to qint64 is
        // exact. Fractions and larger values use the shortest text that reads back to the same
        // double.
        if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
            out += QByteArray::number(static_cast<qint64>(d));
            return;
        }
        out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }

    void AppendValue(QByteArray& out, const QJsonValue& v)
    {
        switch (v.type()) {
        case QJsonValue::Null:
        // Undefined has no JSON form, so it is written as null, the same as Null.
        case QJsonValue::Undefined:
            out += "null";
            break;
        case QJsonValue::Bool:
            out += v.toBool() ? "true" : "false";
            break;
        case QJsonValue::Double:
            AppendNumber(out, v);
            break;
        case QJsonValue::String:
            AppendString(out, v.toString());
            break;
        case QJsonValue::Array: {
            out += '[';
            bool first = true;
            for (const QJsonValue& e : v.toArray()) {
                if (!first)
                    out += ',';
                first = false;
                AppendValue(out, e);
            }
            out += ']';
            break;
        }
        case QJsonValue::Object: {
            out += '{';
            const QJsonObject o = v.toObject();
            bool first = true;
            // Members are written in QJsonObject's iteration order, which is sorted by key, not
            // the order in which they were inserted.
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (!first)
                    out += ',';
                first = false;
                AppendString(out, it.key());
                out += ':';
                AppendValue(out, it.value());
            }
            out += '}';
            break;
        }
        }
    }

} // namespace

QByteArray JSONToASCII(const QJsonValue& value)
{
    QByteArray out;
    AppendValue(out, value);
    return out;
}

QByteArray JSONTextToASCII(const QByteArray& utf8Json)
{
    QByteArray out;
    out.reserve(utf8Json.size());
    // This first scan lets pure-ASCII input return the very same bytes without decoding; every
    // lead or continuation byte of a multi-byte UTF-8 sequence is above 127.
    bool plain = true;
    for (const char ch : utf8Json)
        if (static_cast<unsigned char>(ch) > 127) {
            plain = false;
            break;
        }
    if (plain)
        return utf8Json;
    // Decoding gives UTF-16 units, so a character beyond the BMP becomes two escapes. ASCII bytes,
    // escapes already in the text among them, are copied unchanged.
    for (const QChar qc : QString::fromUtf8(utf8Json)) {
        const char16_t c = qc.unicode();
        if (c > 127)
            AppendEscapedChar(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

TJSONBody::TJSONBody(const QJsonValue& value)
{
    // An undefined value leaves the body absent, so IsEmpty is true; a null value is present and
    // gives the text "null".
    if (value.isUndefined())
        return;
    fPresent = true;
    fText = JSONToASCII(value);
}

TJSONBody TJSONBody::FromText(const QByteArray& utf8Json)
{
    TJSONBody b;
    // A body made from text counts as present even when the text is empty.
    b.fPresent = true;
    b.fText = JSONTextToASCII(utf8Json);
    return b;
}

TJSONBody TJSONBody::Object(std::initializer_list<std::pair<QString, QJsonValue>> members)
{
    TJSONObjectBuilder builder;
    for (const auto& [name, value] : members)
        builder.Add(name, value);
    return builder.Build();
}

TJSONObjectBuilder& TJSONObjectBuilder::Add(const QString& name, const QJsonValue& value)
{
    fMembers.append({ name, JSONToASCII(value) });
    return *this;
}

TJSONObjectBuilder& TJSONObjectBuilder::Add(const QString& name, const TJSONBody& nested)
{
    // An absent nested body is written as null, so the member still appears in the object.
    fMembers.append({ name, nested.IsEmpty() ? QByteArray("null") : nested.Text() });
    return *this;
}

TJSONBody TJSONObjectBuilder::Build() const
{
    QByteArray text = "{";
    bool first = true;
    for (const auto& [name, value] : fMembers) {
        if (!first)
            text += ',';
        first = false;
        AppendString(text, name);
        text += ':';
        text += value;
    }
    text += '}';
    // Build's text is already ASCII, so FromText's scan returns it unchanged. An empty builder
    // gives "{}". Repeated names are all written, because fMembers is a list.
    return TJSONBody::FromText(text);
}

} // namespace hl
