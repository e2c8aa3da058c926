/*
 * Holds the shared helpers of the sync tests: receivers and engine logs record each callback they
 * get and check that it runs on the application's main thread. CallText turns every kind of
 * received change into one '|'-joined text, so tests compare a change as a plain string. The
 * configurations point an engine at the shared emulators or at the fake, and TestTiming shortens
 * the retry pause. ServeSignInAndListen and CommitSuccess give the fake fixed answers for sign-in,
 * the listen channel and commits.
 */
#include "synctest.h"

#include "support/loopbackconfig.h"

namespace hl::test {

namespace {

    // N is only for int values; the fields of CallText that are not int use QString::number
    // directly.
    QString N(int v) { return QString::number(v); }

    const QByteArray kSID = "SIDsyncengine0123456789";

    // The message is prefixed with its byte length in decimal and a newline; for example a 5-byte
    // message "abcde" becomes "5\nabcde".
    QByteArray Frame(const QByteArray& message) { return QByteArray::number(message.size()) + '\n' + message; }

} // namespace

// Returns Result, so a test decides what the receiver reports back for every call it records.
bool TRecordingReceiver::Record(const QString& call, const QString& origin, TDBUpdateAction action)
{
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    Calls.append({ call, origin, action });
    return Result;
}

QStringList TRecordingReceiver::CallTexts() const
{
    QStringList r;
    for (const TReceived& c : Calls)
        r << c.Call;
    return r;
}

// A received change as the tests compare it: the handler's name and its
// fields in the order the handler took them.
QString CallText(const TSyncChange& change)
{
    // For example, a journal delete of PersSID "P" on day 45000 at start 85000 becomes
    // "DeleteFromJournal|P|45000|85000".
    const auto join = [](std::initializer_list<QString> parts) { return QStringList(parts).join('|'); };
    return std::visit(
        TOverloaded {
            [&](const TJournalEntry& c) {
                return join({ "InsertInJournal", c.PersSID, c.CostSID, N(c.ActDate), N(c.StartTime), N(c.EndTime),
                    c.Text, c.CatSID });
            },
            [&](const TJournalDelete& c) {
                return join({ "DeleteFromJournal", c.PersSID, N(c.ActDate), N(c.StartTime) });
            },
            [&](const TExpenseChange& c) {
                return join({ "InsertOrUpdateExpense", c.PersSID, c.CostSID, N(c.ActDate), N(c.Typ), N(c.BelegNo),
                    c.Text, N(c.Amount), N(c.Param1), N(c.Param2), QString::number(c.Param3), c.Param4 });
            },
            [&](const TExpenseDelete& c) {
                return join({ "DeleteExpense", c.PersSID, c.CostSID, N(c.ActDate), N(c.Typ), N(c.BelegNo) });
            },
            [&](const TPersonChange& c) {
                return join({ "InsertOrUpdatePersonel", c.PersSID, c.FirstName, c.LastName, c.ID, c.Address1,
                    c.Address2, N(c.SaldoDate), N(c.SaldoTime), N(c.Style), N(c.PersID) });
            },
            [&](const TPersonDelete& c) {
                return join({ "DeletePersonel", c.PersSID });
            },
            [&](const TCategoryChange& c) {
                return join({ "InsertOrUpdateCat", c.CatSID, c.CatText, c.ShortText, N(c.CatId) });
            },
            [&](const TCategoryDelete& c) {
                return join({ "DeleteCat", c.CatSID });
            },
            [&](const TCostChange& c) {
                return join({ "InsertOrUpdateCost", c.CostSID, c.CGroupSID, c.CostName, N(c.Color), N(c.Attribut),
                    N(c.CostId), c.GroupPath, c.Address });
            },
            [&](const TCostDelete& c) {
                return join({ "DeleteCost", c.CostSID });
            },
            [&](const TCostGroupChange& c) {
                return join({ "InsertOrUpdateCostGroup", c.CGroupSID, c.GroupName, c.CGroupParentSID, c.GroupPath,
                    N(c.GroupId) });
            },
            [&](const TCostGroupDelete& c) {
                return join({ "DeleteCostGroup", c.CGroupSID, c.GroupName });
            },
            [&](const TCatIdExchange& c) {
                return join({ "ExchangeCatIds", c.CatSID, c.SwapSID, N(c.CatId), N(c.SwapId) });
            },
            [&](const TPersIdExchange& c) {
                return join({ "ExchangePersIds", c.PersSID, c.SwapSID, N(c.PersId), N(c.SwapId) });
            },
            [&](const TPlanChange& c) {
                // A plan carries a variable number of days, so its text is built as a list, with
                // one number per day after the PersSID.
                QStringList parts { "InsertOrUpdatePTime", c.PersSID };
                for (int d : c.Days)
                    parts << N(d);
                return parts.join('|');
            },
            [&](const TPlanDelete& c) {
                return join({ "DeletePTime", c.PersSID });
            },
            [&](const TPlanDayChange& c) {
                return join({ "InsertUpdateDeleteSTime", c.PersSID, N(c.ActDate), N(c.Day) });
            },
            [&](const TControlChange& c) {
                return join({ "UpdateControl", c.CtrlName, c.UserName, c.CtrlValue });
            },
        },
        change);
}

// Every received change goes through Record, so the thread check and the recording apply to all
// kinds of change.
bool TRecordingReceiver::OnReceived(const TSyncChange& change, const QString& origin, TDBUpdateAction action)
{
    return Record(CallText(change), origin, action);
}

// Sets only the account, database and system ids and the two callbacks; both callbacks assert the
// main thread before appending to States or Errors.
TSyncEngineParams TEngineLog::Params(const QString& account, const QString& dbID, const QString& systemID)
{
    TSyncEngineParams p;
    p.LicIdWithoutPrefix = account;
    p.DatabaseID = dbID;
    p.SystemID = systemID;
    p.OnSyncStateChange = [this](TSyncState s) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        States << s;
    };
    p.OnSyncError = [this](TSyncOpCategory op, const QString& msg) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        Errors.append({ op, msg });
    };
    return p;
}

// Keeps only the messages in their arrival order and drops the operation category of each error.
QStringList TEngineLog::ErrorTexts() const
{
    QStringList r;
    for (const auto& e : Errors)
        r << e.second;
    return r;
}

// Uses the shared Firestore emulator's project id, with the auth and Firestore endpoints at the
// two emulators' local host and port.
IFirebaseConfigurationPtr EmulatorConfiguration()
{
    auto config = std::make_shared<TFirebaseConfiguration>(
        QStringLiteral("demo-key"), TFirestoreEmulator::Shared().ProjectID());
    config->SetEndpoints(
        TCloudEndpoints::Local(TAuthEmulator::Shared().HostPort(), TFirestoreEmulator::Shared().HostPort()));
    return config;
}

IFirebaseConfigurationPtr FakeConfiguration(const TCloudFake& fake) { return LoopbackConfiguration(fake); }

// A 20 ms retry pause keeps retries in tests short; the subscribe margin is the caller's.
TCloudSynchTiming TestTiming(int subscribeMarginMs)
{
    TCloudSynchTiming t;
    t.RetryPauseMs = 20;
    t.SubscribeMarginMs = subscribeMarginMs;
    return t;
}

// The sign-in answer echoes the email from the request. A POST to the listen channel opens a
// session, with the session id in a header, and later channel requests get a chunked stream. Any
// other path gets no answer from this handler.
void ServeSignInAndListen(TCloudFake& fake, bool confirm)
{
    fake.AddHandler([confirm](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        // localId "uid1" is the same value as kSignedInUID, by which the receive tests tell their
        // own documents.
        if (r.Path() == "/v1/accounts:signInWithPassword")
            return TFakeResponse::Json(QJsonObject { { QStringLiteral("localId"), QStringLiteral("uid1") },
                { QStringLiteral("email"), r.Json().toObject().value(QStringLiteral("email")) },
                { QStringLiteral("idToken"), QStringLiteral("token0") },
                { QStringLiteral("refreshToken"), QStringLiteral("refresh0") },
                { QStringLiteral("expiresIn"), QStringLiteral("3600") } });
        if (r.Path().endsWith("/Listen/channel")) {
            if (r.Method == "POST")
                return TFakeResponse::Text(Frame("[[0,[\"c\",\"" + kSID + "\",\"\",8,14]]]\n"))
                    .WithHeader("X-HTTP-Session-Id", "gs1");
            // Without confirmation the stream carries no frames, so the listener is never told its
            // target is current.
            if (!confirm)
                return TFakeResponse::Chunked({}, true);
            // the target confirmed: the engine writes only then
            return TFakeResponse::Chunked({ Frame("[[1,[{\"targetChange\":{\"targetChangeType\":\"CURRENT\","
                                                  "\"targetIds\":[2]}}]]]") },
                true);
        }
        return std::nullopt;
    });
}

// Always one write result, whatever the number of writes in the commit, with the same fixed time
// for updateTime and commitTime.
TFakeResponse CommitSuccess()
{
    return TFakeResponse::Json(QJsonObject { { QStringLiteral("writeResults"),
                                                 QJsonArray { QJsonObject { { QStringLiteral("updateTime"),
                                                     QStringLiteral("2026-01-01T00:00:00.000001Z") } } } },
        { QStringLiteral("commitTime"), QStringLiteral("2026-01-01T00:00:00.000001Z") } });
}

} // namespace hl::test
