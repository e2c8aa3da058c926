#pragma once
// The dialog of the program-wide settings. It shows and edits the one set of
// fields that the program settings and the report layout hold; "&Ok" writes
// them back as shared Control values. Its Database page moves the program to
// another database folder or restores a backup.

#include "core/datamain_if.h"
#include "core/holidays.h"
#include "core/prompt.h"
#include "desktop/shared/desktopcontext.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QPlainTextEdit;
class QWidget;

namespace hl {

class IMainWindow;
struct TReportSettings;

namespace SettingsTexts {
    inline const QString Caption = QStringLiteral("Settings");
    inline const QString NoRights = QStringLiteral("Tab invisible because of missing rights");
    inline const QString FixedFormat = QStringLiteral("%2d.%2d (fixed)");
    inline const QString DeleteHoliday = QStringLiteral("Do you really want to delete this holiday permanently?");
    inline const QString ReplaceHoliday
        = QStringLiteral("At this date a variable holiday has already been defined\nDo you want to replace it?");
    inline const QString TimeFormats = QStringLiteral(
        "There are different time formats for viewing and printing\nDo you want setup both formats identical?");
    inline const QString NotFound = QStringLiteral("Database file %s not found");
    inline const QString RenameError = QStringLiteral("Error during rename of %s to %s: %s");
    inline const QString InvalidDatabase = QStringLiteral("Invalid database %s can not be installed");
    inline const QString SaveFirstTitle = QStringLiteral("Save first changed database");
    inline const QString SaveFirstText
        = QStringLiteral("You must connect to the new database before you can change something else.");
    inline const QString NewCurrency = QStringLiteral("???");
    inline const QString NewRate = QStringLiteral("1.0");
    inline const QString NoLocaleCurrency = QStringLiteral("None in the regional settings; amounts show with:");
    inline const QString NoCurrency
        = QStringLiteral("None in the regional settings and none entered: amounts show without a currency");
} // namespace SettingsTexts

// Puts newFile in place of dbFile, the old file keeping backupFile as its
// name; on failure dbFile still holds the old file.
using TSwapFile
    = std::function<bool(const QString& newFile, const QString& dbFile, const QString& backupFile, QString* errorText)>;

// What the settings dialog needs beside the desktop context.
struct TFormSettingsDeps {
    TReportSettings* Layout = nullptr;
    IMainWindow* MainWindow = nullptr; // time format and redraw after "&Ok"
    IServiceRunner* Service = nullptr;
    // Whether the user may see the categories page.
    std::function<bool()> CategoryRight;
    // The main window's pages, menus and columns after "&Ok".
    std::function<void()> ApplyToMainWindow;
    // Shows a help topic; without it "&Help" is disabled.
    std::function<void(const QString&)> ShowHelp;
    // The database wizard's set-up path: result, chosen file and command.
    std::function<TWizardResult(const QString& dbFile, QString* chosen, TServiceCommand* cmd)> RunSetupWizard;
    // Ends the program through its normal shut-down.
    std::function<void()> Terminate;
    // Empty: the crash-safe swap of the platform.
    TSwapFile Swap;
};

class TFormSettings : public QDialog, public ISettingsDialogLink {
    Q_OBJECT
public:
    enum TTab { tbGeneral, tbCalendar, tbHolidays, tbPrint, tbDatabase, tbExpenses };

    TFormSettings(const TDesktopContext& context, TFormSettingsDeps deps, QWidget* parent = nullptr);
    ~TFormSettings() override;

    // Modal on General with every page / on Print alone.
    void ShowFormGeneral();
    void ShowFormPrint();
    // Both without the modal loop.
    void PrepareGeneral();
    void PreparePrint();

    // The data module's reload after a (re)connection or a received change:
    // the controls, and the main window follows the settings now in force
    // (a restored database may have its categories off).
    void LoadSettings() override;

    // The categories right of the user logged in; set once the main window exists.
    void SetCategoryRight(std::function<bool()> right) { fDeps.CategoryRight = std::move(right); }

    // The main window's pages, menus and columns after "&Ok".
    void SetApplyToMainWindow(std::function<void()> apply) { fDeps.ApplyToMainWindow = std::move(apply); }

    bool DBFileChanged() const { return fDBFileChanged; }
    bool PrintOnly() const { return fPrintOnly; }
    // The help topic of the active page.
    QString HelpTopic() const;

    // Controls the tests drive.
    QTabWidget* Tabs = nullptr;
    QTabWidget* PrintTabs = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonHelp = nullptr;
    QLineEdit* EditMorning = nullptr;
    QLineEdit* EditEvening = nullptr;
    QListWidget* ListHolidays = nullptr;
    QPushButton* ButtonNewHoliday = nullptr;
    QPushButton* ButtonDeleteHoliday = nullptr;
    QPushButton* ButtonResetHoliday = nullptr;
    QRadioButton* RadioFixed = nullptr;
    QRadioButton* RadioDated = nullptr;
    QSpinBox* SpinDay = nullptr;
    QSpinBox* SpinMonth = nullptr;
    QDateEdit* EditHolidayDate = nullptr;
    QPushButton* ButtonSetHoliday = nullptr;
    QPushButton* ButtonClearHoliday = nullptr;
    QWidget* PanelNewHoliday = nullptr;
    QTableWidget* GridCurrency = nullptr;
    QPushButton* ButtonAddCurrency = nullptr;
    QPushButton* ButtonDelCurrency = nullptr;
    QComboBox* ComboTimeFormat = nullptr;
    QComboBox* ComboPrintTimeFormat = nullptr;
    QComboBox* ComboDBFolder = nullptr;
    QComboBox* ComboDBFile = nullptr;
    QCheckBox* CheckCategories = nullptr;
    QLabel* LabelNoRights = nullptr;
    QComboBox* ComboSumCat = nullptr;
    QCheckBox* CheckRefNo = nullptr;
    QCheckBox* CheckAutoRefNo = nullptr;
    QCheckBox* CheckDefaultTexts = nullptr;
    QLineEdit* EditExpTitle = nullptr;
    QLineEdit* EditExpSum = nullptr;
    QCheckBox* CheckRepType = nullptr;
    QLineEdit* EditRepTypeText = nullptr;

    // The file list of a database folder as shown: "Horalog.sdb" first, then
    // the backups, each with its date.
    static QStringList DatabaseFileList(const QString& folder);
    // "(DD/MMM/YY HH:MM:SS)" of a backup name; empty when it does not decode.
    static QString BackupDateText(const QString& fileName);

protected:
    void reject() override;

private:
    void BuildGeneral();
    void BuildCalendar();
    void BuildHolidays();
    void BuildPrint();
    void BuildDatabase();
    void BuildExpenses();
    void ShowMainCurrency();
    void Prepare(bool printOnly);
    void FillControls();
    void ApplySettingsToMainWindow();
    void Ok();
    // Shows the page that holds the widget.
    void ShowOnItsTab(QWidget* widget);
    bool RatesFit();
    void SaveFields();
    void FillHolidayList();
    void DeleteHoliday();
    void SetHoliday();
    void CloseHolidayPanel();
    void AddCurrency();
    void DeleteCurrency();
    void TimeFormatChanged(QComboBox* changed, QComboBox* other);
    void WholeHour(QLineEdit* edit);
    void FolderChosen();
    void FillFolderList();
    void FillFileList();
    void FileChosen();
    bool SwitchDatabase();
    void RunSetup();
    void FontSizeChanged();
    QDateTime Now() const;

    TDesktopContext fContext;
    TFormSettingsDeps fDeps;
    bool fPrintOnly = false;
    bool fDBFileChanged = false;
    bool fLoading = false;
    bool fSwitching = false; // the data module reconnects under the dialog's hands
    int fCurrentTab = 0;
    int fDayNo = 0;
    QList<QPair<int, int>> fDay; // (month, day) of the fixed holidays listed first
    TFeiertage fHolidays; // edited copy; the field changes on "&Ok"

    QCheckBox* fLongNames = nullptr;
    QCheckBox* fPartTime = nullptr;
    QCheckBox* fSeasonal = nullptr;
    QCheckBox* fSaturday = nullptr;
    QComboBox* fInterval = nullptr;
    QCheckBox* fPattern = nullptr;
    QCheckBox* fFutureRed = nullptr;
    QCheckBox* fNoTarget = nullptr;
    QSpinBox* fTextLines = nullptr;
    QComboBox* fLayoutStyle = nullptr;
    QComboBox* fColPers = nullptr;
    QComboBox* fColCost = nullptr;
    QCheckBox* fTimePrint = nullptr;
    QLabel* fLogo = nullptr;
    QCheckBox* fLogoOrgSize = nullptr;
    QComboBox* fHeaderLayout = nullptr;
    QPlainTextEdit* fHeaderText = nullptr;
    QSpinBox* fFontSize = nullptr;
    QPushButton* fFontColor = nullptr;
    qint64 fHeaderColor = 0;
    QCheckBox* fDTPrint = nullptr;
    QCheckBox* fExpCalc = nullptr;
    QLineEdit* fTravelPrice = nullptr;
    QComboBox* fTravelUnit = nullptr;
    QLabel* fMainCurrency = nullptr;
    // The main currency to store where the locale names none.
    QLineEdit* fMainCurrencyEdit = nullptr;
};

} // namespace hl
