#pragma once
// What the authentication client's source files share.

#include <QJsonValue>
#include <QString>

#include <exception>

namespace hl::AuthShared {

extern const QString kUpdate;

// Seconds as a JSON number or a numeric text; false when neither whole number.
bool WholeSeconds(const QJsonValue& v, qint64& seconds);

} // namespace hl::AuthShared
