#pragma once
// Counts, in hundreds, the steps of SQLite's machine a connection runs while
// the counter lives: reading a row costs several, so a read of a whole large
// table shows as thousands.

#include "core/db.h"

#include <sqlite3.h>

namespace hl::test {

class TStepCount {
public:
    explicit TStepCount(TDatabase& db)
        : fDb(db.handle())
    {
        sqlite3_progress_handler(fDb, 100, &TStepCount::Stepped, this);
    }
    ~TStepCount() { sqlite3_progress_handler(fDb, 0, nullptr, nullptr); }
    TStepCount(const TStepCount&) = delete;
    TStepCount& operator=(const TStepCount&) = delete;

    int Hundreds = 0;

private:
    static int Stepped(void* self)
    {
        ++static_cast<TStepCount*>(self)->Hundreds;
        return 0;
    }
    sqlite3* fDb;
};

} // namespace hl::test
