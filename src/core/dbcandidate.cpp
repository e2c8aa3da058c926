#include "core/dbcandidate.h"

#include "core/db.h"

#include <QFileInfo>

#include <exception>

namespace hl {

std::optional<double> ReadDatabaseFileVersion(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return std::nullopt;
    TDatabase db;
    db.open(fileName, TDatabase::OpenMode::ReadOnly);
    const auto version = db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Version'"));
    if (!version)
        return std::nullopt;
    bool ok = false;
    const double v = version->toString().trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

bool IsUsableDatabaseFile(const QString& fileName)
{
    try {
        return ReadDatabaseFileVersion(fileName).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

bool IsValidDatabaseFile(const QString& fileName)
{
    const auto version = ReadDatabaseFileVersion(fileName);
    return version && *version >= 2.0;
}

} // namespace hl
