/*
 * Fakes that record what they are asked into public lists, logs and counters, so a test can check
 * both the calls and their order. FakeUI makes one FakeWizard per request and gives it the next
 * script from its queue. Each wizard writes its ShowForm arguments into the UI's Calls list, which
 * it holds by reference. DataMainTest gives each test a fresh temporary folder with a "data"
 * subfolder and the expected database path. Deps() hands TDataMain pointers to the fixture's
 * fakes, so a TDataMain must not outlive the fixture.
 */
#pragma once
// What the data-module tests share: fakes of the wizard, the user interface,
// the service program, the sync engine and the settings dialog, and a
// temporary database folder with its ini file.

#include "core/datamain.h"

#include "core/db.h"
#include "platform/inifile.h"
#include "support/fakes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace hl::test {

// One wizard round's answers. The defaults are Cancel and empty strings, so a wizard with no
// script cancels.
struct TWizardScript {
    TWizardResult Result = TWizardResult::Cancel;
    QString FileName;
    TServiceCommand Cmd;
    QString ExeFileName;
};

struct TWizardCall {
    QString FileName;
    bool InstallFlag;
};

class FakeWizard : public IDatabaseWizard {
public:
    // fCalls is a reference: the list must outlive the wizard. FakeUI passes its own Calls member.
    FakeWizard(TWizardScript script, QList<TWizardCall>& calls)
        : fScript(std::move(script))
        , fCalls(calls)
    {
    }
    // The call is recorded before the scripted result is returned, so rounds that cancel are
    // counted too.
    TWizardResult ShowForm(const QString& dbFileName, bool installFlag) override
    {
        fCalls.push_back({ dbFileName, installFlag });
        return fScript.Result;
    }
    QString DBFileName() const override { return fScript.FileName; }
    TServiceCommand GetInstallCmd() const override { return fScript.Cmd; }
    QString GetInstallExeFileName() const override { return fScript.ExeFileName; }

private:
    TWizardScript fScript;
    QList<TWizardCall>& fCalls;
};

class FakeUI : public IDataMainUI {
public:
    // Scripts are used in order, one per wizard; an empty queue gives the default Cancel script.
    // "wizard" is logged and OnWizard runs before the NoWizard check, so a refused wizard still
    // shows up in Log.
    std::unique_ptr<IDatabaseWizard> CreateDatabaseWizard() override
    {
        TWizardScript s;
        if (!Scripts.empty()) {
            s = Scripts.front();
            Scripts.pop_front();
        }
        Log << "wizard";
        // Lets a test sample state at the moment a wizard is asked for, such as how many prompts
        // had been shown by then.
        if (OnWizard)
            OnWizard();
        if (NoWizard)
            return nullptr;
        return std::make_unique<FakeWizard>(s, Calls);
    }
    void HideLoginWindow() override { Log << "hide"; }
    void ShowLoginWindow() override { Log << "show"; }

    std::deque<TWizardScript> Scripts;
    bool NoWizard = false;
    std::function<void()> OnWizard;
    QList<TWizardCall> Calls;
    QStringList Log;
};

class FakeService : public IServiceRunner {
public:
    QString ServiceExeFileName() const override { return "/opt/horalog/hlservice"; }
    // Only paths a test puts in Existing count as present, so by default the service program is
    // missing.
    bool FileExists(const QString& fileName) const override { return Existing.contains(fileName); }
    // Records the program and its arguments joined with spaces. It then runs OnRun, which can
    // stand in for the job's effect on disk, and returns ExitCode, 0 unless a test sets it.
    int ExecAndWait(const QString& program, const QStringList& arguments) override
    {
        Runs << program + " " + arguments.join(" ");
        if (OnRun)
            OnRun(arguments);
        return ExitCode;
    }
    void WaitForServiceWork(const QString& dbFileName, const QDateTime&) override { Waits << dbFileName; }
    void ProcessMessages() override { ++Processed; }

    QStringList Existing;
    QStringList Runs;
    QStringList Waits;
    int Processed = 0;
    int ExitCode = 0;
    std::function<void(const QStringList&)> OnRun;
};

class FakeSyncEngine : public ISyncEngineLink {
public:
    QString LastJournalIdText() const override { return Last; }
    void ClearSyncs() override { Log << "clear"; }
    // Stored is returned as the number of unsent synchronizations.
    int StopAndStoreUnsent() override
    {
        Log << "stop";
        return Stored;
    }
    QString Last;
    int Stored = 0;
    QStringList Log;
};

class FakeSettingsDialog : public ISettingsDialogLink {
public:
    void LoadSettings() override { ++Loads; }
    int Loads = 0;
};

class RecordingPart : public IDataModulePart {
public:
    // For example, 46000 and 46030 are logged as "starting 46000-46030".
    void DatabaseStarting(int s, int e) override { Log << QStringLiteral("starting %1-%2").arg(s).arg(e); }
    void DatabaseConnected() override { Log << "connected"; }
    void DataModuleClosing() override { Log << "closing"; }
    QStringList Log;
};

inline void SetVersion(const QString& file, const QString& version)
{
    TDatabase db;
    db.open(file);
    db.exec(QStringLiteral("UPDATE Control SET CtrlVal=? WHERE CtrlName='Version'"), { version });
}

// Returns the audit messages in rowid order, so tests can compare the whole sequence of entries.
inline QStringList AuditMessages(const QString& file)
{
    TDatabase db;
    db.open(file);
    QStringList l;
    TStatement st(db, QStringLiteral("SELECT Message FROM AuditTrail ORDER BY rowid"));
    while (st.step())
        l << st.text(0);
    return l;
}

class DataMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test if no temporary folder could be made. Only the folder
        // is created here; tests make the database themselves.
        ASSERT_TRUE(dir.isValid());
        dbFolder = dir.filePath("data");
        QDir().mkpath(dbFolder);
        dbFile = dbFolder + "/Horalog.sdb";
    }
    TDataMainDeps Deps()
    {
        TDataMainDeps d;
        d.Clock = &clock;
        d.Prompt = &prompt;
        d.UI = &ui;
        d.Service = &service;
        d.MainWindow = &mainWindow;
        d.Ini = &ini;
        d.WindowsUser = "tester";
        // Always n bytes of 0x01, so any id built from random bytes is predictable.
        d.RandomBytes = [](int n) { return QByteArray(n, '\x01'); };
        return d;
    }
    // Writes the folder without a trailing separator.
    void UseFolderInIni() { ini.WriteString("DBSLPath", dbFolder); }

    QTemporaryDir dir;
    QString dbFolder;
    QString dbFile;
    test::TFixedClock clock;
    test::TScriptedPrompt prompt;
    FakeUI ui;
    FakeService service;
    test::TFakeMainWindow mainWindow;
    // This member is initialised after dir, which is declared first, so dir.filePath is already
    // usable here.
    TIniFile ini { dir.filePath("config/Horalog.ini") };
};

} // namespace hl::test
