#pragma once
// The program's own run over a demo database in a temporary folder, signed
// in: for tests of what the run wires into the main window.

#include "core/datamain.h"
#include "desktop/app/formlogin.h"
#include "desktop/app/horalogapp.h"
#include "desktop/mainwindow/formmain.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/fakes.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hl::test {

class TAppRun {
public:
    // On a demo database, or on a new empty one.
    explicit TAppRun(bool withDemo = true)
        : fIni(fDir.filePath(QStringLiteral("config/Horalog.ini")))
    {
        const QString folder = fDir.filePath(QStringLiteral("data"));
        QDir().mkpath(folder);
        InstallDatabaseFile(folder + QStringLiteral("/Horalog.sdb"), withDemo, Clock);
        fIni.WriteString(QStringLiteral("DBSLPath"), folder);
        NewApp();
    }

    // The program's next run on the same database and settings.
    void Restart()
    {
        fApp.reset();
        NewApp();
    }

    // Start-up and login; the main window, or null after a failure.
    TFormMain* StartAndLogIn(const QString& user, const QString& password)
    {
        if (!fApp->Startup())
            return nullptr;
        return LogIn(user, password);
    }

    // A login on the login window that shows: the main window, or null when
    // the login was refused.
    TFormMain* LogIn(const QString& user, const QString& password)
    {
        TFormLogin* login = fApp->FormLogin();
        if (!QTest::qWaitFor([login] { return login->InputShown(); }, 30000))
            return nullptr;
        login->EditUser->setText(user);
        login->EditPassWord->setText(password);
        QTest::mouseClick(login->ButtonOk, Qt::LeftButton);
        if (!login->LoginDone())
            return nullptr;
        return dynamic_cast<TFormMain*>(fApp->FormMain()->Widget());
    }

    THoralogApp& App() { return *fApp; }

    TFixedClock Clock { QDateTime(QDate(2026, 3, 18), QTime(9, 0)) };
    TScriptedPrompt Prompt;

private:
    void NewApp()
    {
        THoralogAppDeps d;
        d.Prompt = &Prompt;
        d.Ini = &fIni;
        d.Clock = &Clock;
        d.Service = &fService;
        d.WindowsUser = QStringLiteral("tester");
        d.Terminate = [] {};
        d.LogoMs = 0;
        fApp = std::make_unique<THoralogApp>(std::move(d));
    }

    QTemporaryDir fDir;
    TIniFile fIni;
    TServiceRunner fService;
    std::unique_ptr<THoralogApp> fApp;
};

} // namespace hl::test
