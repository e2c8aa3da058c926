#pragma once
// What the killed sender of the kill runs and the test that kills it share:
// the plan of one run (what the sender does, and when it dies), the import
// file the run reads, and the files through which the sender tells what its
// commits returned and where the kill found it.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

namespace hl::test {

// What the killed sender is doing when it dies: an import with
// synchronisation on, the drain of what the last run left, or a clean close
// with unsent rows.
enum class TKillPhase { Import, Drain, Close };

inline const char* PhaseName(TKillPhase phase)
{
    switch (phase) {
    case TKillPhase::Import:
        return "import";
    case TKillPhase::Drain:
        return "drain";
    case TKillPhase::Close:
        return "close";
    }
    return "?";
}

// Where the sender stood when the kill came.
enum class TKillStage { Starting, Importing, Imported, Draining, Closing, Closed };

inline const char* StageName(int stage)
{
    static const char* const names[] = { "starting", "importing", "imported", "draining", "closing", "closed" };
    return stage >= 0 && stage < 6 ? names[stage] : "?";
}

// One run of the killed sender.
struct TKillPlan {
    TKillPhase Phase = TKillPhase::Import;
    int Cycle = 0;
    // The import's lines, and the lines per new person: each new person asks
    // a question, and the lines before it commit.
    int Lines = 0;
    int Block = 0;
    // Import: the line after which the kill comes. Drain: the share of the
    // rows found at the start (per thousand) that may still wait when it comes.
    int KillAt = 0;
    // The kill's delay after that moment (close: after the close began).
    int DelayUs = 0;
    // Close: how long the sender sends before it closes. Drain: the latest
    // moment of the kill after the start.
    int SendMs = 0;

    QString ToText() const
    {
        return QStringList { QString::number(static_cast<int>(Phase)), QString::number(Cycle), QString::number(Lines),
            QString::number(Block), QString::number(KillAt), QString::number(DelayUs), QString::number(SendMs) }
            .join(QLatin1Char(','));
    }
    static TKillPlan FromText(const QString& text)
    {
        const QStringList f = text.split(QLatin1Char(','));
        TKillPlan p;
        p.Phase = static_cast<TKillPhase>(f.value(0).toInt());
        p.Cycle = f.value(1).toInt();
        p.Lines = f.value(2).toInt();
        p.Block = qMax(1, f.value(3).toInt());
        p.KillAt = f.value(4).toInt();
        p.DelayUs = f.value(5).toInt();
        p.SendMs = f.value(6).toInt();
        return p;
    }
};

// The killed sender's plan in its environment.
inline const char* const kKillRunPlan = "HL_KILLRUN_PLAN";

// The text of line i of run cycle's import: every line of every run its own.
inline QString KillRunLineText(int cycle, int i) { return QStringLiteral("k%1-%2").arg(cycle).arg(i); }

// The import file of a run: one cost centre of the run, a new person every
// Block lines, half-hour entries from the run's own days on.
inline QByteArray KillRunImportFile(const TKillPlan& plan)
{
    QByteArray bytes = "; kill run " + QByteArray::number(plan.Cycle) + "\n";
    const QDate first(2026, 1, 1);
    const QString cost = QStringLiteral("KillRuns/C%1").arg(plan.Cycle);
    for (int i = 0; i < plan.Lines; ++i) {
        const int slot = i % 48;
        const QDate day = first.addDays(plan.Cycle * 7 + i / 48 % 7);
        const QString person = QStringLiteral("Kill%1 Person%2").arg(plan.Cycle).arg(i / plan.Block);
        const QString time = QStringLiteral("%1:%2");
        const QString start = time.arg(slot / 2).arg(slot % 2 * 30, 2, 10, QLatin1Char('0'));
        const QString end = slot == 47 ? QStringLiteral("0:00")
                                       : time.arg((slot + 1) / 2).arg((slot + 1) % 2 * 30, 2, 10, QLatin1Char('0'));
        bytes += QStringList { day.toString(QStringLiteral("M/d/yyyy")), start, end, QString(),
            KillRunLineText(plan.Cycle, i), person, cost, QString() }
                     .join(QLatin1Char(','))
                     .toUtf8()
            + '\n';
    }
    return bytes;
}

// The lines whose import transaction committed, one text a line, appended
// after each commit returned.
inline QString KillRunCommittedFile(const QString& folder) { return folder + QStringLiteral("/committed"); }
// "name=value" lines of the run in hand: what the sender found at its start,
// and where the kill found it.
inline QString KillRunReportFile(const QString& folder) { return folder + QStringLiteral("/report"); }

} // namespace hl::test
