/*
 * Tests TProgramSettings against a temporary database, reached through a TControlStore that
 * records audits, together with an ini file. LoadIni turns stored Control rows and ini keys into
 * fields, falling back to defaults, and it also moves a misspelt key and survives damaged holiday
 * text. SaveIni writes the shared values back, audits each one and sends it to an outbox; a report
 * section hooked in by the tests gets its own turn inside both calls. User-scoped values, the
 * recent-database-folder history in the ini and the static text helpers are checked separately.
 */
#include "core/settings.h"

#include "core/control.h"
#include "core/db.h"
#include "platform/inifile.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Logs when it is loaded and saved into a list the test owns. At save it also records the
    // second word of the last audit message, for example "Options.UsePartTimePlaner" from "Setting
    // Options.UsePartTimePlaner …", which shows where its save falls among the shared writes.
    class RecordingSection : public ISettingsSection {
    public:
        RecordingSection(QStringList& log, const test::TRecordingAudit& audit)
            : fLog(log)
            , fAudit(audit)
        {
        }
        void LoadSection() override { fLog << "section load"; }
        // Notes the last shared value written before the section.
        void SaveSection() override { fLog << "section save after " + fAudit.Records.last().Msg.section(' ', 1, 1); }

    private:
        QStringList& fLog;
        const test::TRecordingAudit& fAudit;
    };

    class SettingsTest : public test::TempDbTest {
    protected:
        // Sets the current user and Windows user, so that user-scoped reads and writes in the
        // tests have a name to go by.
        void SetUp() override
        {
            TempDbTest::SetUp();
            store.SetCurrentUserName("alice");
            store.SetCurrentWindowsUser("winalice");
        }
        // Reads the raw CtrlVal of one Control row and gives nullopt when no such row exists.
        std::optional<QString> Row(const QString& name)
        {
            const auto v = db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName=?"), { name });
            if (!v)
                return std::nullopt;
            return v->toString();
        }

        // Members are built in declaration order: the store needs db and audit, and the settings
        // object needs the store and the ini, so this order must stay.
        test::TRecordingAudit audit;
        TControlStore store { db, audit };
        TIniFile ini { dir() + "/cfg/Horalog.ini" };
        TProgramSettings settings { store, ini };
    };

    // Times are kept as fractions of a day, so multiplying by 24 gives hours. Defaults of 8 to 18
    // give GetHours 10, and the default interval index 2 gives a step of 4.
    TEST_F(SettingsTest, DefaultsWithoutStoredValues)
    {
        settings.LoadIni();
        EXPECT_DOUBLE_EQ(settings.MorningTime * 24, 8.0);
        EXPECT_DOUBLE_EQ(settings.EveningTime * 24, 18.0);
        EXPECT_TRUE(settings.SatFlag);
        EXPECT_FALSE(settings.ColError);
        EXPECT_FALSE(settings.DisableFuCol);
        EXPECT_EQ(settings.IntervallDD, 4);
        EXPECT_EQ(settings.IntervallDD2, 2);
        EXPECT_FALSE(settings.UseWorkCat || settings.UseLongCName || settings.InhibtFDPlan || settings.SollSPlaner
            || settings.SollPPlaner || settings.UseExpRefNo || settings.AutoExpRefNo || settings.UseIndustrieMinutes());
        EXPECT_TRUE(settings.UseExpCalc);
        EXPECT_EQ(settings.ExpTravelPrice, 100);
        EXPECT_EQ(settings.ExpTravelUnit, "km");
        EXPECT_EQ(settings.ExpDefFCurr, (QStringList { "CHF=1", "USD=0.9", "EUR=0.95" }));
        TFeiertage def;
        def.SetDefault();
        EXPECT_EQ(settings.Feiertag, def);
        EXPECT_EQ(settings.RecentDBFolders, QStringList { "" });
        EXPECT_EQ(settings.GetHours(), 10);
    }

    TEST_F(SettingsTest, LoadReadsStoredValues)
    {
        // Times are stored as hours × 10000, so "70000" is 7.0 h. Booleans are "-1" or "0", and
        // "True" is also read as true. The quoted "GBP=1,15" uses a decimal comma and comes back
        // as "GBP=1.15".
        const struct {
            const char* name;
            const char* value;
        } rows[] = {
            { "Calendar.Saturday", "0" },
            { "Calendar.Morning", "70000" },
            { "Calendar.Evening", "170000" },
            { "Calendar.Interval", "4" },
            { "Calendar.ColError", "-1" },
            { "Calendar.DisFuturCol", "True" },
            { "Calendar.Freedays", "24.12.0|1.5.26|" },
            { "Options.UseWorkCat", "-1" },
            { "Options.UseLongCName", "-1" },
            { "Options.UseIndustrieMinutes", "-1" },
            { "Options.InhibtFreeDayPlaner", "-1" },
            { "Options.UseSaisonPlaner", "-1" },
            { "Options.UsePartTimePlaner", "-1" },
            { "Expenses.UseExpRefNo", "-1" },
            { "Expenses.AutoExpRefNo", "-1" },
            { "Expenses.UseExpCalc", "0" },
            { "Expenses.TravelCost", "42" },
            { "Expenses.ExpTravelUnit", "mi" },
            { "Expenses.ForeignCurrency", "\"GBP=1,15\",JPY=0.006" },
        };
        for (const auto& r : rows)
            db.exec(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES(?,?)"), { r.name, r.value });
        // DBSLPath1 is left unset, and the folder list then holds only the two filled slots.
        ini.WriteString("DBSLPath", "/data/now");
        ini.WriteString("DBSLPath2", "/data/older");
        bool industrie = false;
        // LoadIni also writes the industry-minutes flag into this bool.
        settings.SetUseIndustrieMinutesTarget(&industrie);
        settings.LoadIni();
        EXPECT_FALSE(settings.SatFlag);
        // A morning of 7 and an evening of 17 give 10 hours.
        EXPECT_EQ(settings.GetHours(), 10);
        EXPECT_DOUBLE_EQ(settings.MorningTime * 24, 7.0);
        // Index 4 becomes a step of 12 in IntervallDD, while IntervallDD2 keeps the index itself.
        EXPECT_EQ(settings.IntervallDD, 12);
        EXPECT_EQ(settings.IntervallDD2, 4);
        EXPECT_TRUE(settings.ColError && settings.DisableFuCol && settings.UseWorkCat && settings.UseLongCName
            && settings.InhibtFDPlan && settings.SollSPlaner && settings.SollPPlaner && settings.UseExpRefNo
            && settings.AutoExpRefNo);
        EXPECT_TRUE(industrie);
        EXPECT_FALSE(settings.UseExpCalc);
        EXPECT_EQ(settings.ExpTravelPrice, 42);
        EXPECT_EQ(settings.ExpTravelUnit, "mi");
        EXPECT_EQ(settings.ExpDefFCurr, (QStringList { "GBP=1.15", "JPY=0.006" }));
        EXPECT_DOUBLE_EQ(TProgramSettings::CurrencyRate(settings.ExpDefFCurr[0]), 1.15);
        EXPECT_EQ(settings.Feiertag.ToString(), "24.12.0|1.5.26|");
        // "1.5.26" is a stored holiday, so 1 May 2026 is not a work day.
        EXPECT_FALSE(settings.IsWorkDay(QDate(2026, 5, 1), false));
        EXPECT_TRUE(settings.IsWorkDay(QDate(2026, 3, 14), true)); // Saturday, SatFlag off
        EXPECT_EQ(settings.RecentDBFolders, (QStringList { "/data/now", "/data/older" }));
    }

    TEST_F(SettingsTest, IntervalIndexGivesSteps)
    {
        // The index maps to steps 0→1, 1→2, 2→4, 3→6 and 4→12. Indexes outside that range (-1 and
        // 9) also give 12, but IntervallDD2 still holds the raw index.
        const int steps[] = { 1, 2, 4, 6, 12, 12, 12 };
        const int index[] = { 0, 1, 2, 3, 4, -1, 9 };
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(index[i]);
            store.WriteControlInteger("Calendar", "Interval", index[i], csAll);
            settings.LoadIni();
            EXPECT_EQ(settings.IntervallDD, steps[i]);
            EXPECT_EQ(settings.IntervallDD2, index[i]);
        }
    }

    // The row under the misspelt "Calender" section is renamed to "Calendar" and its old row is
    // deleted. No audit record is written for this.
    TEST_F(SettingsTest, OldCalenderHolidaysMoveToCalendar)
    {
        db.exec(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('Calender.Freedays', '3.10.0|')"));
        settings.LoadIni();
        EXPECT_EQ(Row("Calendar.Freedays"), "3.10.0|");
        EXPECT_FALSE(Row("Calender.Freedays"));
        EXPECT_EQ(settings.Feiertag.ToString(), "3.10.0|");
        EXPECT_TRUE(audit.Records.isEmpty()); // a local move, not a shared change
    }

    // Month 13 makes the holiday text invalid. LoadIni then throws nothing, keeps the previous
    // holidays and still loads later values such as TravelCost 7.
    TEST_F(SettingsTest, DamagedHolidayTextKeepsCalendarAndLoadsTheRest)
    {
        db.exec(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('Calendar.Freedays', '1.13.0|')"));
        db.exec(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('Expenses.TravelCost', '7')"));
        const TFeiertage before = settings.Feiertag;
        EXPECT_NO_THROW(settings.LoadIni());
        EXPECT_EQ(settings.Feiertag, before);
        EXPECT_EQ(settings.ExpTravelPrice, 7);
    }

    // 7.5 h is written as "75000" and 16.25 h as "162500", and true flags become "-1". "GBP=1,2"
    // is rewritten as "GBP=1.2", "A B=2" is quoted because of its space, and the untouched travel
    // unit is written with its default "km".
    TEST_F(SettingsTest, SaveWritesSharedValuesAndReloads)
    {
        test::TRecordingOutbox outbox;
        store.SetSyncOutbox(&outbox);
        settings.MorningTime = 7.5 / 24;
        settings.EveningTime = 16.25 / 24;
        settings.SatFlag = false;
        settings.IntervallDD2 = 3;
        settings.DisableFuCol = true;
        settings.SetUseIndustrieMinutes(true);
        settings.ExpDefFCurr = { "CHF=1", "GBP=1,2", "A B=2" };
        settings.Feiertag.Clear();
        settings.Feiertag.SetFixed(12, 24, true);
        settings.SaveIni();
        EXPECT_EQ(Row("Calendar.Morning"), "75000");
        EXPECT_EQ(Row("Calendar.Evening"), "162500");
        EXPECT_EQ(Row("Calendar.Saturday"), "0");
        EXPECT_EQ(Row("Calendar.Interval"), "3");
        EXPECT_EQ(Row("Calendar.DisFuturCol"), "-1");
        EXPECT_EQ(Row("Calendar.Freedays"), "24.12.0|");
        EXPECT_EQ(Row("Options.UseIndustrieMinutes"), "-1");
        EXPECT_EQ(Row("Expenses.ForeignCurrency"), "CHF=1,GBP=1.2,\"A B=2\"");
        EXPECT_EQ(Row("Expenses.ExpTravelUnit"), "km");
        // Every shared value is audited and sent; a second save changes nothing.
        EXPECT_EQ(outbox.Sent.size(), 19);
        EXPECT_EQ(audit.Records.size(), 19);
        EXPECT_EQ(outbox.Sent.first().PS[0], "Calendar.Saturday");
        EXPECT_EQ(outbox.Sent.last().PS[0], "Expenses.ForeignCurrency");
        settings.SaveIni();
        EXPECT_EQ(outbox.Sent.size(), 19);

        // A fresh settings object reads back what was saved. 16.25 − 7.5 = 8.75 hours rounds to 9,
        // and index 3 gives a step of 6.
        TProgramSettings other(store, ini);
        other.LoadIni();
        EXPECT_EQ(other.GetHours(), 9);
        EXPECT_EQ(other.IntervallDD, 6);
        EXPECT_EQ(other.ExpDefFCurr, (QStringList { "CHF=1", "GBP=1.2", "A B=2" }));
        EXPECT_EQ(other.Feiertag, settings.Feiertag);
        EXPECT_TRUE(other.UseIndustrieMinutes());
    }

    // The section loads once during LoadIni and saves after Options.UsePartTimePlaner, while the
    // currency list is still audited after it.
    TEST_F(SettingsTest, ReportSectionLoadsAfterFoldersAndSavesAfterOptions)
    {
        QStringList log;
        RecordingSection section(log, audit);
        settings.SetReportSection(&section);
        settings.LoadIni();
        settings.SaveIni();
        EXPECT_EQ(log, (QStringList { "section load", "section save after Options.UsePartTimePlaner" }));
        EXPECT_TRUE(audit.Records.last().Msg.startsWith("Setting Expenses.ForeignCurrency "));
    }

    // The interval goes under the current user and the last login under the Windows user. After
    // switching to carol the interval reads as its default 0, and neither write is audited.
    TEST_F(SettingsTest, UserSettingsAreUserScoped)
    {
        settings.SaveUserSettings(2, "bob");
        EXPECT_EQ(store.ReadControlInteger("Display", "Intervall", 0, csCurrentUser), 2);
        EXPECT_EQ(store.ReadControlString("LastLogin", "User", "", csCurrentWindowsUser), "bob");
        store.SetCurrentUserName("carol");
        EXPECT_EQ(store.ReadControlInteger("Display", "Intervall", 0, csCurrentUser), 0);
        EXPECT_TRUE(audit.Records.isEmpty());
    }

    // Each change puts the new folder, ending in "/", in DBSLPath and shifts the older ones down a
    // slot. A file name with no folder writes an empty DBSLPath: reading it with a default of "x"
    // returns "", which shows the key exists.
    TEST_F(SettingsTest, RecentFoldersRotate)
    {
        ini.WriteString("DBSLPath", "/A");
        settings.SaveDBChange("/B/Horalog.sdb", "/A");
        settings.SaveDBChange("/C/Horalog.sdb", "/B");
        EXPECT_EQ(ini.ReadString("DBSLPath"), "/C/");
        EXPECT_EQ(ini.ReadString("DBSLPath1"), "/B/");
        EXPECT_EQ(ini.ReadString("DBSLPath2"), "/A/");
        settings.LoadIni();
        EXPECT_EQ(settings.RecentDBFolders, (QStringList { "/C/", "/B/", "/A/" }));
        TProgramSettings::SaveDBChange(ini, "Horalog.sdb", "/C");
        EXPECT_EQ(ini.ReadString("DBSLPath", "x"), "");
    }

    // The service program writes folders with a final "/": written the same way
    // here, one folder fills one slot of the history.
    TEST_F(SettingsTest, OneFolderFillsOneHistorySlot)
    {
        // Cases: reopening the top folder changes nothing; a folder from slot 1 moves to the top;
        // "/C//" and slash-less entries are made to end in one "/"; a full history drops its
        // oldest entry; and "x/../y" is resolved to "/data/y/".
        const struct {
            const char* path; // DBSLPath, DBSLPath1, DBSLPath2 before
            const char* path1;
            const char* path2;
            const char* newFile;
            const char* oldPath;
            const char* after[3];
        } cases[] = {
            { "/A/", "", "", "/B/Horalog.sdb", "/A", { "/B/", "/A/", "" } },
            { "/A/", "/B/", "", "/A/Horalog.sdb", "/A", { "/A/", "/B/", "" } },
            { "/B/", "/A/", "/C/", "/A/Horalog.sdb", "/B", { "/A/", "/B/", "/C/" } },
            { "/B", "/A", "/C/", "/C//Horalog.sdb", "/B/", { "/C/", "/B/", "/A/" } },
            { "/A/", "/B/", "/C/", "/D/Horalog.sdb", "/A", { "/D/", "/A/", "/B/" } },
            { "/data/x/", "", "", "/data/x/../y/Horalog.sdb", "/data/x", { "/data/y/", "/data/x/", "" } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.newFile);
            ini.WriteString("DBSLPath", c.path);
            ini.WriteString("DBSLPath1", c.path1);
            ini.WriteString("DBSLPath2", c.path2);
            settings.SaveDBChange(c.newFile, c.oldPath);
            EXPECT_EQ(ini.ReadString("DBSLPath"), c.after[0]);
            EXPECT_EQ(ini.ReadString("DBSLPath1"), c.after[1]);
            EXPECT_EQ(ini.ReadString("DBSLPath2"), c.after[2]);
        }
        // Files written before keep working: a folder written both ways shows once.
        ini.WriteString("DBSLPath", "/A/");
        ini.WriteString("DBSLPath1", "/A");
        ini.WriteString("DBSLPath2", "/B");
        settings.LoadIni();
        EXPECT_EQ(settings.RecentDBFolders, (QStringList { "/A/", "/B" }));
    }

    // Evening minus morning, rounded to the nearest hour and never less than 1: 8→8 and 9→8 both
    // give 1, 9.5 h gives 10, 9.4 h gives 9, and 0→24 gives 24.
    TEST(SettingsHelpers, GetHours)
    {
        test::TRecordingAudit audit;
        // GetHours uses only the two time fields; the database, store and ini are needed just to
        // build the settings object.
        TDatabase db;
        TControlStore store(db, audit);
        TIniFile ini("/nonexistent/Horalog.ini");
        TProgramSettings s(store, ini);
        const struct {
            double morning, evening;
            int hours;
        } cases[] = {
            { 8, 17, 9 },
            { 8, 8, 1 },
            { 9, 8, 1 },
            { 8, 17.5, 10 },
            { 8, 17.4, 9 },
            { 0, 24, 24 },
        };
        for (const auto& c : cases) {
            s.MorningTime = c.morning / 24;
            s.EveningTime = c.evening / 24;
            EXPECT_EQ(s.GetHours(), c.hours) << c.morning << "-" << c.evening;
        }
    }

    // Splitting follows comma-text rules: commas and unquoted spaces separate items, a quoted item
    // may hold commas and spaces, "" inside quotes stands for one quote, a trailing comma adds an
    // empty item, and empty text gives an empty list.
    TEST(SettingsHelpers, CommaText)
    {
        const struct {
            const char* text;
            QStringList list;
        } cases[] = {
            { "\"CHF=1\",\"USD=0,9\",\"EUR=0,95\"", { "CHF=1", "USD=0,9", "EUR=0,95" } },
            { "a b,c", { "a", "b", "c" } },
            { "\"say \"\"hi\"\"\", x", { "say \"hi\"", "x" } },
            { "a,", { "a", "" } },
            { "", {} },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(TProgramSettings::CommaTextToList(c.text), c.list);
        }
        const QStringList list { "CHF=1", "with space", "q\"uote", "com,ma" };
        // Items with a space, a quote or a comma are quoted, with inner quotes doubled, and
        // splitting the result gives the original list back.
        EXPECT_EQ(TProgramSettings::ListToCommaText(list), "CHF=1,\"with space\",\"q\"\"uote\",\"com,ma\"");
        EXPECT_EQ(TProgramSettings::CommaTextToList(TProgramSettings::ListToCommaText(list)), list);
        bool ok = true;
        // A decimal comma is accepted, so "0,9" gives 0.9; text that is not a number returns 0 and
        // sets ok to false.
        EXPECT_DOUBLE_EQ(TProgramSettings::CurrencyRate("USD=0,9", &ok), 0.9);
        EXPECT_TRUE(ok);
        EXPECT_DOUBLE_EQ(TProgramSettings::CurrencyRate("USD=x", &ok), 0.0);
        EXPECT_FALSE(ok);
        // The list keeps a rate in one form whatever the locale.
        {
            // The German locale uses a decimal comma, so a dot here shows CurrencyItem ignores the
            // locale. The saved default is put back so that later tests are unaffected.
            const QLocale saved;
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
            EXPECT_EQ(TProgramSettings::CurrencyItem("USD", 1000.5), "USD=1000.5");
            EXPECT_EQ(TProgramSettings::CurrencyItem("JPY", 0.006), "JPY=0.006");
            QLocale::setDefault(saved);
        }
        // The last path part is dropped: a bare file name gives "" and a file at the root gives
        // "/".
        EXPECT_EQ(TProgramSettings::FolderOfFile("/a/b/Horalog.sdb"), "/a/b");
        EXPECT_EQ(TProgramSettings::FolderOfFile("Horalog.sdb"), "");
        EXPECT_EQ(TProgramSettings::FolderOfFile("/Horalog.sdb"), "/");
    }

} // namespace
} // namespace hl
