// The exchange of two persons' or two categories' ids, which is how their
// order changes: made here or received from other installations.
#include "core/masterwriter.h"

#include "core/db.h"
#include "platform/errortext.h"

#include <array>
#include <exception>
#include <limits>
#include <optional>

namespace hl {

namespace {

    // Texts of the id exchange, kept together.
    const QString kExceptionIn = QStringLiteral("Exception in %1: %2");
    const QString kCatSameIds = QStringLiteral("ExchangeCatIds failed because CatId=SwapId");
    const QString kPersSameIds = QStringLiteral("ExchangePersonIds failed because CatId=SwapId");
    const QString kCatSidMismatch = QStringLiteral(
        "Category sort order change failed because of SID Inconsistencies %1 <> %2 (for ID %3 to ID %4) by %5");
    const QString kPersSidMismatch = QStringLiteral(
        "Personel sort order change failed because of SID Inconsistencies %1 <> %2 (for ID %3 to ID %4) by %5");
    const QString kCatExchanged = QStringLiteral("Category sort order changed %1 <-> %2 (ID %3 <-> %4) by %5");
    const QString kPersExchanged = QStringLiteral("Personel sort order changed %1 <-> %2 (ID %3 <-> %4) by %5");

    int TempIdFor(int id)
    {
        constexpr int offset = TMasterMaps::kTempIdOffset;
        return id <= std::numeric_limits<int>::max() - offset ? id + offset : id - offset;
    }

    // The rows that move with a person or a category, in this order.
    const std::array<QString, 6> kPersMoves = {
        QStringLiteral("UPDATE Pers SET PersId = ? WHERE PersId = ?"),
        QStringLiteral("UPDATE Journal SET PersId = ? WHERE PersId = ?"),
        QStringLiteral("UPDATE Expense SET PersId = ? WHERE PersId = ?"),
        QStringLiteral("UPDATE Users SET PersId = ? WHERE PersId = ?"),
        QStringLiteral("UPDATE PTime SET PersId = ? WHERE PersId = ?"),
        QStringLiteral("UPDATE STime SET PersId = ? WHERE PersId = ?"),
    };
    const std::array<QString, 2> kCatMoves = {
        QStringLiteral("UPDATE Cat SET CatId = ? WHERE CatId = ?"),
        QStringLiteral("UPDATE Journal SET CatId = ? WHERE CatId = ?"),
    };

} // namespace

// ---------------------------------------------------------------- id exchange

bool TMasterWriter::ExchangePersonIds(const QString& personSID, const QString& swapSID, int persId, int swapId,
    const QString& origin, TDBUpdateAction action)
{
    return Exchange(TKind::Pers, personSID, swapSID, persId, swapId, origin, action);
}

bool TMasterWriter::ExchangeCatIds(
    const QString& catSID, const QString& swapSID, int catId, int swapId, const QString& origin, TDBUpdateAction action)
{
    return Exchange(TKind::Cat, catSID, swapSID, catId, swapId, origin, action);
}

// Three moves through a temporary id: id -> temp, swapId -> id, temp -> swapId.
// Before each move the SID at the source must be the one the caller expects;
// otherwise, and on any error, the whole exchange is rolled back.
bool TMasterWriter::Exchange(TKind kind, const QString& sid, const QString& swapSID, int id, int swapId,
    const QString& origin, TDBUpdateAction action)
{
    const bool pers = kind == TKind::Pers;
    if (id == swapId) {
        // A caller's error; refused rather than aborting on a received command.
        fCtx.Audit.AuditTrail(taDB, iFatal, pers ? kPersSameIds : kCatSameIds);
        return false;
    }
    const char* where = pers ? "ExchangePersonIds" : "ExchangeCatIds";
    struct TMismatch {
        QString Found;
        QString Expected;
    };
    std::optional<TMismatch> mismatch;
    try {
        TTransaction tr(fCtx.Db);
        const int temp = TempIdFor(id);
        const struct {
            int From;
            int To;
            const QString& Expected;
        } moves[] = { { id, temp, sid }, { swapId, id, swapSID }, { temp, swapId, sid } };
        for (const auto& move : moves) {
            const QString found = pers ? GetPersonSIDbyID(move.From) : GetCatSIDbyID(move.From);
            if (found != move.Expected) {
                mismatch = TMismatch { found, move.Expected };
                break;
            }
            if (pers) {
                for (const QString& sql : kPersMoves)
                    fCtx.Db.exec(sql, { move.To, move.From });
            } else {
                for (const QString& sql : kCatMoves)
                    fCtx.Db.exec(sql, { move.To, move.From });
            }
        }
        if (!mismatch) {
            // The exchange, its audit entry and its outbox row commit together.
            ExchangeDone(kind, sid, swapSID, id, swapId, origin, action);
            tr.commit();
        }
    } catch (const std::exception& e) {
        // The transaction has been rolled back when we get here.
        fCtx.Audit.AuditTrail(taDB, iFatal, kExceptionIn.arg(QString::fromLatin1(where), ErrorText(e)));
        return false;
    }
    if (mismatch) {
        // Written after the rollback, so the entry stays in the trail.
        fCtx.Audit.AuditTrail(taCloud, iError,
            (pers ? kPersSidMismatch : kCatSidMismatch)
                .arg(mismatch->Found, mismatch->Expected, AuditNum(id), AuditNum(swapId), origin));
        return false;
    }
    return true;
}

void TMasterWriter::ExchangeDone(TKind kind, const QString& sid, const QString& swapSID, int id, int swapId,
    const QString& origin, TDBUpdateAction action)
{
    IMasterDataViews* views = fCtx.Views;
    if (kind == TKind::Pers) {
        if (views) {
            const int own = views->PersonID();
            if (own == id)
                views->SetPersonID(swapId);
            else if (own == swapId)
                views->SetPersonID(id);
        }
        fCtx.Audit.AuditTrail(taCloud, iInfo, kPersExchanged.arg(sid, swapSID, AuditNum(id), AuditNum(swapId), origin));
        SetPersOrder();
        switch (action) {
        case uaCloudSynch:
            fCtx.Send(action, SyncCmd::DoExchangePersIds(sid, swapSID, id, swapId));
            if (views)
                views->RefreshPersTable();
            break;
        case uaGUI:
            if (views) {
                views->RefreshPersTable();
                views->RefreshWorkingHoursPersons();
            }
            fCtx.ActualiseDate();
            break;
        case uaGUIDelayed:
            fCtx.MarkDelayed(DelayedSet(duPersonal) | DelayedSet(duDate));
            break;
        case uaNone:
            break;
        }
        return;
    }
    fCtx.Audit.AuditTrail(taCloud, iInfo, kCatExchanged.arg(sid, swapSID, AuditNum(id), AuditNum(swapId), origin));
    SetCatOrder();
    switch (action) {
    case uaCloudSynch:
        fCtx.Send(action, SyncCmd::DoExchangeCatIds(sid, swapSID, id, swapId));
        break;
    case uaGUI:
        if (views) {
            views->RefreshCatTable();
            views->RefreshJournalEditorCats();
        }
        fCtx.ActualiseDate();
        break;
    case uaGUIDelayed:
        fCtx.MarkDelayed(DelayedSet(duCat) | DelayedSet(duDate));
        break;
    case uaNone:
        break;
    }
}

} // namespace hl
