#include "cloud/restshared.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace hl::RestShared {

namespace {

QString PercentByte(unsigned char b)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString s(QLatin1Char('%'));
    s += QLatin1Char(kHex[b >> 4]);
    s += QLatin1Char(kHex[b & 0xF]);
    return s;
}

QString EncodeResourceParam(const QString& param)
{
    static const QByteArray kEscaped = "\"#%+/<>?\\^`{|}";
    QString out;
    for (const char ch : param.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == ' ')
            out += QLatin1Char('+');
        else if (b < '!' || b > '~' || kEscaped.contains(static_cast<char>(b)))
            out += PercentByte(b);
        else
            out += QLatin1Char(static_cast<char>(b));
    }
    return out;
}

} // namespace

QString FormEncode(const QString& value)
{
    static const QByteArray kKept = "!$'()*-.@_";
    QString out;
    for (const char ch : value.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            kKept.contains(static_cast<char>(b)))
            out += QLatin1Char(static_cast<char>(b));
        else if (b == ' ')
            out += QLatin1Char('+');
        else
            out += PercentByte(b);
    }
    return out;
}

QString EncodeResourceParams(const TRequestResourceParam& params)
{
    QString out;
    for (const QString& p : params)
        out += QLatin1Char('/') + EncodeResourceParam(p);
    return out;
}

namespace {

QString QueryPairs(const TQueryParams& params)
{
    QStringList pairs;
    for (auto it = params.begin(); it != params.end(); ++it)
        for (const QString& v : it.value())
            pairs << FormEncode(it.key()) + QLatin1Char('=') + FormEncode(v);
    return pairs.join(QLatin1Char('&'));
}

} // namespace

QString EncodeQueryParams(const TQueryParams* params)
{
    if (!params || params->isEmpty())
        return {};
    return QLatin1Char('?') + QueryPairs(*params);
}

QString EncodeQueryParamsWithToken(const TQueryParams* params, const QString& encodedToken)
{
    QString out = QStringLiteral("?auth=") + encodedToken;
    if (params && !params->isEmpty()) {
        const QString pairs = QueryPairs(*params);
        if (!pairs.isEmpty())
            out += QLatin1Char('&') + pairs;
    }
    return out;
}

namespace {
const QDate kDayZero(1899, 12, 30);
}

TDateTime ToTDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    return static_cast<double>(kDayZero.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime FromTDateTime(TDateTime value, Qt::TimeSpec spec)
{
    const qint64 msecs = std::llround(value * 86400000.0);
    const qint64 days = msecs >= 0 ? msecs / 86400000 : -((-msecs + 86400000 - 1) / 86400000);
    const qint64 rest = msecs - days * 86400000;
    return QDateTime(kDayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest)), spec);
}

TDateTime ServerTime(const QString& rfc5322, TTimeZone zone)
{
    QDateTime utc = QDateTime::fromString(rfc5322.trimmed(), Qt::RFC2822Date);
    if (!utc.isValid())
        return 0;
    utc = utc.toUTC();
    return ToTDateTime(zone == tzLocalTime ? utc.toLocalTime() : utc);
}

void Log(const QString& msg)
{
    if (QCoreApplication::closingDown())
        return;
    qDebug().noquote() << msg;
}

} // namespace hl::RestShared
