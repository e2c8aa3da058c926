// One QApplication for the whole test executable, on the offscreen platform,
// with the time zone and locale pinned so that texts and dates never depend
// on the machine.
#include "cloud/request.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A cache folder of its own: tests run in parallel processes, and what one
    // writes there (an update download) must neither meet another's nor stay
    // in the user's cache.
    QTemporaryDir cache;
    if (cache.isValid())
        ::setenv("XDG_CACHE_HOME", cache.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("HoralogTests"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A test's last requests (a listen channel's end of session) end or are
    // abandoned before the application object goes, as in the programs.
    hl::TFirebaseRequest::FinishPending(std::chrono::seconds(1));
    return result;
}
