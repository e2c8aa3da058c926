#include "desktop/mainwindow/formmain.h"

#include "cloud/helpers.h"
#include "core/clock.h"
#include "core/datastores.h"
#include "core/encodings.h"
#include "core/prompt.h"
#include "desktop/mainwindow/formmain_gotodate.h"
#include "desktop/mainwindow/pageinfo.h"
#include "desktop/mainwindow/pagetabbar.h"
#include "desktop/pages/costpage.h"
#include "desktop/views/costtreeview.h"
#include "desktop/views/frameanalyse.h"
#include "desktop/pages/journalpage.h"
#include "desktop/pages/listpages.h"
#include "desktop/views/journalgrids.h"
#include "desktop/views/framecalendar.h"
#include "platform/process.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace hl {

namespace {

    constexpr int kStatusMs = 3000;
    constexpr int kReconnectMs = 30000;

    // Pages whose New opens the journal editor.
    bool JournalNewPage(TMainPage page)
    {
        return page == pgJournal || page == pgCalendar || page == pgWorkingHours || page == pgAuditTrail;
    }

    int Index(TMainCommand cmd) { return static_cast<int>(cmd); }

} // namespace

TFormMain::TFormMain(TDataStores& stores, IPrompt& prompt, const IClock& clock, QWidget* parent)
    : QMainWindow(parent)
    , fStores(stores)
    , fPrompt(prompt)
    , fClock(clock)
    , fPeriod(clock.Now().date())
    , fStartProgram([](const QString& program, const QStringList& args) { ExecProgram(program, args); })
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Horalog"));
    setMinimumSize(600, 390);
    resize(1024, 700);

    fTimerStatus = new QTimer(this);
    fTimerStatus->setObjectName(QStringLiteral("TimerStatus"));
    fTimerStatus->setInterval(kStatusMs);
    connect(fTimerStatus, &QTimer::timeout, this, &TFormMain::StatusTimerTick);
    fTimerReconnect = new QTimer(this);
    fTimerReconnect->setObjectName(QStringLiteral("TimerReconnectCloud"));
    fTimerReconnect->setInterval(kReconnectMs);
    connect(fTimerReconnect, &QTimer::timeout, this, &TFormMain::ReconnectTimerTick);

    CreateActions();
    CreateMenus();
    CreateToolBar();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateHeader(central, layout);
    CreatePages();
    layout->addWidget(fPages, 1);
    setCentralWidget(central);
    CreateStatusBar();

    fTimerStatus->start();
    // Ctrl switches a calendar drag between move and copy, wherever the focus is.
    qApp->installEventFilter(this);
    ApplyDebugMode(false);
    UpdateSynchState(ssNoSynch);
    CheckModeActions();
    UpdateButtons();
}

TFormMain::~TFormMain() = default;

// ------------------------------------------------------------------ building

QAction* TFormMain::AddAction(TMainCommand cmd, const QString& text, const QKeySequence& key)
{
    auto* a = new QAction(text, this);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    fActions[Index(cmd)] = a;
    connect(a, &QAction::triggered, this, [this, cmd] { Run(cmd); });
    addAction(a);
    return a;
}

void TFormMain::CreateActions()
{
    using C = TMainCommand;
    AddAction(C::Export, QStringLiteral("&Export..."))->setObjectName(QStringLiteral("MenuExport"));
    AddAction(C::Import, QStringLiteral("&Import..."))->setObjectName(QStringLiteral("MenuImport"));
    AddAction(C::Print, QStringLiteral("&Print..."))->setObjectName(QStringLiteral("MenuPrint"));
    AddAction(C::PrintSetup, QStringLiteral("Pr&int Setup..."))->setObjectName(QStringLiteral("MenuPrintSetup"));
    AddAction(C::Exit, QStringLiteral("E&xit"))->setObjectName(QStringLiteral("MenuExit"));

    QAction* n = AddAction(C::NewEntry, QStringLiteral("&New Entry..."), Qt::Key_F2);
    n->setObjectName(QStringLiteral("MenuNewEntry"));
    n->setToolTip(QStringLiteral("New Journal Entry / Cost Entry / Personnel"));
    n->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    QAction* m = AddAction(C::ModifyEntry, QStringLiteral("&Modify Entry..."), Qt::Key_F4);
    m->setObjectName(QStringLiteral("MenuModifyEntry"));
    m->setToolTip(QStringLiteral("Change Selected Journal Entry / Cost Entry / Personnel"));
    m->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    AddAction(C::NewFolder, QStringLiteral("New &Folder"))->setObjectName(QStringLiteral("MenuNewFolder"));
    AddAction(C::FolderDelete, QStringLiteral("Folder &Delete"))->setObjectName(QStringLiteral("MenuFolderDelete"));

    QAction* prior = AddAction(C::Prior, QStringLiteral("&Prior"), Qt::Key_F9);
    prior->setObjectName(QStringLiteral("MenuPrior"));
    prior->setToolTip(QStringLiteral("Go back one Day / Week / Month"));
    prior->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    QAction* next = AddAction(C::Next, QStringLiteral("&Next"), Qt::Key_F10);
    next->setObjectName(QStringLiteral("MenuNext"));
    next->setToolTip(QStringLiteral("Goto next Day / Week / Month"));
    next->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    QAction* today = AddAction(C::Today, QStringLiteral("&Today"), Qt::Key_F11);
    today->setObjectName(QStringLiteral("MenuToday"));
    today->setToolTip(QStringLiteral("Goto Today"));
    AddAction(C::GotoDate, QStringLiteral("&Date..."))->setObjectName(QStringLiteral("MenuGotoDate"));
    AddAction(C::Sid, QStringLiteral("SID..."))->setObjectName(QStringLiteral("MenuSID"));
    AddAction(C::Search, QStringLiteral("&Search..."), Qt::Key_F3)->setObjectName(QStringLiteral("MenuSearch"));

    fModeGroup = new QActionGroup(this);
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
        auto* a = new QAction(QString::fromLatin1(kPageInfo[p].ViewItem), this);
        a->setObjectName(QStringLiteral("MenuView") + QString::fromLatin1(kPageInfo[p].ObjectName).mid(8));
        a->setCheckable(true);
        const auto page = static_cast<TMainPage>(p);
        connect(a, &QAction::triggered, this, [this, page] {
            HideHints();
            ActivatePage(page);
            UpdateButtons();
        });
        fViewActions[p] = a;
    }

    // Commands that are always there; the others wait for rights or handlers.
    for (C c : { C::Exit, C::Prior, C::Next, C::Today, C::GotoDate, C::Search, C::Day, C::Week, C::Month, C::Year,
             C::HelpContent, C::DailyTip, C::ReportError, C::Web, C::About, C::Sid })
        fAllowed[Index(c)] = true;
    for (int i = 0; i < kMainCommandCount; ++i)
        ApplyEnabled(static_cast<C>(i));
}

void TFormMain::CreateMenus()
{
    using C = TMainCommand;
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MenuFile"));
    file->addAction(Action(C::Export));
    file->addAction(Action(C::Import));
    file->addSeparator();
    file->addAction(Action(C::Print));
    file->addAction(Action(C::PrintSetup));
    file->addSeparator();
    file->addAction(Action(C::Exit));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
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

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("MenuView"));
    QMenu* time = view->addMenu(QStringLiteral("&Time"));
    time->setObjectName(QStringLiteral("MenuTime"));
    for (C c : { C::Day, C::Week, C::Month, C::Year })
        time->addAction(Action(c));
    view->addSeparator();
    for (TMainPage p : { pgJournal, pgCostCenter, pgPersonnel, pgCategory, pgCalendar, pgWorkingHours, pgExpenses,
             pgUser, pgAuditTrail })
        view->addAction(fViewActions[p]);

    QMenu* extra = menuBar()->addMenu(QStringLiteral("&Extra"));
    extra->setObjectName(QStringLiteral("MenuExtra"));
    extra->addAction(Action(C::Settings));
    extra->addAction(Action(C::Planning));
    extra->addSeparator();
    extra->addAction(Action(C::Reorganize));
    extra->addAction(Action(C::CloudBackup));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("MenuHelpRoot"));
    help->addAction(Action(C::HelpContent));
    help->addAction(Action(C::DailyTip));
    help->addAction(Action(C::ReportError));
    help->addSeparator();
    help->addAction(Action(C::Web));
    help->addAction(Action(C::About));
}

void TFormMain::CreateToolBar()
{
    using C = TMainCommand;
    fToolBar = addToolBar(QStringLiteral("Tools"));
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

void TFormMain::CreateHeader(QWidget* parent, QVBoxLayout* layout)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("PanelHeader"));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(8, 4, 8, 4);
    fStaticTextYear = new QLabel(header);
    fStaticTextYear->setObjectName(QStringLiteral("StaticTextYear"));
    fStaticTextWeek = new QLabel(header);
    fStaticTextWeek->setObjectName(QStringLiteral("StaticTextWeek"));
    fStaticTextDate = new QLabel(header);
    fStaticTextDate->setObjectName(QStringLiteral("StaticTextDate"));
    for (QLabel* l : { fStaticTextYear, fStaticTextWeek, fStaticTextDate }) {
        QFont f = l->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.3);
        l->setFont(f);
    }
    h->addWidget(fStaticTextYear);
    h->addStretch(1);
    h->addWidget(fStaticTextWeek);
    h->addStretch(1);
    h->addWidget(fStaticTextDate);
    layout->addWidget(header);
}

void TFormMain::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(bar);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        l->setFrameShape(QFrame::StyledPanel);
        fPanels[i] = l;
        bar->addWidget(l, i == 3 ? 1 : 0);
    }
    UpdatePanelWidths();
}

void TFormMain::UpdatePanelWidths()
{
    fPanels[0]->setFixedWidth(fPanels[0]->fontMetrics().horizontalAdvance(fPanels[0]->text()) + 8);
    fPanels[1]->setFixedWidth(200);
    fPanels[2]->setFixedWidth(151);
    // Panel 3 takes the rest of the bar through its stretch.
    fPanels[4]->setFixedWidth(160);
}

// ------------------------------------------------------------------ collaborators

void TFormMain::SetJournalEditor(IJournalEditor* editor)
{
    fEditor = editor;
    if (editor && !fFrameCalendar) {
        QWidget* page = fPageWidgets[pgCalendar];
        fFrameCalendar = new TFrameCalendar(fStores, *this, *editor, fClock, page);
        fFrameCalendar->setObjectName(QStringLiteral("FrameCalendar"));
        connect(fFrameCalendar, &TFrameCalendar::SimpleStatusText, this, &TFormMain::SimpleStatusText);
        fCalendarPrint = new QAction(QStringLiteral("&Print..."), fFrameCalendar);
        fCalendarCopy = new QAction(QStringLiteral("Copy to clipboard"), fFrameCalendar);
        // The clipboard wizard is not there yet.
        fCalendarCopy->setEnabled(false);
        connect(fCalendarPrint, &QAction::triggered, this, &TFormMain::PrintCalendar);
        fFrameCalendar->addAction(fCalendarPrint);
        fFrameCalendar->addAction(fCalendarCopy);
        fFrameCalendar->setContextMenuPolicy(Qt::ActionsContextMenu);
        page->layout()->addWidget(fFrameCalendar);
        page->setEnabled(true);
        if (fLoggedIn && ActivePage() == pgCalendar)
            DrawCalendar();
    }
    ApplyEnabled(TMainCommand::NewEntry);
}

TFrameCalendar* TFormMain::FrameCalendar() const { return fFrameCalendar.data(); }

void TFormMain::SetCommandHandler(TMainCommand cmd, std::function<void()> handler)
{
    fHandlers[Index(cmd)] = std::move(handler);
    ApplyEnabled(cmd);
}

void TFormMain::SetTimerIntervals(int statusMs, int reconnectMs)
{
    fTimerStatus->setInterval(statusMs);
    fTimerReconnect->setInterval(reconnectMs);
}

bool TFormMain::Available(TMainCommand cmd) const
{
    using C = TMainCommand;
    switch (cmd) {
    case C::Exit:
    case C::Prior:
    case C::Next:
    case C::Today:
    case C::GotoDate:
    case C::Day:
    case C::Week:
    case C::Month:
    case C::Year:
        return true;
    case C::NewEntry:
        if (JournalNewPage(ActivePage()))
            return fEditor != nullptr;
        if (fPageNew[ActivePage()])
            return true;
        break;
    case C::ModifyEntry:
        if (ActivePage() == pgJournal)
            return fEditor != nullptr;
        if (PageCanModify(ActivePage()))
            return true;
        break;
    case C::NewFolder:
    case C::FolderDelete:
        return ActivePage() == pgCostCenter && fCostPage;
    case C::Search:
        if (ActivePage() == pgCostCenter && fCostPage)
            return true;
        break;
    default:
        break;
    }
    return static_cast<bool>(fHandlers[Index(cmd)]);
}

void TFormMain::SetAllowed(TMainCommand cmd, bool allowed)
{
    fAllowed[Index(cmd)] = allowed;
    ApplyEnabled(cmd);
}

void TFormMain::ApplyEnabled(TMainCommand cmd)
{
    // A disabled action also ignores its function key, so the keys obey the
    // same rights as the menu items they stand for.
    if (QAction* a = Action(cmd))
        a->setEnabled(fAllowed[Index(cmd)] && Available(cmd));
}

// ------------------------------------------------------------------ user and rights

void TFormMain::SetUser(const QString& name, std::uint32_t key, int persId, bool start)
{
    fStores.SetCurrentUserName(name);
    fPanels[0]->setText(TFirebaseHelpers::IsEMailAdress(name) ? QLocale().toLower(name) : name);
    UpdatePanelWidths();
    fPersonID = persId;
    fKeyLevel = key;

    const TRightsView v = RightsViewFor(key, fStores.Settings().UseWorkCat, fDebugMode);
    for (TMainPage p : { pgCostCenter, pgPersonnel, pgCalendar, pgUser, pgCategory, pgWorkingHours })
        fPages->setTabVisible(p, v.PageVisible[p]);
    for (TMainPage p : { pgCalendar, pgPersonnel, pgCostCenter, pgUser, pgWorkingHours })
        fViewActions[p]->setEnabled(v.PageVisible[p]);
    fViewActions[pgCategory]->setVisible(v.PageVisible[pgCategory]);

    using C = TMainCommand;
    SetAllowed(C::Settings, v.Settings);
    SetAllowed(C::Reorganize, v.Settings);
    SetAllowed(C::Export, v.Export);
    SetAllowed(C::Import, v.Import);
    SetAllowed(C::Planning, v.Planning);
    SetAllowed(C::Print, v.Print);
    SetAllowed(C::PrintSetup, v.Print);
    fStores.Journal().SetJournalFilter(v.JournalAll, persId);
    EnableFeatures();
    fJournalPage->ApplyUser();

    fFrameAnalyse->Init();
    if (start) {
        ReloadCostTree();
        ActivatePage(PageVisible(pgCalendar) ? pgCalendar : pgJournal);
        LoadWindowState();
        ActualiseDate();
    } else {
        // Rights taken away while the page is shown leave the journal behind.
        if (!PageVisible(ActivePage()))
            ActivatePage(pgJournal);
        fStores.Journal().RefreshJournal();
        fStores.Journal().RefreshSpesen();
    }
    fLoggedIn = true;
    UpdateButtons();
}

void TFormMain::EnableFeatures()
{
    const bool expenses = Has(rtExpenseView);
    fPages->setTabVisible(pgExpenses, expenses);
    fViewActions[pgExpenses]->setVisible(expenses);
    fStores.Journal().SetSpesenFilter(Has(rtExpenseAll), fPersonID);
    fExpensePage->ApplyUser();
}

void TFormMain::ApplyDebugMode(bool debugMode)
{
    fDebugMode = debugMode;
    fPages->setTabVisible(pgAuditTrail, debugMode);
    fViewActions[pgAuditTrail]->setVisible(debugMode);
    Action(TMainCommand::Sid)->setVisible(debugMode);
    if (!debugMode && ActivePage() == pgAuditTrail)
        ActivatePage(pgJournal);
}

void TFormMain::UpdateButtons()
{
    using C = TMainCommand;
    const bool treeNode = fCostPage && fCostPage->Tree()->currentItem();
    const TPageButtons b = PageButtonsFor(ActivePage(), fKeyLevel, treeNode);
    if (b.Rule == TButtonRule::Set) {
        SetAllowed(C::NewEntry, fLoggedIn && b.New);
        SetAllowed(C::ModifyEntry, fLoggedIn && b.Modify);
        if (!b.FoldersByTree) {
            SetAllowed(C::NewFolder, false);
            SetAllowed(C::FolderDelete, false);
        }
    } else {
        ApplyEnabled(C::NewEntry);
        ApplyEnabled(C::ModifyEntry);
    }
    CheckViewActions();
    statusBar()->clearMessage();
}

void TFormMain::CheckViewActions()
{
    const TMainPage active = ActivePage();
    for (int p = 0; p < kMainPageCount; ++p)
        fViewActions[p]->setChecked(p == active);
}

void TFormMain::CheckModeActions()
{
    using C = TMainCommand;
    const C cmds[] = { C::Day, C::Week, C::Month, C::Year };
    Action(cmds[fPeriod.Mode])->setChecked(true);
}

// ------------------------------------------------------------------ pages

TMainPage TFormMain::ActivePage() const
{
    const int i = fPages ? fPages->currentIndex() : -1;
    return i < 0 ? pgJournal : static_cast<TMainPage>(i);
}

bool TFormMain::PageVisible(TMainPage page) const { return fPages->isTabVisible(page); }

void TFormMain::ActivatePage(TMainPage page)
{
    if (PageVisible(page))
        fPages->setCurrentIndex(page);
}

void TFormMain::PageChanged()
{
    HideHints();
    if (ActivePage() == pgCalendar)
        DrawCalendar();
    UpdateButtons();
    ReloadShownList();
    ActualiseCostPos();
    ActualisePersPos();
    DrawAnalyse();
    ActualiseAuditTrail();
}

void TFormMain::Run(TMainCommand cmd)
{
    using C = TMainCommand;
    HideHints();
    switch (cmd) {
    case C::Exit:
        close();
        return;
    case C::Prior:
        Prior();
        return;
    case C::Next:
        Next();
        return;
    case C::Today:
        Today();
        return;
    case C::GotoDate:
        GotoDate();
        return;
    case C::Day:
        SwitchMode(_Day);
        return;
    case C::Week:
        SwitchMode(_Week);
        return;
    case C::Month:
        SwitchMode(_Month);
        return;
    case C::Year:
        SwitchMode(_Year);
        return;
    case C::NewEntry:
        NewEntry();
        return;
    case C::ModifyEntry:
        ModifyEntry();
        return;
    case C::NewFolder:
        fCostPage->Tree()->NewFolder();
        return;
    case C::FolderDelete:
        fCostPage->Tree()->DeleteFolder();
        return;
    case C::Search:
        // The cost page keeps its own search of the tree, again as Search next.
        if (ActivePage() == pgCostCenter && fCostPage) {
            fCostPage->Tree()->Search(fCostPage->Tree()->CanSearchNext());
            return;
        }
        break;
    default:
        break;
    }
    if (const auto& handler = fHandlers[Index(cmd)])
        handler();
    if (cmd == C::About)
        ApplyDebugMode(fStores.DataMain().DebugMode);
}

void TFormMain::NewEntry()
{
    if (JournalNewPage(ActivePage())) {
        if (fEditor)
            fEditor->New(fPersonID);
        return;
    }
    if (const auto& pageNew = fPageNew[ActivePage()]) {
        pageNew();
        return;
    }
    if (const auto& handler = fHandlers[Index(TMainCommand::NewEntry)])
        handler();
}

bool TFormMain::MayChangeEntryOf(int persId, int right)
{
    if (persId == fPersonID || Has(right))
        return true;
    ShowErrorStatus(FormMainTexts::NoForeignChange);
    return false;
}

void TFormMain::ModifyJournalEntry(const TJournalRow& row)
{
    if (!MayChangeEntryOf(row.PersId, rtChangeAll) || !fEditor)
        return;
    fEditor->Mutate(row.PersId, row.ActDate, row.StartTime, row.EndTime, row.Text, row.CostId, row.CatId);
}

// ------------------------------------------------------------------ period

int TFormMain::FirstDay() const { return DateToDayNo(fPeriod.FirstDay); }

int TFormMain::StartDay() const { return DateToDayNo(fPeriod.StartDay); }

int TFormMain::LastDay() const { return DateToDayNo(fPeriod.LastDay); }

int TFormMain::NoWeek() const
{
    switch (fPeriod.Mode) {
    case _Year:
        return -1;
    case _Month:
        return fPeriod.NoWeek - 1;
    case _Day:
    case _Week:
        break;
    }
    return 0;
}

void TFormMain::ActualiseDate()
{
    fPeriod.CalcPeriod();
    fStores.SetDateRange(FirstDay(), LastDay());
    SetCalendarHeader();
    if (ActivePage() == pgCalendar)
        DrawCalendar();
    if (ActivePage() == pgAuditTrail)
        ActualiseAuditTrail();
    ActualiseCostPos();
    ActualisePersPos();
    DrawAnalyse();
}

void TFormMain::SetCalendarHeader()
{
    fStaticTextYear->setText(fPeriod.YearText());
    fStaticTextWeek->setText(fPeriod.WeekText());
    fStaticTextWeek->setVisible(fPeriod.WeekTextVisible());
    fStaticTextDate->setText(fPeriod.DateText());
    if (fFrameCalendar)
        fFrameCalendar->ClearCalendar();
}

void TFormMain::SwitchMode(TPeriodMode mode)
{
    const bool changed = fPeriod.SwitchMode(mode);
    CheckModeActions();
    if (changed)
        ActualiseDate();
}

void TFormMain::Prior()
{
    fPeriod.Prior();
    ActualiseDate();
}

void TFormMain::Next()
{
    fPeriod.Next();
    ActualiseDate();
}

void TFormMain::Today()
{
    fPeriod.Today(fClock.Now().date());
    ActualiseDate();
}

void TFormMain::GotoDate()
{
    const QDate today = fClock.Now().date();
    std::optional<QDate> picked;
    if (fAskDate) {
        picked = fAskDate(today);
    } else {
        TFormGotoDate dialog(this);
        picked = dialog.ShowForm(today);
    }
    if (picked && picked->isValid())
        GotoDay(*picked);
}

void TFormMain::GotoDay(const QDate& date)
{
    fPeriod.GotoDay(date);
    CheckModeActions();
    ActualiseDate();
}

void TFormMain::GotoDay(int day) { GotoDay(DayNoToQDate(day)); }

void TFormMain::DrawCalendar()
{
    if (fFrameCalendar)
        fFrameCalendar->DrawCalendar();
}

void TFormMain::HideHints()
{
    if (fFrameCalendar)
        fFrameCalendar->CancelHint();
    if (fFrameAnalyse)
        fFrameAnalyse->CancelHint();
}

} // namespace hl
