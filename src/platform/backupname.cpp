#include "platform/backupname.h"

#include <QFileInfo>

namespace hl {

QString BackupFileNameAt(const QDateTime& time)
{
    return QStringLiteral("Back_%1_HL.sdb").arg(time.toString(QStringLiteral("yyMMddHHmmss")));
}

QString FreeBackupFileName(const QString& folder, const QDateTime& now)
{
    const QString prefix = folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
    constexpr int kSecondsAhead = 24 * 60 * 60;
    for (int s = 0; s < kSecondsAhead; ++s) {
        const QString candidate = prefix + BackupFileNameAt(now.addSecs(s));
        // A dangling link counts as taken too: a move must never follow it.
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
    return {};
}

} // namespace hl
