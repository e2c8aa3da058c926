/*
 * Runs the database wizard, where the user creates a new database (with demo data or empty),
 * points to a folder that already holds one, or migrates an older installation found through a
 * registry entry. Pages sit in a stacked widget in TPage order. GoOn and GoBack move between them
 * by the current page and Choice(), relabelling the buttons on the way. The outcome is left in
 * fDBFileName and fDBPathV1, from which GetInstallCmd builds the service program call for the
 * caller. A folder search runs on TDatabaseScan's thread, and a timer polls it, copying its
 * progress into the folder edit; the search is stopped when the dialog closes or is destroyed.
 */
#include "desktop/wizards/formdbwizard.h"

#include "core/datamain.h"
#include "core/dbcandidate.h"
#include "core/serviceuser.h"
#include "platform/inifile.h"
#include "platform/registry.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace hl {

namespace {

    // The file name that every chosen folder is completed with.
    const QString kDatabaseFile = QString::fromLatin1(TDataMain::kDatabaseFileName);
    // Registry key under which an older installation records its database folder.
    const QString kVersion1Key = QStringLiteral("\\Software\\Vollmark Business Solution\\Hora Log");

    // The texts keep the carriage returns of their origin; a label breaks on "\n".
    QString Shown(const QString& text) { return QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')); }

    // Adds a slash unless the folder already ends in one; cleaned paths keep a trailing slash only
    // for a root.
    QString WithDelimiter(const QString& folder)
    {
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    }

    // Why the service program could not make a database in the folder: the
    // nearest folder of the path that exists is a file or takes no new
    // entries. Empty when it can.
    QString FolderFault(const QString& folder)
    {
        // Walks up from the folder to the nearest part that exists, stopping at the root even when
        // that is missing; for "/data/new/db" where only "/data" exists, "/data" is the one
        // checked.
        QString path = QDir::cleanPath(QDir(folder).absolutePath());
        while (!QFileInfo::exists(path)) {
            const QString parent = QFileInfo(path).absolutePath();
            if (parent == path)
                break;
            path = parent;
        }
        const QFileInfo existing(path);
        const QString shown = QDir::toNativeSeparators(path);
        // A file in the path, or a root that does not exist, gives the not-a-folder text.
        if (!existing.isDir())
            return DBWizardTexts::NotAFolder.arg(shown);
        if (!existing.isWritable())
            return DBWizardTexts::NotWritable.arg(shown);
        return {};
    }

    // A folder copied from elsewhere may spell the file VERS.DB, Vers.DB or vers.db.
    QString FindFileAnyCase(const QString& folder, const QString& name)
    {
        // The empty check matters because QDir on an empty path means the current folder. The
        // first entry that matches regardless of case is returned, hidden files included.
        const QDir dir(folder);
        if (folder.isEmpty() || !dir.exists())
            return {};
        for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden)) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return dir.filePath(entry);
        }
        return {};
    }

} // namespace

// Injected dependencies may leave DefaultFolder empty, and then the platform default is used; the
// poll timer is created stopped and runs only during a search.
TFormDBWizard::TFormDBWizard(TDBWizardDeps deps, QWidget* parent)
    : QDialog(parent)
    , fDeps(std::move(deps))
{
    if (fDeps.DefaultFolder.isEmpty())
        fDeps.DefaultFolder = DefaultDatabaseFolder();
    setWindowTitle(DBWizardTexts::Caption);
    BuildPages();
    fScanTimer = new QTimer(this);
    fScanTimer->setInterval(fDeps.ScanPollMs);
    connect(fScanTimer, &QTimer::timeout, this, &TFormDBWizard::PollScan);
}

// Stops a running search and waits for it, so no search thread outlives the wizard.
TFormDBWizard::~TFormDBWizard() { fScan.Stop(); }

// Adds a page with a bold title 1.3 times the normal size, led by a blank; the page's stack index
// is the number of pages added before it. When titleLabel is given it receives the label, so the
// title can be changed later.
QWidget* TFormDBWizard::NewPage(const QString& title, QLabel** titleLabel)
{
    auto* page = new QWidget(fPages);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(QStringLiteral(" ") + title, page);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    layout->addWidget(label);
    if (titleLabel)
        *titleLabel = label;
    fPages->addWidget(page);
    return page;
}

// Pages are added as welcome, error, choice, demo, select, hint, migration; Page() reads the stack
// index as a TPage, so this order must match that enum.
void TFormDBWizard::BuildPages()
{
    using namespace DBWizardTexts;
    fPages = new QStackedWidget(this);

    QWidget* welcome = NewPage(Welcome);
    auto* welcomeText = new QLabel(Shown(WelcomeText), welcome);
    welcomeText->setObjectName(QStringLiteral("WelcomeText"));
    welcomeText->setWordWrap(true);
    welcome->layout()->addWidget(welcomeText);
    if (!windowIcon().isNull()) {
        auto* picture = new QLabel(welcome);
        picture->setPixmap(windowIcon().pixmap(96, 96));
        welcome->layout()->addWidget(picture);
    }

    QWidget* error = NewPage(ErrorTitle);
    error->layout()->addWidget(new QLabel(ErrorText, error));
    fErrorFile = new QLabel(error);
    fErrorFile->setObjectName(QStringLiteral("ErrorFile"));
    fErrorFile->setWordWrap(true);
    error->layout()->addWidget(fErrorFile);

    QWidget* choice = NewPage(ChoiceTitle);
    choice->layout()->addWidget(new QLabel(Shown(ChoiceText), choice));
    // Button ids are the TChoice values, which Choice() casts back.
    fChoices = new QButtonGroup(this);
    fCreate = new QRadioButton(ChoiceCreate, choice);
    fSearch = new QRadioButton(ChoiceSearch, choice);
    fMigrate = new QRadioButton(ChoiceMigrate, choice);
    fChoices->addButton(fCreate, chCreate);
    fChoices->addButton(fSearch, chSearch);
    fChoices->addButton(fMigrate, chMigrate);
    for (QRadioButton* b : { fCreate, fSearch, fMigrate })
        choice->layout()->addWidget(b);
    fCreate->setChecked(true);
    // The migration choice stays hidden until DetectVersion1 finds an older installation.
    fMigrate->setVisible(false);

    QWidget* demo = NewPage(DemoTitle);
    fDemoData = new QRadioButton(DemoWithData, demo);
    fDemoEmpty = new QRadioButton(DemoEmpty, demo);
    fDemoData->setChecked(true);
    demo->layout()->addWidget(fDemoData);
    demo->layout()->addWidget(fDemoEmpty);
    demo->layout()->addWidget(new QLabel(Shown(DemoText), demo));

    QWidget* select = NewPage(SelectTitleCreate, &fSelectTitle);
    fSelectText = new QLabel(select);
    select->layout()->addWidget(fSelectText);
    auto* folderRow = new QHBoxLayout;
    fFolderEdit = new QLineEdit(select);
    fFolderEdit->setObjectName(QStringLiteral("FolderEdit"));
    auto* browse = new QPushButton(QStringLiteral("..."), select);
    browse->setObjectName(QStringLiteral("BrowseFolder"));
    folderRow->addWidget(fFolderEdit, 1);
    folderRow->addWidget(browse);
    static_cast<QVBoxLayout*>(select->layout())->addLayout(folderRow);
    fSearchButton = new QPushButton(SearchButton, select);
    fSearchButton->setObjectName(QStringLiteral("SearchButton"));
    fSearchButton->setAutoDefault(false);
    select->layout()->addWidget(fSearchButton);
    fSelectError = new QLabel(select);
    fSelectError->setObjectName(QStringLiteral("SelectError"));
    fSelectError->setWordWrap(true);
    QPalette red = fSelectError->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    fSelectError->setPalette(red);
    select->layout()->addWidget(fSelectError);
    // textEdited fires only for typing, so folders written in by the search or by Browse leave a
    // shown error in place.
    connect(fFolderEdit, &QLineEdit::textEdited, fSelectError, &QLabel::clear);
    connect(
        browse, &QPushButton::clicked, this, [this] { Browse(fFolderEdit, QFileInfo(fDBFileName).absolutePath()); });
    connect(fSearchButton, &QPushButton::clicked, this, &TFormDBWizard::StartScan);

    QWidget* hint = NewPage(HintTitle);
    fHintText = new QLabel(hint);
    fHintText->setObjectName(QStringLiteral("HintText"));
    hint->layout()->addWidget(fHintText);

    QWidget* migration = NewPage(ChoiceMigrate, &fMigrationTitle);
    auto* grid = new QGridLayout;
    fTargetEdit = new QLineEdit(migration);
    fTargetEdit->setObjectName(QStringLiteral("TargetEdit"));
    fV1Edit = new QLineEdit(migration);
    fV1Edit->setObjectName(QStringLiteral("V1Edit"));
    auto* browseV1 = new QPushButton(QStringLiteral("..."), migration);
    grid->addWidget(new QLabel(MigrationTarget, migration), 0, 0, 1, 2);
    grid->addWidget(fTargetEdit, 1, 0);
    grid->addWidget(new QLabel(MigrationSource, migration), 2, 0, 1, 2);
    grid->addWidget(fV1Edit, 3, 0);
    grid->addWidget(browseV1, 3, 1);
    static_cast<QVBoxLayout*>(migration->layout())->addLayout(grid);
    connect(browseV1, &QPushButton::clicked, this, [this] { Browse(fV1Edit, fDBPathV1); });

    // Every page gets a trailing stretch so its content sits at the top.
    for (int i = 0; i < fPages->count(); ++i)
        static_cast<QVBoxLayout*>(fPages->widget(i)->layout())->addStretch(1);

    fBackButton = new QPushButton(Back, this);
    fNextButton = new QPushButton(DBWizardTexts::GoOn, this);
    fCancelButton = new QPushButton(Cancel, this);
    fBackButton->setObjectName(QStringLiteral("BackButton"));
    fNextButton->setObjectName(QStringLiteral("NextButton"));
    fCancelButton->setObjectName(QStringLiteral("CancelButton"));
    fBackButton->setAutoDefault(false);
    fCancelButton->setAutoDefault(false);
    // Enter presses Next; Back and Cancel are kept from becoming the default button when focused.
    fNextButton->setDefault(true);
    fBackButton->setEnabled(false);
    connect(fNextButton, &QPushButton::clicked, this, &TFormDBWizard::GoOn);
    connect(fBackButton, &QPushButton::clicked, this, &TFormDBWizard::GoBack);
    connect(fCancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(fBackButton);
    buttons->addWidget(fNextButton);
    buttons->addWidget(fCancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fPages, 1);
    layout->addLayout(buttons);
    resize(520, 340);
}

TFormDBWizard::TPage TFormDBWizard::Page() const { return static_cast<TPage>(fPages->currentIndex()); }

// With no button checked the id is -1, read as create.
TFormDBWizard::TChoice TFormDBWizard::Choice() const
{
    const int id = fChoices->checkedId();
    return id < 0 ? chCreate : static_cast<TChoice>(id);
}

void TFormDBWizard::ShowPage(TPage page) { fPages->setCurrentIndex(page); }

QString TFormDBWizard::Folder() const { return fFolderEdit->text().trimmed(); }

// Shared start of both entry paths: it keeps the file name and install flag, shows the file on the
// error page and resets the buttons.
void TFormDBWizard::Prepare(const QString& dbFileName, bool installFlag)
{
    fDBFileName = dbFileName;
    fInstFlag = installFlag;
    fErrorFile->setText(dbFileName);
    fBackButton->setEnabled(false);
    fNextButton->setText(DBWizardTexts::GoOn);
    fCancelButton->setEnabled(true);
}

// Outside an installation, an existing file at the given name opens the error page, with search
// preselected and the file's folder in the edit; otherwise the welcome page opens with the default
// folder. An older installation found afterwards preselects migration, overriding search.
void TFormDBWizard::PrepareForm(const QString& dbFileName, bool installFlag)
{
    Prepare(dbFileName, installFlag);
    if (!installFlag && QFileInfo(dbFileName).isFile()) {
        fFolderEdit->setText(QFileInfo(dbFileName).absolutePath());
        fSearch->setChecked(true);
        ShowPage(pgError);
    } else {
        fFolderEdit->setText(fDeps.DefaultFolder);
        ShowPage(pgWelcome);
    }
    DetectVersion1(true);
}

// Starts at the choice page with search preselected; an older installation is offered but not
// preselected.
void TFormDBWizard::PrepareSetup(const QString& dbFileName)
{
    Prepare(dbFileName, false);
    fFolderEdit->setText(QFileInfo(dbFileName).absolutePath());
    fSearch->setChecked(true);
    ShowPage(pgChoice);
    DetectVersion1(false);
}

// Accepted maps to Ok, any other result to Cancel.
TWizardResult TFormDBWizard::Run() { return exec() == QDialog::Accepted ? TWizardResult::Ok : TWizardResult::Cancel; }

TWizardResult TFormDBWizard::ShowForm(const QString& dbFileName, bool installFlag)
{
    PrepareForm(dbFileName, installFlag);
    return Run();
}

TWizardResult TFormDBWizard::ShowSetup(const QString& dbFileName)
{
    PrepareSetup(dbFileName);
    return Run();
}

// Reads DBPath under the older installation's key from the registry file, the injected one or the
// default. folder receives that path once the key opens, even when no version file is found there.
// The path is returned only when the folder holds VERS.DB in any spelling and its Version value in
// section DB Param equals 12; otherwise the result is empty.
QString TFormDBWizard::FindVersion1Database(QString* folder) const
{
    TRegistryReader registry(fDeps.RegistryFile.isEmpty() ? RegistryIniFileName() : fDeps.RegistryFile);
    if (!registry.OpenKeyReadOnly(kVersion1Key))
        return {};
    const QString path = registry.ReadString(QStringLiteral("DBPath")).value_or(QString());
    if (folder)
        *folder = path;
    const QString vers = FindFileAnyCase(path, QStringLiteral("VERS.DB"));
    if (vers.isEmpty())
        return {};
    const TIniFile ini(vers);
    return ini.ReadInteger(QStringLiteral("Version"), 0, QStringLiteral("DB Param")) == 12 ? path : QString();
}

// fDBPathV1 is overwritten on every call, with an empty folder when the key is missing. When an
// installation is found, the migration edits get the default target folder and the old folder.
void TFormDBWizard::DetectVersion1(bool preselect)
{
    QString folder;
    const bool found = !FindVersion1Database(&folder).isEmpty();
    fDBPathV1 = folder;
    fMigrate->setVisible(found);
    if (!found)
        return;
    if (preselect)
        fMigrate->setChecked(true);
    fTargetEdit->setText(fDeps.DefaultFolder);
    fV1Edit->setText(folder);
}

// Search builds no command, since the database already exists. Create passes the demo or plain
// install verb with the target file; migrate adds the old folder.
TServiceCommand TFormDBWizard::GetInstallCmd() const
{
    switch (Choice()) {
    case chCreate:
        return { GetInstallExeFileName(),
            { fDemoData->isChecked() ? QStringLiteral("InstallDemoHoralog") : QStringLiteral("InstallHoralog"),
                fDBFileName } };
    case chMigrate:
        return { GetInstallExeFileName(), { QStringLiteral("MigrateHoralogV1"), fDBFileName, fDBPathV1 } };
    case chSearch:
        break;
    }
    return {};
}

QString TFormDBWizard::GetInstallExeFileName() const
{
    return fDeps.ServiceExe.isEmpty() ? TServiceRunner().ServiceExeFileName() : fDeps.ServiceExe;
}

void TFormDBWizard::GoOn()
{
    using namespace DBWizardTexts;
    // Enabled first because every page reached from here has a way back; the hint after a search
    // disables it again.
    fBackButton->setEnabled(true);
    switch (Page()) {
    case pgWelcome:
    case pgError:
        ShowPage(pgChoice);
        break;
    case pgChoice:
        switch (Choice()) {
        case chCreate:
            fSelectTitle->setText(QStringLiteral(" ") + SelectTitleCreate);
            fSelectText->setText(Shown(SelectTextCreate));
            // Create goes through the demo page before the folder page, so the folder page texts
            // are set now.
            ShowPage(pgDemo);
            break;
        case chSearch:
            fSelectTitle->setText(QStringLiteral(" ") + SelectTitleSearch);
            fSelectText->setText(Shown(SelectTextSearch));
            fSearchButton->setVisible(true);
            // For search the folder page is the last step, so Next reads Finish.
            fNextButton->setText(Finish);
            ShowPage(pgSelect);
            break;
        case chMigrate:
            fMigrationTitle->setText(QStringLiteral(" ") + ChoiceMigrate);
            fNextButton->setText(Start);
            ShowPage(pgMigration);
            break;
        }
        break;
    case pgDemo:
        fNextButton->setText(Start);
        // The edit is reset to the folder of the current file name, replacing any folder left
        // there earlier, and the search button is hidden because create picks a new folder.
        fFolderEdit->setText(QFileInfo(fDBFileName).absolutePath());
        fSearchButton->setVisible(false);
        ShowPage(pgSelect);
        break;
    case pgSelect: {
        // Stopping the search first keeps the poll from writing into the edit while it is read.
        StopScan();
        // Without a folder there is no file to name: the user completes the edit.
        if (Folder().isEmpty()) {
            fFolderEdit->setFocus();
            return;
        }
        // For example "C:/data/" is cleaned to "C:/data", and the slash is added back before the
        // file name.
        fDBFileName = WithDelimiter(QDir::cleanPath(Folder())) + kDatabaseFile;
        fSelectError->clear();
        if (Choice() != chSearch) {
            CreateInFolder();
        } else if (!IsUsableDatabaseFile(fDBFileName)) {
            // Recorded, the folder would bring the next start back to this wizard.
            fSelectError->setText(NoDatabaseHere.arg(QDir::toNativeSeparators(Folder())));
            fFolderEdit->setFocus();
        } else {
            // With a usable file the hint page is the last step; with Cancel and Back disabled,
            // only Ok is left.
            fHintText->setText(Shown(HintRestart));
            fNextButton->setText(Ok);
            fCancelButton->setEnabled(false);
            fBackButton->setEnabled(false);
            ShowPage(pgHint);
        }
        break;
    }
    case pgHint:
        // An empty new database shows the first login hint once before closing; fFirstLoginShown
        // keeps the next press of Ok from showing it again, so that press accepts.
        if (Choice() == chCreate && fDemoEmpty->isChecked() && !fFirstLoginShown)
            ShowFirstLogin();
        else
            accept();
        break;
    case pgMigration:
        // The migration edits are taken as they stand, without checking the folders.
        fDBFileName = WithDelimiter(QDir::cleanPath(fTargetEdit->text().trimmed())) + kDatabaseFile;
        fDBPathV1 = fV1Edit->text().trimmed();
        accept();
        break;
    }
}

// Refuses a folder the service program could not write into and shows why below the edit. A folder
// that already holds a usable database first leads to the hint about it, and Ok there continues as
// on pgHint. Otherwise an empty database goes on to the first login hint and a demo database
// closes the wizard at once.
void TFormDBWizard::CreateInFolder()
{
    using namespace DBWizardTexts;
    if (const QString fault = FolderFault(Folder()); !fault.isEmpty()) {
        fSelectError->setText(FolderUnusable.arg(QDir::toNativeSeparators(Folder()), fault));
        fFolderEdit->setFocus();
        return;
    }
    // Reset so the first login hint can appear again after the user went back and chose another
    // folder.
    fFirstLoginShown = false;
    if (IsUsableDatabaseFile(fDBFileName)) {
        fHintText->setText(Shown(HintExisting));
        fNextButton->setText(Ok);
        ShowPage(pgHint);
    } else if (fDemoEmpty->isChecked()) {
        ShowFirstLogin();
    } else {
        accept();
    }
}

// An empty database knows one user only, whose password no one has been told.
void TFormDBWizard::ShowFirstLogin()
{
    fFirstLoginShown = true;
    // The hint fills in the service user's name and password constants.
    fHintText->setText(Shown(DBWizardTexts::HintFirstLogin.arg(kServiceUserName, kServiceUserPassword)));
    fNextButton->setText(DBWizardTexts::Ok);
    ShowPage(pgHint);
}

// Mirrors GoOn page by page and restores the Next caption of the page returned to. From the choice
// page the way back depends on the install flag, and Back is disabled there.
void TFormDBWizard::GoBack()
{
    using namespace DBWizardTexts;
    switch (Page()) {
    case pgChoice:
        ShowPage(fInstFlag ? pgWelcome : pgError);
        fBackButton->setEnabled(false);
        break;
    case pgDemo:
        ShowPage(pgChoice);
        break;
    case pgSelect:
        // Leaving the folder page ends a running search.
        StopScan();
        fSelectError->clear();
        ShowPage(Choice() == chCreate ? pgDemo : pgChoice);
        fNextButton->setText(DBWizardTexts::GoOn);
        break;
    case pgHint:
        // Cancel, disabled on the hint after a search, becomes usable again.
        fCancelButton->setEnabled(true);
        fNextButton->setText(Choice() == chSearch ? Finish : Start);
        ShowPage(pgSelect);
        break;
    case pgMigration:
        fNextButton->setText(DBWizardTexts::GoOn);
        ShowPage(pgChoice);
        break;
    case pgWelcome:
    case pgError:
        break;
    }
}

void TFormDBWizard::Browse(QLineEdit* edit, const QString& startFolder)
{
    // The injected chooser replaces the file dialog when set. An empty answer means cancelled and
    // leaves the edit unchanged; afterwards the wizard is brought back to the front.
    const QString chosen = fDeps.ChooseFolder
        ? fDeps.ChooseFolder(this, DBWizardTexts::SelectFolder, startFolder)
        : QFileDialog::getExistingDirectory(this, DBWizardTexts::SelectFolder, startFolder);
    if (!chosen.isEmpty())
        edit->setText(QDir::toNativeSeparators(chosen));
    raise();
    activateWindow();
}

void TFormDBWizard::StartScan()
{
    // Start stops any earlier search first; the roots come from the injected function when it is
    // set.
    const QStringList roots = fDeps.ScanRoots ? fDeps.ScanRoots() : DefaultScanRoots();
    fScan.Start(roots, kDatabaseFile);
    fScanTimer->start();
}

void TFormDBWizard::StopScan()
{
    fScanTimer->stop();
    fScan.Stop();
}

// While the search runs, the folder being searched is shown in the edit as progress. Once it has
// ended the timer stops and the found folder replaces it; when nothing was found, the edit keeps
// whatever it last showed.
void TFormDBWizard::PollScan()
{
    if (fScan.Running()) {
        const QString current = fScan.CurrentFolder();
        if (!current.isEmpty())
            fFolderEdit->setText(current);
        return;
    }
    StopScan();
    const QString found = fScan.FoundFolder();
    if (!found.isEmpty())
        fFolderEdit->setText(found);
}

// Accept, reject and the window's close button all pass through done, so the search ends with the
// dialog.
void TFormDBWizard::done(int result)
{
    StopScan();
    QDialog::done(result);
}

} // namespace hl
