#include "synctest.h"

#include "support/loopbackconfig.h"

namespace hl::test {

namespace {

    QString N(int v) { return QString::number(v); }

    const QByteArray kSID = "SIDsyncengine0123456789";

    QByteArray Frame(const QByteArray& message) { return QByteArray::number(message.size()) + '\n' + message; }

} // namespace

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

bool TRecordingReceiver::OnInsertInJournal(const QString& persSID, const QString& costSID, int actDate, int startTime,
    int endTime, const QString& remText, const QString& origin, const QString& catSID, TDBUpdateAction action)
{
    return Record(
        QStringList { "InsertInJournal", persSID, costSID, N(actDate), N(startTime), N(endTime), remText, catSID }.join(
            '|'),
        origin, action);
}
bool TRecordingReceiver::OnDeleteFromJournal(
    const QString& persSID, int actDate, int startTime, const QString& origin, TDBUpdateAction action)
{
    return Record(QStringList { "DeleteFromJournal", persSID, N(actDate), N(startTime) }.join('|'), origin, action);
}
bool TRecordingReceiver::OnInsertOrUpdateExpense(const QString& persSID, const QString& costSID, int actDate, int typ,
    int belegNo, const QString& remText, int amount, int param1, int param2, double param3, const QString& param4,
    const QString& origin, TDBUpdateAction action)
{
    return Record(QStringList { "InsertOrUpdateExpense", persSID, costSID, N(actDate), N(typ), N(belegNo), remText,
                      N(amount), N(param1), N(param2), QString::number(param3), param4 }
                      .join('|'),
        origin, action);
}
bool TRecordingReceiver::OnDeleteExpense(const QString& persSID, const QString& costSID, int actDate, int typ,
    int belegNo, const QString& origin, TDBUpdateAction action)
{
    return Record(
        QStringList { "DeleteExpense", persSID, costSID, N(actDate), N(typ), N(belegNo) }.join('|'), origin, action);
}
bool TRecordingReceiver::OnInsertOrUpdatePersonel(const QString& persSID, const QString& firstName,
    const QString& lastName, const QString& id, const QString& address1, const QString& address2, int saldoDate,
    int saldoTime, int style, int persID, const QString& origin, TDBUpdateAction action)
{
    return Record(QStringList { "InsertOrUpdatePersonel", persSID, firstName, lastName, id, address1, address2,
                      N(saldoDate), N(saldoTime), N(style), N(persID) }
                      .join('|'),
        origin, action);
}
bool TRecordingReceiver::OnDeletePersonel(const QString& persSID, const QString& origin, TDBUpdateAction action)
{
    return Record("DeletePersonel|" + persSID, origin, action);
}
bool TRecordingReceiver::OnInsertOrUpdateCat(const QString& catSID, const QString& catText, const QString& shortText,
    int catId, const QString& origin, TDBUpdateAction action)
{
    return Record(QStringList { "InsertOrUpdateCat", catSID, catText, shortText, N(catId) }.join('|'), origin, action);
}
bool TRecordingReceiver::OnDeleteCat(const QString& catSID, const QString& origin, TDBUpdateAction action)
{
    return Record("DeleteCat|" + catSID, origin, action);
}
bool TRecordingReceiver::OnInsertOrUpdateCost(const QString& costSID, const QString& cGroupSID, const QString& costName,
    int color, int attribut, int costId, const QString& groupPath, const QString& address, const QString& origin,
    TDBUpdateAction action)
{
    return Record(QStringList { "InsertOrUpdateCost", costSID, cGroupSID, costName, N(color), N(attribut), N(costId),
                      groupPath, address }
                      .join('|'),
        origin, action);
}
bool TRecordingReceiver::OnDeleteCost(const QString& costSID, const QString& origin, TDBUpdateAction action)
{
    return Record("DeleteCost|" + costSID, origin, action);
}
bool TRecordingReceiver::OnInsertOrUpdateCostGroup(const QString& cGroupSID, const QString& groupName,
    const QString& cGroupParentSID, const QString& groupPath, int groupId, const QString& origin,
    TDBUpdateAction action)
{
    return Record(
        QStringList { "InsertOrUpdateCostGroup", cGroupSID, groupName, cGroupParentSID, groupPath, N(groupId) }.join(
            '|'),
        origin, action);
}
bool TRecordingReceiver::OnDeleteCostGroup(
    const QString& cGroupSID, const QString& groupName, const QString& origin, TDBUpdateAction action)
{
    return Record(QStringList { "DeleteCostGroup", cGroupSID, groupName }.join('|'), origin, action);
}
bool TRecordingReceiver::OnExchangeCatIds(
    const QString& catSID, const QString& swapSID, int catId, int swapId, const QString& origin, TDBUpdateAction action)
{
    return Record(QStringList { "ExchangeCatIds", catSID, swapSID, N(catId), N(swapId) }.join('|'), origin, action);
}
bool TRecordingReceiver::OnExchangePersIds(const QString& persSID, const QString& swapSID, int persId, int swapId,
    const QString& origin, TDBUpdateAction action)
{
    return Record(QStringList { "ExchangePersIds", persSID, swapSID, N(persId), N(swapId) }.join('|'), origin, action);
}
bool TRecordingReceiver::OnInsertOrUpdatePTime(
    const QString& persSID, const std::array<int, 7>& days, const QString& origin, TDBUpdateAction action)
{
    QStringList parts { "InsertOrUpdatePTime", persSID };
    for (int d : days)
        parts << N(d);
    return Record(parts.join('|'), origin, action);
}
bool TRecordingReceiver::OnDeletePTime(const QString& persSID, const QString& origin, TDBUpdateAction action)
{
    return Record("DeletePTime|" + persSID, origin, action);
}
bool TRecordingReceiver::OnInsertUpdateDeleteSTime(
    const QString& persSID, int actDate, int day, const QString& origin, TDBUpdateAction action)
{
    return Record(QStringList { "InsertUpdateDeleteSTime", persSID, N(actDate), N(day) }.join('|'), origin, action);
}
bool TRecordingReceiver::OnUpdateControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue,
    const QString& origin, TDBUpdateAction action)
{
    return Record(QStringList { "UpdateControl", ctrlName, userName, ctrlValue }.join('|'), origin, action);
}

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

QStringList TEngineLog::ErrorTexts() const
{
    QStringList r;
    for (const auto& e : Errors)
        r << e.second;
    return r;
}

IFirebaseConfigurationPtr EmulatorConfiguration()
{
    auto config = std::make_shared<TFirebaseConfiguration>(
        QStringLiteral("demo-key"), TFirestoreEmulator::Shared().ProjectID());
    config->SetEndpoints(
        TCloudEndpoints::Local(TAuthEmulator::Shared().HostPort(), TFirestoreEmulator::Shared().HostPort()));
    return config;
}

IFirebaseConfigurationPtr FakeConfiguration(const TCloudFake& fake) { return LoopbackConfiguration(fake); }

TCloudSynchTiming TestTiming(int subscribeMarginMs)
{
    TCloudSynchTiming t;
    t.RetryPauseMs = 20;
    t.SubscribeMarginMs = subscribeMarginMs;
    return t;
}

void ServeSignInAndListen(TCloudFake& fake)
{
    fake.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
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
            return TFakeResponse::Chunked({}, true);
        }
        return std::nullopt;
    });
}

TFakeResponse CommitSuccess()
{
    return TFakeResponse::Json(QJsonObject { { QStringLiteral("writeResults"),
                                                 QJsonArray { QJsonObject { { QStringLiteral("updateTime"),
                                                     QStringLiteral("2026-01-01T00:00:00.000001Z") } } } },
        { QStringLiteral("commitTime"), QStringLiteral("2026-01-01T00:00:00.000001Z") } });
}

} // namespace hl::test
