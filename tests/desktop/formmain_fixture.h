/*
 * Gives main window tests a TFormMain on a demo database, with fakes for the journal editor and
 * the cloud reconnect, and counting handlers for commands whose windows live elsewhere. Create
 * builds the window, wires in the fakes and registers it with the stores. Destroy unregisters the
 * window before freeing it; it runs on each Create and at destruction, so at most one window
 * exists at a time. Tests read what the fakes and Ran have recorded.
 */
#pragma once
// The main window on a demo database, with fakes of the windows it starts.

#include "desktop/mainwindow/formmain.h"
#include "support/demodb.h"

#include <QList>

#include <memory>

namespace hl::test {

// Records the person of each new-entry request, plain or from the calendar, and the person and
// date of each change request, without opening any window.
class TFakeJournalEditor : public IJournalEditor {
public:
    void New(int persId) override { News << persId; }
    void NewCalendar(int persId, int, int, int) override { News << persId; }
    void Mutate(int persId, int date, int, int, const QString&, int, int) override
    {
        Mutated << qMakePair(persId, date);
    }
    QList<int> News;
    QList<QPair<int, int>> Mutated;
};

// Each answer comes from a public field that the test sets; StartUserLogin only counts, so the
// reconnect behaviour shows in Logins.
class TFakeCloudReconnect : public ICloudReconnect {
public:
    bool IsCloudSynchActive() const override { return Active; }
    bool IsCloudSynchRunning() const override { return Running; }
    bool LoginWindowExists() const override { return LoginWindow; }
    void StartUserLogin() override { ++Logins; }
    QString CloudUnavailableReason() const override { return Unavailable; }
    QString Unavailable;
    bool Active = true;
    bool Running = false;
    bool LoginWindow = true;
    int Logins = 0;
};

// Commands whose windows come from elsewhere; the fixture gives each a
// handler that counts, so their enabling follows the rights alone.
inline const TMainCommand kHandledCommands[] = {
    TMainCommand::Export,
    TMainCommand::Import,
    TMainCommand::Print,
    TMainCommand::PrintSetup,
    TMainCommand::ModifyEntry,
    TMainCommand::NewFolder,
    TMainCommand::FolderDelete,
    TMainCommand::Search,
    TMainCommand::Settings,
    TMainCommand::Reorganize,
    TMainCommand::Planning,
    TMainCommand::HelpContent,
    TMainCommand::DailyTip,
    TMainCommand::ReportError,
    TMainCommand::Web,
    TMainCommand::About,
    TMainCommand::NewEntry,
    TMainCommand::CloudBackup,
};

class TMainFixture {
public:
    // The default now is a fixed Wednesday, so the week and month expectations in the tests do not
    // depend on the day of the run.
    explicit TMainFixture(const QDateTime& now = QDateTime(QDate(2026, 3, 18), QTime(9, 0)))
        : Demo(now)
    {
    }
    ~TMainFixture() { Destroy(); }

    TFormMain& Create(bool withHandlers = true)
    {
        // Any earlier window is unregistered and freed first, so a test may call Create several
        // times on one fixture.
        Destroy();
        Main = std::make_unique<TFormMain>(TDesktopContext { Demo.Stores(), Demo.Prompt, Demo.Clock });
        Main->SetJournalEditor(&Editor);
        Main->SetCloudReconnect(&Cloud);
        Demo.Stores().SetMainWindow(Main.get(), nullptr);
        if (withHandlers)
            for (TMainCommand c : kHandledCommands)
                Main->SetCommandHandler(c, [this, c] { Ran << c; });
        return *Main;
    }
    void Destroy()
    {
        if (!Main)
            return;
        // The stores drop their pointer before the window is freed, so they never point at a
        // deleted window.
        Demo.Stores().SetMainWindow(nullptr, nullptr);
        Main.reset();
    }

    TDemoData Demo;
    TFakeJournalEditor Editor;
    TFakeCloudReconnect Cloud;
    std::unique_ptr<TFormMain> Main;
    QList<TMainCommand> Ran;
};

} // namespace hl::test
