#pragma once
// JSON request bodies as the services receive them: pure ASCII text, every
// character below 32 and above 127 written as a \u escape. Qt's JSON objects
// sort their members; a body whose member order matters is built with
// TJSONObjectBuilder or handed in as text.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <initializer_list>
#include <utility>

namespace hl {

// The JSON text of a value, pure ASCII (integers stay exact up to 64 bits).
QByteArray JSONToASCII(const QJsonValue& value);
// Any UTF-8 JSON text with its non-ASCII characters replaced by \u escapes.
QByteArray JSONTextToASCII(const QByteArray& utf8Json);

class TJSONBody {
public:
    TJSONBody() = default; // no body
    TJSONBody(const QJsonValue& value);
    TJSONBody(const QJsonObject& obj)
        : TJSONBody(QJsonValue(obj))
    {
    }
    TJSONBody(const QJsonArray& arr)
        : TJSONBody(QJsonValue(arr))
    {
    }
    // A body given as JSON text (UTF-8); its member order is kept.
    static TJSONBody FromText(const QByteArray& utf8Json);
    // An object whose members are written in the order given.
    static TJSONBody Object(std::initializer_list<std::pair<QString, QJsonValue>> members);

    bool IsEmpty() const { return !fPresent; }
    // The ASCII text that is sent; empty for no body.
    const QByteArray& Text() const { return fText; }

private:
    bool fPresent = false;
    QByteArray fText;
};

// Builds an object member by member, in the order of the calls.
class TJSONObjectBuilder {
public:
    TJSONObjectBuilder& Add(const QString& name, const QJsonValue& value);
    TJSONObjectBuilder& Add(const QString& name, const TJSONBody& nested);
    bool IsEmpty() const { return fMembers.isEmpty(); }
    TJSONBody Build() const;

private:
    QList<QPair<QString, QByteArray>> fMembers; // name and ASCII JSON text of the value
};

} // namespace hl
