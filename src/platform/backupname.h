#pragma once
// The name a replaced database keeps: "Back_<yyMMddHHmmss>_HL.sdb" beside it.
// Users find their backups by that pattern and read the time from it, so
// every job that replaces a database names the old one this way, and never
// takes a name that another backup already has.

#include <QDateTime>
#include <QString>

namespace hl {

// "Back_<stamp>_HL.sdb" for the given time.
QString BackupFileNameAt(const QDateTime& time);

// The first backup name in folder, from the second of `now` on, that no file
// has yet: a job repeated within one second moves its stamp on by a second
// rather than touch an earlier backup. The full path; empty when the folder
// holds a backup for every second of the day ahead (nothing is that full).
QString FreeBackupFileName(const QString& folder, const QDateTime& now);

} // namespace hl
