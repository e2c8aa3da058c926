#pragma once
// The diagnostic lines of the information dialog: where the program and its
// data live, how much data there is and, with a synchronisation engine, what
// the engine has sent and received.

#include <QString>
#include <QStringList>

namespace hl {

class ISyncAccount;
class ISyncCounters;
class ISyncEngine;
class ISyncWatermark;
class TDataStores;

namespace InfoTexts {
    inline const QString NoCloudSync = QStringLiteral("No active cloud synchronization");
} // namespace InfoTexts

struct TInfoSources {
    QString ProgramFile;
    QString StoredProjectID;
    // Null: no synchronisation engine.
    const ISyncEngine* Engine = nullptr;
    QString AccountKey;
};

// The engine's lines from "UID: " to "AuthState: "; the problem report
// writes the received-change counters in its own form.
QStringList EngineStateLines(
    const ISyncAccount& account, const ISyncWatermark& watermark, const ISyncCounters& counters, bool problemReport);

QStringList DebugInfoLines(TDataStores& stores, const TInfoSources& sources);

// "Crypto Key: " and whether the account's key is set, with a short
// fingerprint (a hash) of it; never any of the key's characters.
QString CryptoKeyLine(const QString& key);

// An authentication state's name without its two-letter prefix.
QString AuthStateName(int state);

} // namespace hl
