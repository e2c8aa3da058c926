#pragma once
// The states the synchronisation engine reports: connection, sign-in, and the category of an error.

#include <QString>

namespace hl {

// Connection state of the synchronisation engine, as the main window shows it;
// the engine itself reports only the two middle values.
enum TSyncState : int { ssNoSynch, ssHLCloudNotConnected, ssHLCloudConnected, ssError };

// Sign-in state of the engine.
enum TAuthState : int { asPending, asFailed, asLoggedIn };

// Category of a sync command, and of an error the engine reports.
enum class TSyncOpCategory : int { OnError, OnStop, OnSyncDocReceive };

inline QString SyncOpCategoryName(TSyncOpCategory cat)
{
    switch (cat) {
    case TSyncOpCategory::OnError:
        return QStringLiteral("OnError");
    case TSyncOpCategory::OnStop:
        return QStringLiteral("OnStop");
    case TSyncOpCategory::OnSyncDocReceive:
        return QStringLiteral("OnSyncDocReceive");
    }
    return QStringLiteral("?");
}

} // namespace hl
