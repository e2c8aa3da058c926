#pragma once
// The data module's handlers of received changes, and the receive watermark stored with them.

#include "core/syncpayload.h"
#include "core/updateaction.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace hl {

class IHeldChangeStore;

// The receive watermark: the server time (UTC) of the last received change and
// the ids of the documents applied shortly before it.
struct TReceiveMark {
    QDateTime LastUTC;
    QStringList LastIDs;
};

enum class TNotAppliedReason { Older, HeldBack };

// The data module's handler of received changes, called on the GUI thread.
// Each change comes as the engine decoded it, once, from its document (a
// document that does not decode never gets here). Origin is the id of the
// received sync document; the action is uaGUI or uaGUIDelayed.
class ISyncReceiver {
public:
    virtual ~ISyncReceiver() = default;
    // True: the change was applied.
    virtual bool OnReceived(const TSyncChange& change, const QString& origin, TDBUpdateAction action) = 0;

    // Every received document, own ones included, passes here: apply (may be
    // empty) runs its change, and the receiver stores the watermark the
    // document reaches in the same commit, so that a restart after a crash
    // neither loses nor repeats a change.
    virtual void ReceiveInOneCommit(const TReceiveMark& mark, const std::function<void()>& apply)
    {
        (void)mark;
        if (apply)
            apply();
    }
    // A received change that does not take effect (now): an older change than
    // the record's last one, or one held back behind a local change still on
    // its way to the cloud.
    virtual void OnChangeNotApplied(const TSyncChange& change, const QString& origin, TNotAppliedReason reason)
    {
        (void)change;
        (void)origin;
        (void)reason;
    }
    // Where the engine keeps the changes it holds back across a restart;
    // null: in memory only.
    virtual IHeldChangeStore* HeldChangeStore() { return nullptr; }
};

} // namespace hl
