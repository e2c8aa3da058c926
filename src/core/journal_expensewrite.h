#pragma once
// Writes of the expense editor that must hit exactly the expense the user
// opened and must never lose it: the reference number of a day, the change
// as one transaction and the deletion of one particular row.

#include <QString>

#include <cstdint>
#include <optional>

namespace hl {

class TDataStores;

// An expense as opened in the editor. Rows without reference number (0 or
// NULL from older data) are told apart by their text and amount as well.
struct TExpenseKey {
    int ActDate = 0;
    int PersId = 0;
    int CostId = 0;
    int Typ = 0;
    int BelegNo = 0;
    QString Text;
    int Amount = 0;
};

struct TExpenseValues {
    int ActDate = 0;
    int Typ = 0;
    int PersId = 0;
    int CostId = 0;
    int BelegNo = 0;
    QString Text;
    int Amount = 0;
    int Param1 = 0;
    int Param2 = 0;
    double Param3 = 0.0;
    QString Param4;
};

class TExpenseWriter {
public:
    explicit TExpenseWriter(TDataStores& stores)
        : fStores(stores)
    {
    }

    // The number an expense of that person and day is stored under: wanted
    // when it is 0 or more and free, nullopt when another expense holds it.
    // Unnumbered expenses (wanted negative) get -1, -2, ... in turn. The
    // opened expense (ignore) does not count against itself.
    std::optional<int> NumberFor(int actDate, int persId, int wanted, const TExpenseKey* ignore = nullptr);

    // The row of the opened expense; nullopt when it is gone.
    std::optional<std::int64_t> FindRow(const TExpenseKey& key);

    // Replaces the opened expense by the new values in one transaction; the
    // audit entries and sync commands follow the commit. Answers the number
    // stored; nullopt, and nothing written, when the number is held by
    // another expense of that day. Raises when the write fails; the old
    // expense then stays as it was.
    std::optional<int> Replace(const TExpenseKey& old, TExpenseValues now, const QString& origin);

    // Deletes exactly the opened expense; false when it is gone already.
    bool Delete(const TExpenseKey& old, const QString& origin);

private:
    struct TKept {
        std::int64_t RowId = 0;
        TExpenseValues Values;
    };
    std::optional<TKept> Load(const TExpenseKey& key);
    void AfterWrite(const TExpenseValues& v, bool deleted, const QString& origin);

    TDataStores& fStores;
};

} // namespace hl
