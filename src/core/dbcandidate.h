#pragma once
// Looking at a database file the user offers (another folder, a backup to
// restore, a wizard's target) without touching it and without moving the data
// module's own connection: a second, read-only connection that is closed again.

#include <QString>

#include <optional>

namespace hl {

// The Control row "Version" of the file read as "major.minor" with "." in
// every locale (text that is no number reads as 0); nullopt when the file is
// missing or has no such row. Throws EDatabaseError when the file cannot be
// opened or queried (no database, no Control table).
std::optional<double> ReadDatabaseFileVersion(const QString& fileName);

// A database the data module's check would accept: the file exists and has a
// Control row "Version". Never throws.
bool IsUsableDatabaseFile(const QString& fileName);

// A database fit to be restored: its version is 2 or higher. Throws as
// ReadDatabaseFileVersion does.
bool IsValidDatabaseFile(const QString& fileName);

} // namespace hl
