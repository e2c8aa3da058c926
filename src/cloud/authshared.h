#pragma once
// What the authentication client's source files share.

#include <QJsonValue>
#include <QString>

#include <exception>

namespace hl::AuthShared {

extern const QString kUpdate;

// The message of a cloud error, else the exception's text.
QString ErrorText(const std::exception& e);
// Seconds as a JSON number or a numeric text; false when neither whole number.
bool WholeSeconds(const QJsonValue& v, qint64& seconds);

} // namespace hl::AuthShared
