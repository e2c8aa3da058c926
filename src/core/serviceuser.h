#pragma once
// The user every new database is created with: the service program writes
// it, and the desktop names it to whoever has to log in the first time. One
// home for both, so the name shown can never differ from the one stored.

#include <QString>

namespace hl {

inline const QString kServiceUserName = QStringLiteral("SERVICE");
inline const QString kServiceUserPassword = QStringLiteral("plomtavu");

} // namespace hl
