/*
 * Main window of the desktop program. The constructor builds the status bar, the command set and
 * its hooks back into the window, the date header and the pages, then sets a logged-out state.
 * SetUser applies a rights mask to tabs, view actions, commands and the journal filters. The
 * navigation methods change fPeriod and then call ActualiseDate, which recomputes the period,
 * passes its day range to the stores and redraws the views. Run handles commands itself where it
 * can and passes the rest to the command set. CanRun gives the window's own enable rule per
 * command and nullopt where it has none.
 */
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
#include "desktop/pages/journalpage.h"
#include "desktop/pages/listpages.h"
#include "desktop/views/calendarprint.h"
#include "desktop/views/costtreeview.h"
#include "desktop/views/frameanalyse.h"
#include "desktop/views/framecalendar.h"
#include "desktop/views/journalgrids.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace hl {

namespace {

    // Pages whose New opens the journal editor.
    bool JournalNewPage(TMainPage page)
    {
        return page == pgJournal || page == pgCalendar || page == pgWorkingHours || page == pgAuditTrail;
    }

} // namespace

TFormMain::TFormMain(const TDesktopContext& context, QWidget* parent)
    : QMainWindow(parent)
    , fStores(context.Stores)
    , fPrompt(context.Prompt)
    , fClock(context.Clock)
    , fPeriod(context.Clock.Now().date())
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Horalog"));
    setMinimumSize(600, 390);
    resize(1024, 700);

    // The callback reads ApplicationTerminated each time the status bar calls it, not once here.
    fStatus = new TMainStatusBar([this] { return fStores.DataMain().ApplicationTerminated; }, this);
    TMainCommands::THooks hooks;
    hooks.Run = [this](TMainCommand cmd) { Run(cmd); };
    // Showing a page from a view command closes any hints first, then refreshes the buttons for
    // the new page.
    hooks.ShowPage = [this](TMainPage page) {
        HideHints();
        ActivatePage(page);
        UpdateButtons();
    };
    hooks.CanRun = [this](TMainCommand cmd) { return CanRun(cmd); };
    fCommands = new TMainCommands(*this, std::move(hooks));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateHeader(central, layout);
    CreatePages();
    layout->addWidget(fPages, 1);
    setCentralWidget(central);
    setStatusBar(fStatus);

    // Ctrl switches a calendar drag between move and copy, wherever the focus is.
    qApp->installEventFilter(this);
    // Until SetUser runs, fLoggedIn is false, so UpdateButtons keeps New and Modify disallowed,
    // and debug off hides the audit trail page.
    ApplyDebugMode(false);
    UpdateSynchState(ssNoSynch);
    CheckModeActions();
    UpdateButtons();
}

TFormMain::~TFormMain() = default;

// ------------------------------------------------------------------ building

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
        // The header labels are bold at 1.3 times the default point size.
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

// ------------------------------------------------------------------ collaborators

void TFormMain::SetJournalEditor(IJournalEditor* editor)
{
    fEditor = editor;
    // The calendar frame is built once, the first time a non-null editor arrives; later calls only
    // swap fEditor. If the calendar is already shown to a logged-in user, it is drawn at once.
    if (editor && !fFrameCalendar) {
        QWidget* page = fPageWidgets[pgCalendar];
        fFrameCalendar = new TFrameCalendar(Context(), *this, *editor, page);
        fFrameCalendar->setObjectName(QStringLiteral("FrameCalendar"));
        connect(fFrameCalendar, &TFrameCalendar::SimpleStatusText, fStatus, &TMainStatusBar::SimpleStatusText);
        fCalendarMenu = new TCalendarMenu(*fFrameCalendar, fPrompt, [this] { HideHints(); });
        page->layout()->addWidget(fFrameCalendar);
        page->setEnabled(true);
        if (fLoggedIn && ActivePage() == pgCalendar)
            DrawCalendar();
    }
    // New on the journal-like pages depends on fEditor, so its state is refreshed on every call.
    ApplyEnabled(TMainCommand::NewEntry);
}

TFrameCalendar* TFormMain::FrameCalendar() const { return fFrameCalendar.data(); }

std::optional<bool> TFormMain::CanRun(TMainCommand cmd) const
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
        // On the journal-like pages New needs an editor; any other page with its own New handler
        // always allows it.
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
        // The folder commands give a definite answer on every page: false anywhere but a built
        // cost page.
        return ActivePage() == pgCostCenter && fCostPage;
    case C::Search:
        if (ActivePage() == pgCostCenter && fCostPage)
            return true;
        break;
    default:
        break;
    }
    return std::nullopt;
}

// ------------------------------------------------------------------ user and rights

void TFormMain::SetUser(const QString& name, std::uint32_t key, int persId, bool start)
{
    fStores.SetCurrentUserName(name);
    // Names that are e-mail addresses are shown in lower case.
    fStatus->SetUserName(TFirebaseHelpers::IsEMailAdress(name) ? QLocale().toLower(name) : name);
    fPersonID = persId;
    fKeyLevel = key;

    const TRightsView v = RightsViewFor(key, fStores.Settings().UseWorkCat, fDebugMode);
    // A page's tab and its view action follow the same PageVisible entry, but the category action
    // is hidden rather than disabled.
    for (TMainPage p : { pgCostCenter, pgPersonnel, pgCalendar, pgUser, pgCategory, pgWorkingHours })
        fPages->setTabVisible(p, v.PageVisible[p]);
    for (TMainPage p : { pgCalendar, pgPersonnel, pgCostCenter, pgUser, pgWorkingHours })
        ViewAction(p)->setEnabled(v.PageVisible[p]);
    ViewAction(pgCategory)->setVisible(v.PageVisible[pgCategory]);

    using C = TMainCommand;
    SetAllowed(C::Settings, v.Settings);
    SetAllowed(C::Reorganize, v.Settings);
    SetAllowed(C::Export, v.Export);
    SetAllowed(C::Import, v.Import);
    SetAllowed(C::Planning, v.Planning);
    SetAllowed(C::Print, v.Print);
    SetAllowed(C::PrintSetup, v.Print);
    // The journal filter shows all entries with the right, otherwise only persId's.
    fStores.Journal().SetJournalFilter(v.JournalAll, persId);
    EnableFeatures();
    fJournalPage->ApplyUser();

    fFrameAnalyse->Init();
    // At login, the cost tree is loaded and the calendar is opened if allowed, else the journal.
    // The window state is restored and the period computed. A later rights change only moves off a
    // hidden page and reloads the lists.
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
    // fLoggedIn is set last, so the UpdateButtons below is the first to allow New and Modify.
    fLoggedIn = true;
    UpdateButtons();
}

void TFormMain::EnableFeatures()
{
    const bool expenses = Has(rtExpenseView);
    // The expense tab and action appear only with rtExpenseView; rtExpenseAll widens the expense
    // filter beyond fPersonID.
    fPages->setTabVisible(pgExpenses, expenses);
    ViewAction(pgExpenses)->setVisible(expenses);
    fStores.Journal().SetSpesenFilter(Has(rtExpenseAll), fPersonID);
    fExpensePage->ApplyUser();
}

void TFormMain::ApplyDebugMode(bool debugMode)
{
    fDebugMode = debugMode;
    fPages->setTabVisible(pgAuditTrail, debugMode);
    ViewAction(pgAuditTrail)->setVisible(debugMode);
    Action(TMainCommand::Sid)->setVisible(debugMode);
    // The audit trail tab is hidden without debug mode, so a window showing it moves to the
    // journal.
    if (!debugMode && ActivePage() == pgAuditTrail)
        ActivatePage(pgJournal);
}

void TFormMain::UpdateButtons()
{
    using C = TMainCommand;
    const bool treeNode = fCostPage && fCostPage->Tree()->currentItem();
    const TPageButtons b = PageButtonsFor(ActivePage(), fKeyLevel, treeNode);
    // Under the Set rule, New and Modify come from the page table and need a login, and the folder
    // commands are switched off unless the tree decides them. Other pages take these commands'
    // state from ApplyEnabled.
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

void TFormMain::CheckViewActions() { fCommands->CheckPage(ActivePage()); }

void TFormMain::CheckModeActions() { fCommands->CheckMode(fPeriod.Mode); }

// ------------------------------------------------------------------ pages

TMainPage TFormMain::ActivePage() const
{
    const int i = fPages ? fPages->currentIndex() : -1;
    // Tab indices are cast straight to TMainPage; with no pages or no current tab the journal is
    // reported.
    return i < 0 ? pgJournal : static_cast<TMainPage>(i);
}

bool TFormMain::PageVisible(TMainPage page) const { return fPages->isTabVisible(page); }

void TFormMain::ActivatePage(TMainPage page)
{
    // Hidden pages are never made current, so the shown page stays.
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
    // Commands not handled above, including Search off the cost page, go to the command set's
    // handler when it has one.
    if (const auto& handler = fCommands->Handler(cmd))
        handler();
    // About can change DataMain's debug mode, so it is applied again afterwards.
    if (cmd == C::About)
        ApplyDebugMode(fStores.DataMain().DebugMode);
}

void TFormMain::NewEntry()
{
    // The journal-like pages open the editor for the logged-in person. Other pages use their own
    // New handler first and the command handler last.
    if (JournalNewPage(ActivePage())) {
        if (fEditor)
            fEditor->New(fPersonID);
        return;
    }
    if (const auto& pageNew = fPageNew[ActivePage()]) {
        pageNew();
        return;
    }
    if (const auto& handler = fCommands->Handler(TMainCommand::NewEntry))
        handler();
}

bool TFormMain::MayChangeEntryOf(int persId, int right)
{
    // A user may always change their own entries; other people's need the given right.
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
    // Year mode gives -1, month mode the period's NoWeek minus one, and day and week mode 0.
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
    // The stores get the new day range before anything redraws. The calendar and audit trail
    // redraw only when shown; cost, person and analysis views always update.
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
    // The mode actions are rechecked on every call, but the period is recomputed only when the
    // mode really changed.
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
    // fAskDate, when set, replaces the dialog. An empty or invalid pick leaves the period as it
    // is.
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

// Day numbers are converted to a date and follow the same path as a picked date.
void TFormMain::GotoDay(int day) { GotoDay(DayNoToQDate(day)); }

void TFormMain::DrawCalendar()
{
    if (fFrameCalendar)
        fFrameCalendar->DrawCalendar();
}

void TFormMain::HideHints()
{
    // Hints are closed in both frames that exist; either may still be null.
    if (fFrameCalendar)
        fFrameCalendar->CancelHint();
    if (fFrameAnalyse)
        fFrameAnalyse->CancelHint();
}

} // namespace hl
