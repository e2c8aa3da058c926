/*
 * Loads and saves the program settings. Most of them live in the Control store under the
 * containers "Calendar", "Options" and "Expenses"; the recent database folders live in an ini
 * file. LoadIni reads with scope csAll and SaveIni writes with csGlobal. The optional report
 * section is loaded last and saved between the options and the expenses. Static helpers convert
 * comma texts, currency items and folder names, so that loading and saving deal in the same forms,
 * and the constructor gives the holiday calendar its default before anything is read.
 */
#include "core/settings.h"
#include "core/encodings.h"

#include "platform/inifile.h"

#include <QDir>
#include <QLocale>

namespace hl {

namespace {

    const QString kCalendar = QStringLiteral("Calendar");
    const QString kOptions = QStringLiteral("Options");
    const QString kExpenses = QStringLiteral("Expenses");

    // Maps the stored interval index to a step count: 0 gives 1, 1 gives 2, 2 gives 4, 3 gives 6,
    // and any other value, negative ones included, gives 12. The default index 2 thus gives 4.
    int IntervalSteps(int index)
    {
        switch (index) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 4;
        case 3:
            return 6;
        default:
            return 12;
        }
    }

    // Rates travel between installations: always written with ".".
    QString NormaliseRateItem(const QString& item)
    {
        // Only the part after the first "=" changes: "EUR=0,95" becomes "EUR=0.95", and an item
        // without "=" comes back unchanged.
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            return item;
        QString rate = item.mid(eq + 1);
        rate.replace(u',', u'.');
        return item.left(eq + 1) + rate;
    }

} // namespace

TProgramSettings::TProgramSettings(IControlStore& store, TIniFile& ini)
    : fStore(store)
    , fIni(ini)
{
    // Sets the holidays before LoadIni runs, so the calendar holds a valid value even when LoadIni
    // is never called.
    Feiertag.SetDefault();
}

QStringList TProgramSettings::DefaultForeignCurrencies()
{
    // The same three items as the default text that LoadIni reads for ForeignCurrency.
    return { QStringLiteral("CHF=1"), QStringLiteral("USD=0.9"), QStringLiteral("EUR=0.95") };
}

double TProgramSettings::CurrencyRate(const QString& item, bool* ok)
{
    const qsizetype eq = item.indexOf(u'=');
    // Takes the text after the first "=", trims it and accepts "," as the decimal point: "USD=
    // 0,9" gives 0.9. Without "=", or when the text is not a number, the result is 0.0 and *ok,
    // when given, is false.
    QString rate = (eq < 0 ? QString() : item.mid(eq + 1)).trimmed();
    rate.replace(u',', u'.');
    bool valid = false;
    const double value = rate.toDouble(&valid);
    if (ok)
        *ok = valid;
    return valid ? value : 0.0;
}

QString TProgramSettings::CurrencyItem(const QString& name, double rate)
{
    return name + QLatin1Char('=') + FactorToStr(rate, QLocale::c());
}

QString TProgramSettings::ListToCommaText(const QStringList& list)
{
    // A list of one empty item is written as "" so that reading it back gives one empty item; an
    // empty list joins to an empty text, which reads back as no items.
    if (list.size() == 1 && list.front().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    for (const QString& s : list) {
        bool quote = false;
        // Any character up to the blank (control characters included), a quote or a comma forces
        // quotes, and quotes inside are doubled: say "hi" is written as "say ""hi""" with outer
        // quotes.
        for (const QChar c : s)
            if (c.unicode() <= u' ' || c == u'"' || c == u',')
                quote = true;
        if (quote) {
            QString q = s;
            q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            parts << u'"' + q + u'"';
        } else {
            parts << s;
        }
    }
    return parts.join(u',');
}

QStringList TProgramSettings::CommaTextToList(const QString& text)
{
    // Items are separated by commas or blanks unless quoted; doubled quotes
    // inside quotes stand for one.
    QStringList list;
    const qsizetype n = text.size();
    qsizetype p = 0;
    // Characters 1 to 32 count as blanks here.
    auto blank = [&](qsizetype i) { return i < n && text[i].unicode() >= 1 && text[i].unicode() <= u' '; };
    while (blank(p))
        ++p;
    while (p < n) {
        QString s;
        if (text[p] == u'"') {
            ++p;
            while (p < n) {
                if (text[p] == u'"') {
                    // A doubled quote inside quotes adds one quote and stays inside the item. A
                    // single quote ends the item, and a missing closing quote ends it at the end
                    // of the text.
                    if (p + 1 < n && text[p + 1] == u'"') {
                        s += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += text[p++];
            }
        } else {
            const qsizetype start = p;
            // An unquoted item ends at a comma or at any blank, so "a b" reads as two items.
            while (p < n && text[p].unicode() > u' ' && text[p] != u',')
                ++p;
            s = text.mid(start, p - start);
        }
        list << s;
        while (blank(p))
            ++p;
        if (p < n && text[p] == u',') {
            // A comma at the very end adds one empty item, so "a," gives "a" and an empty item;
            // two commas in a row give an empty item on the next pass, so "a,,b" gives a, an empty
            // item, b.
            if (p + 1 == n)
                list << QString();
            do
                ++p;
            while (blank(p));
        }
    }
    return list;
}

QString TProgramSettings::FolderOfFile(const QString& fileName)
{
    // Only "/" counts as a separator: "/x/y.sdb" gives "/x", "/y.sdb" gives "/", and a bare
    // "y.sdb" gives an empty text.
    const qsizetype slash = fileName.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    if (slash == 0)
        return QStringLiteral("/");
    return fileName.left(slash);
}

void TProgramSettings::LoadIni()
{
    // Calendar
    SatFlag = fStore.ReadControlBool(kCalendar, QStringLiteral("Saturday"), true, csAll);
    MorningTime = fStore.ReadControlInteger(kCalendar, QStringLiteral("Morning"), 80000, csAll)
        / static_cast<double>(kUnitsPerDay);
    EveningTime = fStore.ReadControlInteger(kCalendar, QStringLiteral("Evening"), 180000, csAll)
        / static_cast<double>(kUnitsPerDay);
    IntervallDD2 = fStore.ReadControlInteger(kCalendar, QStringLiteral("Interval"), 2, csAll);
    IntervallDD = IntervalSteps(IntervallDD2);
    ColError = fStore.ReadControlBool(kCalendar, QStringLiteral("ColError"), false, csAll);
    DisableFuCol = fStore.ReadControlBool(kCalendar, QStringLiteral("DisFuturCol"), false, csAll);

    // Holidays; older databases kept them under a misspelt container.
    QString freedays = fStore.ReadControlString(kCalendar, QStringLiteral("Freedays"), QString(), csAll);
    if (freedays.isEmpty()) {
        freedays = fStore.ReadControlString(QStringLiteral("Calender"), QStringLiteral("Freedays"), QString(), csAll);
        if (!freedays.isEmpty()) {
            // The old entry is purged and rewritten under "Calendar", so the move happens once and
            // later loads find it in the new place; loading thus writes to the store.
            fStore.PurgeControlString(QStringLiteral("Calender"), QStringLiteral("Freedays"));
            fStore.WriteControlString(kCalendar, QStringLiteral("Freedays"), freedays, csAll);
        }
    }
    // With no text in either place the default holidays are set again, which replaces whatever an
    // earlier LoadIni had read.
    if (freedays.isEmpty()) {
        Feiertag.SetDefault();
    } else {
        try {
            Feiertag.FromString(freedays);
        } catch (const EConvertError&) {
            // A damaged text leaves the calendar as it was; the other settings still load.
        }
    }

    // Options
    UseWorkCat = fStore.ReadControlBool(kOptions, QStringLiteral("UseWorkCat"), false, csAll);
    UseLongCName = fStore.ReadControlBool(kOptions, QStringLiteral("UseLongCName"), false, csAll);
    SetUseIndustrieMinutes(fStore.ReadControlBool(kOptions, QStringLiteral("UseIndustrieMinutes"), false, csAll));
    InhibtFDPlan = fStore.ReadControlBool(kOptions, QStringLiteral("InhibtFreeDayPlaner"), false, csAll);
    SollSPlaner = fStore.ReadControlBool(kOptions, QStringLiteral("UseSaisonPlaner"), false, csAll);
    SollPPlaner = fStore.ReadControlBool(kOptions, QStringLiteral("UsePartTimePlaner"), false, csAll);

    // Database folders
    RecentDBFolders.clear();
    // The current folder stays first, even when empty. The other two are added only when set and
    // not the same folder after IniFolder, so "C:/data" after "C:/data/" is skipped; the list
    // holds at most three entries.
    RecentDBFolders << fIni.ReadString(QStringLiteral("DBSLPath"));
    QStringList seen { IniFolder(RecentDBFolders.first()) };
    for (const char* key : { "DBSLPath1", "DBSLPath2" }) {
        // Older files may hold one folder with and without the final "/".
        const QString folder = fIni.ReadString(QString::fromLatin1(key));
        if (!folder.isEmpty() && !seen.contains(IniFolder(folder))) {
            RecentDBFolders << folder;
            seen << IniFolder(folder);
        }
    }

    // Expenses
    UseExpRefNo = fStore.ReadControlBool(kExpenses, QStringLiteral("UseExpRefNo"), false, csAll);
    AutoExpRefNo = fStore.ReadControlBool(kExpenses, QStringLiteral("AutoExpRefNo"), false, csAll);
    UseExpCalc = fStore.ReadControlBool(kExpenses, QStringLiteral("UseExpCalc"), true, csAll);
    ExpTravelPrice = fStore.ReadControlInteger(kExpenses, QStringLiteral("TravelCost"), 100, csAll);
    ExpTravelUnit = fStore.ReadControlString(kExpenses, QStringLiteral("ExpTravelUnit"), QStringLiteral("km"), csAll);
    // The stored default is a comma text of the three items of DefaultForeignCurrencies.
    const QString currencies = fStore.ReadControlString(
        kExpenses, QStringLiteral("ForeignCurrency"), QStringLiteral("\"CHF=1\",\"USD=0.9\",\"EUR=0.95\""), csAll);
    ExpDefFCurr.clear();
    // Items are normalised on reading as well, so rates stored with "," come out with ".".
    for (const QString& item : CommaTextToList(currencies))
        ExpDefFCurr << NormaliseRateItem(item);
    MainCurrency = fStore.ReadControlString(kExpenses, QStringLiteral("MainCurrency"), QString(), csAll);

    // Report layout: last, as it takes over options read above.
    if (fReportSection)
        fReportSection->LoadSection();
}

// Qualified with hl:: so that the free function is called, not this member.
QString TProgramSettings::CurrencyString() const { return hl::CurrencyString(MainCurrency); }

void TProgramSettings::SaveIni()
{
    fStore.WriteControlBool(kCalendar, QStringLiteral("Saturday"), SatFlag, csGlobal);
    // Stores the day fraction scaled by kUnitsPerDay and rounded, the inverse of the division in
    // LoadIni.
    fStore.WriteControlInteger(
        kCalendar, QStringLiteral("Morning"), static_cast<int>(Round(MorningTime * kUnitsPerDay)), csGlobal);
    fStore.WriteControlInteger(
        kCalendar, QStringLiteral("Evening"), static_cast<int>(Round(EveningTime * kUnitsPerDay)), csGlobal);
    fStore.WriteControlInteger(kCalendar, QStringLiteral("Interval"), IntervallDD2, csGlobal);
    fStore.WriteControlBool(kCalendar, QStringLiteral("ColError"), ColError, csGlobal);
    fStore.WriteControlBool(kCalendar, QStringLiteral("DisFuturCol"), DisableFuCol, csGlobal);
    fStore.WriteControlString(kCalendar, QStringLiteral("Freedays"), Feiertag.ToString(), csGlobal);

    fStore.WriteControlBool(kOptions, QStringLiteral("UseWorkCat"), UseWorkCat, csGlobal);
    fStore.WriteControlBool(kOptions, QStringLiteral("UseLongCName"), UseLongCName, csGlobal);
    fStore.WriteControlBool(kOptions, QStringLiteral("UseIndustrieMinutes"), UseIndustrieMinutes(), csGlobal);
    fStore.WriteControlBool(kOptions, QStringLiteral("InhibtFreeDayPlaner"), InhibtFDPlan, csGlobal);
    fStore.WriteControlBool(kOptions, QStringLiteral("UseSaisonPlaner"), SollSPlaner, csGlobal);
    fStore.WriteControlBool(kOptions, QStringLiteral("UsePartTimePlaner"), SollPPlaner, csGlobal);

    if (fReportSection)
        fReportSection->SaveSection();

    fStore.WriteControlBool(kExpenses, QStringLiteral("UseExpRefNo"), UseExpRefNo, csGlobal);
    fStore.WriteControlBool(kExpenses, QStringLiteral("AutoExpRefNo"), AutoExpRefNo, csGlobal);
    fStore.WriteControlBool(kExpenses, QStringLiteral("UseExpCalc"), UseExpCalc, csGlobal);
    fStore.WriteControlInteger(kExpenses, QStringLiteral("TravelCost"), ExpTravelPrice, csGlobal);
    fStore.WriteControlString(kExpenses, QStringLiteral("ExpTravelUnit"), ExpTravelUnit, csGlobal);
    QStringList currencies;
    for (const QString& item : ExpDefFCurr)
        currencies << NormaliseRateItem(item);
    fStore.WriteControlString(kExpenses, QStringLiteral("ForeignCurrency"), ListToCommaText(currencies), csGlobal);
    // Only where someone set one: an empty row would be audited and sent by
    // every installation that merely saves its settings.
    const QString mainCurrency = QStringLiteral("MainCurrency");
    // Writes when a currency is set, or when one is stored and must now be cleared to empty; when
    // both are empty, nothing is written.
    if (!MainCurrency.isEmpty() || !fStore.ReadControlString(kExpenses, mainCurrency, QString(), csAll).isEmpty())
        fStore.WriteControlString(kExpenses, mainCurrency, MainCurrency, csGlobal);
}

void TProgramSettings::SaveUserSettings(int periodMode, const QString& loginUserName)
{
    fStore.WriteControlInteger(QStringLiteral("Display"), QStringLiteral("Intervall"), periodMode, csCurrentUser);
    // The last login goes under scope csCurrentWindowsUser, while the period mode above goes under
    // csCurrentUser.
    fStore.WriteControlString(QStringLiteral("LastLogin"), QStringLiteral("User"), loginUserName, csCurrentWindowsUser);
}

QString TProgramSettings::IniFolder(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    // cleanPath drops "." and ".." parts and a trailing slash, and the slash is then put back:
    // "C:/data/./" and "C:/data" both give "C:/data/".
    QString text = QDir::cleanPath(folder);
    if (!text.endsWith(u'/'))
        text += u'/';
    return text;
}

void TProgramSettings::SaveDBChange(TIniFile& ini, const QString& dbFileName, const QString& oldDBPath)
{
    // One folder is one slot of the history, however it was written before.
    const QString current = IniFolder(FolderOfFile(dbFileName));
    QStringList history;
    // Example: a database "/a/db.sdb" with oldDBPath "/b", DBSLPath1 "/a" and DBSLPath2 "/c/"
    // gives DBSLPath "/a/", DBSLPath1 "/b/" and DBSLPath2 "/c/". Duplicates and the current folder
    // are dropped, at most two are kept, and a missing slot is written as an empty text.
    for (const QString& folder :
        { oldDBPath, ini.ReadString(QStringLiteral("DBSLPath1")), ini.ReadString(QStringLiteral("DBSLPath2")) }) {
        const QString f = IniFolder(folder);
        if (!f.isEmpty() && f != current && !history.contains(f))
            history << f;
    }
    ini.WriteString(QStringLiteral("DBSLPath"), current);
    ini.WriteString(QStringLiteral("DBSLPath1"), history.value(0));
    ini.WriteString(QStringLiteral("DBSLPath2"), history.value(1));
}

void TProgramSettings::SaveDBChange(const QString& dbFileName, const QString& oldDBPath)
{
    SaveDBChange(fIni, dbFileName, oldDBPath);
}

int TProgramSettings::GetHours() const
{
    // Rounds the span of the day to whole hours, at least 1: morning 0.25 and evening 0.75 of a
    // day give 12.5, truncated to 12, and equal times give 0, raised to 1.
    const auto hours = Trunc((EveningTime - MorningTime) * 24 + 0.5);
    return hours < 1 ? 1 : static_cast<int>(hours);
}

bool TProgramSettings::IsWorkDay(const QDate& date, bool withWeekend) const
{
    // Passes the Saturday setting to the holiday calendar together with the caller's weekend
    // choice.
    return Feiertag.IsWorkDay(date, withWeekend, SatFlag);
}

} // namespace hl
