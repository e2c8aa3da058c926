#pragma once
// Fakes of the interfaces that core declares: a fixed clock, a scripted
// prompt, a recording audit trail, sync outbox, main window and delayed view
// update.

#include "core/audit.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/mainwindowif.h"
#include "core/prompt.h"
#include "core/syncpayload.h"
#include "core/updateaction.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <deque>

namespace hl::test {

class TFixedClock : public IClock {
public:
    explicit TFixedClock(QDateTime now = QDateTime(QDate(2026, 3, 17), QTime(10, 30)))
        : fNow(std::move(now))
    {
    }
    QDateTime Now() const override { return fNow; }
    void Set(const QDateTime& now) { fNow = now; }
    void AddSecs(qint64 s) { fNow = fNow.addSecs(s); }

private:
    QDateTime fNow;
};

// Answers come from a queue; every text shown is recorded.
class TScriptedPrompt : public IPrompt {
public:
    void ShowMessage(const QString& text, TPromptKind kind) override
    {
        Messages << text;
        Kinds << kind;
    }
    TPromptAnswer Question(const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind kind) override
    {
        return Question(text, buttons, kind, QString());
    }
    TPromptAnswer Question(
        const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind, const QString& helpTopic) override
    {
        Questions << text;
        HelpTopics << helpTopic;
        if (Answers.empty())
            return buttons.isEmpty() ? TPromptAnswer::Cancel : buttons.last();
        const TPromptAnswer a = Answers.front();
        Answers.pop_front();
        return a;
    }
    bool InputQuery(const QString&, const QString& prompt, QString& value) override
    {
        Inputs << prompt;
        if (InputAnswers.empty())
            return false;
        value = InputAnswers.front();
        InputAnswers.pop_front();
        return true;
    }

    QStringList Messages;
    QList<TPromptKind> Kinds;
    QStringList Questions;
    // The help topic offered with each question (empty: none).
    QStringList HelpTopics;
    QStringList Inputs;
    std::deque<TPromptAnswer> Answers;
    std::deque<QString> InputAnswers;
};

struct TAuditRecord {
    TAuditTrigger Trigger;
    TAuditImportancy Importancy;
    QString Msg;
};

class TRecordingAudit : public IAuditTrail {
public:
    void AuditTrail(TAuditTrigger trigger, TAuditImportancy importancy, const QString& msg, TDateTime) override
    {
        Records.push_back({ trigger, importancy, msg });
    }
    QStringList Messages() const
    {
        QStringList l;
        for (const auto& r : Records)
            l << r.Msg;
        return l;
    }
    QList<TAuditRecord> Records;
};

// With a database, a command counts as sent once its transaction commits (as
// the synchronisation glue hands it to the engine), and not at all when it
// is rolled back.
class TRecordingOutbox : public ISyncOutbox {
public:
    explicit TRecordingOutbox(TDatabase* db = nullptr)
        : fDb(db)
    {
    }
    void SendCommand(const TSyncPayload& cmd) override
    {
        if (fDb)
            fDb->AfterCommit([this, cmd] { Sent.push_back(cmd); });
        else
            Sent.push_back(cmd);
    }
    QList<TSyncPayload> Sent;

private:
    TDatabase* fDb;
};

// The main window as the data module sees it: the period is the test's to
// set, and every call is recorded in Calls by name (a tree node update with
// its arguments).
class TFakeMainWindow : public IMainWindow {
public:
    int FirstDay() const override { return First; }
    int StartDay() const override { return Start; }
    int LastDay() const override { return Last; }
    // A period of days days from first, drawn from its first day.
    void Show(int first, int days)
    {
        First = Start = first;
        Last = first + days;
    }

    void ActualiseDate() override { Calls << QStringLiteral("ActualiseDate"); }
    void JournalUpdated() override
    {
        ++JournalUpdates;
        Calls << QStringLiteral("JournalUpdated");
    }
    void ExpenseUpdated() override
    {
        ++ExpenseUpdates;
        Calls << QStringLiteral("ExpenseUpdated");
    }
    void ReloadCostTree() override { Calls << QStringLiteral("ReloadCostTree"); }
    bool ReloadTreeView(int costId, int costGroupId, const QString& costName, int attribute) override
    {
        Calls << QStringLiteral("ReloadTreeView:%1,%2,%3,%4").arg(costId).arg(costGroupId).arg(costName).arg(attribute);
        return TreeNeedsReload;
    }
    void ActualiseCostPos() override { Calls << QStringLiteral("ActualiseCostPos"); }
    void ActualisePersPos() override { Calls << QStringLiteral("ActualisePersPos"); }
    void ChangedTimeFormat() override { Calls << QStringLiteral("ChangedTimeFormat"); }
    void ToolBarMenuResize() override { Calls << QStringLiteral("ToolBarMenuResize"); }
    void RedrawCalendarViews() override { Calls << QStringLiteral("RedrawCalendarViews"); }
    void SetCaption(const QString& caption) override { Calls << QStringLiteral("SetCaption:") + caption; }

    int First = 46000;
    int Start = 46000;
    int Last = 46030;
    // ReloadTreeView's answer: the whole tree must be reloaded.
    bool TreeNeedsReload = false;
    QStringList Calls;
    int JournalUpdates = 0;
    int ExpenseUpdates = 0;
};

// Records the views each received change marks for the delayed update.
class TRecordingDelayed : public IDelayedGUIUpdate {
public:
    void DelayedGUIUpdate(TDelayedGUIUpdateSet updates) override
    {
        Marks << updates;
        Pending |= updates;
        ++Calls;
    }
    QList<TDelayedGUIUpdateSet> Marks;
    // Every view marked since the test last cleared it.
    TDelayedGUIUpdateSet Pending = 0;
    int Calls = 0;
};

} // namespace hl::test
