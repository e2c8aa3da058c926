// The bound on a service's answer holds while the answer is read, whatever
// its framing: an answer without a length is cut at the bound too, and the
// process never holds more of it than the bound.

#include "cloudtest.h"

#include "cloud/replylimits.h"

#include <QFile>

using namespace hl;
using namespace hl::test;

namespace {

// The process's peak resident memory in bytes since the last reset; 0 where
// the system does not say.
qint64 PeakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Starts counting the peak again from what is resident now; false where the
// system cannot.
bool ResetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// 1 GiB in chunks of 64 KiB, sent as the client takes it.
TFakeResponse GigabyteChunked()
{
    TFakeResponse r = TFakeResponse::Chunked({ QByteArray(64 * 1024, 'x') });
    r.Repeat = 16 * 1024;
    return r;
}

const QString kTooLarge = ReplyLimits::TooLargeText(ReplyLimits::kServiceAnswer);
constexpr qint64 kMostResident = 150LL * 1024 * 1024;

} // namespace

TEST(ReplyLimits, AChunkedAnswerIsCutAtTheBound)
{
    TCloudFake fake;
    TFakeResponse r = TFakeResponse::Chunked({ QByteArray(300, 'x') });
    r.Repeat = 10;
    fake.Enqueue(r);
    TFirebaseRequest request(fake.BaseURL(), QStringLiteral("r"), nullptr);
    request.SetMaxAnswerBytes(1000);
    try {
        request.SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken);
        ADD_FAILURE() << "read whole";
    } catch (const EFirebaseResponse& e) {
        EXPECT_EQ(e.Message(), ReplyLimits::TooLargeText(1000));
    }
    // within the bound: read whole
    r.Repeat = 3;
    fake.Enqueue(r);
    EXPECT_EQ(request.SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken)->ContentAsBytes().size(), 900);
}

TEST(ReplyLimits, AGigabyteChunkedAnswerFailsAtTheBoundWithoutBeingHeld)
{
    if (!ResetPeakResident() || PeakResident() == 0)
        GTEST_SKIP() << "the system does not tell the peak of resident memory";
    TCloudFake fake;
    fake.Enqueue(GigabyteChunked());
    TFirebaseRequest sync(fake.BaseURL(), QStringLiteral("sync"), nullptr);
    try {
        sync.SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken);
        ADD_FAILURE() << "read whole";
    } catch (const EFirebaseResponse& e) {
        EXPECT_EQ(e.Message(), kTooLarge);
    }
    RecordProperty("SynchronousPeakResidentBytes", std::to_string(PeakResident()));
    EXPECT_LT(PeakResident(), kMostResident);

    ASSERT_TRUE(ResetPeakResident());
    fake.Enqueue(GigabyteChunked());
    QStringList errors;
    std::make_shared<TFirebaseRequest>(fake.BaseURL(), QStringLiteral("async"), nullptr)
        ->SendRequest(
            {}, rmGET, TJSONBody(), nullptr, tmNoToken, TOnFirebaseResp(),
            [&](const QString&, const QString& msg) { errors << msg; }, TOnSuccess::Create());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 300000));
    EXPECT_EQ(errors, QStringList { kTooLarge });
    RecordProperty("AsynchronousPeakResidentBytes", std::to_string(PeakResident()));
    EXPECT_LT(PeakResident(), kMostResident);
}
