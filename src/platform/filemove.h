#pragma once
// Moving files without ever replacing one: a move whose target exists fails,
// as it does on the platform the programs were first made for. POSIX rename()
// would silently overwrite the target, which loses a database file.

#include <QString>

namespace hl {

// Moves (renames) a file or folder. Fails when the target exists, the source
// is missing or the system refuses the move; the system's message text then
// goes to errorText (when given). A file moved to another file system is
// copied and the source removed afterwards.
bool MoveFileNoReplace(const QString& from, const QString& to, QString* errorText = nullptr);

// The system's message text for an errno value.
QString SystemErrorText(int errorCode);

} // namespace hl
