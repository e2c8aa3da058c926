// The cloud client's ids: automatic document ids, ids made of a time and a
// random pattern, the time inside such an id, and the conversion between
// GUIDs, bytes and 64-character ids.
#include "cloud/helpers.h"

#include "cloud/helpers_internal.h"
#include "crypto/digest.h"
#include "crypto/errors.h"

#include <QRandomGenerator>

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace hl {

using namespace HelpersInternal;

namespace {

    int ID64Value(QChar c)
    {
        static const QByteArray alphabet(TFirebaseHelpers::kID64Alphabet);
        const int v = c.unicode() < 128 ? static_cast<int>(alphabet.indexOf(static_cast<char>(c.unicode()))) : -1;
        if (v < 0)
            throw EID64(QStringLiteral("Invalid ID64 character: ") + c);
        return v;
    }

    int PushValue(QChar c)
    {
        static const QByteArray alphabet(TFirebaseHelpers::kPushAlphabet);
        const int v = c.unicode() < 128 ? static_cast<int>(alphabet.indexOf(static_cast<char>(c.unicode()))) : -1;
        if (v < 0)
            throw EID64(QStringLiteral("Invalid PushID character: ") + c);
        return v;
    }

    QString TimeAndPatternToId(std::int64_t time, const QByteArray& pattern, const char* alphabet)
    {
        HLAssert(pattern.size() >= 12, QStringLiteral("Too short random pattern"));
        // Eight characters hold 48 bits of the time.
        std::uint64_t t = static_cast<std::uint64_t>(time);
        QString id(8, QLatin1Char(' '));
        for (int i = 7; i >= 0; --i) {
            id[i] = QLatin1Char(alphabet[t % 64]);
            t /= 64;
        }
        for (char b : pattern)
            id += QLatin1Char(alphabet[static_cast<unsigned char>(b) & 63]);
        return id;
    }

    std::int64_t TimeStampToMs(TDateTime timeStamp, bool timeIsUTC)
    {
        const std::int64_t ms = ValueToMs(timeStamp);
        return timeIsUTC ? ms : LocalMsToUtcMs(ms);
    }

    TDateTime IdTimeToValue(std::int64_t t, bool convertToLocalTime)
    {
        std::int64_t secsMs = (t / 1000) * 1000;
        if (convertToLocalTime)
            secsMs = UtcMsToLocalMs(secsMs);
        return MsToValue(secsMs + t % 1000);
    }

    QString GuidPatternId(std::int64_t utcMs, bool sha1)
    {
        const QByteArray guidText = QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toUtf8();
        const QByteArray digest = sha1 ? Sha1(guidText) : Md5(guidText);
        const QByteArray pattern = digest.mid(1, sha1 ? 16 : 12);
        return TimeAndPatternToId(
            utcMs, pattern, sha1 ? TFirebaseHelpers::kID64Alphabet : TFirebaseHelpers::kPushAlphabet);
    }

    constexpr int kTimeChars = 8;
    // The largest time that eight characters hold.
    constexpr std::int64_t kLastTime = (std::int64_t { 1 } << (6 * kTimeChars)) - 1;

    // Random words of the system's secure source, drawn a block at a time:
    // an import gives an id to every line, and one call per character cost
    // a tenth of its time. Taken from the kernel's generator rather than
    // Qt's, which asks the processor word by word: on a virtual machine that
    // was a third of an id's cost.
    class TRandomWords {
    public:
        quint32 Next()
        {
            if (fNext == fWords.size()) {
                Fill();
                fNext = 0;
            }
            const quint32 word = fWords[fNext];
            fWords[fNext++] = 0; // a word is used once, and not kept
            return word;
        }

    private:
        void Fill()
        {
            auto* bytes = reinterpret_cast<char*>(fWords.data());
            std::size_t left = sizeof fWords;
            while (left > 0) {
                const ssize_t got = getrandom(bytes, left, 0);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0) {
                    QRandomGenerator::system()->fillRange(fWords.data(), static_cast<qsizetype>(fWords.size()));
                    return;
                }
                bytes += got;
                left -= static_cast<std::size_t>(got);
            }
        }

        std::array<quint32, 256> fWords {};
        std::size_t fNext = fWords.size();
    };

    // count characters of six random bits each, written from out on.
    void WriteRandomPushChars(QChar* out, int count)
    {
        thread_local TRandomWords random;
        int bits = 0;
        std::uint64_t pool = 0;
        for (int i = 0; i < count; ++i) {
            if (bits < 6) {
                pool |= std::uint64_t { random.Next() } << bits;
                bits += 32;
            }
            out[i] = QLatin1Char(TFirebaseHelpers::kPushAlphabet[pool & 63]);
            pool >>= 6;
            bits -= 6;
        }
    }

    QString RandomPushChars(int count)
    {
        QString text(count, Qt::Uninitialized);
        WriteRandomPushChars(text.data(), count);
        return text;
    }

    // The time in eight characters, then count random ones, in one text.
    QString PushTime(std::int64_t t, int count = 0)
    {
        QString text(kTimeChars + count, Qt::Uninitialized);
        QChar* const out = text.data();
        for (int i = kTimeChars - 1; i >= 0; --i) {
            out[i] = QLatin1Char(TFirebaseHelpers::kPushAlphabet[t % 64]);
            t /= 64;
        }
        WriteRandomPushChars(out + kTimeChars, count);
        return text;
    }

    // The value of each character of the alphabet; -1 for any other.
    constexpr std::array<qint8, 128> kPushValues = [] {
        std::array<qint8, 128> values {};
        values.fill(-1);
        for (int v = 0; v < 64; ++v)
            values[static_cast<std::size_t>(TFirebaseHelpers::kPushAlphabet[v])] = static_cast<qint8>(v);
        return values;
    }();

    // The time in the first eight characters of id; -1 when they are none.
    std::int64_t PushTimeOf(const QString& id)
    {
        if (id.size() < kTimeChars)
            return -1;
        std::int64_t t = 0;
        for (int i = 0; i < kTimeChars; ++i) {
            const char16_t c = id.at(i).unicode();
            const int v = c < 128 ? kPushValues[c] : -1;
            if (v < 0)
                return -1;
            t = t * 64 + v;
        }
        return t;
    }

} // namespace

// ---- Ids -------------------------------------------------------------------

QString TFirebaseHelpers::CreateSortableID(const QString& after)
{
    std::int64_t t = std::max<std::int64_t>(0, NowUnixMSecs());
    if (!after.isEmpty()) {
        const std::int64_t last = PushTimeOf(after);
        // An id of another alphabet sorts by its characters all the same.
        if (last < 0 && after.left(kTimeChars) >= PushTime(t))
            return after + RandomPushChars(kSortableRandomChars);
        if (t <= last) {
            // Eight characters of the last time: only a longer id sorts after.
            if (last >= kLastTime)
                return after + RandomPushChars(kSortableRandomChars);
            t = last + 1;
        }
    }
    return PushTime(std::min(t, kLastTime), kSortableRandomChars);
}

QString TFirebaseHelpers::RenewSortableID(const QString& id)
{
    const std::int64_t t = PushTimeOf(id);
    if (t < 0)
        return CreateSortableID();
    return id.left(kTimeChars) + RandomPushChars(kSortableRandomChars);
}

QString TFirebaseHelpers::CreateAutoID(TIDKind idKind)
{
    switch (idKind) {
    case FBID:
        return ConvertGUIDtoID64(QUuid::createUuid());
    case FSID:
        return ConvertGUIDtoID64(QUuid::createUuid()).left(20);
    case PUSHID:
        // Taken straight from the UTC clock: a detour through local time would
        // date ids of the repeated autumn hour one hour late.
        return GuidPatternId(NowUnixMSecs(), false);
    case FSPUSHID:
        return GuidPatternId(NowUnixMSecs(), true);
    }
    return {};
}

QString TFirebaseHelpers::ConvertGUIDtoID64(const QUuid& guid)
{
    const quint32 d1 = guid.data1;
    const quint32 d2 = guid.data2;
    const quint32 d3 = guid.data3;
    const auto b = [&](int i) { return static_cast<quint32>(guid.data4[i]); };
    quint32 v[22];
    v[0] = d1 & 63;
    v[1] = (d1 >> 6) & 63;
    v[2] = (d1 >> 12) & 63;
    v[3] = (d1 >> 18) & 63;
    v[4] = (d1 >> 24) & 63;
    v[5] = d2 & 63;
    v[6] = (d2 >> 6) & 63;
    v[7] = ((d2 >> 12) & 15) | (((d1 >> 30) & 3) << 4);
    v[8] = d3 & 63;
    v[9] = (d3 >> 6) & 63;
    v[10] = ((d3 >> 12) & 15) | (((b(0) >> 6) & 3) << 4);
    for (int i = 0; i < 8; ++i)
        v[11 + i] = b(i) & 63;
    v[19] = ((b(1) >> 6) & 3) | (((b(2) >> 6) & 3) << 2) | (((b(3) >> 6) & 3) << 4);
    v[20] = ((b(4) >> 6) & 3) | (((b(5) >> 6) & 3) << 2) | (((b(6) >> 6) & 3) << 4);
    v[21] = (b(7) >> 6) & 3;
    QString id(22, QLatin1Char(' '));
    for (int i = 0; i < 22; ++i)
        id[i] = QLatin1Char(kID64Alphabet[v[i]]);
    return id;
}

QUuid TFirebaseHelpers::ConvertID64toGUID(const QString& id)
{
    quint32 v[22] = {};
    for (int i = 0; i < 22 && i < id.size(); ++i)
        v[i] = static_cast<quint32>(ID64Value(id.at(i)));
    const quint32 d1 = v[0] | (v[1] << 6) | (v[2] << 12) | (v[3] << 18) | (v[4] << 24) | (((v[7] >> 4) & 3) << 30);
    const quint32 d2 = v[5] | (v[6] << 6) | ((v[7] & 15) << 12);
    const quint32 d3 = v[8] | (v[9] << 6) | ((v[10] & 15) << 12);
    uchar b[8];
    const quint32 high[8] = { (v[10] >> 4) & 3, v[19] & 3, (v[19] >> 2) & 3, (v[19] >> 4) & 3, v[20] & 3,
        (v[20] >> 2) & 3, (v[20] >> 4) & 3, v[21] & 3 };
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uchar>(v[11 + i] | (high[i] << 6));
    return QUuid(d1, static_cast<ushort>(d2), static_cast<ushort>(d3), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

QString TFirebaseHelpers::ConvertTimeStampAndRandomPatternToPUSHID(
    TDateTime timeStamp, const QByteArray& randomPattern, bool timeIsUTC)
{
    HLAssert(randomPattern.size() >= 12, QStringLiteral("Too short random pattern"));
    return TimeAndPatternToId(TimeStampToMs(timeStamp, timeIsUTC), randomPattern, kPushAlphabet);
}

QString TFirebaseHelpers::ConvertTimeStampAndRandomPatternToID64(
    TDateTime timeStamp, const QByteArray& randomPattern, bool timeIsUTC)
{
    HLAssert(randomPattern.size() >= 12, QStringLiteral("Too short random pattern"));
    return TimeAndPatternToId(TimeStampToMs(timeStamp, timeIsUTC), randomPattern, kID64Alphabet);
}

TDateTime TFirebaseHelpers::DecodeTimeStampFromPUSHID(const QString& pushID, bool convertToLocalTime)
{
    HLAssert(pushID.size() == 20, QStringLiteral("Invalid PUSHID length"));
    std::int64_t t = 0;
    for (int i = 0; i < 8; ++i)
        t = t * 64 + PushValue(pushID.at(i));
    return IdTimeToValue(t, convertToLocalTime);
}

TDateTime TFirebaseHelpers::DecodeTimeStampFromBase64(const QString& id64, bool convertToLocalTime)
{
    HLAssert(id64.size() == 24, QStringLiteral("Invalid PUSHID length"));
    std::int64_t t = 0;
    for (int i = 0; i < 8; ++i)
        t = t * 64 + ID64Value(id64.at(i));
    return IdTimeToValue(t, convertToLocalTime);
}

QByteArray TFirebaseHelpers::DecodeID64ToBytes(const QString& id64)
{
    const qsizetype len = id64.size();
    QByteArray bytes((len * 3 + 3) / 4, '\0');
    // A bit stream of 6 bits per character, filled from the most significant
    // bit; unfilled low bits stay 0.
    quint32 acc = 0;
    int bits = 0;
    qsizetype out = 0;
    for (QChar c : id64) {
        acc = (acc << 6) | static_cast<quint32>(ID64Value(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes[out++] = static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    if (bits > 0 && out < bytes.size())
        bytes[out] = static_cast<char>((acc << (8 - bits)) & 0xFF);
    return bytes;
}

QString TFirebaseHelpers::EncodeBytesToID64(const QByteArray& bytes)
{
    QString id;
    id.reserve((bytes.size() * 4 + 2) / 3);
    quint32 acc = 0;
    int bits = 0;
    for (char ch : bytes) {
        acc = (acc << 8) | static_cast<unsigned char>(ch);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            id += QLatin1Char(kID64Alphabet[(acc >> bits) & 63]);
        }
    }
    // The remaining low bits of a partial group give a character only when
    // they are not all zero.
    if (bits > 0) {
        const quint32 rest = (acc << (6 - bits)) & 63;
        if (rest != 0)
            id += QLatin1Char(kID64Alphabet[rest]);
    }
    return id;
}

} // namespace hl
