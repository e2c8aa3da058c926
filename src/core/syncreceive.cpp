#include "core/syncreceive.h"

#include "core/datastores.h"

namespace hl {

namespace {

// One day of balance in the unit the balance travels in (1/10000 hour).
constexpr double kSaldoPerDay = 240000.0;

// The stores catch their own failures; a look-up that still raises means
// "not applied", never an end of the receive loop.
template <typename F>
bool Guarded(F&& apply)
{
    try {
        return apply();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool TSyncReceiver::OnInsertInJournal(const QString& persSID, const QString& costSID, int actDate, int startTime,
                                      int endTime, const QString& remText, const QString& origin,
                                      const QString& catSID, TDBUpdateAction action)
{
    return Guarded([&] {
        return fStores.Journal().InsertInJournal(persSID, costSID, actDate, startTime, endTime, remText, origin,
                                                 catSID, action);
    });
}

bool TSyncReceiver::OnDeleteFromJournal(const QString& persSID, int actDate, int startTime, const QString& origin,
                                        TDBUpdateAction action)
{
    return Guarded([&] { return fStores.Journal().DeleteFromJournal(persSID, actDate, startTime, origin, action); });
}

bool TSyncReceiver::OnInsertOrUpdateExpense(const QString& persSID, const QString& costSID, int actDate, int typ,
                                            int belegNo, const QString& remText, int amount, int param1, int param2,
                                            double param3, const QString& param4, const QString& origin,
                                            TDBUpdateAction action)
{
    return Guarded([&] {
        return fStores.Journal().InsertOrUpdateExpense(persSID, costSID, actDate, typ, belegNo, remText, amount,
                                                       param1, param2, param3, param4, origin, action);
    });
}

bool TSyncReceiver::OnDeleteExpense(const QString& persSID, const QString& costSID, int actDate, int typ,
                                    int belegNo, const QString& origin, TDBUpdateAction action)
{
    return Guarded(
        [&] { return fStores.Journal().DeleteExpense(persSID, costSID, actDate, typ, belegNo, origin, action); });
}

bool TSyncReceiver::OnInsertOrUpdatePersonel(const QString& persSID, const QString& firstName,
                                             const QString& lastName, const QString& id, const QString& address1,
                                             const QString& address2, int saldoDate, int saldoTime, int style,
                                             int persID, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] {
        return fStores.Master().InsertOrUpdatePersonel(persSID, firstName, lastName, id, address1, address2,
                                                       saldoDate, saldoTime / kSaldoPerDay, style, persID, origin,
                                                       action);
    });
}

bool TSyncReceiver::OnDeletePersonel(const QString& persSID, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.Master().DeletePersonel(persSID, origin, action); });
}

bool TSyncReceiver::OnInsertOrUpdateCat(const QString& catSID, const QString& catText, const QString& shortText,
                                        int catId, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.Master().InsertOrUpdateCat(catSID, catText, shortText, catId, origin, action); });
}

bool TSyncReceiver::OnDeleteCat(const QString& catSID, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.Master().DeleteCat(catSID, origin, action); });
}

bool TSyncReceiver::OnInsertOrUpdateCost(const QString& costSID, const QString& cGroupSID, const QString& costName,
                                         int color, int attribut, int costId, const QString& groupPath,
                                         const QString& address, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] {
        return fStores.Master().InsertOrUpdateCost(costSID, cGroupSID, costName, color, attribut, costId, groupPath,
                                                   address, origin, action);
    });
}

bool TSyncReceiver::OnDeleteCost(const QString& costSID, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.Master().DeleteCost(costSID, origin, action); });
}

bool TSyncReceiver::OnInsertOrUpdateCostGroup(const QString& cGroupSID, const QString& groupName,
                                              const QString& cGroupParentSID, const QString& groupPath, int groupId,
                                              const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] {
        return fStores.CostTree().InsertOrUpdateCostGroup(cGroupSID, groupName, cGroupParentSID, groupPath, groupId,
                                                          origin, action);
    });
}

bool TSyncReceiver::OnDeleteCostGroup(const QString& cGroupSID, const QString& groupName, const QString& origin,
                                      TDBUpdateAction action)
{
    return Guarded([&] { return fStores.CostTree().DeleteCostGroup(cGroupSID, groupName, origin, action); });
}

bool TSyncReceiver::OnExchangeCatIds(const QString& catSID, const QString& swapSID, int catId, int swapId,
                                     const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.Master().ExchangeCatIds(catSID, swapSID, catId, swapId, origin, action); });
}

bool TSyncReceiver::OnExchangePersIds(const QString& persSID, const QString& swapSID, int persId, int swapId,
                                      const QString& origin, TDBUpdateAction action)
{
    return Guarded(
        [&] { return fStores.Master().ExchangePersonIds(persSID, swapSID, persId, swapId, origin, action); });
}

bool TSyncReceiver::OnInsertOrUpdatePTime(const QString& persSID, const std::array<int, 7>& days,
                                          const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.TargetTime().InsertOrUpdatePTime(persSID, days, origin, action); });
}

bool TSyncReceiver::OnDeletePTime(const QString& persSID, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.TargetTime().DeletePTime(persSID, origin, action); });
}

bool TSyncReceiver::OnInsertUpdateDeleteSTime(const QString& persSID, int actDate, int day, const QString& origin,
                                              TDBUpdateAction action)
{
    return Guarded(
        [&] { return fStores.TargetTime().InsertUpdateDeleteSTime(persSID, actDate, day, origin, action); });
}

bool TSyncReceiver::OnUpdateControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue,
                                    const QString& origin, TDBUpdateAction action)
{
    return Guarded(
        [&] { return fStores.DataMain().Control().UpdateControl(ctrlName, userName, ctrlValue, origin, action); });
}

} // namespace hl
