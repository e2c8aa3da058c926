#pragma once
// The step-by-step dialog that chooses, creates or migrates the database: at
// start-up when the configured one is missing or unusable, and from the
// settings dialog to move to another folder. It creates nothing itself; its
// caller runs the service-program command it returns.

#include "core/datamain_if.h"
#include "desktop/wizards/databasescan.h"

#include <QDialog>
#include <QString>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;

namespace hl {

namespace DBWizardTexts {
    inline const QString Caption = QStringLiteral("Horalog Database Wizard");
    inline const QString Welcome = QStringLiteral("Horalog Database Installer");
    inline const QString WelcomeText = QStringLiteral(
        "This wizard sets up the database in which Horalog keeps its data.\r\rIt creates a new database, empty or "
        "with demo data,\ror finds an existing one on this computer,\ror migrates a database of Horalog version "
        "1.12.\r\rClick \"Go on >\" to choose.");
    inline const QString ErrorTitle = QStringLiteral("Database Error!");
    inline const QString ErrorText = QStringLiteral("The selected database file does not exist or is not valid!");
    inline const QString ChoiceTitle = QStringLiteral("Create a new database?");
    inline const QString ChoiceText = QStringLiteral(
        "If you already did install a database\ryou can now select it.\rOtherwise you can create a new database.");
    inline const QString ChoiceCreate = QStringLiteral("Create a new database");
    inline const QString ChoiceSearch = QStringLiteral("Search an existing Database");
    inline const QString ChoiceMigrate = QStringLiteral("Migrate Database from Horalog Version 1.12");
    inline const QString DemoTitle = QStringLiteral("Create the database.");
    inline const QString DemoWithData = QStringLiteral("Create an example database with demo data");
    inline const QString DemoEmpty = QStringLiteral("Create an empty database.");
    inline const QString DemoText
        = QStringLiteral("Would you like to install a demo database\rfor your first steps with Horalog?");
    inline const QString SelectTitleCreate = QStringLiteral("Select Database Directory");
    inline const QString SelectTextCreate = QStringLiteral("Enter the database directory.");
    inline const QString SelectTitleSearch = QStringLiteral("Search Database");
    inline const QString SelectTextSearch = QStringLiteral(
        "To select the database you can either browse\rthe directories manually or search for it automatically.");
    inline const QString SearchButton = QStringLiteral("Search Database");
    inline const QString HintTitle = QStringLiteral("Important Note!");
    inline const QString HintRestart
        = QStringLiteral("In order to save the database\rdirectory the program \rmust be started again.");
    inline const QString HintExisting = QStringLiteral(
        "There is already a database\rin this directory. If this database\ris not to be replaced, cancel!\rClick Ok to "
        "create a new database");
    inline const QString MigrationTarget = QStringLiteral("Default database path");
    inline const QString MigrationSource = QStringLiteral("Database path Horalog Version 1.12");
    inline const QString Back = QStringLiteral("< back");
    inline const QString GoOn = QStringLiteral("Go on >");
    inline const QString Finish = QStringLiteral("Finish");
    inline const QString Start = QStringLiteral("Start");
    inline const QString Ok = QStringLiteral("&Ok");
    inline const QString Cancel = QStringLiteral("Cancel");
    inline const QString SelectFolder = QStringLiteral("Select the database directory");
    inline const QString NoDatabaseHere = QStringLiteral("There is no Horalog database in the folder\n%1");
    inline const QString FolderUnusable = QStringLiteral("The database cannot be created in the folder\n%1:\n%2");
    inline const QString NotAFolder = QStringLiteral("%1 is a file, not a folder.");
    inline const QString NotWritable = QStringLiteral("Horalog may not write into %1.");
    inline const QString HintFirstLogin
        = QStringLiteral("The new database has one user, who may do everything:\r\rUser: %1\rPassword: %2\r\rLog in "
                         "with them. At that first login Horalog offers\rto change the password.");
} // namespace DBWizardTexts

struct TDBWizardDeps {
    QString RegistryFile; // empty: Registry.ini beside Horalog.ini
    QString ServiceExe; // empty: hlservice beside this program
    QString DefaultFolder; // empty: the default database folder
    // Roots of the search; empty: the home folder and the mounted volumes.
    std::function<QStringList()> ScanRoots;
    // Folder selection (parent, caption, start folder); empty: the system's folder dialog.
    std::function<QString(QWidget*, const QString&, const QString&)> ChooseFolder;
    int ScanPollMs = 100; // how often the folder being searched is shown
};

class TFormDBWizard : public QDialog, public IDatabaseWizard {
    Q_OBJECT
public:
    enum TPage { pgWelcome, pgError, pgChoice, pgDemo, pgSelect, pgHint, pgMigration };
    enum TChoice { chCreate, chSearch, chMigrate };

    explicit TFormDBWizard(TDBWizardDeps deps = {}, QWidget* parent = nullptr);
    ~TFormDBWizard() override;

    // Start-up entry: the Error page for an existing but unusable file (unless
    // installing), else the Welcome page.
    TWizardResult ShowForm(const QString& dbFileName, bool installFlag) override;
    // Settings entry: the Choice page with the search preselected.
    TWizardResult ShowSetup(const QString& dbFileName);
    // The two entries without the modal loop (tests and callers that show it themselves).
    void PrepareForm(const QString& dbFileName, bool installFlag);
    void PrepareSetup(const QString& dbFileName);

    QString DBFileName() const override { return fDBFileName; }
    QString DBPathV1() const { return fDBPathV1; }
    TServiceCommand GetInstallCmd() const override;
    QString GetInstallExeFileName() const override;
    // The version-1 installation's folder when one is registered with a
    // database of version 12; empty otherwise. folder gets DBPath in any case.
    QString FindVersion1Database(QString* folder = nullptr) const;

    TPage Page() const;
    TChoice Choice() const;
    bool ScanRunning() const { return fScan.Running(); }
    TDatabaseScan& Scan() { return fScan; }

    void done(int result) override;

private:
    void BuildPages();
    QWidget* NewPage(const QString& title, QLabel** titleLabel = nullptr);
    void ShowPage(TPage page);
    void Prepare(const QString& dbFileName, bool installFlag);
    void DetectVersion1(bool preselect);
    void GoOn();
    void GoBack();
    void Browse(QLineEdit* edit, const QString& startFolder);
    void StartScan();
    void StopScan();
    void PollScan();
    QString Folder() const;
    // Ends the Select page for a new database, or says why not.
    void CreateInFolder();
    // The login of a new empty database, before the wizard ends.
    void ShowFirstLogin();
    TWizardResult Run();

    TDBWizardDeps fDeps;
    QString fDBFileName;
    QString fDBPathV1;
    bool fInstFlag = false;
    TDatabaseScan fScan;
    QTimer* fScanTimer = nullptr;

    QStackedWidget* fPages = nullptr;
    QLabel* fErrorFile = nullptr;
    QButtonGroup* fChoices = nullptr;
    QRadioButton* fCreate = nullptr;
    QRadioButton* fSearch = nullptr;
    QRadioButton* fMigrate = nullptr;
    QRadioButton* fDemoData = nullptr;
    QRadioButton* fDemoEmpty = nullptr;
    QLabel* fSelectTitle = nullptr;
    QLabel* fSelectText = nullptr;
    QLineEdit* fFolderEdit = nullptr;
    QPushButton* fSearchButton = nullptr;
    // Why the folder cannot be taken; empty while it is fine.
    QLabel* fSelectError = nullptr;
    bool fFirstLoginShown = false;
    QLabel* fHintText = nullptr;
    QLabel* fMigrationTitle = nullptr;
    QLineEdit* fTargetEdit = nullptr;
    QLineEdit* fV1Edit = nullptr;
    QPushButton* fBackButton = nullptr;
    QPushButton* fNextButton = nullptr;
    QPushButton* fCancelButton = nullptr;
};

} // namespace hl
