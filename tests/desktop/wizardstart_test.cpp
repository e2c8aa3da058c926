/*
 * Runs the whole start of THoralogApp against an empty database folder, with fakes for prompts,
 * clock and main form, and a real TFormDBWizard that uses the built hlservice program. A timer
 * waits for the wizard to become the active modal widget and clicks Next through its pages to
 * create the demo database. Startup must then succeed with the login form visible and no
 * termination. The created database is finally opened read-only to see that it holds journal rows.
 */
#include "core/db.h"
#include "desktop/app/formlogin.h"
#include "desktop/app/horalogapp.h"
#include "desktop/wizards/formdbwizard.h"
#include "login_fakes.h"
#include "platform/inifile.h"
#include "support/fakes.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Sets environment variables for the run of a child program and puts
    // the old values back.
    class TEnvironment {
    public:
        // Saves the old value and whether it was set before changing it. A name set twice gets two
        // records.
        void Set(const char* name, const QByteArray& value)
        {
            fSaved.append({ name, qgetenv(name), qEnvironmentVariableIsSet(name) });
            qputenv(name, value);
        }
        ~TEnvironment()
        {
            // Restores in reverse so a name set twice ends at its value from before the first Set.
            for (auto it = fSaved.crbegin(); it != fSaved.crend(); ++it) {
                if (it->wasSet)
                    qputenv(it->name, it->value);
                else
                    qunsetenv(it->name);
            }
        }

    private:
        struct TSaved {
            const char* name;
            QByteArray value;
            bool wasSet;
        };
        QList<TSaved> fSaved;
    };

    TEST(WizardStart, AnEmptyFolderOpensTheWizardAndTheDemoDatabaseLeadsToTheLogin)
    {
        // The wizard starts this executable, so the test needs the hlservice target built next to
        // it.
        const QString service = QStringLiteral(HL_BIN_DIR "/hlservice");
        ASSERT_TRUE(QFile::exists(service)) << "build the hlservice target first";
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("empty"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The ini file points DBSLPath at the empty folder, so startup finds no database there.
        TIniFile ini(dir.filePath(QStringLiteral("config/Horalog.ini")));
        ini.WriteString(QStringLiteral("DBSLPath"), folder);
        TEnvironment env;
        // Set before Startup so the service process started by the wizard inherits them; the XDG
        // folders point into the temporary directory.
        env.Set("HLSERVICE_UNATTENDED", "1");
        env.Set("HLSERVICE_TICK_MS", "20");
        env.Set("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdg-config"))));
        env.Set("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("xdg-data"))));

        test::TScriptedPrompt prompt;
        test::TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(9, 0)) };
        TServiceRunner runner;
        int terminations = 0;
        THoralogAppDeps d;
        d.Prompt = &prompt;
        d.Ini = &ini;
        d.Clock = &clock;
        d.Service = &runner;
        d.WindowsUser = QStringLiteral("tester");
        // Counts calls instead of ending the program; the test expects none.
        d.Terminate = [&terminations] { ++terminations; };
        d.LogoMs = 0;
        d.CreateMainForm
            = [](TDataMain&, TDataStores& stores) { return std::make_unique<test::TRecordingMainForm>(&stores); };
        // Captures dir, folder and service by reference; they are declared earlier and so outlive
        // the app.
        d.CreateDatabaseWizard = [&] {
            TDBWizardDeps w;
            w.ServiceExe = service;
            w.RegistryFile = dir.filePath(QStringLiteral("no-registry.ini"));
            w.DefaultFolder = folder;
            return std::make_unique<TFormDBWizard>(w);
        };
        THoralogApp app(std::move(d));

        // The user's part, once the wizard is up: create a demo database.
        QStringList pages;
        // Startup blocks in the wizard's modal loop, so the user's clicks come from this timer
        // firing inside that loop every 10 ms.
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* wizard = qobject_cast<TFormDBWizard*>(QApplication::activeModalWidget());
            if (!wizard || !wizard->isVisible())
                return;
            // Stopped before the clicks so the script runs only once, even if a click spins the
            // event loop again.
            driver.stop();
            auto* next = wizard->findChild<QPushButton*>(QStringLiteral("NextButton"));
            // The page is read before each click, so the list holds welcome, choice, demo and
            // select; the last click, on select, starts creation and adds nothing.
            pages << QString::number(wizard->Page());
            next->click();
            pages << QString::number(wizard->Page());
            wizard->grab().save(QStringLiteral(HL_BIN_DIR "/../dbwizard_choice.png"));
            next->click(); // Create a new database -> Demo
            pages << QString::number(wizard->Page());
            next->click(); // -> folder
            pages << QString::number(wizard->Page());
            next->click(); // Start
        });
        driver.start();
        // On failure the prompt's messages, joined by "|", show why startup stopped.
        ASSERT_TRUE(app.Startup()) << prompt.Messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(pages,
            (QStringList { QString::number(TFormDBWizard::pgWelcome), QString::number(TFormDBWizard::pgChoice),
                QString::number(TFormDBWizard::pgDemo), QString::number(TFormDBWizard::pgSelect) }));
        EXPECT_TRUE(app.FormLogin()->isVisible());
        EXPECT_EQ(terminations, 0);
        TDatabase db;
        db.open(folder + QStringLiteral("/Horalog.sdb"), TDatabase::OpenMode::ReadOnly);
        EXPECT_GT(db.scalar(QStringLiteral("SELECT Count(*) FROM Journal"))->toInt(), 0);
        EXPECT_TRUE(QFile::exists(QStringLiteral(HL_BIN_DIR "/../dbwizard_choice.png")));
    }

} // namespace
} // namespace hl
