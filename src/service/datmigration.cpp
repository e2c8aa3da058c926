/*
 * Reads each version-1 Paradox table of one folder row by row and writes the rows to the new
 * database through one prepared insert per table, giving every row a new id and, in some tables, a
 * fresh sync id. The old ids are recorded in TIdMap members so that later tables can translate
 * their references. This fixes the order in MigrateFrom: categories, then persons, users and
 * plans, then groups and cost centers, then journal and expenses. Times and amounts become scaled
 * integers, and the registry and VERS.DB settings become Control rows at the end. fCurrentTable
 * follows the open file so that a read error can name it.
 */
#include "service/datmigration.h"

#include "cloud/helpers.h"
#include "core/db.h"
#include "core/encodings.h"
#include "core/users.h"
#include "platform/inifile.h"
#include "platform/registry.h"
#include "service/paradox.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace hl {

namespace {

    // The registry path of the old settings; MigrateSettings converts it to a section with
    // TRegistryReader::SectionOf and opens subkeys below it.
    const QString sRegistryKey = QStringLiteral("\\Software\\Vollmark Business Solution\\Hora Log");
    // Dividing a time field's milliseconds by this gives units: 28,800,000 ms (08:00) / 360 =
    // 80,000.
    constexpr qint64 kMsPerUnit = 360; // 86,400,000 ms a day / 240,000 units a day

    // Wraps a text in single quotes for the log and doubles any quote inside it, so it's becomes
    // 'it''s'.
    QString Quoted(const QString& text)
    {
        QString t = text;
        t.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + t + QLatin1Char('\'');
    }

    // Log form of a mapped id: the number, or NULL when the old id has no new one.
    QString IdText(const std::optional<qint64>& id) { return id ? QString::number(*id) : QStringLiteral("NULL"); }

    // Bind form of a mapped id: an empty QVariant when the old id is unknown.
    QVariant IdValue(const std::optional<qint64>& id) { return id ? QVariant(*id) : QVariant(); }

    // The fields of a version-1 table, looked up once by name (ignoring case).
    class TFields {
    public:
        // Holds a reference to the reader, so the TParadox must outlive this object; the table
        // name is used only in the error text.
        TFields(const TParadox& px, const QString& table)
            : fPx(px)
            , fTable(table)
        {
        }
        // Each Migrate method resolves all of its fields before its loop starts. A missing field
        // therefore throws EParadoxError, naming the field and the table, before any row of that
        // table is written.
        int operator()(const char* name) const
        {
            const int i = fPx.FieldIndex(QString::fromLatin1(name));
            if (i < 0)
                throw EParadoxError(QStringLiteral("Field %1 missing in %2").arg(QString::fromLatin1(name), fTable));
            return i;
        }

    private:
        const TParadox& fPx;
        QString fTable;
    };

    // Number and currency fields are read as doubles; every other type is read as an integer.
    bool IsFloatField(const TParadox& px, int fld)
    {
        const int typ = px.Fields().at(fld).Typ;
        return typ == TParadox::ftNumber || typ == TParadox::ftCurrency;
    }

    // A stored number times a factor, rounded: number fields as reals, the others
    // as integers.
    qint64 Scaled(const TParadox& px, int fld, int factor)
    {
        // Example: a number field holding 1.5 with factor 10 gives Round(15.0) = 15, and an
        // integer field holding 7 gives 70.
        if (IsFloatField(px, fld))
            return Round(px.FieldAsFloat(fld) * factor);
        return px.FieldAsInteger(fld) * factor;
    }

    double RealOf(const TParadox& px, int fld)
    {
        return IsFloatField(px, fld) ? px.FieldAsFloat(fld) : static_cast<double>(px.FieldAsInteger(fld));
    }

    // A time of day in 1/10000 hour. Time fields hold milliseconds since
    // midnight; an end at midnight (0) is the end of the day.
    qint64 TimeToInt(const TParadox& px, int fld, bool isEnd)
    {
        // Only fields of type ftTime are converted from milliseconds; other types are taken as
        // already being in units.
        qint64 units = px.FieldAsInteger(fld);
        if (px.Fields().at(fld).Typ == TParadox::ftTime)
            units = Round(static_cast<double>(units) / kMsPerUnit);
        // Only an end time is moved. A start at 0 stays at midnight, while an end of 0 becomes
        // kUnitsPerDay so that start..end stays non-negative.
        if (isEnd && units == 0)
            return kUnitsPerDay;
        return units;
    }

    void BindAll(TStatement& st, const QList<QVariant>& values)
    {
        // Parameters are numbered from 1, so value i goes to placeholder i + 1; values must be
        // given in column order.
        for (int i = 0; i < values.size(); ++i)
            st.bind(i + 1, values.at(i));
    }

    // Produces one ? per column. For example, Cat with CatId,CatText gives INSERT INTO
    // Cat(CatId,CatText) VALUES (?,?); verb lets a caller use INSERT OR REPLACE instead.
    QString InsertSql(const QString& table, const QStringList& columns, const QString& verb = QStringLiteral("INSERT"))
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        return QStringLiteral("%1 INTO %2(%3) VALUES (%4)")
            .arg(verb, table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }

} // namespace

const QStringList& V1TableFiles()
{
    // Ten files, in the letter case the checks report; the migration itself opens them through
    // FindFileIgnoringCase with its own spelling.
    static const QStringList files = { QStringLiteral("Vers.DB"), QStringLiteral("Groups.DB"),
        QStringLiteral("UserTab.DB"), QStringLiteral("JourTab.DB"), QStringLiteral("PersTab.DB"),
        QStringLiteral("CostTab.DB"), QStringLiteral("ExpTab.DB"), QStringLiteral("WorkTab.DB"),
        QStringLiteral("PTimeTab.DB"), QStringLiteral("STimeTab.DB") };
    return files;
}

QString FindFileIgnoringCase(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    const QString exact = dir.filePath(fileName);
    // The exact name is tried first, which finds the file without listing the folder whenever the
    // case already matches.
    if (QFileInfo(exact).isFile())
        return exact;
    // Hidden and system files are listed too. If several entries differ only in case, the first
    // one in the listing wins.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

TDatMigration::TDatMigration(QString registryFileName)
    : fRegistryFileName(std::move(registryFileName))
{
}

TDatMigration::~TDatMigration() = default;

void TDatMigration::LogMsg(TClassType cl, const QString& text)
{
    // The log callback receives the class name as a prefix to the text, while the debug sender
    // gets class and text as separate arguments.
    const QString line = TGlobalHelper::ClassToString(cl) + QLatin1Char(':') + text;
    if (TGlobalDebugSender* sender = GlobalDebugSender())
        sender->OutputDebugStr(cl, QStringLiteral("TDatMigration"), text);
    if (fLog)
        fLog(line);
}

std::unique_ptr<TParadox> TDatMigration::OpenParadoxTable(const QString& fileName)
{
    auto px = std::make_unique<TParadox>();
    // When no file matches, the expected path is still used, so the error from Open names the file
    // that was looked for.
    const QString found = FindFileIgnoringCase(fDBPath, fileName);
    // Set before Open, so an exception from Open itself is attributed to this table by
    // MigrateFrom.
    fCurrentTable = found.isEmpty() ? fDBPath + fileName : found;
    px->SetTableName(fCurrentTable);
    px->Open();
    LogMsg(ctInfo, px->TableInfo());
    return px;
}

void TDatMigration::MigrateFrom(const QString& dbPath, TDatabase& db, const TLog& log)
{
    fDBPath = dbPath;
    // Appends a separator so that file names can be concatenated: /old/data becomes /old/data/. An
    // empty path stays empty, and names then resolve against the current directory.
    if (!fDBPath.isEmpty() && !fDBPath.endsWith(QLatin1Char('/')) && !fDBPath.endsWith(QDir::separator()))
        fDBPath += QLatin1Char('/');
    fDb = &db;
    fLog = log;
    // Every map is rebuilt on each call, so one object can migrate several folders in turn.
    fWCatInd = {};
    // Entry 0 of the person, group and cost maps holds 0: an old id 0 stays 0.
    fPersInd = {};
    // This makes the first real person get new id 1, matching the row counters that start at 1.
    fPersInd.Append(0);
    // Copies of the same one-entry map, so groups and cost centers also number from 1 and map old
    // id 0 to 0.
    fGroupInd = fPersInd;
    fCostInd = fPersInd;

    // All-or-nothing, also inside a transaction of the caller (then a savepoint).
    TTransaction transaction(db);
    // Empty until the first table opens, so an error before that point is rethrown unchanged.
    fCurrentTable.clear();
    // Each step reads maps filled by earlier steps. Persons come before users, plans, journal and
    // expenses; groups before cost centers; categories and cost centers before the journal.
    try {
        MigrateWorkTab();
        MigratePersTab();
        MigrateUserTab();
        MigratePTimeTab();
        MigrateSTimeTab();
        MigrateGroups();
        MigrateCostTab();
        MigrateJourTab();
        MigrateExpTab();
        fCurrentTable.clear();
    } catch (const EDatabaseError&) {
        // Database errors already describe themselves and pass through unchanged.
        throw;
    } catch (const std::exception& e) {
        // A damaged table is known by its file; the reader's own text often
        // does not say which one it was reading.
        const QString text = QString::fromUtf8(e.what());
        // A message that already contains the file path, or one raised before any table was
        // opened, is rethrown as it is.
        if (fCurrentTable.isEmpty() || text.contains(fCurrentTable))
            throw;
        // Example: the text bad block while reading /old/data/JourTab.db becomes
        // /old/data/JourTab.db: bad block, which is logged and raised as EParadoxError.
        const QString named = fCurrentTable + QStringLiteral(": ") + text;
        LogMsg(ctError, named);
        throw EParadoxError(named);
    }
    // Runs outside the try, so a settings error gets no table prefix; fCurrentTable has already
    // been cleared.
    MigrateSettings();
    // Reached only when every step has succeeded; fDb is reset only here, so after an exception it
    // still points at the database.
    transaction.commit();
    fDb = nullptr;
}

void TDatMigration::MigrateWorkTab()
{
    auto px = OpenParadoxTable(QStringLiteral("WorkTab.db"));
    const TFields f(*px, QStringLiteral("WorkTab"));
    const int workCat = f("WorkCat"), text = f("Text"), shortText = f("ShortText");
    TStatement st(*fDb, InsertSql(QStringLiteral("Cat"), { "CatId", "CatText", "ShortText", "SyncId" }));
    // Categories number from 0 because fWCatInd starts empty, so i always equals the position that
    // Append gave the old id.
    int i = 0;
    for (; !px->Eof(); px->Next(), ++i) {
        const qint64 oldId = px->FieldAsInteger(workCat);
        fWCatInd.Append(oldId);
        // Each category gets a fresh sync id in the FBID form.
        const QString sid = TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FBID);
        const QString catText = px->FieldAsString(text), shortName = px->FieldAsString(shortText);
        BindAll(st, { i, catText, shortName, sid });
        st.exec();
        st.reset();
        LogMsg(ctHint,
            QStringLiteral("  %1 (%2) %3 %4 migrated (SID: %5)")
                .arg(i)
                .arg(oldId)
                .arg(Quoted(catText), Quoted(shortName), sid));
    }
    LogMsg(ctInfo, QStringLiteral("Table WorkTab: %1 Categories migrated").arg(i));
}

void TDatMigration::MigratePersTab()
{
    auto px = OpenParadoxTable(QStringLiteral("PersTab.db"));
    const TFields f(*px, QStringLiteral("PersTab"));
    const int personId = f("PersonID"), firstName = f("FirstName"), lastName = f("LastName"), id = f("ID"),
              style = f("Style"), address1 = f("Address1"), address2 = f("Address2"), saldoTime = f("SaldoTime"),
              saldoDate = f("SaldoDate");
    TStatement st(*fDb,
        InsertSql(QStringLiteral("Pers"),
            { "PersId", "FirstName", "LastName", "ID", "Style", "Address1", "Address2", "SaldoTime", "SaldoDate",
                "SyncId" }));
    // Starts at 1 to match the position Append assigns, since entry 0 of fPersInd holds the
    // placeholder.
    int i = 1;
    for (; !px->Eof(); px->Next(), ++i) {
        const qint64 oldId = px->FieldAsInteger(personId);
        fPersInd.Append(oldId);
        const QString sid = TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FBID);
        const QString first = px->FieldAsString(firstName), last = px->FieldAsString(lastName);
        // Only SaldoTime is rescaled, by 10: a number field holding 12.5 becomes 125.
        BindAll(st,
            { i, first, last, px->FieldAsString(id), px->FieldAsInteger(style), px->FieldAsString(address1),
                px->FieldAsString(address2), Scaled(*px, saldoTime, 10), px->FieldAsInteger(saldoDate), sid });
        st.exec();
        st.reset();
        LogMsg(ctHint,
            QStringLiteral("  %1 (%2) %3 %4 migrated (SID: %5)")
                .arg(i)
                .arg(oldId)
                .arg(Quoted(first), Quoted(last), sid));
    }
    // i ends one past the last person, hence i - 1.
    LogMsg(ctInfo, QStringLiteral("Table PersTab: %1 employees migrated").arg(i - 1));
}

void TDatMigration::MigrateUserTab()
{
    auto px = OpenParadoxTable(QStringLiteral("UserTab.db"));
    const TFields f(*px, QStringLiteral("UserTab"));
    const int userName = f("UserName"), passkey = f("Passkey"), keyBit = f("KeyBit"), personId = f("PersonID");
    TStatement st(*fDb, InsertSql(QStringLiteral("Users"), { "UserName", "PassHash", "PassSalt", "KeyBit", "PersId" }));
    const QLocale locale;
    int count = 0;
    for (; !px->Eof(); px->Next()) {
        const QString name = px->FieldAsString(userName);
        // A new salt for each user, so equal pass keys give different hashes.
        TUserAuthentication auth;
        auth.GenerateNewSalt();
        // The old pass key is lowercased with the current locale before hashing, so the stored
        // hash is that of the lowercased text.
        const QString hash = auth.CalcHashWithSalt(locale.toLower(px->FieldAsString(passkey)));
        const qint64 oldPerson = px->FieldAsInteger(personId);
        auto pers = fPersInd.IndexOf(oldPerson);
        // A user whose person was not migrated is kept with person 0 rather than dropped.
        if (!pers) {
            LogMsg(ctWarn,
                QStringLiteral("Table UserTab: Unknown PersonId %1 of user %2, no person assigned")
                    .arg(oldPerson)
                    .arg(name));
            pers = 0;
        }
        BindAll(st, { name, hash, auth.EncodedSalt(), px->FieldAsInteger(keyBit), *pers });
        st.exec();
        st.reset();
        ++count;
        LogMsg(ctHint, QStringLiteral("  %1%2 migrated").arg(name, QString()));
    }
    LogMsg(ctInfo, QStringLiteral("Table UserTab: %1 Users migrated").arg(count));
}

void TDatMigration::MigratePTimeTab()
{
    auto px = OpenParadoxTable(QStringLiteral("PTimeTab.db"));
    const TFields f(*px, QStringLiteral("PTimeTab"));
    const int personId = f("PersonID");
    int days[7];
    // The seven fields Day0 to Day6 are looked up by built names; a missing one throws like any
    // other field.
    for (int d = 0; d < 7; ++d)
        days[d] = f(QStringLiteral("Day%1").arg(d).toLatin1().constData());
    // One plan per person: a later row of the same person (two negative ids
    // both meaning the default plan) replaces the earlier one.
    TStatement st(*fDb,
        InsertSql(QStringLiteral("PTime"), { "PersID", "Day0", "Day1", "Day2", "Day3", "Day4", "Day5", "Day6" },
            QStringLiteral("INSERT OR REPLACE")));
    int read = 0;
    for (; !px->Eof(); px->Next(), ++read) {
        const qint64 oldPerson = px->FieldAsInteger(personId);
        // Any negative old id becomes -1. A non-negative id that matches no migrated person yields
        // nothing, and the row is skipped without a log entry.
        const auto pers = oldPerson < 0 ? std::optional<qint64>(-1) : fPersInd.IndexOf(oldPerson);
        if (!pers)
            continue;
        QList<QVariant> values { *pers };
        // Each day's hours are scaled by 10, so a number field holding 8 becomes 80.
        for (int d = 0; d < 7; ++d)
            values << Scaled(*px, days[d], 10);
        BindAll(st, values);
        st.exec();
        st.reset();
    }
    // read counts every row read, including skipped rows and rows replaced by a later row of the
    // same person.
    LogMsg(ctInfo, QStringLiteral("Table PTimeTab: planned working hours for %1 employees migrated").arg(read));
}

void TDatMigration::MigrateSTimeTab()
{
    auto px = OpenParadoxTable(QStringLiteral("STimeTab.db"));
    const TFields f(*px, QStringLiteral("STimeTab"));
    const int actDate = f("ActDate"), personId = f("PersonID"), day = f("Day");
    TStatement st(*fDb, InsertSql(QStringLiteral("STime"), { "ActDate", "PersID", "Day" }));
    int read = 0;
    for (; !px->Eof(); px->Next(), ++read) {
        // Unlike the plans, a row whose person is unknown is still written, with the empty value
        // from IdValue as person.
        BindAll(st,
            { px->FieldAsInteger(actDate), IdValue(fPersInd.IndexOf(px->FieldAsInteger(personId))),
                Scaled(*px, day, 10) });
        st.exec();
        st.reset();
    }
    LogMsg(ctInfo, QStringLiteral("Table STimeTab: planned working hours for %1 seasonal days migrated").arg(read));
}

void TDatMigration::MigrateGroups()
{
    auto px = OpenParadoxTable(QStringLiteral("Groups.db"));
    const TFields f(*px, QStringLiteral("Groups"));
    const int groupId = f("GroupID"), nameField = f("Name"), parentField = f("Parent");
    TStatement st(*fDb, InsertSql(QStringLiteral("CostGrp"), { "GroupID", "GroupName", "Parent", "SyncId" }));
    // A group may name a parent that appears later in the file, so the table is read in repeated
    // passes until no row has to be skipped.
    int pass = 0;
    bool skipped = false;
    do {
        ++pass;
        skipped = false;
        // First() rewinds the reader at the start of each pass.
        for (px->First(); !px->Eof(); px->Next()) {
            const qint64 parent = px->FieldAsInteger(parentField);
            const auto parentId = fGroupInd.IndexOf(parent);
            const QString name = px->FieldAsString(nameField);
            // An unmigrated parent above 0 makes the row wait for a later pass. Parent 0 maps to
            // 0, the top level, and an unknown negative parent gives an empty parent.
            if (!parentId && parent > 0) {
                LogMsg(ctHint, QStringLiteral("  Skip ") + Quoted(name) + QStringLiteral("(NULL)"));
                skipped = true;
                continue;
            }
            const qint64 oldId = px->FieldAsInteger(groupId);
            // Rows written in an earlier pass have a position of 1 or more and are not written
            // twice.
            if (fGroupInd.IndexOf(oldId).value_or(0) >= 1)
                continue; // written in an earlier pass
            fGroupInd.Append(oldId);
            // The new id is the position just appended, counting from 1 because entry 0 is the
            // placeholder.
            const qint64 newId = fGroupInd.Size() - 1;
            const QString sid = TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FBID);
            BindAll(st, { newId, name, IdValue(parentId), sid });
            st.exec();
            st.reset();
            LogMsg(ctHint,
                QStringLiteral("  %1 (%2) %3 > %4 migrated (SID: %5)")
                    .arg(newId)
                    .arg(oldId)
                    .arg(Quoted(name), IdText(parentId), sid));
        }
        if (skipped)
            LogMsg(ctInfo, QStringLiteral("  %1. loop because of skipped elements").arg(pass));
    } while (skipped && pass <= fGroupInd.Size());
    if (skipped)
        LogMsg(ctError, QStringLiteral("Table Groups: Attention Skipped Groups"));
    // Size minus the placeholder entry.
    LogMsg(ctInfo, QStringLiteral("Table Groups: %1 folders for cost untis migrated").arg(fGroupInd.Size() - 1));
}

void TDatMigration::MigrateCostTab()
{
    auto px = OpenParadoxTable(QStringLiteral("CostTab.db"));
    const TFields f(*px, QStringLiteral("CostTab"));
    const int costId = f("CostID"), groupId = f("GroupID"), costName = f("CostName"), color = f("Color"),
              attrib = f("Attrib"), address = f("Address");
    TStatement st(*fDb,
        InsertSql(QStringLiteral("Cost"), { "CostID", "GroupID", "CostName", "Color", "Attrib", "Address", "SyncId" }));
    // Starts at 1 to match the positions in fCostInd after its placeholder.
    int i = 1;
    for (; !px->Eof(); px->Next(), ++i) {
        const qint64 oldId = px->FieldAsInteger(costId);
        fCostInd.Append(oldId);
        const QString name = px->FieldAsString(costName);
        const qint64 oldGroup = px->FieldAsInteger(groupId);
        auto group = fGroupInd.IndexOf(oldGroup);
        // An unknown group places the cost center in group 0, at the top, rather than dropping it.
        if (!group) {
            LogMsg(ctWarn,
                QStringLiteral("Table CostTab: Unknown GroupID %1 of cost center %2, placed at the top")
                    .arg(oldGroup)
                    .arg(Quoted(name)));
            group = 0;
        }
        const QString sid = TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FBID);
        BindAll(st,
            { i, *group, name, px->FieldAsInteger(color), px->FieldAsInteger(attrib), px->FieldAsString(address),
                sid });
        st.exec();
        st.reset();
        LogMsg(ctHint,
            QStringLiteral("  %1 (%2) %3 > %4 migrated (SID: %5)")
                .arg(i)
                .arg(oldId)
                .arg(Quoted(name), IdText(group), sid));
    }
    LogMsg(ctInfo, QStringLiteral("Table CostTab: %1 cost centers migrated").arg(i - 1));
}

void TDatMigration::MigrateJourTab()
{
    auto px = OpenParadoxTable(QStringLiteral("JourTab.db"));
    const TFields f(*px, QStringLiteral("JourTab"));
    const int actDate = f("ActDate"), startTime = f("StartTime"), endTime = f("EndTime"), personId = f("PersonID"),
              costPos = f("CostPos"), text = f("Text"), workCat = f("WorkCat");
    TStatement st(*fDb,
        InsertSql(QStringLiteral("Journal"),
            { "ActDate", "StartTime", "PersId", "CostId", "EndTime", "Time100Min", "Text", "CatId" }));
    int written = 0;
    for (; !px->Eof(); px->Next()) {
        const qint64 oldPerson = px->FieldAsInteger(personId);
        const auto pers = fPersInd.IndexOf(oldPerson);
        // A journal line without a known person or cost center is logged as an error, dropped and
        // not counted in written.
        if (!pers) {
            LogMsg(ctError, QStringLiteral("Table JourTab: Unknown PersonId %1").arg(oldPerson));
            continue;
        }
        const qint64 oldCost = px->FieldAsInteger(costPos);
        const auto cost = fCostInd.IndexOf(oldCost);
        if (!cost) {
            LogMsg(ctError, QStringLiteral("Table JourTab: Unknown CostPos %1").arg(oldCost));
            continue;
        }
        // Example with time fields: a start of 08:00 (28,800,000 ms) becomes 80000, and an end of
        // 0 becomes kUnitsPerDay, so the duration is kUnitsPerDay - 80000.
        const qint64 start = TimeToInt(*px, startTime, false);
        const qint64 end = TimeToInt(*px, endTime, true);
        // The duration is end minus start, clamped at 0 when the end lies before the start. An
        // unknown category gives an empty CatId.
        BindAll(st,
            { px->FieldAsInteger(actDate), start, *pers, *cost, end, std::max<qint64>(0, end - start),
                px->FieldAsString(text), IdValue(fWCatInd.IndexOf(px->FieldAsInteger(workCat))) });
        st.exec();
        st.reset();
        ++written;
    }
    LogMsg(ctInfo, QStringLiteral("Table JourTab: %1 journal entries migrated").arg(written));
}

void TDatMigration::MigrateExpTab()
{
    auto px = OpenParadoxTable(QStringLiteral("ExpTab.db"));
    const TFields f(*px, QStringLiteral("ExpTab"));
    const int actDate = f("ActDate"), personId = f("PersonID"), costPos = f("CostPos"), belegNo = f("BelegNo"),
              text = f("Text"), typ = f("Typ"), amount = f("Amount"), param1 = f("Param1"), param2 = f("Param2"),
              param3 = f("Param3"), param4 = f("Param4");
    TStatement st(*fDb,
        InsertSql(QStringLiteral("Expense"),
            { "ActDate", "PersId", "CostId", "BelegNo", "Text", "Typ", "Amount", "Param1", "Param2", "Param3",
                "Param4" }));
    // read counts every row read, including rows skipped for an unknown person or cost center.
    int read = 0;
    for (; !px->Eof(); px->Next(), ++read) {
        const qint64 oldPerson = px->FieldAsInteger(personId);
        const auto pers = fPersInd.IndexOf(oldPerson);
        if (!pers) {
            LogMsg(ctError, QStringLiteral("Table ExpTab: Unknown PersonId %1").arg(oldPerson));
            continue;
        }
        const qint64 oldCost = px->FieldAsInteger(costPos);
        const auto cost = fCostInd.IndexOf(oldCost);
        if (!cost) {
            LogMsg(ctError, QStringLiteral("Table ExpTab: Unknown CostPos %1").arg(oldCost));
            continue;
        }
        // Amount and Param2 are scaled by 100 and rounded, so 42.85 becomes 4285; Param3 stays a
        // real and Param1 an integer.
        BindAll(st,
            { px->FieldAsInteger(actDate), *pers, *cost, px->FieldAsInteger(belegNo), px->FieldAsString(text),
                px->FieldAsInteger(typ), Scaled(*px, amount, 100), px->FieldAsInteger(param1), Scaled(*px, param2, 100),
                RealOf(*px, param3), px->FieldAsString(param4) });
        st.exec();
        st.reset();
    }
    LogMsg(ctInfo, QStringLiteral("Table ExpTab: %1 expenses entries migrated").arg(read));
}

void TDatMigration::MigrateSettings()
{
    // VERS.DB is read as an ini file; when no spelling of it exists, the expected path is passed
    // anyway.
    const TIniFile vers(FindFileIgnoringCase(fDBPath, QStringLiteral("VERS.DB")).isEmpty()
            ? fDBPath + QStringLiteral("VERS.DB")
            : FindFileIgnoringCase(fDBPath, QStringLiteral("VERS.DB")));
    TRegistryReader reg(fRegistryFileName.isEmpty() ? RegistryIniFileName() : fRegistryFileName);
    const QString key = TRegistryReader::SectionOf(sRegistryKey);
    // Subkeys are relative to the settings key: open("Printer") opens key\Printer, and open({})
    // returns to the key itself.
    const auto open = [&](const QString& subKey) {
        if (!reg.OpenKeyReadOnly(subKey.isEmpty() ? key : key + QLatin1Char('\\') + subKey))
            reg.CloseKey(); // a missing key gives the defaults
    };
    TStatement st(*fDb, InsertSql(QStringLiteral("Control"), { "CtrlName", "CtrlVal", "UserName" }));
    int rows = 0;
    // Counts the rows for the closing log. The 38 write calls below match kSettingRows, which must
    // change along with them.
    const auto write = [&](const QString& name, const QString& value) {
        BindAll(st, { name, value, QVariant() }); // a global row: no owner
        st.exec();
        st.reset();
        ++rows;
    };
    const auto text = [&](const char* name, const QString& def = {}) {
        return reg.ReadString(QString::fromLatin1(name)).value_or(def);
    };
    const auto integer
        = [&](const char* name, qint64 def) { return reg.ReadInteger(QString::fromLatin1(name)).value_or(def); };
    // Booleans are stored as -1 for true and 0 for false.
    const auto boolean = [&](const char* name, bool def) {
        return reg.ReadBool(QString::fromLatin1(name)).value_or(def) ? QStringLiteral("-1") : QStringLiteral("0");
    };
    // Hours become units of the day. The default 8 gives 8 / 24 * kUnitsPerDay, which is 80000 at
    // 240,000 units a day.
    const auto hours = [&](const char* name, qint64 def) {
        return QString::number(Round(static_cast<double>(integer(name, def)) / 24 * kUnitsPerDay));
    };

    open({});
    write(QStringLiteral("LastLogin.User"), text("User"));
    open(QStringLiteral("Calendar"));
    write(QStringLiteral("Calendar.Saturday"), boolean("Saturday", false));
    write(QStringLiteral("Calendar.Morning"), hours("Morning", 8));
    write(QStringLiteral("Calendar.Evening"), hours("Evening", 18));
    write(QStringLiteral("Calendar.Interval"), QString::number(integer("Interval", 2)));
    write(QStringLiteral("Calendar.ColError"), boolean("ColError", false));
    write(QStringLiteral("Calendar.DisFuturCol"), boolean("DisFuturCol", false));
    // Free days are taken from the Calendar section of VERS.DB, then from the registry, then from
    // a section spelled Calender; the first non-empty one is written.
    QString freedays = vers.ReadString(QStringLiteral("Freedays"), {}, QStringLiteral("Calendar"));
    if (freedays.isEmpty())
        freedays = text("Freedays");
    if (freedays.isEmpty())
        freedays = vers.ReadString(QStringLiteral("Freedays"), {}, QStringLiteral("Calender"));
    write(QStringLiteral("Calendar.Freedays"), freedays);
    open({});
    write(QStringLiteral("Options.UseWorkCat"), boolean("UseWorkCat", false));
    write(QStringLiteral("Options.UseLongCName"), boolean("UseLongCName", false));
    write(QStringLiteral("Options.InhibtFreeDayPlaner"), boolean("InhibtFreeDayPlaner", false));
    // Printer.Layout is read from the value named ListBgnd.
    open(QStringLiteral("Printer"));
    write(QStringLiteral("Printer.Layout"), QString::number(integer("ListBgnd", 1)));
    write(QStringLiteral("Printer.HeaderLayout"), QString::number(integer("HeaderLayout", 0)));
    write(QStringLiteral("Printer.LogoOrgSize"), boolean("LogoOrgSize", false));
    write(QStringLiteral("Printer.HeaderCol"), QString::number(integer("HeaderCol", 0)));
    write(QStringLiteral("Printer.HeaderTxt"), text("HeaderTxt"));
    write(QStringLiteral("Printer.Logo"), text("Logo"));
    write(QStringLiteral("Printer.TextLines"), QString::number(integer("TextLines", 1)));
    write(QStringLiteral("Printer.HeaderFSize"), QString::number(integer("HeaderFSize", 0)));
    write(QStringLiteral("Printer.DateTime"), boolean("DateTime", true));
    write(QStringLiteral("Printer.RepType"), boolean("RepType", true));
    write(QStringLiteral("Printer.FootText"), text("FootText"));
    write(QStringLiteral("Printer.SumCat"), QString::number(integer("SumCat", 0)));
    write(QStringLiteral("Printer.TimePrint"), boolean("TimePrint", true));
    write(QStringLiteral("Printer.ColWidPers"), QString::number(integer("ColWidPers", 1)));
    write(QStringLiteral("Printer.ColWidCost"), QString::number(integer("ColWidCost", 1)));
    write(QStringLiteral("Printer.UseDefaultExpText"), boolean("UseDefaultExpText", true));
    write(QStringLiteral("Printer.ExpRegTitle"), text("ExpRegTitle"));
    write(QStringLiteral("Printer.ExpRegSummation"), text("ExpRegSummation"));
    write(QStringLiteral("Printer.UseIndustrieMin"), boolean("UseIndustrieMin", false));
    open(QStringLiteral("Expenses"));
    write(QStringLiteral("Expenses.UseExpRefNo"), boolean("UseExpRefNo", false));
    write(QStringLiteral("Expenses.AutoExpRefNo"), boolean("AutoExpRefNo", false));
    write(QStringLiteral("Expenses.UseExpCalc"), boolean("UseExpCalc", true));
    write(QStringLiteral("Expenses.TravelCost"), QString::number(integer("TravelCost", 100)));
    write(QStringLiteral("Expenses.ExpTravelUnit"), text("ExpTravelUnit", QStringLiteral("km")));
    const QLocale locale;
    // The default currency list uses the locale's number format, so its decimal separator follows
    // QLocale, for example 0.9 or 0,9.
    const QString currencies = QStringLiteral("\"CHF=%1\",\"USD=%2\",\"EUR=%3\"")
                                   .arg(locale.toString(1.0), locale.toString(0.9), locale.toString(0.95));
    write(QStringLiteral("Expenses.ForeignCurrency"), text("ForeignCurrency", currencies));
    open({});
    write(QStringLiteral("Tip.TipNo"), QString::number(integer("TipNo", 1)));
    write(QStringLiteral("Tip.TipAuto"), boolean("TipAuto", true));
    LogMsg(ctInfo, QStringLiteral("Table Control: %1 setting entries migrated").arg(rows));
}

} // namespace hl
