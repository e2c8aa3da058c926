/*
 * Builds the main window's actions, menus and tool bar, and decides each command's enabled state.
 * Each action's trigger goes to the Run hook, and each page's View item goes to ShowPage. A
 * command is enabled only while its rights flag from SetAllowed is true and Available says it can
 * run: the CanRun hook's answer if it gives one, otherwise whether a handler is set. SetAllowed
 * and SetHandler reapply the state at once. A change in what CanRun answers shows only after
 * ApplyEnabled is called for that command.
 */
#include "desktop/mainwindow/maincommands.h"

#include "desktop/mainwindow/pageinfo.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

namespace hl {

TMainCommands::TMainCommands(QMainWindow& window, THooks hooks)
    : QObject(&window)
    , fWindow(window)
    , fHooks(std::move(hooks))
{
    // Actions are built first because the menus and tool bar look them up through Action.
    CreateActions();
    CreateMenus();
    CreateToolBar();
}

QAction* TMainCommands::AddAction(TMainCommand cmd, const QString& text, const QKeySequence& key)
{
    auto* a = new QAction(text, &fWindow);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    // Each command has one slot, so adding the same command twice replaces the stored pointer.
    fActions[Index(cmd)] = a;
    // cmd is captured by value, so each action reports its own command to the Run hook.
    connect(a, &QAction::triggered, this, [this, cmd] { fHooks.Run(cmd); });
    // Adding the action to the window lets its shortcut work within the window, apart from the
    // menus and tool bar that show it.
    fWindow.addAction(a);
    return a;
}

void TMainCommands::CreateActions()
{
    using C = TMainCommand;
    AddAction(C::Export, QStringLiteral("&Export..."))->setObjectName(QStringLiteral("MenuExport"));
    AddAction(C::Import, QStringLiteral("&Import..."))->setObjectName(QStringLiteral("MenuImport"));
    AddAction(C::Print, QStringLiteral("&Print..."))->setObjectName(QStringLiteral("MenuPrint"));
    AddAction(C::PrintSetup, QStringLiteral("Pr&int Setup..."))->setObjectName(QStringLiteral("MenuPrintSetup"));
    AddAction(C::Exit, QStringLiteral("E&xit"))->setObjectName(QStringLiteral("MenuExit"));

    // F2 and F4 go with New and Modify; the tool bar shows these two with their icons.
    QAction* n = AddAction(C::NewEntry, QStringLiteral("&New Entry..."), Qt::Key_F2);
    n->setObjectName(QStringLiteral("MenuNewEntry"));
    n->setToolTip(QStringLiteral("New Journal Entry / Cost Entry / Personnel"));
    n->setIcon(fWindow.style()->standardIcon(QStyle::SP_FileIcon));
    QAction* m = AddAction(C::ModifyEntry, QStringLiteral("&Modify Entry..."), Qt::Key_F4);
    m->setObjectName(QStringLiteral("MenuModifyEntry"));
    m->setToolTip(QStringLiteral("Change Selected Journal Entry / Cost Entry / Personnel"));
    m->setIcon(fWindow.style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    AddAction(C::NewFolder, QStringLiteral("New &Folder"))->setObjectName(QStringLiteral("MenuNewFolder"));
    AddAction(C::FolderDelete, QStringLiteral("Folder &Delete"))->setObjectName(QStringLiteral("MenuFolderDelete"));

    // F9 to F11 go with Prior, Next and Today, which the tool bar also shows.
    QAction* prior = AddAction(C::Prior, QStringLiteral("&Prior"), Qt::Key_F9);
    prior->setObjectName(QStringLiteral("MenuPrior"));
    prior->setToolTip(QStringLiteral("Go back one Day / Week / Month"));
    prior->setIcon(fWindow.style()->standardIcon(QStyle::SP_ArrowBack));
    QAction* next = AddAction(C::Next, QStringLiteral("&Next"), Qt::Key_F10);
    next->setObjectName(QStringLiteral("MenuNext"));
    next->setToolTip(QStringLiteral("Goto next Day / Week / Month"));
    next->setIcon(fWindow.style()->standardIcon(QStyle::SP_ArrowForward));
    QAction* today = AddAction(C::Today, QStringLiteral("&Today"), Qt::Key_F11);
    today->setObjectName(QStringLiteral("MenuToday"));
    today->setToolTip(QStringLiteral("Goto Today"));
    AddAction(C::GotoDate, QStringLiteral("&Date..."))->setObjectName(QStringLiteral("MenuGotoDate"));
    AddAction(C::Sid, QStringLiteral("SID..."))->setObjectName(QStringLiteral("MenuSID"));
    AddAction(C::Search, QStringLiteral("&Search..."), Qt::Key_F3)->setObjectName(QStringLiteral("MenuSearch"));

    fModeGroup = new QActionGroup(&fWindow);
    // The group is exclusive, so checking one period action unchecks the other three.
    fModeGroup->setExclusive(true);
    struct ModeInfo {
        C Cmd;
        const char* Text;
        Qt::Key Key;
        const char* Hint;
        const char* Name;
    };
    const ModeInfo modes[] = {
        { C::Day, "&Day", Qt::Key_F5, "View Period = 1 Day", "MenuDay" },
        { C::Week, "&Week", Qt::Key_F6, "View Period = 1 Week", "MenuWeek" },
        { C::Month, "&Month", Qt::Key_F7, "View Period = 1 Month", "MenuMonth" },
        { C::Year, "&Year", Qt::Key_F8, "View Period = 1 Year", "MenuYear" },
    };
    for (const auto& mi : modes) {
        QAction* a = AddAction(mi.Cmd, QString::fromLatin1(mi.Text), mi.Key);
        a->setObjectName(QString::fromLatin1(mi.Name));
        a->setToolTip(QString::fromLatin1(mi.Hint));
        a->setCheckable(true);
        fModeGroup->addAction(a);
    }

    AddAction(C::Settings, QStringLiteral("&Settings..."))->setObjectName(QStringLiteral("MenuSettings"));
    AddAction(C::Planning, QStringLiteral("&Working Hours Planning..."))->setObjectName(QStringLiteral("MenuPlanning"));
    AddAction(C::Reorganize, QStringLiteral("&Reorganize Database..."))
        ->setObjectName(QStringLiteral("MenuReorganize"));
    AddAction(C::CloudBackup, QStringLiteral("Backup Database in Horalog &Cloud..."))
        ->setObjectName(QStringLiteral("MenuCloudBackup"));
    AddAction(C::HelpContent, QStringLiteral("&Content"), Qt::Key_F1)->setObjectName(QStringLiteral("MenuHelp"));
    AddAction(C::DailyTip, QStringLiteral("&Daily Tip"))->setObjectName(QStringLiteral("MenuDailyTip"));
    AddAction(C::ReportError, QStringLiteral("Report Error"))->setObjectName(QStringLiteral("MenuReportError"));
    AddAction(C::Web, QStringLiteral("&Vollmark Datavell on the Web"))->setObjectName(QStringLiteral("MenuWeb"));
    AddAction(C::About, QStringLiteral("&About..."))->setObjectName(QStringLiteral("MenuAbout"));

    for (int p = 0; p < kMainPageCount; ++p) {
        // The View items are not commands: they have no rights flag or handler, and nothing here
        // disables them. They share no exclusive group, so CheckPage does the unchecking.
        auto* a = new QAction(QString::fromLatin1(kPageInfo[p].ViewItem), &fWindow);
        // The name is "MenuView" followed by the page's ObjectName from its ninth character on.
        a->setObjectName(QStringLiteral("MenuView") + QString::fromLatin1(kPageInfo[p].ObjectName).mid(8));
        a->setCheckable(true);
        const auto page = static_cast<TMainPage>(p);
        connect(a, &QAction::triggered, this, [this, page] { fHooks.ShowPage(page); });
        fViewActions[p] = a;
    }

    // Commands that are always there; the others wait for rights or handlers.
    for (C c : { C::Exit, C::Prior, C::Next, C::Today, C::GotoDate, C::Search, C::Day, C::Week, C::Month, C::Year,
             C::HelpContent, C::DailyTip, C::ReportError, C::Web, C::About, C::Sid })
        fAllowed[Index(c)] = true;
    // Every command's state is applied once here, so any command missing from the list above
    // starts disabled until SetAllowed grants it. This also calls the CanRun hook while the object
    // is being built, so the hook must be callable by then.
    for (int i = 0; i < kMainCommandCount; ++i)
        ApplyEnabled(static_cast<C>(i));
}

void TMainCommands::CreateMenus()
{
    using C = TMainCommand;
    QMenu* file = fWindow.menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MenuFile"));
    file->addAction(Action(C::Export));
    file->addAction(Action(C::Import));
    file->addSeparator();
    file->addAction(Action(C::Print));
    file->addAction(Action(C::PrintSetup));
    file->addSeparator();
    file->addAction(Action(C::Exit));

    QMenu* edit = fWindow.menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("MenuEdit"));
    edit->addAction(Action(C::NewEntry));
    edit->addAction(Action(C::ModifyEntry));
    edit->addSeparator();
    edit->addAction(Action(C::NewFolder));
    edit->addAction(Action(C::FolderDelete));
    edit->addSeparator();
    QMenu* go = edit->addMenu(QStringLiteral("&Goto"));
    go->setObjectName(QStringLiteral("MenuGoto"));
    go->addAction(Action(C::Prior));
    go->addAction(Action(C::Next));
    go->addAction(Action(C::Today));
    go->addAction(Action(C::GotoDate));
    go->addAction(Action(C::Sid));
    edit->addAction(Action(C::Search));

    QMenu* view = fWindow.menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("MenuView"));
    QMenu* time = view->addMenu(QStringLiteral("&Time"));
    time->setObjectName(QStringLiteral("MenuTime"));
    for (C c : { C::Day, C::Week, C::Month, C::Year })
        time->addAction(Action(c));
    view->addSeparator();
    // The View menu lists the pages in its own order, with Expenses before User. fViewActions is
    // still indexed by the enum value.
    for (TMainPage p : { pgJournal, pgCostCenter, pgPersonnel, pgCategory, pgCalendar, pgWorkingHours, pgExpenses,
             pgUser, pgAuditTrail })
        view->addAction(fViewActions[p]);

    QMenu* extra = fWindow.menuBar()->addMenu(QStringLiteral("&Extra"));
    extra->setObjectName(QStringLiteral("MenuExtra"));
    extra->addAction(Action(C::Settings));
    extra->addAction(Action(C::Planning));
    extra->addSeparator();
    extra->addAction(Action(C::Reorganize));
    extra->addAction(Action(C::CloudBackup));

    QMenu* help = fWindow.menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("MenuHelpRoot"));
    help->addAction(Action(C::HelpContent));
    help->addAction(Action(C::DailyTip));
    help->addAction(Action(C::ReportError));
    help->addSeparator();
    help->addAction(Action(C::Web));
    help->addAction(Action(C::About));
}

void TMainCommands::CreateToolBar()
{
    using C = TMainCommand;
    // The tool bar is fixed in place and shows text beside the icons. It holds the same action
    // objects as the menus, so enabling and checking show in both places.
    fToolBar = fWindow.addToolBar(QStringLiteral("Tools"));
    fToolBar->setObjectName(QStringLiteral("ToolBar"));
    fToolBar->setMovable(false);
    fToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fToolBar->addAction(Action(C::NewEntry));
    fToolBar->addAction(Action(C::ModifyEntry));
    fToolBar->addSeparator();
    for (C c : { C::Day, C::Week, C::Month, C::Year })
        fToolBar->addAction(Action(c));
    fToolBar->addSeparator();
    for (C c : { C::Prior, C::Next, C::Today })
        fToolBar->addAction(Action(c));
}

void TMainCommands::SetHandler(TMainCommand cmd, std::function<void()> handler)
{
    // An empty handler makes Available false again unless CanRun gives an answer.
    fHandlers[Index(cmd)] = std::move(handler);
    ApplyEnabled(cmd);
}

bool TMainCommands::Available(TMainCommand cmd) const
{
    // An answer from CanRun wins over the handler: if CanRun answers false for NewEntry, it stays
    // disabled even with a handler set. nullopt, or no hook at all, falls back to the handler.
    if (const std::optional<bool> own = fHooks.CanRun ? fHooks.CanRun(cmd) : std::nullopt)
        return *own;
    return static_cast<bool>(fHandlers[Index(cmd)]);
}

void TMainCommands::SetAllowed(TMainCommand cmd, bool allowed)
{
    fAllowed[Index(cmd)] = allowed;
    ApplyEnabled(cmd);
}

void TMainCommands::ApplyEnabled(TMainCommand cmd)
{
    // A disabled action also ignores its function key, so the keys obey the
    // same rights as the menu items they stand for.
    if (QAction* a = Action(cmd))
        a->setEnabled(fAllowed[Index(cmd)] && Available(cmd));
}

// Reads the action's current state, which reflects the last ApplyEnabled and not a fresh check of
// rights and handlers.
bool TMainCommands::Enabled(TMainCommand cmd) const { return Action(cmd)->isEnabled(); }

void TMainCommands::CheckMode(TPeriodMode mode)
{
    using C = TMainCommand;
    const C cmds[] = { C::Day, C::Week, C::Month, C::Year };
    // mode indexes Day, Week, Month and Year in that order, so it must be 0 to 3; the exclusive
    // group unchecks the previous mode.
    Action(cmds[mode])->setChecked(true);
}

void TMainCommands::CheckPage(TMainPage active)
{
    // Checks only the active page's item and unchecks all the others, since the View items share
    // no exclusive group.
    for (int p = 0; p < kMainPageCount; ++p)
        fViewActions[p]->setChecked(p == active);
}

} // namespace hl
