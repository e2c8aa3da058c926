/*
 * Passes the REST layer's URL encoding and logging through to TFirebaseHelpers, converts a
 * QDateTime to a day-count double and back, reads the "Date" header, and routes handler failures.
 * ServerTime turns any parse exception into 0, and ReportFailure writes to the log only when no
 * error callback is given.
 */
#include "cloud/restshared.h"

#include "cloud/helpers.h"
#include "platform/errortext.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace hl::RestShared {

QString FormEncode(const QString& value) { return TFirebaseHelpers::EncodeFormParam(value); }

QString EncodeResourceParams(const TRequestResourceParam& params)
{
    return TFirebaseHelpers::EncodeResourceParams(params);
}

QString EncodeQueryParams(const TQueryParams* params)
{
    return params ? TFirebaseHelpers::EncodeQueryParams(*params) : QString();
}

QString EncodeQueryParamsWithToken(const TQueryParams* params, const QString& encodedToken)
{
    // A null parameter set still yields the token parameter alone.
    return TFirebaseHelpers::EncodeQueryParamsWithToken(params ? *params : TQueryParams(), encodedToken);
}

namespace {
    const QDate kDayZero(1899, 12, 30);
}

TDateTime ToTDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    // Whole days since kDayZero plus the fraction of the day: noon two days later gives 2 +
    // 43200000 / 86400000 = 2.5. The date and time are read as they stand in dt's own spec.
    return static_cast<double>(kDayZero.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime FromTDateTime(TDateTime value, Qt::TimeSpec spec)
{
    const qint64 msecs = std::llround(value * 86400000.0);
    // Floor division keeps the time part non-negative: -0.25 gives msecs -21600000, days -1 and
    // rest 64800000, which is 18:00 on the day before kDayZero.
    const qint64 days = msecs >= 0 ? msecs / 86400000 : -((-msecs + 86400000 - 1) / 86400000);
    const qint64 rest = msecs - days * 86400000;
    return QDateTime(kDayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest)), spec);
}

TDateTime ServerTime(const QString& rfc5322, TTimeZone zone)
{
    try {
        return zone == tzLocalTime ? TFirebaseHelpers::ConvertRFC5322ToLocalDateTime(rfc5322)
                                   : TFirebaseHelpers::ConvertRFC5322ToUTCDateTime(rfc5322);
    } catch (const std::exception&) {
        return 0; // a "Date" header we cannot read gives no server time
    }
}

void Log(const QString& msg) { TFirebaseHelpers::Log(msg); }

void ReportFailure(const QString& handler, const QString& requestID, const QString& msg, const TOnRequestError& onError)
{
    if (onError)
        onError(requestID, msg);
    else
        Log(QStringLiteral("%1 Firebase failure in %2: %3").arg(handler, requestID, msg));
}

} // namespace hl::RestShared
