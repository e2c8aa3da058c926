#pragma once
// The main window: one period at a time (day, week, month, year), the pages
// as tabs and what the data module's calls do to them, the user's rights
// applied to the command table, and the window state per user. The commands
// (maincommands.h) and the status bar (mainstatusbar.h) are parts of their own.

#include "core/journal.h"
#include "core/mainwindowif.h"
#include "core/syncstate.h"
#include "desktop/mainwindow/formmain_rights.h"
#include "desktop/mainwindow/maincommands.h"
#include "desktop/mainwindow/mainstatusbar.h"
#include "desktop/pages/entrygridpage.h"
#include "desktop/shared/desktopcontext.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/views/period.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QTabWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace hl {

class IClock;
class IPrompt;
class TDataStores;
class TCalendarMenu;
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

namespace FormMainTexts {
    inline const QString NoForeignChange = QStringLiteral("No permission to change foreign entries");
} // namespace FormMainTexts

class TFormMain : public QMainWindow, public IMainWindow, public IFormMainLink {
    Q_OBJECT

public:
    TFormMain(const TDesktopContext& context, QWidget* parent = nullptr);
    ~TFormMain() override;

    // ---- Collaborators, set by the start-up object
    // The journal editor also brings the calendar page to life: the calendar
    // opens it for new and changed entries.
    void SetJournalEditor(IJournalEditor* editor);
    TFrameCalendar* FrameCalendar() const;
    // The calendar's context menu (print, copy); null until the calendar exists.
    TCalendarMenu* CalendarMenu() const { return fCalendarMenu; }
    void SetCloudReconnect(ICloudReconnect* cloud) { fStatus->SetCloudReconnect(cloud); }
    // A command whose window lives elsewhere: setting a handler enables it
    // (as far as the rights allow); an empty handler disables it again.
    void SetCommandHandler(TMainCommand cmd, std::function<void()> handler)
    {
        fCommands->SetHandler(cmd, std::move(handler));
    }
    // New Entry on a page with an editor of its own (persons, categories).
    void SetPageNewHandler(TMainPage page, std::function<void()> handler) { fPageNew[page] = std::move(handler); }
    // Asks for the date of "Goto Date"; by default the dialog.
    void SetDateAsker(std::function<std::optional<QDate>(const QDate& today)> asker) { fAskDate = std::move(asker); }
    TMainCommands* Commands() const { return fCommands; }
    TMainStatusBar* MainStatusBar() const { return fStatus; }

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
    void ShowErrorStatus(const QString& text) override { fStatus->ShowErrorStatus(text); }
    void ShowHoverStatus(int panel, const QString& text) override { fStatus->ShowHoverStatus(panel, text); }
    // The cloud state in the status bar and the cloud commands.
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
    QAction* Action(TMainCommand cmd) const { return fCommands->Action(cmd); }
    QAction* ViewAction(TMainPage page) const { return fCommands->ViewAction(page); }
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
    bool IsCloudSynchRunning() const override
    {
        const ICloudReconnect* cloud = fStatus->CloudReconnect();
        return cloud && cloud->IsCloudSynchRunning();
    }
    void DrawCalendar() override;
    QWidget* Window() override { return this; }

Q_SIGNALS:
    // The window was closed; the program ends after it.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateHeader(QWidget* parent, QVBoxLayout* layout);
    void CreatePages();
    void CreateListPages();
    void ReloadShownList();
    void CostNodeSelected(QTreeWidgetItem* node);
    // The budget of a folder; its figures follow an Ok.
    void EditBudget(QTreeWidgetItem* folder);
    void DrawAnalyse();
    void Run(TMainCommand cmd);
    void SetAllowed(TMainCommand cmd, bool allowed) { fCommands->SetAllowed(cmd, allowed); }
    void ApplyEnabled(TMainCommand cmd) { fCommands->ApplyEnabled(cmd); }
    // Whether the window can run the command itself; nothing: its handler decides.
    std::optional<bool> CanRun(TMainCommand cmd) const;
    // The page opens its own editor for Modify.
    bool PageCanModify(TMainPage page) const;
    void PageChanged();
    void CheckModeActions();
    void CheckViewActions();
    void NewEntry();
    void ModifyEntry();
    void HideHints();
    void CancelHint() override { HideHints(); }
    void SimpleStatusText(const QString& text) { fStatus->SimpleStatusText(text); }

    TDesktopContext Context() const { return { fStores, fPrompt, fClock }; }

    TDataStores& fStores;
    IPrompt& fPrompt;
    const IClock& fClock;
    TPeriod fPeriod;
    IJournalEditor* fEditor = nullptr;
    QPointer<TFrameCalendar> fFrameCalendar;
    TCalendarMenu* fCalendarMenu = nullptr;
    TGridOrder fOrder;
    std::unique_ptr<TCostPathCache> fCostPaths;
    TJournalPage* fJournalPage = nullptr;
    TExpensePage* fExpensePage = nullptr;
    TPersonnelPage* fPersonnelPage = nullptr;
    TCostPage* fCostPage = nullptr;
    TFrameAnalyse* fFrameAnalyse = nullptr;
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

    std::array<std::function<void()>, kMainPageCount> fPageNew;
    std::array<QWidget*, kMainPageCount> fPageWidgets {};
    TMainCommands* fCommands = nullptr;
    TMainStatusBar* fStatus = nullptr;
    QTabWidget* fPages = nullptr;
    QLabel* fStaticTextYear = nullptr;
    QLabel* fStaticTextWeek = nullptr;
    QLabel* fStaticTextDate = nullptr;

    std::function<std::optional<QDate>(const QDate&)> fAskDate;
};

} // namespace hl
