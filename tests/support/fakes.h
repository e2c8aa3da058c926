#pragma once
// Fakes of the interfaces that core declares: a fixed clock, a scripted
// prompt, a recording audit trail and sync outbox.

#include "core/audit.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/prompt.h"
#include "core/syncout.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <deque>

namespace hl::test {

class TFixedClock : public IClock {
public:
    explicit TFixedClock(QDateTime now = QDateTime(QDate(2026, 3, 17), QTime(10, 30))) : fNow(std::move(now)) {}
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
    TPromptAnswer Question(const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind,
        const QString& helpTopic) override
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
        Records.push_back({trigger, importancy, msg});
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
    explicit TRecordingOutbox(TDatabase* db = nullptr) : fDb(db) {}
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

} // namespace hl::test
