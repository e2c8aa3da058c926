#pragma once
// The main window's command table: the menu and tool-bar actions, which of
// them the user's rights allow, the handlers of commands whose windows live
// elsewhere, and the View items of the pages. A command is enabled while it
// is allowed and something can run it.

#include "desktop/mainwindow/formmain_rights.h"
#include "desktop/views/period.h"

#include <QKeySequence>
#include <QObject>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QActionGroup;
class QMainWindow;
class QToolBar;

namespace hl {

// Menu and tool-bar commands. Commands whose windows live elsewhere are
// enabled only once a handler is set for them.
enum class TMainCommand : int {
    Export,
    Import,
    Print,
    PrintSetup,
    Exit,
    NewEntry,
    ModifyEntry,
    NewFolder,
    FolderDelete,
    Prior,
    Next,
    Today,
    GotoDate,
    Sid,
    Search,
    Day,
    Week,
    Month,
    Year,
    Settings,
    Planning,
    Reorganize,
    CloudBackup,
    HelpContent,
    DailyTip,
    ReportError,
    Web,
    About,
};
inline constexpr int kMainCommandCount = static_cast<int>(TMainCommand::About) + 1;

class TMainCommands : public QObject {
    Q_OBJECT

public:
    struct THooks {
        // A command was triggered.
        std::function<void(TMainCommand)> Run;
        // A page's View item was chosen.
        std::function<void(TMainPage)> ShowPage;
        // Whether the window itself can run the command now; nothing: a
        // handler set for it decides.
        std::function<std::optional<bool>(TMainCommand)> CanRun;
    };

    // Builds the actions, menus and tool bar of the window.
    TMainCommands(QMainWindow& window, THooks hooks);

    QAction* Action(TMainCommand cmd) const { return fActions[Index(cmd)]; }
    QAction* ViewAction(TMainPage page) const { return fViewActions[page]; }
    QToolBar* ToolBar() const { return fToolBar; }

    // Setting a handler enables the command (as far as the rights allow); an
    // empty handler disables it again.
    void SetHandler(TMainCommand cmd, std::function<void()> handler);
    const std::function<void()>& Handler(TMainCommand cmd) const { return fHandlers[Index(cmd)]; }

    // Allowed by the rights.
    void SetAllowed(TMainCommand cmd, bool allowed);
    // Enabled = allowed by the rights and something to run.
    void ApplyEnabled(TMainCommand cmd);
    bool Enabled(TMainCommand cmd) const;

    void CheckMode(TPeriodMode mode);
    void CheckPage(TMainPage active);

private:
    static int Index(TMainCommand cmd) { return static_cast<int>(cmd); }
    QAction* AddAction(TMainCommand cmd, const QString& text, const QKeySequence& key = {});
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    bool Available(TMainCommand cmd) const;

    QMainWindow& fWindow;
    THooks fHooks;
    std::array<QAction*, kMainCommandCount> fActions {};
    std::array<bool, kMainCommandCount> fAllowed {};
    std::array<std::function<void()>, kMainCommandCount> fHandlers;
    std::array<QAction*, kMainPageCount> fViewActions {};
    QActionGroup* fModeGroup = nullptr;
    QToolBar* fToolBar = nullptr;
};

} // namespace hl
