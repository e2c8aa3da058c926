/*
 * Answers ID/SID look-ups from four public maps that a test fills. The strict getters throw
 * std::runtime_error, whose text is a fixed prefix followed by the missing id or SID, and the Try
 * variants report a miss by returning false. Look-ups from SID to id scan the map values.
 * Categories treat a negative id and an empty SID as no category rather than as an error.
 */
#pragma once
// Fakes for the journal store tests: sid look-ups over fixed maps.

#include "core/sidlookup.h"

#include <QList>
#include <QMap>
#include <QString>

#include <stdexcept>

namespace hl::test {

class TJrFakeSids : public ISidLookup {
public:
    QMap<int, QString> Pers; // id -> SID
    QMap<int, QString> Cost;
    QMap<int, QString> Cat;
    QMap<int, QString> Names; // id -> display name

    QString GetPersonSIDbyID(int id) override { return Get(Pers, id, "Unknown PersonId "); }
    bool TryGetPersonSIDbyID(int id, QString& sid) override { return TryGet(Pers, id, sid); }
    int GetPersonIDbySID(const QString& sid) override { return GetId(Pers, sid, "Unknown PersonSID "); }
    bool TryGetPersonIDbySID(const QString& sid, int& id) override { return TryGetId(Pers, sid, id); }
    QString GetCostSIDbyID(int id) override { return Get(Cost, id, "Unknown CostId "); }
    bool TryGetCostSIDbyID(int id, QString& sid) override { return TryGet(Cost, id, sid); }
    int GetCostIDbySID(const QString& sid) override { return GetId(Cost, sid, "Unknown CostSID "); }
    bool TryGetCostIDbySID(const QString& sid, int& id) override { return TryGetId(Cost, sid, id); }
    // A negative category id gives an empty SID instead of throwing.
    QString GetCatSIDbyID(int id) override { return id < 0 ? QString() : Get(Cat, id, "Unknown CatId "); }
    bool TryGetCatSIDbyID(int id, QString& sid) override { return TryGet(Cat, id, sid); }
    // An empty category SID maps to -1 instead of throwing.
    int GetCatIDbySID(const QString& sid) override { return sid.isEmpty() ? -1 : GetId(Cat, sid, "Unknown CatSID "); }
    bool TryGetCatIDbySID(const QString& sid, int& id) override { return TryGetId(Cat, sid, id); }
    // Persons without a name show as "-".
    QString GetPersName(int id) override { return Names.value(id, QStringLiteral("-")); }

private:
    static QString Get(const QMap<int, QString>& m, int id, const char* err)
    {
        if (!m.contains(id))
            throw std::runtime_error(err + std::to_string(id));
        return m.value(id);
    }
    // On a miss sid is set to an empty QString before false is returned.
    static bool TryGet(const QMap<int, QString>& m, int id, QString& sid)
    {
        sid = m.value(id);
        return m.contains(id);
    }
    static int GetId(const QMap<int, QString>& m, const QString& sid, const char* err)
    {
        int id = -1;
        if (!TryGetId(m, sid, id))
            throw std::runtime_error(err + sid.toStdString());
        return id;
    }
    // id is -1 on any miss, and an empty SID never matches, even if a map held an empty value.
    static bool TryGetId(const QMap<int, QString>& m, const QString& sid, int& id)
    {
        id = -1;
        if (sid.isEmpty())
            return false;
        // Linear scan in ascending id order, so if two ids shared a SID the smaller one would win.
        for (auto it = m.begin(); it != m.end(); ++it)
            if (it.value() == sid) {
                id = it.key();
                return true;
            }
        return false;
    }
};

} // namespace hl::test
