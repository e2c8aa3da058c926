#pragma once
// The tables of a version-1 database as the tests write them with pxlib:
// their fields by name and type, each in a folder of its own file name.

#include "pxtable.h"

#include <QMap>

extern "C" {
#include <paradox.h>
}

namespace hl::test {

inline const QList<TPxColumn> kV1WorkTab
    = { { "WorkCat", pxfLong, 4 }, { "Text", pxfAlpha, 40 }, { "ShortText", pxfAlpha, 10 } };
inline const QList<TPxColumn> kV1PersTab = { { "PersonID", pxfLong, 4 }, { "FirstName", pxfAlpha, 20 },
    { "LastName", pxfAlpha, 20 }, { "ID", pxfAlpha, 10 }, { "Style", pxfShort, 2 }, { "Address1", pxfAlpha, 30 },
    { "Address2", pxfAlpha, 30 }, { "SaldoTime", pxfLong, 4 }, { "SaldoDate", pxfDate, 4 } };
inline const QList<TPxColumn> kV1UserTab = { { "UserName", pxfAlpha, 20 }, { "Passkey", pxfAlpha, 20 },
    { "KeyBit", pxfLong, 4 }, { "PersonID", pxfLong, 4 } };
inline const QList<TPxColumn> kV1PTimeTab
    = { { "PersonID", pxfLong, 4 }, { "Day0", pxfLong, 4 }, { "Day1", pxfLong, 4 }, { "Day2", pxfLong, 4 },
          { "Day3", pxfLong, 4 }, { "Day4", pxfLong, 4 }, { "Day5", pxfLong, 4 }, { "Day6", pxfLong, 4 } };
inline const QList<TPxColumn> kV1STimeTab
    = { { "ActDate", pxfDate, 4 }, { "PersonID", pxfLong, 4 }, { "Day", pxfLong, 4 } };
inline const QList<TPxColumn> kV1Groups
    = { { "GroupID", pxfLong, 4 }, { "Name", pxfAlpha, 30 }, { "Parent", pxfLong, 4 } };
inline const QList<TPxColumn> kV1CostTab = { { "CostID", pxfLong, 4 }, { "GroupID", pxfLong, 4 },
    { "CostName", pxfAlpha, 40 }, { "Color", pxfLong, 4 }, { "Attrib", pxfShort, 2 }, { "Address", pxfAlpha, 40 } };
inline const QList<TPxColumn> kV1JourTab
    = { { "ActDate", pxfDate, 4 }, { "StartTime", pxfTime, 4 }, { "EndTime", pxfTime, 4 }, { "PersonID", pxfLong, 4 },
          { "CostPos", pxfLong, 4 }, { "Text", pxfAlpha, 60 }, { "WorkCat", pxfLong, 4 } };
inline const QList<TPxColumn> kV1ExpTab
    = { { "ActDate", pxfDate, 4 }, { "PersonID", pxfLong, 4 }, { "CostPos", pxfLong, 4 }, { "BelegNo", pxfLong, 4 },
          { "Text", pxfAlpha, 40 }, { "Typ", pxfShort, 2 }, { "Amount", pxfNumber, 8 }, { "Param1", pxfLong, 4 },
          { "Param2", pxfNumber, 8 }, { "Param3", pxfNumber, 8 }, { "Param4", pxfAlpha, 20 } };

// The nine tables of a small version-1 database: one category, person,
// user (ANNA, password "pw"), cost centre and journal entry; the file names
// as given (any case). VERS.DB is the caller's.
inline void WriteSmallV1Tables(const QString& folder, const QMap<QString, QString>& fileNames = {})
{
    const auto name
        = [&](const char* n) { return folder + fileNames.value(QString::fromLatin1(n), QString::fromLatin1(n)); };
    WritePxTable(name("WorkTab.DB"), kV1WorkTab, { { 1, QByteArray("Work"), QByteArray("W") } });
    WritePxTable(name("PersTab.DB"), kV1PersTab, { { 1, QByteArray("Anna"), QByteArray("A"), QVariant(), 0 } });
    WritePxTable(name("UserTab.DB"), kV1UserTab, { { QByteArray("ANNA"), QByteArray("pw"), 63, 1 } });
    WritePxTable(name("PTimeTab.DB"), kV1PTimeTab, {});
    WritePxTable(name("STimeTab.DB"), kV1STimeTab, {});
    WritePxTable(name("Groups.DB"), kV1Groups, {});
    WritePxTable(name("CostTab.DB"), kV1CostTab, { { 1, 0, QByteArray("Project"), 0, 0 } });
    WritePxTable(name("JourTab.DB"), kV1JourTab, { { 45000, 8 * 3600000, 9 * 3600000, 1, 1, QByteArray("t"), 1 } });
    WritePxTable(name("ExpTab.DB"), kV1ExpTab, {});
}

} // namespace hl::test
