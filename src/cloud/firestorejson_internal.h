#pragma once
// What the JSON tree and its parser share. Only their own files include this.

#include <QString>

namespace hl::FirestoreJsonInternal {

// The text is one JSON number literal, nothing around it.
bool IsValidNumberText(const QString& s);

} // namespace hl::FirestoreJsonInternal
