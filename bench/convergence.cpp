// How soon five installations of one account hold the same rows again after
// each has made 2,000 changes as fast as the program takes them (journal
// entries and expenses on shared and own days, now and then a person,
// category or cost centre), through Google's Firestore emulator; and, in the
// same run, what the emulator itself allows: a minimal client that commits
// the very documents the installations wrote, in commits of the engine's
// size, and five listeners of the account's sync documents, timed until
// every listener has every document.
//
// The argument is the most received documents applied in one commit.
// Counters: converge_s is the time from the last change made to all five
// holding equal rows by SID with nothing left to send; engine_s from the
// first change; rest_s the minimal client's time from its first commit to
// the last arrival; ratio = engine_s / rest_s, converge_ratio = converge_s /
// rest_s; docs the sync documents
// written; *_docs_per_s those over the times; *_cpu_s the emulator's CPU
// time (user and system) during each part. Run on its own, e.g.
//   bench_convergence --benchmark_counters_tabular=true

#include "support/benchdb.h"
#include "support/emulatorload.h"

#include "sync/convergence.h"
#include "sync/installation.h"
#include "sync/synctest.h"

#include "cloud/firestoredatabase.h"
#include "cloud/helpers.h"
#include "sync/cloudsynch.h"
#include "sync/syncdoc.h"
#include "sync/synctexts.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace hl {
namespace {

    using namespace hl::test;
    using bench::ListeningProcess;
    using bench::ProcessCpuSeconds;

    constexpr int kInstallations = 5;
    constexpr int kChangesEach = 2000;
    constexpr int kCommitDocs = 250; // the engine's most commands in one commit
    constexpr int kWarmUpDocs = 500;
    constexpr int kWaitMs = 900000;
    constexpr int kReportMs = 60000;
    constexpr int kRowsShown = 5;
    // Settled but unequal for this long: a divergence, not a delay.
    constexpr int kSettledUnequalMs = 120000;

    // ---------------------------------------------------------------- REST

    QString DocumentsBase()
    {
        return TFirestoreEmulator::Shared().BaseURL()
            + QStringLiteral("/v1/projects/%1/databases/(default)/documents")
                  .arg(TFirestoreEmulator::Shared().ProjectID());
    }

    QString SyncsPath() { return QStringLiteral("licenses/%1/syncs").arg(LicPathElement(kAccount)); }

    // One request as the emulator's administrator; the answer's body, or empty
    // with an error printed.
    QByteArray Exchange(
        QNetworkAccessManager& nam, const QByteArray& verb, const QUrl& url, const QByteArray& body = {})
    {
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer owner");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply* reply = nam.sendCustomRequest(request, verb, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray answer = reply->readAll();
        const bool ok = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        if (!ok) {
            std::fprintf(
                stderr, "%s %s: %s\n", verb.constData(), qPrintable(url.toString()), answer.left(300).constData());
            return {};
        }
        return answer;
    }

    // Every sync document of the account as the emulator holds it, in the order
    // of "Updated": what the minimal client writes again.
    QList<QJsonObject> StoredSyncDocuments(QNetworkAccessManager& nam)
    {
        QList<QJsonObject> docs;
        QString token;
        do {
            QUrl url(DocumentsBase() + QLatin1Char('/') + SyncsPath());
            QUrlQuery q;
            q.addQueryItem(QStringLiteral("pageSize"), QStringLiteral("1000"));
            if (!token.isEmpty())
                q.addQueryItem(QStringLiteral("pageToken"), token);
            url.setQuery(q);
            const QJsonObject page = QJsonDocument::fromJson(Exchange(nam, "GET", url)).object();
            for (const QJsonValue& d : page.value(QStringLiteral("documents")).toArray())
                docs << d.toObject();
            token = page.value(QStringLiteral("nextPageToken")).toString();
        } while (!token.isEmpty());
        const auto updated = [](const QJsonObject& d) {
            return d.value(QStringLiteral("fields"))
                .toObject()
                .value(QStringLiteral("Updated"))
                .toObject()
                .value(QStringLiteral("timestampValue"))
                .toString();
        };
        std::stable_sort(docs.begin(), docs.end(),
            [&](const QJsonObject& a, const QJsonObject& b) { return updated(a) < updated(b); });
        return docs;
    }

    // Documents like the engine's, for the emulator's warm-up.
    QList<QJsonObject> WarmUpDocuments(int count)
    {
        QList<QJsonObject> docs;
        const QString base = QStringLiteral("projects/%1/databases/(default)/documents/%2/")
                                 .arg(TFirestoreEmulator::Shared().ProjectID(), SyncsPath());
        QString id;
        for (int i = 0; i < count; ++i) {
            id = NextSyncID(id);
            QJsonArray pi;
            for (int v : { 46100 + i % 7, 70000 + 1000 * (i % 10), 80000, 0, 0, 0 })
                pi << QJsonObject { { QStringLiteral("integerValue"), QString::number(v) } };
            docs << QJsonObject {
                { QStringLiteral("name"), base + id },
                { QStringLiteral("fields"),
                    QJsonObject { { QStringLiteral("Instance"),
                                      QJsonObject { { QStringLiteral("stringValue"), QStringLiteral("W") } } },
                        { QStringLiteral("PI"),
                            QJsonObject {
                                { QStringLiteral("arrayValue"), QJsonObject { { QStringLiteral("values"), pi } } } } },
                        { QStringLiteral("Blob"),
                            QJsonObject { { QStringLiteral("stringValue"), QStringLiteral("warm-up %1").arg(i) } } } } }
            };
        }
        return docs;
    }

    // One commit's writes: each document and the service's time into its
    // "Updated", as two writes (as the engine makes them) or as one.
    QByteArray CommitBody(const QList<QJsonObject>& docs, int writesPerDoc = 2)
    {
        const QJsonArray serverTime { QJsonObject {
            { QStringLiteral("fieldPath"), QString::fromLatin1(SyncText::kUpdatedField) },
            { QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME") } } };
        QJsonArray writes;
        for (const QJsonObject& d : docs) {
            const QString name = d.value(QStringLiteral("name")).toString();
            QJsonObject fields = d.value(QStringLiteral("fields")).toObject();
            fields.remove(QString::fromLatin1(SyncText::kUpdatedField));
            QJsonObject update { { QStringLiteral("update"),
                QJsonObject { { QStringLiteral("name"), name }, { QStringLiteral("fields"), fields } } } };
            if (writesPerDoc == 1) {
                update.insert(QStringLiteral("updateTransforms"), serverTime);
                writes << update;
                continue;
            }
            writes << update;
            writes << QJsonObject { { QStringLiteral("transform"),
                QJsonObject {
                    { QStringLiteral("document"), name }, { QStringLiteral("fieldTransforms"), serverTime } } } };
        }
        return QJsonDocument(QJsonObject { { QStringLiteral("writes"), writes } }).toJson(QJsonDocument::Compact);
    }

    struct TRestFigures {
        double Seconds = 0;
        double EmulatorCpu = 0;
        bool Complete = false;
    };

    // Five listeners of the account's sync documents on the cloud library's
    // listen channel, each delivering on its own thread; a counter each.
    class TRestListeners {
    public:
        bool Start()
        {
            const QString from = FSCodeRFC3339DateTimeUTC(0);
            for (int i = 0; i < kInstallations; ++i) {
                auto config = EmulatorConfiguration();
                config->Auth()->SignInWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
                IFirestoreDatabasePtr db = config->Database();
                auto& count = fArrived[i];
                db->SubscribeQuery(
                    TCloudSynchThread::SyncQuery(from), [&count](IFirestoreDocumentPtr) { ++count; },
                    [](const QString&, TDateTime) {},
                    { QString::fromLatin1(SyncText::kLicensesCollection), LicPathElement(kAccount) });
                auto& connected = fConnected[i];
                db->StartListener(
                    TOnStopListenEvent([](const QString&) {}),
                    [](const QString&, const QString& msg) { std::fprintf(stderr, "listener: %s\n", qPrintable(msg)); },
                    [](bool) {}, [&connected](bool c) { connected = c; }, true);
                fConfigs.push_back(config);
                fDatabases.push_back(db);
            }
            return WaitFor(
                [this] {
                    for (const auto& c : fConnected)
                        if (!c)
                            return false;
                    return true;
                },
                120000);
        }
        bool AllArrived(int docs) const
        {
            for (const auto& n : fArrived)
                if (n < docs)
                    return false;
            return true;
        }
        ~TRestListeners()
        {
            for (const auto& db : fDatabases)
                db->StopListener(true);
        }

    private:
        std::vector<IFirebaseConfigurationPtr> fConfigs;
        std::vector<IFirestoreDatabasePtr> fDatabases;
        std::atomic<int> fArrived[kInstallations] = {};
        std::atomic<bool> fConnected[kInstallations] = {};
    };

    // Commits the documents in commits of kCommitDocs, one after the other, and
    // waits until every listener has all of them.
    TRestFigures RunMinimalClient(
        QNetworkAccessManager& nam, const QList<QJsonObject>& docs, qint64 emulatorPid, int writesPerDoc = 2)
    {
        TRestFigures r;
        TFirestoreEmulator::Shared().Clear();
        TRestListeners listeners;
        if (!listeners.Start())
            return r;
        const double cpu0 = ProcessCpuSeconds(emulatorPid);
        QElapsedTimer clock;
        clock.start();
        const QUrl commit(DocumentsBase() + QStringLiteral(":commit"));
        for (qsizetype at = 0; at < docs.size(); at += kCommitDocs)
            if (Exchange(nam, "POST", commit, CommitBody(docs.mid(at, kCommitDocs), writesPerDoc)).isEmpty())
                return r;
        r.Complete = WaitFor([&] { return listeners.AllArrived(static_cast<int>(docs.size())); }, kWaitMs);
        r.Seconds = clock.nsecsElapsed() / 1e9;
        r.EmulatorCpu = ProcessCpuSeconds(emulatorPid) - cpu0;
        std::fprintf(stderr, "minimal client: %lld documents to five listeners in %.1f s, emulator CPU %.1f s\n",
            static_cast<long long>(docs.size()), r.Seconds, r.EmulatorCpu);
        return r;
    }

    // ---------------------------------------------------------------- engine

    struct TEngineFigures {
        double SinceLastChange = 0;
        double Seconds = 0;
        double EmulatorCpu = 0;
        int Documents = 0;
        bool Converged = false;
    };

    // Where each installation stands while they have not ended equal: what it
    // still holds, and how many of its rows the first one does not have.
    void Report(const std::vector<std::unique_ptr<TInstallation>>& inst, qint64 waitedMs)
    {
        std::fprintf(stderr, "%.0f s after the last change:\n", waitedMs / 1e3);
        const QStringList first = Snapshot(inst.front()->DM->Db());
        const QSet<QString> firstRows(first.cbegin(), first.cend());
        for (std::size_t n = 0; n < inst.size(); ++n) {
            TInstallation& i = *inst[n];
            const QStringList rows = Snapshot(i.DM->Db());
            const QSet<QString> own(rows.cbegin(), rows.cend());
            const QString name(QLatin1Char('A' + static_cast<int>(n)));
            std::fprintf(stderr, "  %s    %lld rows, %lld not on A, %lld of A's missing\n",
                i.State(qPrintable(name)).c_str(), static_cast<long long>(rows.size()),
                static_cast<long long>((own - firstRows).size()), static_cast<long long>((firstRows - own).size()));
            // The engine reports an error once until another one comes.
            TStatement errors(i.DM->Db(),
                QStringLiteral("SELECT count(*), substr(Message, 1, 160) FROM AuditTrail WHERE Trigger = %1 AND "
                               "Importancy <= %2 GROUP BY 2 ORDER BY 1 DESC LIMIT 3")
                    .arg(taCloud)
                    .arg(iError));
            while (errors.step())
                std::fprintf(stderr, "      %d x %s\n", errors.integer(0), qPrintable(errors.text(1)));
            int shown = 0;
            for (const QString& row : own - firstRows)
                if (shown++ < kRowsShown)
                    std::fprintf(stderr, "      only here: %s\n", qPrintable(row));
            for (const QString& row : firstRows - own)
                if (shown++ < 2 * kRowsShown)
                    std::fprintf(stderr, "      only on A: %s\n", qPrintable(row));
        }
    }

    TEngineFigures RunInstallations(qint64 emulatorPid, int receivedPerCommit)
    {
        TEngineFigures r;
        TFirestoreEmulator::Shared().Clear();
        QTemporaryDir dir;
        TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(9, 0)) };
        QStringList folders;
        for (int i = 0; i < kInstallations; ++i)
            folders << dir.filePath(QString(QLatin1Char('A' + i)));
        if (!PrepareFolders(folders, clock))
            return r;
        std::vector<std::unique_ptr<TInstallation>> inst;
        for (const QString& f : folders) {
            inst.push_back(std::make_unique<TInstallation>(f, QString(), clock));
            inst.back()->Timing.MaxReceivedPerCommit = receivedPerCommit;
            if (!inst.back()->Start())
                return r;
        }
        TOwnRecords own;
        std::vector<std::unique_ptr<TRandomEditor>> editors;
        for (int i = 0; i < kInstallations; ++i) {
            TEditMix mix;
            mix.OwnDay = clock.Today() + 2 + i;
            mix.MasterOneIn = 5;
            editors.push_back(std::make_unique<TRandomEditor>(
                *inst[i], QString(QLatin1Char('A' + i)), 4711 + 13 * i, clock.Today(), own, mix));
        }

        const double cpu0 = ProcessCpuSeconds(emulatorPid);
        QElapsedTimer clockAll;
        clockAll.start();
        for (int n = 0; n < kChangesEach; ++n) {
            for (auto& e : editors)
                e->Step(n);
            // What has come meanwhile is received between two changes, as a
            // running program does between two of the user's.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if ((n + 1) % 500 == 0)
                std::fprintf(stderr, "%d changes each after %.1f s\n", n + 1, clockAll.nsecsElapsed() / 1e9);
        }
        const qint64 lastChange = clockAll.nsecsElapsed();
        // Where the documents are at the last change: taken by the writers, and
        // received from the others by each listener.
        QStringList received;
        int sent = 0;
        for (auto& i : inst) {
            sent += i->Engine->TotalProcessedQueueCmd();
            received << QString::number(i->Engine->UpdatedGUI() + i->Engine->UpdatedDelayed());
        }
        std::fprintf(stderr, "at the last change: %d documents taken to be written; received from the others: %s\n",
            sent, qPrintable(received.join(QStringLiteral(", "))));
        for (auto& e : editors)
            for (const QString& f : e->Failures)
                std::fprintf(stderr, "change refused: %s\n", qPrintable(f));

        QElapsedTimer check;
        check.start();
        r.Converged = false;
        qint64 nextReport = kReportMs;
        qint64 settledSince = -1;
        while (check.elapsed() < kWaitMs) {
            QTest::qWait(100);
            if (check.elapsed() >= nextReport) {
                nextReport += kReportMs;
                Report(inst, check.elapsed());
            }
            bool settled = true;
            for (auto& i : inst)
                settled = settled && i->Settled();
            if (!settled) {
                settledSince = -1;
                continue;
            }
            const QStringList first = Snapshot(inst.front()->DM->Db());
            bool equal = true;
            for (std::size_t i = 1; i < inst.size() && equal; ++i)
                equal = Snapshot(inst[i]->DM->Db()) == first;
            if (equal) {
                r.Converged = true;
                break;
            }
            // Nothing left to send or to receive, and still different: they
            // will stay so.
            if (settledSince < 0)
                settledSince = check.elapsed();
            else if (check.elapsed() - settledSince > kSettledUnequalMs)
                break;
        }
        if (!r.Converged) {
            Report(inst, check.elapsed());
            // Kept for a look at their databases and audit trails.
            dir.setAutoRemove(false);
            std::fprintf(stderr, "the installations' folders are kept in %s\n", qPrintable(dir.path()));
        }
        const qint64 end = clockAll.nsecsElapsed();
        r.EmulatorCpu = ProcessCpuSeconds(emulatorPid) - cpu0;
        r.Seconds = end / 1e9;
        r.SinceLastChange = (end - lastChange) / 1e9;
        for (auto& i : inst)
            r.Documents += i->Engine->TotalProcessedQueueCmd();
        std::fprintf(stderr,
            "installations: changes made in %.1f s, equal %.1f s later (%s), %d documents, emulator CPU %.1f s, "
            "rows of each: %lld\n",
            lastChange / 1e9, r.SinceLastChange, r.Converged ? "converged" : "NOT converged", r.Documents,
            r.EmulatorCpu, static_cast<long long>(Snapshot(inst.front()->DM->Db()).size()));
        return r;
    }

    void BM_FiveInstallationsConverge(benchmark::State& state)
    {
        auto& firestore = TFirestoreEmulator::Shared();
        auto& auth = TAuthEmulator::Shared();
        if (!firestore.Start() || !auth.Start()) {
            state.SkipWithError(qPrintable(firestore.Error() + auth.Error()));
            return;
        }
        auth.Clear();
        EmulatorConfiguration()->Auth()->SignUpWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
        const qint64 emulatorPid = ListeningProcess(firestore.Port());
        QNetworkAccessManager nam;
        for (auto _ : state) {
            // The emulator's code warms up first, so that neither side pays for it.
            RunMinimalClient(nam, WarmUpDocuments(kWarmUpDocs), emulatorPid);
            const TEngineFigures engine = RunInstallations(emulatorPid, static_cast<int>(state.range(0)));
            if (!engine.Converged) {
                state.SkipWithError("the installations did not end equal");
                return;
            }
            const QList<QJsonObject> written = StoredSyncDocuments(nam);
            const TRestFigures rest = RunMinimalClient(nam, written, emulatorPid);
            if (!rest.Complete) {
                state.SkipWithError("the minimal client's documents did not all arrive");
                return;
            }
            state.SetIterationTime(engine.Seconds);
            state.counters["converge_s"] = engine.SinceLastChange;
            state.counters["engine_s"] = engine.Seconds;
            state.counters["rest_s"] = rest.Seconds;
            state.counters["ratio"] = engine.Seconds / rest.Seconds;
            state.counters["converge_ratio"] = engine.SinceLastChange / rest.Seconds;
            state.counters["docs"] = engine.Documents;
            state.counters["engine_docs_per_s"] = engine.Documents / engine.Seconds;
            state.counters["rest_docs_per_s"] = static_cast<double>(written.size()) / rest.Seconds;
            state.counters["engine_cpu_s"] = engine.EmulatorCpu;
            state.counters["rest_cpu_s"] = rest.EmulatorCpu;
        }
    }
    // The argument: received documents applied in one commit at most; the
    // engine's own limit, and 1 for one commit per document.
    BENCHMARK(BM_FiveInstallationsConverge)
        ->Arg(TCloudSynchTiming {}.MaxReceivedPerCommit)
        ->Arg(1)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);

    // The emulator alone: 2,000 documents to five listeners, written with the
    // server time as a write of its own (argument 2) or within the document's
    // write (1).
    void BM_MinimalClient(benchmark::State& state)
    {
        auto& firestore = TFirestoreEmulator::Shared();
        auto& auth = TAuthEmulator::Shared();
        if (!firestore.Start() || !auth.Start()) {
            state.SkipWithError(qPrintable(firestore.Error() + auth.Error()));
            return;
        }
        auth.Clear();
        EmulatorConfiguration()->Auth()->SignUpWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
        const qint64 emulatorPid = ListeningProcess(firestore.Port());
        QNetworkAccessManager nam;
        const QList<QJsonObject> docs = WarmUpDocuments(2000);
        for (auto _ : state) {
            const TRestFigures rest = RunMinimalClient(nam, docs, emulatorPid, static_cast<int>(state.range(0)));
            if (!rest.Complete) {
                state.SkipWithError("the documents did not all arrive");
                return;
            }
            state.SetIterationTime(rest.Seconds);
            state.counters["docs_per_s"] = docs.size() / rest.Seconds;
            state.counters["emulator_cpu_s"] = rest.EmulatorCpu;
        }
    }
    BENCHMARK(BM_MinimalClient)->Arg(2)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace hl

int main(int argc, char** argv) { return hl::bench::BenchMain(argc, argv); }
