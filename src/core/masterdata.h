#pragma once
// Persons, categories and cost centres as the data stores hold them: the maps
// and look-ups (TMasterMaps), the writes (TMasterWriter), and here the
// changes received from other installations, placed by their SID before they
// are written.

#include "core/masterwriter.h"

#include <QString>

#include <functional>

namespace hl {

class TMasterData : public TMasterWriter {
public:
    using TMasterWriter::TMasterWriter;

    // A record is known by its SID on every installation, its id is local: the
    // local id of a known SID, else the sender's id when free here, else a free id.
    bool ReceivePersonel(const QString& personSID, const QString& firstName, const QString& lastName, const QString& id,
        const QString& address1, const QString& address2, int saldoDate, double saldoTime, int style, int persId,
        const QString& origin, TDBUpdateAction action);
    bool ReceiveCat(const QString& categorySID, const QString& catText, const QString& shortText, int catId,
        const QString& origin, TDBUpdateAction action);
    bool ReceiveCost(const QString& costSID, const QString& cGroupSID, const QString& costName, int color, int attribut,
        int costId, const QString& groupPath, const QString& address, const QString& origin, TDBUpdateAction action);
    bool ReceiveExchangeIds(
        bool persons, const QString& sid, const QString& swapSID, const QString& origin, TDBUpdateAction action);

private:
    bool RefuseDeleted(const QString& what, const QString& sid, const QString& origin);
    int LocalIdOfReceived(bool sidKnown, int knownId, int sentId, bool sentIdUsed, const QString& sid,
        const QString& pattern, const std::function<int()>& freeId, const QString& origin);
};

} // namespace hl
