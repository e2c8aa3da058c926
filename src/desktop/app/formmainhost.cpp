// The main window as the application hosts it: the editors and dialogs it
// opens, the page hooks, and the master-data views the data module refreshes.
#include "desktop/app/horalogapp.h"

#include "core/cloudpassword.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/prompt.h"
#include "core/rights.h"
#include "core/syncengine.h"
#include "core/syncglue.h"
#include "core/users.h"
#include "desktop/app/clipboardwiring.h"
#include "desktop/app/formtip.h"
#include "desktop/app/printwiring.h"
#include "desktop/dialogs/bugreport.h"
#include "desktop/dialogs/dbinhlcloud.h"
#include "desktop/dialogs/formimport.h"
#include "desktop/dialogs/forminfo.h"
#include "desktop/dialogs/formprint.h"
#include "desktop/dialogs/formsearch.h"
#include "desktop/editors/formedit.h"
#include "desktop/editors/formeditcost.h"
#include "desktop/editors/formeditexp.h"
#include "desktop/editors/formeditpers.h"
#include "desktop/editors/formeditwork.h"
#include "desktop/editors/formnewuser.h"
#include "desktop/mainwindow/formmainuserlink.h"
#include "desktop/pages/costpage.h"
#include "desktop/pages/journalpage.h"
#include "desktop/pages/listpages.h"
#include "desktop/views/costtreeview.h"
#include "desktop/views/frameanalyse.h"
#include "desktop/views/framecalendar.h"
#include "desktop/widgets/formpopupcost.h"
#include "desktop/widgets/nohelp.h"
#include "desktop/wizards/formclipboard.h"
#include "desktop/wizards/formtimeplan.h"
#include "sync/backupdoc.h"

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>

#include <optional>

namespace hl {

namespace {

    // Hosts the main window for the application: it owns the TFormMain by value and the editors
    // that live for the run in unique_ptrs. It wires the window's page handlers and menu commands
    // to closures that capture this. It also serves as IMasterDataViews, so the data stores reach
    // the journal editor's refreshes through it.
    class TFormMainHost : public IMainForm, public IMasterDataViews {
    public:
        // Only the window is made here; the editors and commands follow later, through
        // CreateEditors and then DialogsCreated, which Startup calls in that order.
        explicit TFormMainHost(const TDesktopContext& context)
            : fForm(context)
        {
        }

        void SetUser(const QString& name, std::uint32_t key, int persId, bool start) override
        {
            fForm.SetUser(name, key, persId, start);
        }
        void ShowMain() override { fForm.show(); }
        QWidget* Widget() override { return &fForm; }
        IMainWindow* MainWindow() override { return &fForm; }
        // The same object answers both interfaces, so the stores given Views() call back into the
        // methods below.
        IMasterDataViews* Views() override { return this; }
        // Read at shutdown, so the period mode can be saved with the user settings.
        int PeriodMode() const override { return fForm.Mode(); }
        void UpdateSynchState(TSyncState state) override { fForm.UpdateSynchState(state); }

        // Made once per run, during Startup, after the data module has been created.
        void CreateEditors(THoralogApp& app) override
        {
            // The editor opens the shared picker, so the picker comes first.
            fPopupCost = std::make_unique<TFormPopupCost>(app.Stores()->CostTree(), *app.Prompt());
            fPopupCost->SetImages(CostTreeImages());
            // The journal editor keeps a reference to the picker; fPopupCost is declared before
            // fEdit, so it is destroyed after it.
            fEdit = std::make_unique<TFormEdit>(fForm, app.Context(), *fPopupCost, &fForm);
            fForm.SetJournalEditor(fEdit.get());
            // The expense and search closures set up from here dereference fPopupCost, so they
            // rely on it existing by now.
            CreateMasterDataEditors(app);
        }

        void CreateMasterDataEditors(THoralogApp& app)
        {
            // A copy is taken so that the closures below can hold it by value.
            const TDesktopContext context = app.Context();
            TPersonnelListPage* persons = fForm.PersonnelList();
            fEditPers = std::make_unique<TFormEditPers>(fForm, context, &fForm);
            // After the personnel editor saves, it reloads the personnel page so the list shows
            // the change.
            fEditPers->SetRefreshPage([persons] { persons->Reload(); });
            fForm.SetPageNewHandler(pgPersonnel, [this] { fEditPers->New(); });
            persons->SetOpenHandler([this, persons](int row) {
                // Any index outside the page's current rows, such as -1 or one equal to
                // Rows().size(), opens nothing.
                if (row >= 0 && row < static_cast<int>(persons->Rows().size()))
                    fEditPers->Mutate(persons->Rows()[static_cast<size_t>(row)]);
            });
            CreateCostEditor(context);
            TCategoryListPage* cats = fForm.CategoryPage();
            // One closure serves both the new and the modify case: a null row means a new
            // category. The dialog is a local, so each open builds and destroys its own editor.
            // After a save it refreshes the journal editor's category list and the category page.
            auto openCategory = [this, context, cats](const TCategoryRow* row) {
                TFormEditWork dlg(fForm, context, &fForm);
                // fEdit is dereferenced when the dialog refreshes, so it must already exist;
                // CreateEditors makes it before calling this method.
                dlg.SetRefreshWorkCat([this] { fEdit->RefreshWorkCat(); });
                dlg.SetRefreshPage([cats] { cats->Reload(); });
                if (row)
                    dlg.Mutate(row->CatText, row->ShortText, row->CatId);
                else
                    dlg.New();
            };
            fForm.SetPageNewHandler(pgCategory, [openCategory] { openCategory(nullptr); });
            cats->SetOpenHandler([openCategory, cats](int row) {
                if (row >= 0 && row < static_cast<int>(cats->Rows().size())) {
                    // The row is copied out first, because the dialog's page refresh can refill
                    // Rows(); the pointer passed on then points at this local copy, not into the
                    // vector.
                    const TCategoryRow r = cats->Rows()[static_cast<size_t>(row)];
                    openCategory(&r);
                }
            });
            CreateExpenseAndUserEditors(app);
        }

        // One cost-centre editor for the run, on the cost page's tree and title.
        void CreateCostEditor(const TDesktopContext& context)
        {
            TCostPage* page = fForm.CostPage();
            // Without a cost page there is no cost-centre editor and no "new" handler for
            // pgCostCenter.
            if (!page)
                return;
            fEditCost = std::make_unique<TFormEditCost>(fForm, context, &fForm);
            fEditCost->SetTree(page->Tree());
            fEditCost->SetCostTitle(page->Panel()->Title());
            fForm.SetPageNewHandler(pgCostCenter, [this] { fEditCost->New(); });
            // Cost centres open by their id, given by the page, not by a row index.
            page->SetOpenCostHandler([this](int costId) { fEditCost->MutateId(costId); });
        }

        // Both editors are made per use.
        void CreateExpenseAndUserEditors(THoralogApp& app)
        {
            const TDesktopContext context = app.Context();
            fForm.SetPageNewHandler(
                pgExpenses, [this, context] { EditNewExpense(fForm, context, *fPopupCost, {}, &fForm); });
            if (TExpensePage* expenses = fForm.ExpensePage())
                expenses->SetModifyHandler([this, context](const TExpenseRow& row) {
                    EditExpense(fForm, context, *fPopupCost, {}, &fForm, row);
                });
            // Built once, then copied into the user closure, so every user edit uses the same help
            // handler.
            const THelpHandler help = NoHelpPages(context.Prompt);
            TUserListPage* users = fForm.UserPage();
            // The closure captures app by reference, so it relies on the app outliving the
            // window's handlers. It builds a user link for each call, plus a cloud-password helper
            // only when both the sync glue and the data module exist. A null row opens the
            // new-user editor. The user page reloads only when the editor reports a change and the
            // page exists.
            fOpenUser = [this, &app, context, users, help](const TUserRow* row) {
                TFormMainUserLink link(fForm, context.Stores, {}, {});
                std::unique_ptr<TSyncCloudPassword> cloud;
                if (app.Sync() && app.DataMain())
                    cloud = std::make_unique<TSyncCloudPassword>(*app.DataMain(), *app.Sync());
                const bool changed = row
                    ? EditUser(context, link, cloud.get(), help, &fForm, row->UserName, row->KeyBit, row->PersID)
                    : EditNewUser(context, link, cloud.get(), help, &fForm);
                if (changed && users)
                    users->Reload();
            };
            // Kept for EditUserPassword, which looks users up by name in this store.
            fUsers = &context.Stores.Users();
            // Each handler below holds its own copy of the closure, not a reference to the member.
            const auto openUser = fOpenUser;
            fForm.SetPageNewHandler(pgUser, [openUser] { openUser(nullptr); });
            if (users)
                users->SetOpenHandler([openUser, users](int row) {
                    if (row >= 0 && row < static_cast<int>(users->Rows().size())) {
                        // As with categories, the row is copied out before opening, so a reload of
                        // the page cannot move it from under the editor.
                        const TUserRow r = users->Rows()[static_cast<size_t>(row)];
                        openUser(&r);
                    }
                });
        }

        void SaveOnExit() override
        {
            // The window's end-of-run work comes first, then the journal editor's own save, if the
            // editor was ever made.
            fForm.EndOfRun();
            if (fEdit)
                fEdit->SaveOnExit();
        }

        void DialogsCreated(THoralogApp& app) override
        {
            // Startup creates the tip dialog before it calls this, so tip is used without a null
            // check.
            TFormTip* tip = app.FormTip();
            // No help pages come with the program: asking for help says so.
            fForm.SetCommandHandler(
                TMainCommand::HelpContent, [help = NoHelpPages(*app.Prompt())] { help(QString()); });
            fForm.SetCommandHandler(TMainCommand::DailyTip, [tip] { tip->ShowTip(); });
            fForm.SetCommandHandler(TMainCommand::Web, [tip] { tip->GoWWWVollmark(); });
            if (TFormSettings* settings = app.FormSettings()) {
                // Whether categories are allowed follows the rights of the window's current key
                // level.
                settings->SetCategoryRight([this] { return HasRight(fForm.KeyLevel(), rtCategories); });
                // The rights view follows the categories switch: the page, its
                // menu item and the journal's category column.
                settings->SetApplyToMainWindow([this, &app] {
                    // A reconnect before the login has no user to apply to.
                    if (app.DataMain()->CurrentUserName().isEmpty())
                        return;
                    // Taken before SetUser, which applies the rights again and may hide the
                    // categories tab.
                    const bool onCategories = fForm.Pages()->currentIndex() == pgCategory;
                    // The same user, key and person are applied again, with start false, so only
                    // the rights view is rebuilt.
                    fForm.SetUser(app.DataMain()->CurrentUserName(), fForm.KeyLevel(), fForm.PersonID(), false);
                    // A hidden tab must not stay the current page, so the window falls back to the
                    // journal.
                    if (onCategories && !fForm.Pages()->isTabVisible(pgCategory))
                        fForm.ActivatePage(pgJournal);
                });
                fForm.SetCommandHandler(TMainCommand::Settings, [settings] { settings->ShowFormGeneral(); });
            }
            WireClipboard(fForm, *app.Stores(), fClipboard);
            // Without a report layout or a picker, printing is not wired and fPrint stays null.
            if (app.ReportLayout() && fPopupCost)
                fPrint = WirePrint(fForm, app.Context(), *app.ReportLayout(), *fPopupCost, app.FormSettings());
            fForm.SetCommandHandler(TMainCommand::Planning, [this, &app] {
                // The planner is built for this one use; when it asks for an analysis refresh, the
                // calendar on the analysis frame is redrawn, if that frame exists.
                TFormTimePlan plan(app.Context(), &fForm);
                plan.SetHelpHandler(NoHelpPages(*app.Prompt()));
                plan.SetAnalyseRefresh([this] {
                    if (TFrameAnalyse* analyse = fForm.FrameAnalyse())
                        analyse->DrawCalendar(true);
                });
                plan.FormShow();
            });
            fForm.SetCommandHandler(TMainCommand::Import, [this, &app] {
                // The import form gets this as its master-data views, so what it imports can
                // refresh the journal editor's lists.
                TFormImport form(app.Context(), &fForm, this, &fForm);
                form.Start();
            });
            fForm.SetCommandHandler(TMainCommand::Search, [this, &app] { OpenSearch(app); });
            // Startup makes the reorganisation hand-over only when there is a prompt; without one
            // this command stays unwired.
            if (TReorganizeHandOver* reorg = app.Reorganisation())
                fForm.SetCommandHandler(TMainCommand::Reorganize, [reorg] { reorg->Run(); });
            fForm.SetCommandHandler(TMainCommand::CloudBackup, [this, &app] { OpenCloudBackup(app); });
            fForm.SetCommandHandler(TMainCommand::About, [this, &app] {
                TFormInfoDeps deps;
                deps.Sync = app.Sync();
                deps.ShowHelp = NoHelpPages(*app.Prompt());
                // Before the info box opens, any hint showing on the calendar is cancelled.
                deps.CancelHint = [this] {
                    if (TFrameCalendar* calendar = fForm.FrameCalendar())
                        calendar->CancelHint();
                };
                TFormInfo info(app.Context(), std::move(deps), &fForm);
                info.ShowInfo();
            });
            fForm.SetCommandHandler(TMainCommand::ReportError, [this, &app] {
                TFormLogin* login = app.FormLogin();
                // The report carries the name typed in the login window, or an empty name when
                // there is no login window.
                TfrmBugReport report(TfrmBugReport::DepsOf(*app.Stores(), app.Sync(),
                                         login ? login->EditUser->text() : QString(), &app.Clock()),
                    &fForm);
                report.exec();
            });
            fForm.SetCloudReconnect(&app);
            // Hidden until the update check finds a newer version.
            if (auto* bar = fForm.findChild<QToolBar*>(QStringLiteral("ToolBar"))) {
                // The action exists only if the toolbar is found; otherwise fNewVersion stays null
                // and ShowNewVersion does nothing.
                fNewVersion = bar->addAction(QString());
                fNewVersion->setObjectName(QStringLiteral("NewVersion"));
                fNewVersion->setVisible(false);
                QObject::connect(fNewVersion, &QAction::triggered, &fForm, [this, &app] {
                    // The action hides on click and reappears only through a later ShowNewVersion.
                    fNewVersion->setVisible(false);
                    if (app.Sync())
                        app.Sync()->DownloadNewHLVersion();
                });
            }
        }

        // The login window's password change calls this. It opens the user editor on the first
        // stored user with this exact name. If there is no match, or the editors are not set up
        // yet, nothing happens.
        void EditUserPassword(const QString& userName) override
        {
            if (!fOpenUser || !fUsers)
                return;
            for (const TUserRow& row : fUsers->Users())
                if (row.UserName == userName) {
                    fOpenUser(&row);
                    return;
                }
        }

        void ShowNewVersion(const QString& caption) override
        {
            if (!fNewVersion)
                return;
            fNewVersion->setText(caption);
            fNewVersion->setVisible(true);
        }

        // IMasterDataViews: received and local master-data changes refill the
        // editor's lists while it exists.
        void RefreshJournalEditorCats() override
        {
            // fEdit is null until CreateEditors runs, so refreshes that come earlier are dropped.
            if (fEdit)
                fEdit->RefreshWorkCat();
        }
        void RefreshJournalEditorCosts() override
        {
            if (fEdit)
                fEdit->RefreshCostPos();
        }
        void RefreshJournalQueries() override { fForm.RefreshJournalQueries(); }
        int PersonID() const override { return fForm.PersonID(); }
        void SetPersonID(int persId) override { fForm.SetPersonID(persId); }

    private:
        // The search dialog, made for this use; on the expense page it searches the expenses.
        void OpenSearch(THoralogApp& app)
        {
            // Without the picker there is no search dialog.
            if (!fPopupCost)
                return;
            TFormSearchDeps deps;
            deps.FormMain = &fForm;
            deps.PopupCost = fPopupCost.get();
            deps.JournalEditor = fEdit.get();
            deps.EditExpense = [this, &app](const TExpenseRow& row) {
                EditExpense(fForm, app.Context(), *fPopupCost, {}, &fForm, row);
            };
            // When the expense page is the active page, the search is passed true and searches the
            // expenses.
            ShowSearchDialog(app.Context(), std::move(deps), fForm.ActivePage() == pgExpenses, &fForm);
        }

        // The backups of the account need the engine's cloud configuration;
        // without it the dialog says why nothing can be listed.
        void OpenCloudBackup(THoralogApp& app)
        {
            TSyncGlue* glue = app.Sync();
            TDataMain& dm = *app.DataMain();
            TDBInHLCloudDeps deps;
            deps.Prompt = app.Prompt();
            deps.Clock = &app.Context().Clock;
            deps.ShowHelp = NoHelpPages(*app.Prompt());
            deps.DebugMode = dm.DebugMode;
            deps.DBID = dm.DBID;
            // Both closures read the cloud state when the dialog calls them, not now, and answer
            // "not authorised" and empty text when there is no glue.
            deps.CloudAuthorised = [glue] { return glue && glue->GetCloudState() == csAuthorized; };
            deps.CloudStateText = [glue] { return glue ? glue->GetCloudStateStr() : QString(); };
            // Made for this one use: the dialog is modal, and the engine
            // outlives it.
            std::unique_ptr<TDBBackupTransfer> transfer;
            std::unique_ptr<TDBCloudBackup> backup;
            std::optional<TDBBackupContext> context;
            // A backup context is attempted only when the sync glue has an engine and that engine
            // has a configuration.
            if (const ISyncEngine* engine = glue ? glue->Engine() : nullptr; engine && engine->Config()) {
                try {
                    // If this throws, context stays empty and the dialog gets none of the backup
                    // functions below.
                    context = DBBackupContextOf(*engine, *engine, *engine, dm.SystemID);
                } catch (const std::exception&) {
                    // A project without a storage bucket keeps no backups.
                }
            }
            if (context) {
                // transfer takes over the context, and backup works on the data module through
                // transfer. Since transfer is declared first, backup is destroyed before it at the
                // end of this method.
                transfer = std::make_unique<TDBBackupTransfer>(std::move(*context));
                backup = std::make_unique<TDBCloudBackup>(dm, *transfer);
                deps.RequestListOfDBBackups
                    = [t = transfer.get()](TOnDBBackupRequest done) { t->RequestListOfDBBackups(std::move(done)); };
                deps.CreateAndUploadDBBackup
                    = [b = backup.get()](TOnDBCloudBackup done) { b->CreateAndUploadDBBackup(std::move(done)); };
                deps.RestoreDBFromCloudBackup = [b = backup.get()](const QString& docId, TOnDBCloudBackup done) {
                    b->RestoreDBFromCloudBackup(docId, std::move(done));
                };
                deps.CancelBackup = [t = transfer.get()] { t->CancelBackup(); };
            }
            // Execute returns when the dialog closes; only after that are backup and transfer
            // destroyed, so the raw pointers in deps stay valid while the dialog uses them.
            TfrmDBInHLCloud::Execute(&fForm, std::move(deps));
        }

        // Declared first, so the window is built before and destroyed after every editor that
        // holds a reference to it.
        TFormMain fForm;
        std::unique_ptr<TFormPopupCost> fPopupCost;
        std::unique_ptr<TFormEdit> fEdit;
        std::unique_ptr<TFormEditPers> fEditPers;
        std::unique_ptr<TFormEditCost> fEditCost;
        // Made once; gone before the picker it opens.
        std::unique_ptr<TFormPrint> fPrint;
        // The toolbar owns this action as its Qt parent; the pointer stays null when no toolbar
        // was found.
        QAction* fNewVersion = nullptr;
        // The user editor for a user row, null for a new user.
        std::function<void(const TUserRow*)> fOpenUser;
        TUserStore* fUsers = nullptr;
        // The clipboard choices kept for the run.
        TClipboardOptions fClipboard;
    };

} // namespace

std::unique_ptr<IMainForm> CreateFormMain(const TDesktopContext& context)
{
    // The host type is hidden in an anonymous namespace; callers reach it only through IMainForm.
    return std::make_unique<TFormMainHost>(context);
}

} // namespace hl
