// The sender of the kill runs (killruns_e2e_test.cpp), started by that test
// as a child process on the database the last run left: it imports, drains
// or closes as its plan says, and kills itself with SIGKILL at the plan's
// moment. Skipped in an ordinary run.
#include "killruns.h"
#include "killruns_fixture.h"

#include "core/datastores.h"
#include "core/importstore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace hl;
using namespace hl::test;

namespace {

// Appends to a file with one write, so that a kill leaves whole lines.
void Append(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0)
        return;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}

// Kills this process with SIGKILL a delay after it is armed, from a thread of
// its own, so that the kill finds the main thread wherever it is; it writes
// first where that is.
class TSelfKiller {
public:
    explicit TSelfKiller(QString report)
        : fReport(std::move(report))
    {
    }
    void Arm(int delayUs)
    {
        if (fArmed.exchange(true))
            return;
        fThread = std::thread([this, delayUs] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs)); // not a wait: the kill's moment
            Append(fReport,
                QStringLiteral("stage=%1\nhanded=%2\nrows=%3\n")
                    .arg(Stage.load())
                    .arg(Handed.load())
                    .arg(SyncRows.load())
                    .toLatin1());
            ::kill(::getpid(), SIGKILL);
        });
    }
    // For the kill: nothing else is left to do.
    [[noreturn]] void Await()
    {
        Arm(0);
        fThread.join();
        std::abort();
    }

    std::atomic<int> Stage { static_cast<int>(TKillStage::Starting) };
    std::atomic<int> Handed { 0 };
    std::atomic<int> SyncRows { -1 };

private:
    QString fReport;
    std::atomic<bool> fArmed { false };
    std::thread fThread;
};

// Every question of the import answered with Yes: the persons and cost
// centre of the file are made.
class TYesPrompt : public IPrompt {
public:
    void ShowMessage(const QString& text, TPromptKind) override { Messages << text; }
    TPromptAnswer Question(const QString&, const QList<TPromptAnswer>&, TPromptKind) override
    {
        return TPromptAnswer::Yes;
    }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    QStringList Messages;
};

// The database's import store, recording the lines whose transaction
// committed once the commit has returned, and arming the kill at a line.
class TRecordingStore : public IImportStore {
public:
    TRecordingStore(IImportStore& store, const QString& committed, TSelfKiller& killer, int killAt, int delayUs)
        : fStore(store)
        , fCommitted(committed)
        , fKiller(killer)
        , fKillAt(killAt)
        , fDelayUs(delayUs)
    {
    }
    int FindPers(const QString& name) override { return fStore.FindPers(name); }
    int FindCost(const QString& path) override { return fStore.FindCost(path); }
    int FindCat(const QString& shortText) override { return fStore.FindCat(shortText); }
    int CreatePers(const QString& name) override { return fStore.CreatePers(name); }
    int CreateCost(const QString& path) override { return fStore.CreateCost(path); }
    int CreateCat(const QString& shortText, const QString& catText) override
    {
        return fStore.CreateCat(shortText, catText);
    }
    int SearchJournal2(int date, int start, int end, int pers, int cost, const QString& text, int cat) override
    {
        return fStore.SearchJournal2(date, start, end, pers, cost, text, cat);
    }
    bool OverlapsOther(int date, int start, int end, int pers, int ignoreStart) override
    {
        return fStore.OverlapsOther(date, start, end, pers, ignoreStart);
    }
    TImportWrite InsertJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat) override
    {
        const TImportWrite w = fStore.InsertJournal(pers, cost, date, start, end, text, cat);
        Handed(text);
        return w;
    }
    TImportWrite ReplaceJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat) override
    {
        const TImportWrite w = fStore.ReplaceJournal(pers, cost, date, start, end, text, cat);
        Handed(text);
        return w;
    }
    TImportWrite InsertExpense(int date, int typ, int pers, int cost, int belegNo, const QString& text, int amount,
        int param1, int param2, double param3, const QString& param4) override
    {
        return fStore.InsertExpense(date, typ, pers, cost, belegNo, text, amount, param1, param2, param3, param4);
    }
    void Flush() override { fStore.Flush(); }
    void Commit() override
    {
        fStore.Commit();
        if (!fOpen.isEmpty())
            Append(fCommitted, fOpen);
        fOpen.clear();
    }
    void Rollback() override
    {
        fStore.Rollback();
        fOpen.clear();
    }
    void Finish() override { fStore.Finish(); }

private:
    void Handed(const QString& text)
    {
        fOpen += text.toUtf8() + '\n';
        if (++fKiller.Handed >= fKillAt && fKillAt >= 0)
            fKiller.Arm(fDelayUs);
    }

    IImportStore& fStore;
    QString fCommitted;
    TSelfKiller& fKiller;
    int fKillAt;
    int fDelayUs;
    QByteArray fOpen;
};

class TKilledSender {
public:
    TKilledSender(const QString& folder, const TKillPlan& plan)
        : fFolder(folder)
        , fPlan(plan)
        , fKiller(KillRunReportFile(folder))
    {
    }

    void Run()
    {
        const auto installation = KilledChildInstallation();
        TInstallation& c = *installation;
        switch (fPlan.Phase) {
        case TKillPhase::Import:
            Connect(c);
            Import(c, fPlan.KillAt);
            fKiller.Stage = static_cast<int>(TKillStage::Imported);
            // Sends until the kill comes.
            fKiller.Arm(fPlan.DelayUs);
            QEventLoop().exec();
            break;
        case TKillPhase::Drain:
            Drain(c);
            break;
        case TKillPhase::Close:
            Connect(c);
            Import(c, -1);
            fKiller.Stage = static_cast<int>(TKillStage::Imported);
            QTest::qWait(fPlan.SendMs); // not a wait: a random time of sending before the close
            Close(c);
            break;
        }
        fKiller.Await();
    }

private:
    // Signed in and listening, as after the program's login.
    void Connect(TInstallation& c)
    {
        c.Start();
        Report(QStringLiteral("connected=%1").arg(c.Engine->ListenerConnected() ? 1 : 0));
    }
    int SyncRows(TInstallation& c) { return c.Text(QStringLiteral("SELECT count(*) FROM Sync")).toInt(); }
    void Report(const QString& line) { Append(KillRunReportFile(fFolder), line.toLatin1() + '\n'); }

    // The import as the import window runs it, events processed as its
    // progress moves.
    void Import(TInstallation& c, int killAt)
    {
        const QString name = fFolder + QStringLiteral("/import%1.csv").arg(fPlan.Cycle);
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(KillRunImportFile(fPlan)) < 0)
            return Report(QStringLiteral("error=import file not written"));
        file.close();
        TDataStores& s = *c.Stores;
        TImportStore store(s.Context(), s.Journal(), s.Master(), s.CostTree(), s.Context().CurrentUserName);
        TRecordingStore recording(store, KillRunCommittedFile(fFolder), fKiller, killAt, fPlan.DelayUs);
        TYesPrompt prompt;
        TImporter importer(recording, prompt, QLocale(QStringLiteral("en_US")), KillClock().Now().date().year());
        importer.OnProgress = [](int) { QCoreApplication::processEvents(); };
        fKiller.Stage = static_cast<int>(TKillStage::Importing);
        if (!file.open(QIODevice::ReadOnly))
            return Report(QStringLiteral("error=import file not read"));
        const TImportResult result = importer.Run(name, file);
        Report(QStringLiteral("imported=%1\nresult=%2").arg(importer.Added()).arg(static_cast<int>(result)));
        for (const QString& m : std::as_const(prompt.Messages))
            Report(QStringLiteral("message=") + QString(m).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }

    // Started on what the last run left, it sends; the kill comes once no
    // more than the plan's share of the rows found waits, or at the plan's
    // latest moment.
    void Drain(TInstallation& c)
    {
        const int found = SyncRows(c);
        Report(QStringLiteral("rows0=%1").arg(found));
        const int target = static_cast<int>(static_cast<qint64>(found) * fPlan.KillAt / 1000);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            fKiller.SyncRows = SyncRows(c);
            if (fKiller.SyncRows <= target)
                fKiller.Arm(fPlan.DelayUs);
        });
        watch.start(2);
        // However slowly the rows go, the kill comes by the plan's latest moment.
        QTimer::singleShot(fPlan.SendMs, [this] { fKiller.Arm(fPlan.DelayUs); });
        fKiller.Stage = static_cast<int>(TKillStage::Draining);
        c.Glue->StartCloudSync(kUserMail, kUserPwd);
        QEventLoop().exec();
    }

    // The close of the program: what is unsent stays for the next start.
    void Close(TInstallation& c)
    {
        fKiller.SyncRows = SyncRows(c);
        Report(QStringLiteral("rows0=%1").arg(fKiller.SyncRows.load()));
        fKiller.Stage = static_cast<int>(TKillStage::Closing);
        QElapsedTimer took;
        took.start();
        fKiller.Arm(fPlan.DelayUs);
        c.DM->DataModuleDestroy();
        fKiller.Stage = static_cast<int>(TKillStage::Closed);
        Report(QStringLiteral("closeus=%1").arg(took.nsecsElapsed() / 1000));
    }

    QString fFolder;
    TKillPlan fPlan;
    TSelfKiller fKiller;
};

} // namespace

TEST(KilledSenderChild, WorksUntilKilled)
{
    const QString folder = KilledChildFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of the kill runs";
    TKilledSender(folder, TKillPlan::FromText(QString::fromLatin1(qgetenv(kKillRunPlan)))).Run();
}
