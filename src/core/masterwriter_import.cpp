// The import's persons and cost centres, with the folders of their paths.
#include "core/masterwriter.h"

#include "core/costtree.h"
#include "core/db.h"

#include <QStringList>

namespace hl {

// "Anna Maria Berg" gives first name "Anna" and last name "Maria Berg"; " Anna", with a leading
// blank, gives an empty first name and last name "Anna".
void TMasterWriter::SplitPersName(const QString& persName, QString& firstName, QString& lastName)
{
    const qsizetype blank = persName.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        firstName.clear();
        lastName = persName;
    } else {
        firstName = persName.left(blank);
        lastName = persName.mid(blank + 1, 999);
    }
}

// The new row gets an empty ID and style 0. Its SID is handed to KeepPersSID together with the id
// even when emptySID leaves it empty.
int TMasterWriter::InsertNewPers(const QString& persName, bool emptySID)
{
    const int id = GetFreePersId();
    QString firstName;
    QString lastName;
    SplitPersName(persName, firstName, lastName);
    const QString sid = emptySID ? QString() : GenerateSID();
    fCtx.Db.exec(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, ID, Style, SyncID) "
                                "VALUES (?, ?, ?, ?, 0, ?)"),
        { id, firstName, lastName, QString(QLatin1String("")), sid });
    KeepPersSID(id, sid);
    return id;
}

int TMasterWriter::InsertNewCost(const QString& costName, bool emptySID)
{
    // "Sales/North/Team A" gives the groups "Sales" and "North" and the cost-centre name "Team A".
    // A name without '/' leaves no groups, so the cost centre goes into group 0, the top.
    QStringList segments = costName.split(QLatin1Char('/'));
    const QString name = segments.takeLast();
    // Walk the path from the top; from the first missing group on, create the rest.
    int group = 0;
    // A newly created group has no children yet, so once one segment was missing, the lookups of
    // the segments below it are skipped.
    bool creating = false;
    for (const QString& segment : segments) {
        int found = creating ? -1 : fCostTree.FindGroupByName(group, segment);
        if (found < 0) {
            creating = true;
            found = fCostTree.CreateNewGroup(group, segment);
        }
        group = found;
    }
    const int id = GetFreeCostId();
    const QString sid = emptySID ? QString() : GenerateSID();
    fCtx.Db.exec(QStringLiteral("INSERT INTO Cost (CostId, CostName, Color, GroupID, SyncID) VALUES (?, ?, 0, ?, ?)"),
        { id, name, group, sid });
    KeepCostSID(id, sid);
    return id;
}

} // namespace hl
