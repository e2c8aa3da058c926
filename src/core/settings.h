#pragma once
// The program-wide settings of the desktop program as one plain object: loaded
// from the Control table and Horalog.ini, read by the views, editors and
// reports, written back by the settings dialog.

#include "core/controlif.h"
#include "core/encodings.h"
#include "core/holidays.h"

#include <QString>
#include <QStringList>

namespace hl {

class TIniFile;

// A further group of settings that is loaded and saved with the program
// settings (the report layout lives in a library above this one).
class ISettingsSection {
public:
    virtual ~ISettingsSection() = default;
    virtual void LoadSection() = 0;
    virtual void SaveSection() = 0;
};

class TProgramSettings : public ISettingsReload, public IWorkDayCalendar {
public:
    TProgramSettings(IControlStore& store, TIniFile& ini);

    // Calendar
    TDateTime MorningTime = 80000.0 / kUnitsPerDay;
    TDateTime EveningTime = 180000.0 / kUnitsPerDay;
    bool SatFlag = true;
    bool ColError = false;
    bool DisableFuCol = false;
    int IntervallDD = 4;
    int IntervallDD2 = 2;
    TFeiertage Feiertag;
    // Options
    bool UseWorkCat = false;
    bool UseLongCName = false;
    bool InhibtFDPlan = false;
    bool SollSPlaner = false;
    bool SollPPlaner = false;
    // Expenses
    bool UseExpRefNo = false;
    bool AutoExpRefNo = false;
    bool UseExpCalc = true;
    int ExpTravelPrice = 100;
    QString ExpTravelUnit = QStringLiteral("km");
    QStringList ExpDefFCurr = DefaultForeignCurrencies(); // "name=rate", rates with "."
    // The main currency where the locale names none (the C locale).
    QString MainCurrency;
    // The currency amounts are shown with: the locale's, else MainCurrency;
    // empty only when neither names one.
    QString CurrencyString() const;
    // Database folders: the one in use first, then up to two used before it.
    QStringList RecentDBFolders;

    // The decimal-hour display flag belongs to the data module; it is loaded
    // and saved here. Without a target the object keeps its own flag.
    void SetUseIndustrieMinutesTarget(bool* target) { fUseIndustrie = target ? target : &fOwnUseIndustrie; }
    bool UseIndustrieMinutes() const { return *fUseIndustrie; }
    void SetUseIndustrieMinutes(bool value) { *fUseIndustrie = value; }

    // The report layout, loaded after the folders and saved after the options.
    void SetReportSection(ISettingsSection* section) { fReportSection = section; }

    // Reads every setting from the Control table and the folders from the ini file.
    void LoadIni() override;
    // Writes every setting as a shared (global) Control value.
    void SaveIni();
    // The period mode of the main window for the program user and the name in
    // the login window for the Windows user; at program end.
    void SaveUserSettings(int periodMode, const QString& loginUserName);
    // Records a change of database: the folder of the new file in use, the
    // previous folder and the one before it, each once and ending with "/"
    // as the service program writes them.
    void SaveDBChange(const QString& dbFileName, const QString& oldDBPath);
    static void SaveDBChange(TIniFile& ini, const QString& dbFileName, const QString& oldDBPath);

    // Hour rows of the calendar and working-hours views: at least 1.
    int GetHours() const;

    // The holiday calendar with this object's Saturday setting.
    bool IsWorkDay(const QDate& date, bool withWeekend) const override;

    // The three foreign currencies offered when none are stored.
    static QStringList DefaultForeignCurrencies();
    // Rate of a "name=rate" item, read with "." or "," as decimal separator; 0 when unreadable.
    static double CurrencyRate(const QString& item, bool* ok = nullptr);
    // A "name=rate" item as the list keeps it: the rate with "." as decimal
    // separator and without grouping, whatever the locale, so that the comma
    // text of the list never splits a rate and every installation reads it.
    static QString CurrencyItem(const QString& name, double rate);
    // Comma text of a list: items with blanks, commas or quotes in double quotes.
    static QString ListToCommaText(const QStringList& list);
    static QStringList CommaTextToList(const QString& text);
    // The folder part of a file name; empty for a bare name.
    static QString FolderOfFile(const QString& fileName);
    // A folder as the ini file keeps it: cleaned and ending with "/"; empty
    // stays empty.
    static QString IniFolder(const QString& folder);

private:
    IControlStore& fStore;
    TIniFile& fIni;
    bool fOwnUseIndustrie = false;
    bool* fUseIndustrie = &fOwnUseIndustrie;
    ISettingsSection* fReportSection = nullptr;
};

} // namespace hl
