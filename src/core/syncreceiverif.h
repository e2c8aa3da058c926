#pragma once
// The data module's handlers of received changes, and the receive watermark stored with them.

#include "core/syncpayload.h"
#include "core/updateaction.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace hl {

// The receive watermark: the server time (UTC) of the last received change and
// the ids of the documents applied shortly before it.
struct TReceiveMark {
    QDateTime LastUTC;
    QStringList LastIDs;
};

enum class TNotAppliedReason { Older, HeldBack };

// The data module's handlers of received changes, one per operation, called on
// the GUI thread. Origin is the id of the received sync document; the action
// is uaGUI or uaGUIDelayed. True: the change was applied. Dates are day
// numbers, times 1/10000 hour.
class ISyncReceiver {
public:
    virtual ~ISyncReceiver() = default;
    // 0
    virtual bool OnInsertInJournal(const QString& persSID, const QString& costSID, int actDate, int startTime,
        int endTime, const QString& remText, const QString& origin, const QString& catSID, TDBUpdateAction action)
        = 0;
    // 1
    virtual bool OnDeleteFromJournal(
        const QString& persSID, int actDate, int startTime, const QString& origin, TDBUpdateAction action)
        = 0;
    // 2
    virtual bool OnInsertOrUpdateExpense(const QString& persSID, const QString& costSID, int actDate, int typ,
        int belegNo, const QString& remText, int amount, int param1, int param2, double param3, const QString& param4,
        const QString& origin, TDBUpdateAction action)
        = 0;
    // 3
    virtual bool OnDeleteExpense(const QString& persSID, const QString& costSID, int actDate, int typ, int belegNo,
        const QString& origin, TDBUpdateAction action)
        = 0;
    // 4
    virtual bool OnInsertOrUpdatePersonel(const QString& persSID, const QString& firstName, const QString& lastName,
        const QString& id, const QString& address1, const QString& address2, int saldoDate, int saldoTime, int style,
        int persID, const QString& origin, TDBUpdateAction action)
        = 0;
    // 5
    virtual bool OnDeletePersonel(const QString& persSID, const QString& origin, TDBUpdateAction action) = 0;
    // 6
    virtual bool OnInsertOrUpdateCat(const QString& catSID, const QString& catText, const QString& shortText, int catId,
        const QString& origin, TDBUpdateAction action)
        = 0;
    // 7
    virtual bool OnDeleteCat(const QString& catSID, const QString& origin, TDBUpdateAction action) = 0;
    // 8
    virtual bool OnInsertOrUpdateCost(const QString& costSID, const QString& cGroupSID, const QString& costName,
        int color, int attribut, int costId, const QString& groupPath, const QString& address, const QString& origin,
        TDBUpdateAction action)
        = 0;
    // 9
    virtual bool OnDeleteCost(const QString& costSID, const QString& origin, TDBUpdateAction action) = 0;
    // 10
    virtual bool OnInsertOrUpdateCostGroup(const QString& cGroupSID, const QString& groupName,
        const QString& cGroupParentSID, const QString& groupPath, int groupId, const QString& origin,
        TDBUpdateAction action)
        = 0;
    // 11
    virtual bool OnDeleteCostGroup(
        const QString& cGroupSID, const QString& groupName, const QString& origin, TDBUpdateAction action)
        = 0;
    // 12
    virtual bool OnExchangeCatIds(const QString& catSID, const QString& swapSID, int catId, int swapId,
        const QString& origin, TDBUpdateAction action)
        = 0;
    // 13
    virtual bool OnExchangePersIds(const QString& persSID, const QString& swapSID, int persId, int swapId,
        const QString& origin, TDBUpdateAction action)
        = 0;
    // 14: Monday (Day0) .. Sunday (Day6)
    virtual bool OnInsertOrUpdatePTime(
        const QString& persSID, const std::array<int, 7>& days, const QString& origin, TDBUpdateAction action)
        = 0;
    // 15
    virtual bool OnDeletePTime(const QString& persSID, const QString& origin, TDBUpdateAction action) = 0;
    // 16
    virtual bool OnInsertUpdateDeleteSTime(
        const QString& persSID, int actDate, int day, const QString& origin, TDBUpdateAction action)
        = 0;
    // 17
    virtual bool OnUpdateControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue,
        const QString& origin, TDBUpdateAction action)
        = 0;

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
    virtual void OnChangeNotApplied(const TSyncPayload& change, const QString& origin, TNotAppliedReason reason)
    {
        (void)change;
        (void)origin;
        (void)reason;
    }
};

} // namespace hl
