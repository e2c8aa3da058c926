#pragma once
// What the document, the reading of its values and the document list share.
// Only their own files include this.

#include <QString>

#include <cstdint>

namespace hl::FirestoreDocumentInternal {

// The member of a document and of a map value that holds the fields.
extern const QString kFields;

[[noreturn]] void RaiseDoc(const QString& msg);
[[noreturn]] void RaiseFieldNotFound(const QString& fieldName);
// Raises EJSONReader for a value outside the 32-bit range.
int ToInt32(std::int64_t v);

} // namespace hl::FirestoreDocumentInternal
