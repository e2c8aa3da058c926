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

// Puts a new database file in place of the live one so that the live name
// always holds a complete file, even when the program is killed half-way:
// the old file first gets backupFile as a second name (a hard link; a copy
// where the file system refuses links), then newFile is renamed over dbFile
// in one atomic step and the folder is synced. Without an old file newFile
// is simply renamed to dbFile. An existing backupFile is never replaced.
// On failure dbFile still holds the old file, newFile stays, and the
// system's message text goes to errorText (when given). newFile takes the
// mode of the file it replaces. A rollback journal or write-ahead log beside
// either file refuses the swap: it would be replayed into the other file;
// so does a folder, pipe or device under the live name.
bool SwapInDatabaseFile(
    const QString& newFile, const QString& dbFile, const QString& backupFile, QString* errorText = nullptr);

// Creates a folder with its missing parents, each readable by its owner
// only. False with the system's text when a part cannot be created (or a
// part is not a folder).
bool MakeFolderPath(const QString& folder, QString* errorText = nullptr);

// Files that hold the organisation's data (databases, logs, reports) are
// readable by their owner only.
constexpr int kPrivateFileMode = 0600;
// Creates the file, empty and private, unless it exists (then it is left as
// it is). False with the system's text.
bool CreatePrivateFile(const QString& fileName, QString* errorText = nullptr);

// Whether new files can be made in an existing folder (a read-only file
// system refuses even the superuser); false with the system's text.
bool FolderIsWritable(const QString& folder, QString* errorText = nullptr);

// The system's message text for an errno value.
QString SystemErrorText(int errorCode);

} // namespace hl
