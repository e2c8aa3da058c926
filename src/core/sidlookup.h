#pragma once
// Maps between local ids and sync ids (SIDs) of persons, cost centres and
// categories, as the stores of journal entries and expenses need them.

#include <QString>

namespace hl {

class ISidLookup {
public:
    virtual ~ISidLookup() = default;
    // Get* raise on an unknown id or SID; TryGet* answer false (SID empty, id -1).
    virtual QString GetPersonSIDbyID(int persId) = 0;
    virtual bool TryGetPersonSIDbyID(int persId, QString& sid) = 0;
    virtual int GetPersonIDbySID(const QString& sid) = 0;
    virtual bool TryGetPersonIDbySID(const QString& sid, int& persId) = 0;
    virtual QString GetCostSIDbyID(int costId) = 0;
    virtual bool TryGetCostSIDbyID(int costId, QString& sid) = 0;
    virtual int GetCostIDbySID(const QString& sid) = 0;
    virtual bool TryGetCostIDbySID(const QString& sid, int& costId) = 0;
    virtual QString GetCatSIDbyID(int catId) = 0;
    virtual bool TryGetCatSIDbyID(int catId, QString& sid) = 0;
    virtual int GetCatIDbySID(const QString& sid) = 0;
    virtual bool TryGetCatIDbySID(const QString& sid, int& catId) = 0;
    // "-" for an unknown person.
    virtual QString GetPersName(int persId) = 0;
};

} // namespace hl
