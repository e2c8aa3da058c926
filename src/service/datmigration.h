#pragma once
// Copies a version-1 database (Paradox tables in one folder, the ini file
// VERS.DB and the registry settings) into a freshly created database: new
// local ids and sync ids, old references translated through id maps, times
// and amounts in the current encodings, the settings as Control rows.

#include "core/appident.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace hl {

class TDatabase;
class TParadox;

// The version-1 table files, as the checks name them.
const QStringList& V1TableFiles();
// The file of that name in the folder whatever the case of its letters (a
// folder copied from another system may hold VERS.DB or Vers.DB); empty when
// there is none.
QString FindFileIgnoringCase(const QString& folder, const QString& fileName);

// Old ids of the new rows by new id. The new id of an old one is its last
// position; nothing when it does not occur.
class TIdMap {
public:
    void Append(qint64 oldId)
    {
        fPos.insert(oldId, fOld.size());
        fOld.append(oldId);
    }
    std::optional<qint64> IndexOf(qint64 oldId) const
    {
        const auto it = fPos.constFind(oldId);
        return it == fPos.constEnd() ? std::nullopt : std::optional<qint64>(*it);
    }
    qint64 Size() const { return fOld.size(); }

private:
    QList<qint64> fOld;
    QHash<qint64, qint64> fPos;
};

class TDatMigration {
public:
    using TLog = std::function<void(const QString&)>;
    using TClassType = hl::TClassType;

    // registryFileName: the registry stand-in; empty: the user's Registry.ini.
    explicit TDatMigration(QString registryFileName = {});
    ~TDatMigration();

    // The whole migration into the tables of an open, freshly created
    // database, in one transaction (a savepoint inside an open one): an error
    // leaves no migrated row behind and raises.
    void MigrateFrom(const QString& dbPath, TDatabase& db, const TLog& log);

    // The Control rows of the settings, as MigrateFrom writes them.
    static constexpr int kSettingRows = 38;

private:
    std::unique_ptr<TParadox> OpenParadoxTable(const QString& fileName);
    void LogMsg(TClassType cl, const QString& text);

    void MigrateWorkTab();
    void MigratePersTab();
    void MigrateUserTab();
    void MigratePTimeTab();
    void MigrateSTimeTab();
    void MigrateGroups();
    void MigrateCostTab();
    void MigrateJourTab();
    void MigrateExpTab();
    void MigrateSettings();

    QString fDBPath;
    // The version-1 table being read: a damaged file is named in the error.
    QString fCurrentTable;
    QString fRegistryFileName;
    TDatabase* fDb = nullptr;
    TLog fLog;
    TIdMap fWCatInd;
    TIdMap fPersInd;
    TIdMap fGroupInd;
    TIdMap fCostInd;
};

} // namespace hl
