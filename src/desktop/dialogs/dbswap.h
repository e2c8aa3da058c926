#pragma once
// Putting a restored backup in place of the live database file so that the
// live name always holds a complete database.

#include <QString>

namespace hl {

// The old dbFile first gets backupFile as a second name (a hard link, a copy
// where links are refused), then newFile replaces dbFile in one atomic
// rename. Without an old file newFile is simply renamed. An existing
// backupFile is never replaced. On failure dbFile still holds the old file
// and newFile stays; errorText gets the system's text.
bool SwapInBackupFile(const QString& newFile, const QString& dbFile, const QString& backupFile, QString* errorText);

} // namespace hl
