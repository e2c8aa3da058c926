/*
 * Builds the text lines of the information dialog and of the problem report. DebugInfoLines first
 * writes where the program, database and ini file are and how many master and journal records
 * there are. Only when an engine is given does it add the key line from CryptoKeyLine and the
 * engine lines from EngineStateLines. EngineStateLines reads the account, the watermark and the
 * counters through three separate interfaces, and AuthStateName turns the account's numeric state
 * into the text of its last line.
 */
#include "core/infolines.h"

#include "core/datamain.h"
#include "core/datastores.h"
#include "core/masterdata.h"
#include "core/syncengine.h"
#include "core/syncstate.h"

#include <QCryptographicHash>
#include <QLocale>

namespace hl {

QString AuthStateName(int state)
{
    switch (state) {
    case asPending:
        return QStringLiteral("Pending");
    case asFailed:
        return QStringLiteral("Failed");
    case asLoggedIn:
        return QStringLiteral("LoggedIn");
    default:
        // An unknown state shows as its number, so a state of 7 gives "7".
        return QString::number(state);
    }
}

QStringList EngineStateLines(
    const ISyncAccount& account, const ISyncWatermark& watermark, const ISyncCounters& counters, bool problemReport)
{
    QStringList lines;
    lines << QStringLiteral("UID: ") + account.AuthUID();
    const QDateTime last = watermark.LastUTCSynch();
    lines << QStringLiteral("LastSynch: ")
            + (last.isValid() ? QLocale().toString(last.toLocalTime(), QLocale::ShortFormat) : QString());
    lines << QStringLiteral("Sending Sync: pending=%1, processed=%2")
                 .arg(counters.PendingQueueCmd())
                 .arg(counters.TotalProcessedQueueCmd());
    QString received = QStringLiteral("Rcv: Jour=%1,Exps=%2,Pers=%3,Cost=%4,CGrp=%5,Cat=%6")
                           .arg(counters.UpdatedJournals())
                           .arg(counters.UpdatedExpenses())
                           .arg(counters.UpdatedPersonel())
                           .arg(counters.UpdatedCost())
                           .arg(counters.UpdatedCostGrp())
                           .arg(counters.UpdatedCat());
    // The problem report's readers know its line without a separator before "PSTime=".
    if (problemReport)
        received += QStringLiteral("PSTime=%1").arg(counters.UpdatedPSTime());
    else
        received += QStringLiteral(",PSTm=%1,Ctrl=%2").arg(counters.UpdatedPSTime()).arg(counters.UpdatedControl());
    lines << received;
    lines << QStringLiteral("Upd: %1 (Delayed: %2)").arg(counters.UpdatedGUI()).arg(counters.UpdatedDelayed());
    lines << QStringLiteral("AuthState: ") + AuthStateName(account.AuthState());
    return lines;
}

QStringList DebugInfoLines(TDataStores& stores, const TInfoSources& sources)
{
    TDataMain& dm = stores.DataMain();
    TMasterMaps& md = stores.Master();
    QStringList lines;
    lines << sources.ProgramFile;
    lines << QStringLiteral("System ID: ") + dm.SystemID + QStringLiteral(" @ ") + sources.StoredProjectID;
    lines << QStringLiteral("DB: ") + dm.DBFileName;
    lines << QStringLiteral("DB ID: ") + dm.DBID + QStringLiteral(", Vers: ") + QString::number(dm.DBVers);
    lines << QStringLiteral("Ini: ") + dm.GetIniFileName();
    lines << QStringLiteral("Statistic of Usage: Person=%1, CostCenter=%2, CostGroup=%3")
                 .arg(md.CountPers())
                 .arg(md.CountCost())
                 .arg(md.CountCostGroup());
    lines << QStringLiteral("  Cat=%1, Journal recs=%2, Expense recs=%3")
                 .arg(md.CountCat())
                 .arg(md.CountJournal())
                 .arg(md.CountExpenses());
    const ISyncEngine* e = sources.Engine;
    // Without an engine the list ends with the no-sync text, so neither the key line nor any
    // engine line appears.
    if (!e) {
        lines << InfoTexts::NoCloudSync;
        return lines;
    }
    lines << CryptoKeyLine(sources.AccountKey);
    // The one engine object is passed as all three interfaces. false selects the dialog's form of
    // the received line, with ",PSTm=" and ",Ctrl=".
    lines << EngineStateLines(*e, *e, *e, false);
    return lines;
}

QString CryptoKeyLine(const QString& key)
{
    // An empty key is reported as not set, and no hash is computed.
    if (key.isEmpty())
        return QStringLiteral("Crypto Key: <no>");
    // A few bytes of a hash tell two keys apart; any characters of the key
    // itself would be key material in a text that leaves the machine.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    // Four digest bytes become eight lowercase hex characters.
    return QStringLiteral("Crypto Key: set, fingerprint ") + QString::fromLatin1(digest.left(4).toHex());
}

} // namespace hl
