#include "core/syncpayload.h"

namespace hl::SyncCmd {

TSyncPayload DoJournal(int actDate, int startTime, int endTime, const QString& persSID, const QString& costSID,
    const QString& catSID, const QString& text, bool toDelete)
{
    TSyncPayload p;
    p.SyncOp = toDelete ? soDeleteJournal : soInsertJournal;
    p.PersSID = persSID;
    p.CostSID = costSID;
    p.CatSID = catSID;
    p.PI[0] = actDate;
    p.PI[1] = startTime;
    p.PI[2] = endTime;
    p.PS[0] = text;
    return p;
}

TSyncPayload DoExpense(int actDate, const QString& persSID, const QString& costSID, const QString& text, int belegNo,
    int typ, int amount, int param1, int param2, double param3, const QString& param4, bool toDelete)
{
    TSyncPayload p;
    p.SyncOp = toDelete ? soDeleteExpense : soInsertOrUpdateExpense;
    p.PersSID = persSID;
    p.CostSID = costSID;
    p.PI = { actDate, belegNo, typ, amount, param1, param2 };
    p.PF = param3;
    p.PS[0] = text;
    p.PS[1] = param4;
    return p;
}

TSyncPayload DoPersonel(const QString& persSID, const QString& firstName, const QString& lastName, const QString& id,
    const QString& address1, const QString& address2, int saldoDate, int saldoTime, int style, int persID,
    bool toDelete)
{
    TSyncPayload p;
    p.SyncOp = toDelete ? soDeletePersonel : soInsertOrUpdatePersonel;
    p.PersSID = persSID;
    p.PS = { firstName, lastName, id, address1, address2 };
    p.PI[0] = saldoDate;
    p.PI[1] = saldoTime;
    p.PI[2] = style;
    p.PI[3] = persID;
    return p;
}

TSyncPayload DoCategory(
    const QString& catSID, const QString& catText, const QString& shortText, int catId, bool toDelete)
{
    TSyncPayload p;
    p.SyncOp = toDelete ? soDeleteCat : soInsertOrUpdateCat;
    p.CatSID = catSID;
    p.PS[0] = catText;
    p.PS[1] = shortText;
    p.PI[0] = catId;
    return p;
}

TSyncPayload DoExchangeCatIds(const QString& catSID, const QString& swapSID, int catId, int swapId)
{
    TSyncPayload p;
    p.SyncOp = soExchangeCatIds;
    p.CatSID = catSID;
    p.CostSID = swapSID;
    p.PI[0] = catId;
    p.PI[1] = swapId;
    return p;
}

TSyncPayload DoExchangePersIds(const QString& persSID, const QString& swapSID, int persId, int swapId)
{
    TSyncPayload p;
    p.SyncOp = soExchangePersIds;
    p.PersSID = persSID;
    p.CostSID = swapSID;
    p.PI[3] = persId;
    p.PI[1] = swapId;
    return p;
}

TSyncPayload DoCost(const QString& costSID, const QString& costName, const QString& address, const QString& cGroupSID,
    const QString& groupPath, int color, int attribut, int costId, bool toDelete)
{
    TSyncPayload p;
    p.SyncOp = toDelete ? soDeleteCost : soInsertOrUpdateCost;
    p.CostSID = costSID;
    p.PS[0] = costName;
    p.PS[1] = cGroupSID;
    p.PS[2] = groupPath;
    p.PS[3] = address;
    p.PI[0] = costId;
    p.PI[1] = attribut;
    p.PI[2] = color;
    return p;
}

TSyncPayload DoCostGroup(const QString& cGroupSID, const QString& groupName, const QString& cGroupParentSID,
    const QString& groupPath, int groupId, bool toDelete)
{
    TSyncPayload p;
    p.SyncOp = toDelete ? soDeleteCostGroup : soInsertOrUpdateCostGroup;
    p.PS[0] = groupName;
    p.PS[1] = cGroupSID;
    p.PS[2] = groupPath;
    p.PS[3] = cGroupParentSID;
    p.PI[0] = groupId;
    return p;
}

TSyncPayload DoPTime(const QString& persSID, const std::array<int, 7>& days, bool toDelete)
{
    TSyncPayload p;
    p.SyncOp = toDelete ? soDeletePTime : soInsertOrUpdatePTime;
    p.PersSID = persSID;
    for (int i = 0; i < 6; ++i)
        p.PI[i] = days[i];
    p.PF = days[6];
    return p;
}

TSyncPayload DoSTime(const QString& persSID, int actDate, int day)
{
    TSyncPayload p;
    p.SyncOp = soInsertUpdateDeleteSTime;
    p.PersSID = persSID;
    p.PI[0] = actDate;
    p.PI[1] = day;
    return p;
}

TSyncPayload DoControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue)
{
    TSyncPayload p;
    p.SyncOp = soUpdateControl;
    p.PS[0] = ctrlName;
    p.PS[1] = userName;
    p.PS[2] = ctrlValue;
    return p;
}

} // namespace hl::SyncCmd
