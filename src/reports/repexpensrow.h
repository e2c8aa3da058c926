#pragma once
// One expense as the expenses report reads it.

#include <QString>

#include <cstdint>

namespace hl {

// BelegNo is -1 when the expense has no reference number (also for NULL).
struct TRepExpenseRow {
    int ActDate = 0;
    int PersId = 0;
    int CostId = 0;
    int BelegNo = -1;
    QString Text;
    int Typ = 0;
    std::int64_t Amount = 0;
    int Param1 = 0;
    int Param2 = 0;
    double Param3 = 0;
    QString Param4;
};

} // namespace hl
