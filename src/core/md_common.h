#pragma once
// Small pieces shared by the master-data, cost-tree and target-time classes:
// the audit trigger of a change, the views that a change refreshes, the sync-id
// generator and the comma text of string lists.

#include "core/audit.h"
#include "core/clock.h"
#include "core/mainwindowif.h"
#include "core/syncpayload.h"
#include "core/updateaction.h"
#include "platform/errortext.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>

namespace hl {

class TDatabase;

// Tables and lists of the data module that master-data changes refresh, and
// the main window's own person. The data module implements it; every method
// has an empty default so a user implements only what it shows.
class IMasterDataViews {
public:
    virtual ~IMasterDataViews() = default;
    virtual void RefreshCatTable() { }
    virtual void RefreshJournalEditorCats() { }
    virtual void RefreshPersTable() { }
    // The working-hours view's person rows.
    virtual void RefreshWorkingHoursPersons() { }
    virtual void RefreshGroupTable() { }
    virtual void RefreshJournalEditorCosts() { }
    virtual void RefreshCostTable() { }
    // The journal and expense queries of the period shown.
    virtual void RefreshJournalQueries() { }
    // Only when the plan table is open.
    virtual void RefreshPTimeTable() { }
    // The person of the logged-in user; -1 when nobody is logged in.
    virtual int PersonID() const { return -1; }
    virtual void SetPersonID(int) { }
};

// Numbers and exception texts in audit entries.
inline QString AuditNum(std::int64_t v) { return QString::number(v); }

// Makes a new sync id for a person, category, group or cost centre.
using TSidGenerator = std::function<QString()>;
// The program's generator: 22 characters of the ID64 alphabet from a new GUID.
QString DefaultSidGenerator();

// What the master-data classes work with. The data module owns one and keeps
// it current: the outbox is set while synchronisation is active, the user
// name after each login.
struct TMasterDataContext {
    TMasterDataContext(TDatabase& db, IAuditTrail& audit, const IClock& clock)
        : Db(db)
        , Audit(audit)
        , Clock(clock)
    {
    }

    TDatabase& Db;
    IAuditTrail& Audit;
    const IClock& Clock;
    // Names local changes in the audit trail.
    QString CurrentUserName;
    ISyncOutbox* Outbox = nullptr; // null: synchronisation inactive
    IMainWindow* MainWindow = nullptr;
    IDelayedGUIUpdate* DelayedUpdate = nullptr;
    IMasterDataViews* Views = nullptr;
    TSidGenerator GenerateSID = DefaultSidGenerator;

    bool IsCloudSynchActive() const { return Outbox != nullptr; }
    // Sends a local change, when synchronisation is active.
    void Send(TDBUpdateAction action, const TSyncPayload& cmd) const
    {
        if (action == uaCloudSynch && Outbox)
            Outbox->SendCommand(cmd);
    }
    void MarkDelayed(TDelayedGUIUpdateSet updates) const
    {
        if (DelayedUpdate)
            DelayedUpdate->DelayedGUIUpdate(updates);
    }
    void ActualiseDate() const
    {
        if (MainWindow)
            MainWindow->ActualiseDate();
    }
    // A deleted person, category, cost centre or cost-centre group is final:
    // its SID is kept (Control "Deleted.<SID>"), so that no change of it
    // received later brings it back.
    void KeepDeleted(const QString& sid) const;
    bool WasDeleted(const QString& sid) const;
};

// Lists kept as one text: items separated by ",", quoted with '"' when they
// hold a blank, a comma or a quote (embedded quotes doubled). Reading also
// splits unquoted items at blanks, as the stored texts were written that way.
QStringList CommaTextToList(const QString& text);
QString ListToCommaText(const QStringList& items);
// Value of the first item "name=value" whose name equals name ignoring case;
// empty when there is none.
QString ListValue(const QStringList& items, const QString& name);
// Sets the value of item name (appended when missing); an empty value removes it.
void SetListValue(QStringList& items, const QString& name, const QString& value);

} // namespace hl
