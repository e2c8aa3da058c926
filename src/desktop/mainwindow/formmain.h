#pragma once
// The main window: one period at a time (day, week, month, year), the pages
// as tabs, the menus and tool bar with the user's rights applied, the status
// bar with short refusals and the cloud state, and the window state per user.

#include "core/journal.h"
#include "core/mainwindowif.h"
#include "core/syncstate.h"
#include "desktop/mainwindow/formmain_rights.h"
#include "desktop/mainwindow/formmainlink.h"
#include "desktop/pages/entrygridpage.h"
#include "desktop/views/calendarprint.h"
#include "desktop/views/period.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class QTreeWidgetItem;
class QToolBar;
class QVBoxLayout;

namespace hl {

class IClock;
class IPrompt;
class TDataStores;
class TCostPathCache;
class TExpensePage;
class TFrameCalendar;
class TJournalPage;
class TAuditListPage;
class TCategoryListPage;
class TPersonnelListPage;
class TCostPage;
class TPersonnelPage;
class TFrameAnalyse;
class TUserListPage;

// What the reconnect timer needs from the synchronisation engine and the
// login window. The start-up object implements it once both exist.
class ICloudReconnect {
public:
    virtual ~ICloudReconnect() = default;
    virtual bool IsCloudSynchActive() const = 0;
    virtual bool IsCloudSynchRunning() const = 0;
    virtual bool LoginWindowExists() const = 0;
    // A new cloud sign-in with the user and password of the login window.
    virtual void StartUserLogin() = 0;
    // Why no cloud command can work in this run (empty while one may).
    virtual QString CloudUnavailableReason() const { return {}; }
};

// Menu and tool-bar commands. Commands whose windows live elsewhere are
// enabled only once a handler is set for them (SetCommandHandler).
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

namespace FormMainTexts {
    inline const QString NoForeignChange = QStringLiteral("No permission to change foreign entries");
    inline const QString ReorgQuestion = QStringLiteral("Should Horalog be terminated and the reorganizer be started?");
    inline const QString ReorgAudit = QStringLiteral("Database reorganisation started for %1");
    inline const QString NoCloud = QStringLiteral("No cloud connection");
    inline const QString CloudDisconnected = QStringLiteral("Disconnected from cloud");
    inline const QString CloudConnected = QStringLiteral("Connected to cloud");
    inline const QString CloudError = QStringLiteral("Error in cloud connection");
} // namespace FormMainTexts

class TFormMain : public QMainWindow, public IMainWindow, public IFormMainLink {
    Q_OBJECT

public:
    TFormMain(TDataStores& stores, IPrompt& prompt, const IClock& clock, QWidget* parent = nullptr);
    ~TFormMain() override;

    // ---- Collaborators, set by the start-up object
    // The journal editor also brings the calendar page to life: the calendar
    // opens it for new and changed entries.
    void SetJournalEditor(IJournalEditor* editor);
    TFrameCalendar* FrameCalendar() const;
    void SetCloudReconnect(ICloudReconnect* cloud) { fCloud = cloud; }
    // A command whose window lives elsewhere: setting a handler enables it
    // (as far as the rights allow); an empty handler disables it again.
    void SetCommandHandler(TMainCommand cmd, std::function<void()> handler);
    // New Entry on a page with an editor of its own (persons, categories).
    void SetPageNewHandler(TMainPage page, std::function<void()> handler) { fPageNew[page] = std::move(handler); }
    // The service program started for a reorganisation, and how a program is
    // started (throws EOSError when it cannot be).
    void SetServiceExeFileName(const QString& fileName) { fServiceExe = fileName; }
    void SetProgramStarter(std::function<void(const QString&, const QStringList&)> starter)
    {
        fStartProgram = std::move(starter);
    }
    // Asks for the date of "Goto Date"; by default the dialog.
    void SetDateAsker(std::function<std::optional<QDate>(const QDate& today)> asker) { fAskDate = std::move(asker); }
    // The printer dialog of the calendar printout; by default the system's.
    void SetPrinterDialog(TPrinterDialog dialog) { fPrinterDialog = std::move(dialog); }
    // "&Print..." of the calendar's context menu.
    void PrintCalendar();
    QAction* CalendarPrintAction() const { return fCalendarPrint; }
    QAction* CalendarCopyAction() const { return fCalendarCopy; }
    // Intervals of the status-message and reconnect timers (ms).
    void SetTimerIntervals(int statusMs, int reconnectMs);

    // ---- User and rights
    void SetUser(const QString& name, std::uint32_t key, int persId, bool start);
    void EnableFeatures();
    void UpdateButtons();
    // Audit-trail page, menu item and the SID command follow the debug mode.
    void ApplyDebugMode(bool debugMode);
    bool AnalyseOne() const { return !Has(rtWorkingHoursAll); }
    bool PrintExpOne() const { return !Has(rtPrintExportAll); }
    int UsageCounter() const { return fUsageCounter; }

    // ---- Status bar
    void ShowErrorStatus(const QString& text) override;
    void ShowHoverStatus(int panel, const QString& text) override;
    void UpdateSynchState(TSyncState state);
    TSyncState SynchState() const { return fSyncState; }

    // ---- Window state
    void LoadWindowState();
    void SaveWindowState();
    // The end of a logged-in run, by a close of the window or by the program
    // ending otherwise (log-out, a signal): the window state is stored once.
    void EndOfRun();

    // ---- Period
    const TPeriod& Period() const { return fPeriod; }
    void SetFirstDay(const QDate& date) { fPeriod.SetFirstDay(date); }
    void CalcPeriod() { fPeriod.CalcPeriod(); }
    void SetCalendarHeader();
    void SwitchMode(TPeriodMode mode);
    void Prior();
    void Next();
    void Today();
    void GotoDate();
    void GotoDay(const QDate& date);

    // ---- Pages and commands
    TMainPage ActivePage() const;
    void ActivatePage(TMainPage page);
    bool PageVisible(TMainPage page) const;
    QAction* Action(TMainCommand cmd) const { return fActions[static_cast<int>(cmd)]; }
    QAction* ViewAction(TMainPage page) const { return fViewActions[page]; }
    QTabWidget* Pages() const { return fPages; }
    TJournalPage* JournalPage() const { return fJournalPage; }
    TExpensePage* ExpensePage() const { return fExpensePage; }
    TPersonnelListPage* PersonnelList() const;
    TCostPage* CostPage() const { return fCostPage; }
    TFrameAnalyse* FrameAnalyse() const { return fFrameAnalyse; }
    TPersonnelPage* PersonnelPage() const { return fPersonnelPage; }
    TUserListPage* UserPage() const { return fUserPage; }
    TCategoryListPage* CategoryPage() const { return fCategoryPage; }
    TAuditListPage* AuditPage() const { return fAuditPage; }
    const TGridOrder& GridOrder() const { return fOrder; }
    QTimer* TimerStatus() const { return fTimerStatus; }
    QTimer* TimerReconnectCloud() const { return fTimerReconnect; }
    // Hands the database to the service program's reorganisation and ends.
    // The command runs it once its handler is set: until the service program
    // can reorganise, the menu item stays disabled.
    void ReorganizeDatabase();
    // Modify of a row of the journal or expense page: another person's row
    // needs the right to change foreign entries (bit 8, expenses bit 25);
    // without it a refusal shows in the status bar and nothing opens.
    bool MayChangeEntryOf(int persId, int right);
    void ModifyJournalEntry(const TJournalRow& row);

    // ---- IMainWindow (the data module's calls)
    int FirstDay() const override;
    int StartDay() const override;
    int LastDay() const override;
    void ActualiseDate() override;
    void JournalUpdated() override;
    void ExpenseUpdated() override;
    void ReloadCostTree() override;
    // A renamed or moved cost centre: the grids look its path up again.
    void RefreshJournalQueries();
    void ActualiseCostPos() override;
    void ActualisePersPos() override;
    // One cost-centre node updated in place; true asks for a reload of the tree.
    bool ReloadTreeView(int costId, int costGroupId, const QString& costName, int attribute) override;
    // The audit-trail page's rows (while its View item is checked) and statistics.
    void ActualiseAuditTrail();
    // True for a dark colour (stored as 0x00BBGGRR): red + green + blue below 384.
    static bool CheckColBright(std::int64_t colour);
    void ChangedTimeFormat() override;
    void ToolBarMenuResize() override { }
    void RedrawCalendarViews() override { DrawCalendar(); }
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }

    // ---- IFormMainLink (editors and views)
    std::uint32_t KeyLevel() const override { return fKeyLevel; }
    int PersonID() const override { return fPersonID; }
    // An exchange of person ids moves the logged-in user's person too.
    void SetPersonID(int persId) { fPersonID = persId; }
    TPeriodMode Mode() const override { return fPeriod.Mode; }
    int NoWeek() const override;
    void GotoDay(int day) override;
    bool CalendarShown() const override { return ActivePage() == pgCalendar; }
    bool CostPageShown() const override { return ActivePage() == pgCostCenter; }
    bool PersPageShown() const override { return ActivePage() == pgPersonnel; }
    bool NewEnabled() const override { return Action(TMainCommand::NewEntry)->isEnabled(); }
    // A double-click opens an editor only where the command Modify would.
    bool ModifyEnabled() const { return Action(TMainCommand::ModifyEntry)->isEnabled(); }
    bool IsCloudSynchRunning() const override { return fCloud && fCloud->IsCloudSynchRunning(); }
    void DrawCalendar() override;
    QWidget* Window() override { return this; }

Q_SIGNALS:
    // The window was closed; the program ends after it.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateHeader(QWidget* parent, QVBoxLayout* layout);
    void CreatePages();
    void CreateListPages();
    void ReloadShownList();
    void CostNodeSelected(QTreeWidgetItem* node);
    // The budget of a folder; its figures follow an Ok.
    void EditBudget(QTreeWidgetItem* folder);
    void DrawAnalyse();
    void CreateStatusBar();
    QAction* AddAction(TMainCommand cmd, const QString& text, const QKeySequence& key = {});
    void Run(TMainCommand cmd);
    // Enabled = allowed by the rights and something to run.
    void SetAllowed(TMainCommand cmd, bool allowed);
    void ApplyEnabled(TMainCommand cmd);
    bool Available(TMainCommand cmd) const;
    // The page opens its own editor for Modify.
    bool PageCanModify(TMainPage page) const;
    void PageChanged();
    void CheckModeActions();
    void CheckViewActions();
    void NewEntry();
    void ModifyEntry();
    void ApplyErrorStatus(const QString& text);
    void StatusTimerTick();
    void ReconnectTimerTick();
    void UpdatePanelWidths();
    void HideHints();
    void CancelHint() override { HideHints(); }
    void SimpleStatusText(const QString& text);
    void SetStatusBold(bool bold);

    TDataStores& fStores;
    IPrompt& fPrompt;
    const IClock& fClock;
    TPeriod fPeriod;
    IJournalEditor* fEditor = nullptr;
    ICloudReconnect* fCloud = nullptr;
    QPointer<TFrameCalendar> fFrameCalendar;
    TGridOrder fOrder;
    std::unique_ptr<TCostPathCache> fCostPaths;
    TJournalPage* fJournalPage = nullptr;
    TExpensePage* fExpensePage = nullptr;
    TPersonnelPage* fPersonnelPage = nullptr;
    TCostPage* fCostPage = nullptr;
    TFrameAnalyse* fFrameAnalyse = nullptr;
    TPrinterDialog fPrinterDialog;
    QAction* fCalendarPrint = nullptr;
    QAction* fCalendarCopy = nullptr;
    TUserListPage* fUserPage = nullptr;
    TCategoryListPage* fCategoryPage = nullptr;
    TAuditListPage* fAuditPage = nullptr;
    bool fCtrlDown = false;

    std::uint32_t fKeyLevel = 0;
    int fPersonID = 0;
    int fUsageCounter = 0;
    bool fLoggedIn = false;
    bool fDebugMode = false;
    TSyncState fSyncState = ssNoSynch;

    std::array<QAction*, kMainCommandCount> fActions {};
    std::array<bool, kMainCommandCount> fAllowed {};
    std::array<std::function<void()>, kMainCommandCount> fHandlers;
    std::array<std::function<void()>, kMainPageCount> fPageNew;
    std::array<QAction*, kMainPageCount> fViewActions {};
    std::array<QWidget*, kMainPageCount> fPageWidgets {};
    QActionGroup* fModeGroup = nullptr;
    QTabWidget* fPages = nullptr;
    QToolBar* fToolBar = nullptr;
    QLabel* fStaticTextYear = nullptr;
    QLabel* fStaticTextWeek = nullptr;
    QLabel* fStaticTextDate = nullptr;
    std::array<QLabel*, 5> fPanels {};
    QTimer* fTimerStatus = nullptr;
    QTimer* fTimerReconnect = nullptr;

    QString fServiceExe;
    std::function<void(const QString&, const QStringList&)> fStartProgram;
    std::function<std::optional<QDate>(const QDate&)> fAskDate;
};

} // namespace hl
