#pragma once
// Master data the report and export benchmarks share: six folders in two
// levels, 30 cost centres spread over them, 20 persons and five categories.

#include "core/audit.h"
#include "core/db.h"

#include <QString>

namespace hl::bench {

class TNoAudit : public IAuditTrail {
public:
    void AuditTrail(TAuditTrigger, TAuditImportancy, const QString&, TDateTime) override {}
};

inline void FillReportMasterData(TDatabase& db)
{
    for (int g = 1; g <= 6; ++g)
        db.exec(QStringLiteral("INSERT INTO CostGrp(GroupID, GroupName, Parent) VALUES (?, ?, ?)"),
                {g, QStringLiteral("Folder %1").arg(g), g <= 3 ? 0 : g - 3});
    for (int c = 1; c <= 30; ++c)
        db.exec(QStringLiteral("INSERT INTO Cost(CostId, CostName, Color, GroupID, Attrib) VALUES (?, ?, 0, ?, 0)"),
                {c, QStringLiteral("Cost centre %1").arg(c), 1 + c % 6});
    for (int p = 1; p <= 20; ++p)
        db.exec(QStringLiteral("INSERT INTO Pers(PersID, FirstName, LastName, Style) VALUES (?, ?, ?, 0)"),
                {p, QStringLiteral("First%1").arg(p), QStringLiteral("Last%1").arg(p)});
    for (int k = 1; k <= 5; ++k)
        db.exec(QStringLiteral("INSERT INTO Cat(CatId, CatText, ShortText) VALUES (?, ?, ?)"),
                {k, QStringLiteral("Category %1").arg(k), QStringLiteral("C%1").arg(k)});
}

} // namespace hl::bench
