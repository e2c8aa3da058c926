/*
 * Installs a demo database file in a data folder inside a temporary folder, then starts the
 * program on it with an ini path under config and the fixed clock; a data module that ended during
 * start raises with the prompt's messages.
 */
#include "support/demodb.h"

#include "service/dbcreate.h"

#include <QDir>

#include <stdexcept>

namespace hl::test {

namespace {
    // The demo database installed in folder, then the program started on it.
    std::unique_ptr<TProgramStart> StartOnDemo(
        const QTemporaryDir& dir, const QString& folder, bool withDemo, const TFixedClock& clock)
    {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        QDir().mkpath(folder);
        InstallDatabaseFile(folder + QStringLiteral("/Horalog.sdb"), withDemo, clock);
        return std::make_unique<TProgramStart>(dir.filePath(QStringLiteral("config/Horalog.ini")), folder, clock);
    }
} // namespace

// Members are built in declaration order: Clock and fDir exist before fFolder and fStart use them,
// and Prompt binds to the prompt of fStart.
TDemoData::TDemoData(const QDateTime& now, bool withDemo)
    : Clock(now)
    , fFolder(fDir.filePath(QStringLiteral("data")))
    , fStart(StartOnDemo(fDir, fFolder, withDemo, Clock))
    , Prompt(fStart->Prompt)
{
    if (fStart->DM->ApplicationTerminated)
        throw std::runtime_error(
            ("demo database did not open: " + Prompt.Messages.join(QLatin1Char('\n'))).toStdString());
}

} // namespace hl::test
