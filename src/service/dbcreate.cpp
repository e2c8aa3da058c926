/*
 * Sets up a database file. CreateTables runs each table script and then the indexes, collecting
 * failures instead of stopping, and InstallDatabase adds a service user, optional demo data and
 * the Control rows. Progress and log messages go through the optional callbacks of
 * TCreationFeedback, each checked before use. In InstallDatabase the emptiness check runs before
 * InitControlTable writes Control rows, and the service user exists before the demo persons, so
 * CreateDemoData links it to one afterwards. Other helpers check an existing file, build the
 * created-info text from host, platform and user, and keep the database folder and its two
 * predecessors in the ini file.
 */
#include "service/dbcreate.h"

#include "cloud/helpers.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/encodings.h"
#include "core/rights.h"
#include "core/schema.h"
#include "core/users.h"
#include "crypto/wincrypto.h"
#include "platform/filemove.h"
#include "platform/inifile.h"
#include "platform/process.h"
#include "service/servicetexts.h"

#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QVariant>

#include <cerrno>

#include <unistd.h>

namespace hl {

using namespace svctext;

namespace {

    // Each name's position is its TTableName value and, in CreateTables, the index of the create
    // statement run for it, so both lists must keep the same order.
    const char* const kTableNames[kTableCount] = { "Cat", "CostGrp", "Journal", "Pers", "PTime", "STime", "Users",
        "Cost", "Expense", "Control", "Sync", "AuditTrail" };

    constexpr int kVersionMajor = 2;
    constexpr int kVersionMinor = 0;
    // Sixteen random bytes per generated id, stored Base64-encoded.
    constexpr int kDBIDBytes = 16;

    // Both feedback callbacks are optional; an empty std::function is skipped.
    void Log(const TCreationFeedback& f, const QString& msg)
    {
        if (f.Log)
            f.Log(msg);
    }

    void ProcessMessages(const TCreationFeedback& f)
    {
        if (f.ProcessMessages)
            f.ProcessMessages();
    }

    // The table an index or table statement works on: the word after " ON " or
    // after "CREATE TABLE ".
    QString TableOfStatement(const QString& sql)
    {
        static const QString on = QStringLiteral(" ON ");
        const qsizetype at = sql.indexOf(on, 0, Qt::CaseInsensitive);
        // Example: CREATE INDEX IxJour ON Journal(ActDate) gives Journal. Without " ON " the third
        // word is taken, so CREATE TABLE Cat(... gives Cat.
        const QString rest = at >= 0 ? sql.mid(at + on.size()) : sql.section(u' ', 2);
        return rest.section(u' ', 0, 0).section(u'(', 0, 0);
    }

    // The index a CREATE INDEX statement makes: the word before " ON ".
    QString IndexOfStatement(const QString& sql)
    {
        const qsizetype at = sql.indexOf(QStringLiteral(" ON "), 0, Qt::CaseInsensitive);
        // Example: CREATE INDEX IxJour ON Journal(ActDate) gives IxJour.
        return sql.left(at).section(u' ', -1);
    }

    struct TSaltedPassword {
        QString Hash;
        QString Salt;
    };

    // A fresh salt on each call, returned together with the hash in its encoded form.
    TSaltedPassword HashWithNewSalt(const QString& password)
    {
        TUserAuthentication auth;
        auth.GenerateNewSalt();
        return { auth.CalcHashWithSalt(password), auth.EncodedSalt() };
    }

    // Demo rows get sync ids in the PUSHID form, while the migration uses the FBID form.
    QString NewPushId() { return TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::PUSHID); }

    // Inserts one row; table and column names are this program's own texts, the
    // values are bound.
    void InsertDemoRow(TDatabase& db, const QString& table, const QString& columns, const QVariantList& values)
    {
        QStringList marks;
        for (qsizetype i = 0; i < values.size(); ++i)
            marks << QStringLiteral("?");
        TStatement st(db, QStringLiteral("INSERT INTO %1(%2) VALUES (%3)").arg(table, columns, marks.join(u',')));
        int i = 1;
        for (const QVariant& v : values)
            st.bind(i++, v);
        st.exec();
    }

    // The demo amounts are written for a currency with two decimals.
    qint64 DemoAmount(double value) { return Round(value * 100.0); }

} // namespace

// table must be a TTableName below kTableCount; the index is not checked.
QString TableNames(TTableName table) { return QString::fromLatin1(kTableNames[table]); }

bool CreateTables(TDatabase& db, const TCreationFeedback& feedback, QString* firstError)
{
    if (feedback.RaiseProgressMax)
        feedback.RaiseProgressMax(13);
    QStringList failed;
    const QStringList& statements = CreateTableStatements();
    for (int t = 0; t < kTableCount; ++t) {
        const QString name = TableNames(static_cast<TTableName>(t));
        Log(feedback, sCreateTable + name);
        ProcessMessages(feedback);
        try {
            db.execScript(statements.value(t));
        } catch (const EDatabaseError& e) {
            // A failing table is logged and recorded, and the loop goes on with the next one; only
            // the first error's message reaches firstError.
            Log(feedback, sCreateTableError.arg(name, e.message()));
            if (failed.isEmpty() && firstError)
                *firstError = e.message();
            failed << name;
        }
        if (feedback.SetProgress)
            feedback.SetProgress(12);
        ProcessMessages(feedback);
    }
    // The indexes that the desktop program's queries rely on; a table that
    // failed has been reported already.
    for (const QString& sql : CreateIndexStatements()) {
        const QString table = TableOfStatement(sql);
        if (failed.contains(table))
            continue;
        try {
            db.execScript(sql);
        } catch (const EDatabaseError& e) {
            Log(feedback, sCreateIndexError.arg(IndexOfStatement(sql), table, e.message()));
            if (failed.isEmpty() && firstError)
                *firstError = e.message();
            // An index error also marks its table as failed, so later indexes on that table are
            // skipped and the result is false.
            failed << table;
        }
    }
    // True only when every table and every attempted index was created.
    return failed.isEmpty();
}

QString DatabaseFileFault(const QString& fileName)
{
    try {
        // An empty result means no fault; a missing file gives the system text for ENOENT without
        // opening anything.
        if (!QFileInfo(fileName).isFile())
            return SystemErrorText(ENOENT);
        TDatabase db;
        // Opened read-only, so the check never creates or changes the file.
        db.open(fileName, TDatabase::OpenMode::ReadOnly);
        const auto check = db.scalar(QStringLiteral("PRAGMA quick_check"));
        const QString result = check ? check->toString() : QString();
        // quick_check returns the single word ok for a sound file; any other result is passed on
        // in the message.
        if (result != QLatin1String("ok"))
            return sQuickCheckFailed.arg(result);
        // A file that passes the check but has no Version row in Control is still reported.
        if (!db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Version'")))
            return sNoVersionRow;
        return {};
    } catch (const EDatabaseError& e) {
        // Any database error, including one from opening, becomes the returned text.
        return e.message();
    }
}

QString GetComputerNameStr() { return GetComputerName(); }

QString GetPlatformName()
{
#if defined(Q_OS_ANDROID)
    QString name = QStringLiteral("Android");
#elif defined(Q_OS_IOS)
    QString name = QStringLiteral("iOS");
#elif defined(Q_OS_MACOS)
    QString name = QStringLiteral("MAC");
#elif defined(Q_OS_WIN)
    QString name = QStringLiteral("Win");
#elif defined(Q_OS_LINUX)
    QString name = QStringLiteral("Linux");
#else
    QString name = QStringLiteral("?Platform");
#endif
    // Example: an x86_64 build on Linux gives Linux-64, and an arm64 build on macOS gives
    // MAC-ARM64; the architecture is that of the build, not of the running machine.
    const QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("arm64"))
        name += QStringLiteral("-ARM64");
    else if (arch.startsWith(QLatin1String("arm")))
        name += QStringLiteral("-ARM32");
    else if (QSysInfo::WordSize == 64)
        name += QStringLiteral("-64");
    else
        name += QStringLiteral("-32");
    return name;
}

QString UserNameWithFallback(const QString& accountName, const QString& environmentUser, unsigned userId)
{
    // The first non-empty source wins; with neither name, the numeric id is used, so 1000 gives
    // "1000".
    if (!accountName.isEmpty())
        return accountName;
    if (!environmentUser.isEmpty())
        return environmentUser;
    return QString::number(userId);
}

QString ServiceWindowsUserName()
{
    return UserNameWithFallback(GetWindowsUserName(), qEnvironmentVariable("USER"), ::geteuid());
}

QString CreatedInfo(const QDateTime& now)
{
    return sCreatedInfo.arg(
        QLocale().toString(now, sCreatedTimeFormat), GetComputerNameStr(), GetPlatformName(), ServiceWindowsUserName());
}

void InitControlTable(TDatabase& db, const TCreationFeedback& feedback, const IClock& clock, const QString& createdInfo)
{
    const QString version = QStringLiteral("%1.%2").arg(kVersionMajor).arg(kVersionMinor);
    // Version is always overwritten, so running this on an older database stamps it 2.0.
    db.exec(QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal) VALUES('Version', ?)"), { version });
    Log(feedback, sVersionInstalled.arg(kVersionMajor));

    // Each installation needs its own id from the start: the first open may
    // find a full or read-only disk and could not write one then.
    const QString systemId = TWinCrypto::BytesToBase64(TWinCrypto::RandomBinary(kDBIDBytes));
    // The UPDATE runs only when the INSERT added nothing, and it fills a SystemID row that exists
    // but is empty; an existing non-empty id is kept. The message is logged when either statement
    // changed a row.
    if (db.exec(QStringLiteral("INSERT OR IGNORE INTO Control(CtrlName, CtrlVal) VALUES('SystemID', ?)"), { systemId })
            > 0
        || db.exec(QStringLiteral("UPDATE Control SET CtrlVal=? WHERE CtrlName='SystemID' AND IFNULL(CtrlVal, '')=''"),
               { systemId })
            > 0)
        Log(feedback, sSystemIdReset);

    const QString dbid = TWinCrypto::BytesToBase64(TWinCrypto::RandomBinary(kDBIDBytes));
    // DBID is only inserted when absent and never replaced.
    if (db.exec(QStringLiteral("INSERT OR IGNORE INTO Control(CtrlName, CtrlVal) VALUES('DBID', ?)"), { dbid }) > 0)
        Log(feedback, sDatabaseIdSet.arg(dbid));

    const QString info = createdInfo.isEmpty() ? CreatedInfo(clock.Now()) : createdInfo;
    // DBCreated is written once. When it already exists, the text goes to DBUpdated instead, which
    // is also inserted only when absent.
    if (db.exec(QStringLiteral("INSERT OR IGNORE INTO Control(CtrlName, CtrlVal) VALUES('DBCreated', ?)"), { info })
        == 0)
        db.exec(QStringLiteral("INSERT OR IGNORE INTO Control(CtrlName, CtrlVal) VALUES('DBUpdated', ?)"), { info });
}

bool IsDatabaseEmpty(TDatabase& db)
{
    // Every table named in kTableNames is counted; a row in any of them, Control included, makes
    // the database non-empty.
    for (int t = 0; t < kTableCount; ++t) {
        const auto n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(TableNames(static_cast<TTableName>(t))));
        if (n && n->toLongLong() > 0)
            return false;
    }
    return true;
}

namespace {
    constexpr int kServicePerson = 1;
    // Person ids start at 1.
    constexpr int kNoPerson = 0;

    // Person 1 when that row exists, else 0.
    int ServicePerson(TDatabase& db)
    {
        TStatement pers(db, QStringLiteral("SELECT 1 FROM Pers WHERE PersID = ?"));
        pers.bind(1, kServicePerson);
        return pers.step() ? kServicePerson : kNoPerson;
    }
} // namespace

void CreateServiceUser(TDatabase& db, const TCreationFeedback& feedback)
{
    bool fullAccess = false;
    bool serviceExists = false;
    {
        // The block ends this statement before the Users writes below.
        TStatement users(db, QStringLiteral("SELECT UserName, KeyBit FROM Users"));
        while (users.step()) {
            // Any user with kAllRights counts, whatever its name.
            if (users.int64(1) == kAllRights)
                fullAccess = true;
            if (users.text(0) == kServiceUserName)
                serviceExists = true;
        }
    }
    // With such a user present, nothing is changed, not even the service user's password.
    if (fullAccess) {
        Log(feedback, sFullAccessExists);
        return;
    }
    const TSaltedPassword pw = HashWithNewSalt(kServiceUserPassword);
    // The first person when there is one; a new database has none yet, and
    // its user names none rather than one that does not exist.
    const int person = ServicePerson(db);
    // An existing service user without full rights gets a new password hash, full rights and its
    // person reset.
    if (serviceExists)
        db.exec(QStringLiteral("UPDATE Users SET PassHash=?, PassSalt=?, KeyBit=?, PersID=? WHERE UserName=?"),
            { pw.Hash, pw.Salt, kAllRights, person, kServiceUserName });
    else
        db.exec(QStringLiteral("INSERT INTO Users(UserName, PassHash, PassSalt, KeyBit, PersID) VALUES(?, ?, ?, ?, ?)"),
            { kServiceUserName, pw.Hash, pw.Salt, kAllRights, person });
    Log(feedback, sUserCreated.arg(kServiceUserName, kServiceUserPassword));
    // Preselects the service user for the next login.
    db.exec(QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal) VALUES('LastLogin.User', ?)"),
        { kServiceUserName });
}

namespace {

    struct TDemoUser {
        const char* Name;
        const char* Password;
        int KeyBit;
        int PersId;
    };
    // PersId refers to the ids in kDemoPersons.
    const TDemoUser kDemoUsers[] = { { "TEST", "kezu", 11141151, 2 }, { "USER", "rabo", 13876919, 1 } };

    struct TDemoCat {
        int Id;
        const char* Text;
        const char* Short;
    };
    const TDemoCat kDemoCats[] = { { 1, "Sales", "Sal" }, { 2, "Developement", "RnD" }, { 3, "Accounting", "Acc" },
        { 4, "Testing", "VnV" }, { 5, "Documentation", "Doc" }, { 6, "Others", "Etc" } };

    struct TDemoGroup {
        int Id;
        const char* Name;
        int Parent;
    };
    // Parent 0 puts a group at the top level; group 4 sits under group 3.
    const TDemoGroup kDemoGroups[]
        = { { 1, "Administration", 0 }, { 2, "Products", 0 }, { 3, "Marketing", 0 }, { 4, "Exhibition", 3 } };

    struct TDemoCost {
        int Id;
        const char* Name;
        int Color;
        int GroupId;
        int Attrib;
    };
    // GroupId refers to the ids in kDemoGroups; cost centers 6 and 7 belong to group 4.
    const TDemoCost kDemoCosts[] = { { 1, "Holiday", 0, 1, 1 }, { 2, "Accounts", 32768, 1, 0 },
        { 3, "Education", 65280, 1, 0 }, { 4, "Product Alpha", 255, 2, 0 }, { 5, "Product Beta", 33023, 2, 0 },
        { 6, "International Congress Basel", 1644448, 4, 0 }, { 7, "Zurich Trade Fair", 16776960, 4, 0 },
        { 8, "Publicity", 16711680, 3, 0 } };

    struct TDemoPers {
        int Id;
        const char* First;
        const char* Last;
        const char* Number;
        int Style;
    };
    const TDemoPers kDemoPersons[]
        = { { 1, "Marek", "Holtby", "123.45.678.901", 5 }, { 2, "Ivo", "Brandel", "444.55.6666.777", 3 } };

    // One journal or expense line of the demo week. Journal: Start, Pers, Cost,
    // End, Time100Min, Text, Cat. Expense: Pers, Cost, BelegNo, Text, Typ,
    // Amount, Param1, Param2, Param3, Param4.
    struct TDemoEntry {
        int Day;
        bool Expense;
        // A to E hold different columns for the two kinds, as listed above; F is the category of a
        // journal line and the Typ of an expense.
        int A, B, C, D, E;
        const char* Text;
        int F;
        double Amount, Param2, Param3;
        int Param1;
        const char* Param4;
    };
    // Journal lines leave the amount fields zero and Param4 empty.
    constexpr TDemoEntry J(int day, int start, int pers, int cost, int end, int dur, const char* text, int cat)
    {
        return { day, false, start, pers, cost, end, dur, text, cat, 0, 0, 0, 0, "" };
    }
    constexpr TDemoEntry X(int day, int pers, int cost, int beleg, const char* text, int typ, double amount, int p1,
        double p2, double p3, const char* p4)
    {
        // The arguments come in column order, with p1 before p2, while the struct stores Param1
        // after Param3.
        return { day, true, pers, cost, beleg, 0, 0, text, typ, amount, p2, p3, p1, p4 };
    }
    // Each journal line's duration equals end minus start, which is how the migration derives
    // Time100Min: 120000 - 80000 = 40000.
    const TDemoEntry kDemoWeek[] = {
        J(0, 80000, 1, 5, 120000, 40000, "Planung Project 2000", 2),
        J(0, 130000, 1, 8, 160000, 30000, "Unit-Test Reporting", 4),
        J(0, 160000, 1, 4, 180000, 20000, "Evaluation books for software architecture", 5),
        J(0, 75000, 2, 5, 120000, 45000, "Prototype development study Alpha-3", 2),
        J(0, 135000, 2, 6, 170000, 35000, "Discussion with exhibition managemenet", 1),
        X(0, 2, 6, 543, "Journey to Basel and back", 2, 75.00, 0, 0.75, 100, "km"),
        J(1, 80000, 1, 5, 120000, 40000, "Conclusion work project A5", 2),
        J(1, 130000, 1, 4, 170000, 40000, "Test component beta", 4),
        J(1, 80000, 2, 7, 120000, 40000, "Concept of exhibition stand for Horalog", 1),
        J(1, 135000, 2, 4, 180000, 45000, "Creation of requirements documentation for drive unit X1000", 1),
        X(1, 1, 5, 544, "Print costs for conclusion report", 1, 15.00, 5, 3.00, 0, ""),
        J(2, 90000, 1, 2, 170000, 80000, "Budget planning with consultant Olaf Reiter from Quorvant Ltd", 3),
        J(2, 90000, 2, 1, 170000, 80000, "Vacation", 6),
        X(2, 1, 2, 545, "Lunch with Mr. Lindqvist (trustee)", 0, 103.50, 0, 0, 0, ""),
        J(3, 85000, 1, 3, 120000, 35000, "Factory tour with apprentice Jonas", 6),
        J(3, 130000, 1, 2, 180000, 50000, "Accounting year-end closing", 3),
        J(3, 90000, 2, 1, 170000, 80000, "Vacation", 6),
        X(3, 1, 3, 546, "Start gift for Jonas", 0, 36.50, 0, 0, 0, ""),
        J(4, 80000, 1, 8, 180000, 100000, "Negotiations with Kelbro Plus Ltd, London", 1),
        J(4, 90000, 2, 1, 120000, 30000, "Vacation", 6),
        X(4, 1, 8, 547, "Journey to London and back", 2, 262.50, 0, 0.75, 350, "km"),
        X(4, 1, 8, 548, "Lunch at Swiss Conference Center", 3, 42.85, 0, 29.35, 1.46, "EUR"),
    };

    struct TDemoPlan {
        int PersId;
        int Days[7];
    };
    // PersId -1 is the id the migration also writes for the default plan; person 2 gets a plan of
    // its own.
    const TDemoPlan kDemoPlans[]
        = { { -1, { 80000, 80000, 80000, 80000, 80000, 0, 0 } }, { 2, { 80000, 80000, 80000, 80000, 40000, 0, 0 } } };

    QString U(const char* s) { return QString::fromUtf8(s); }

} // namespace

void CreateDemoData(TDatabase& db, const TCreationFeedback& feedback, const IClock& clock)
{
    Log(feedback, sDemoBuilt);
    ProcessMessages(feedback);

    // All demo rows are written in one transaction that is committed at the end.
    TTransaction tr(db);
    for (const TDemoUser& u : kDemoUsers) {
        const TSaltedPassword pw = HashWithNewSalt(U(u.Password));
        InsertDemoRow(db, QStringLiteral("Users"), QStringLiteral("UserName,PassHash,PassSalt,KeyBit,PersId"),
            { U(u.Name), pw.Hash, pw.Salt, u.KeyBit, u.PersId });
    }
    for (const TDemoCat& c : kDemoCats)
        InsertDemoRow(db, QStringLiteral("Cat"), QStringLiteral("CatID,CatText,ShortText,SyncID"),
            { c.Id, U(c.Text), U(c.Short), NewPushId() });
    for (const TDemoGroup& g : kDemoGroups)
        InsertDemoRow(db, QStringLiteral("CostGrp"), QStringLiteral("GroupID,GroupName,Parent,SyncID"),
            { g.Id, U(g.Name), g.Parent, NewPushId() });
    for (const TDemoCost& c : kDemoCosts)
        InsertDemoRow(db, QStringLiteral("Cost"), QStringLiteral("CostID,CostName,Color,GroupID,Attrib,SyncID"),
            { c.Id, U(c.Name), c.Color, c.GroupId, c.Attrib, NewPushId() });
    for (const TDemoPers& p : kDemoPersons)
        InsertDemoRow(db, QStringLiteral("Pers"), QStringLiteral("PersID,FirstName,LastName,ID,Style,SyncID"),
            { p.Id, U(p.First), U(p.Last), U(p.Number), p.Style, NewPushId() });
    // The service user, written before the persons were, takes the first one.
    db.exec(QStringLiteral("UPDATE Users SET PersID=? WHERE UserName=? AND PersID=?"),
        { kServicePerson, kServiceUserName, kNoPerson });

    QDate monday = clock.Now().date();
    // Example: on a Thursday (4) this goes back 3 days and on a Sunday (7) back 6, so the demo
    // week is the current week starting Monday.
    monday = monday.addDays(1 - monday.dayOfWeek()); // dayOfWeek: Monday is 1
    for (const TDemoEntry& e : kDemoWeek) {
        // Day offsets 0 to 4 place the entries Monday to Friday.
        const int actDate = DateToDayNo(monday.addDays(e.Day));
        // Amount and Param2 are stored in hundredths, so 262.50 becomes 26250; Param3 keeps its
        // real value.
        if (e.Expense)
            InsertDemoRow(db, QStringLiteral("Expense"),
                QStringLiteral("ActDate,PersId,CostId,BelegNo,Text,Typ,Amount,Param1,Param2,Param3,Param4"),
                { actDate, e.A, e.B, e.C, U(e.Text), e.F, DemoAmount(e.Amount), e.Param1, DemoAmount(e.Param2),
                    e.Param3, U(e.Param4) });
        else
            InsertDemoRow(db, QStringLiteral("Journal"),
                QStringLiteral("ActDate,StartTime,PersID,CostId,EndTime,Time100Min,Text,CatId"),
                { actDate, e.A, e.B, e.C, e.D, e.E, U(e.Text), e.F });
    }
    for (const TDemoPlan& p : kDemoPlans) {
        QVariantList values { p.PersId };
        for (int d : p.Days)
            values << d;
        InsertDemoRow(db, QStringLiteral("PTime"), QStringLiteral("PersId,Day0,Day1,Day2,Day3,Day4,Day5,Day6"), values);
    }
    tr.commit();
}

QString ReadDBPathFromIni(const QString& iniFileName)
{
    const TIniFile ini(iniFileName.isEmpty() ? HoralogIniFileName() : iniFileName);
    // A missing key gives the default folder; a key that exists but is empty gives an empty path.
    if (!ini.ValueExists(QStringLiteral("DBSLPath")))
        return DefaultDatabaseFolder();
    return ini.ReadString(QStringLiteral("DBSLPath"));
}

void SaveDBPathToIni(const QString& databaseFileName, const QString& iniFileName)
{
    TIniFile ini(iniFileName.isEmpty() ? HoralogIniFileName() : iniFileName);
    // The folder keeps its trailing slash: /data/hl/time.db gives /data/hl/, and a name without a
    // slash gives an empty folder.
    const QString folder = databaseFileName.left(databaseFileName.lastIndexOf(u'/') + 1);
    const QString current = ini.ReadString(QStringLiteral("DBSLPath"));
    // Only a changed folder shifts the history: DBSLPath1 moves to DBSLPath2, and the current path
    // moves to DBSLPath1.
    if (current != folder) {
        ini.WriteString(QStringLiteral("DBSLPath2"), ini.ReadString(QStringLiteral("DBSLPath1")));
        ini.WriteString(QStringLiteral("DBSLPath1"), current);
        ini.WriteString(QStringLiteral("DBSLPath"), folder);
    }
    // Written on every call, whether or not the path changed.
    ini.WriteString(QStringLiteral("InstallFlag"), QStringLiteral("0"));
}

void InstallDatabase(TDatabase& db, bool withDemo, const IClock& clock, const TCreationFeedback& feedback)
{
    CreateTables(db, feedback);
    // Checked before InitControlTable, whose Control rows would make every database look used.
    if (IsDatabaseEmpty(db)) {
        CreateServiceUser(db, feedback);
        if (withDemo)
            CreateDemoData(db, feedback, clock);
    } else {
        Log(feedback, sDatabaseHasData);
    }
    // Runs for new and existing databases alike, adding any missing ids and the created or updated
    // info.
    InitControlTable(db, feedback, clock);
}

void InstallDatabaseFile(const QString& fileName, bool withDemo, const IClock& clock, const TCreationFeedback& feedback)
{
    TDatabase db;
    // Creates the file when it does not exist.
    db.open(fileName, TDatabase::OpenMode::ReadWriteCreate);
    InstallDatabase(db, withDemo, clock, feedback);
    db.close();
}

} // namespace hl
