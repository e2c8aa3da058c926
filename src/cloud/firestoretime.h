#pragma once
// Date-time conversions of the document client: TDateTime (days since
// 30 December 1899, time as fraction) in UTC or local wall-clock time, and
// the RFC 3339 texts of the document service.

#include "cloud/cloudtypes.h"
#include "cloud/helpers.h"

#include <QDateTime>
#include <QString>

namespace hl {

// Wall-clock value of a QDateTime (in its own zone) and back, to the millisecond.
TDateTime FSQDateTimeToTDateTime(const QDateTime& dt);
QDateTime FSTDateTimeToQDateTime(TDateTime value, Qt::TimeSpec spec);

// RFC 3339 / ISO 8601 text ("2024-01-02T03:04:05.123456789Z", any number of
// fraction digits, "Z" or a numeric offset) as UTC; false when unreadable.
bool FSDecodeISO8601ToUTC(const QString& text, TDateTime& utc);

// A UTC date-time as the text "yyyy-mm-ddThh:mm:ss.zzzZ".
QString FSCodeRFC3339DateTimeUTC(TDateTime utc);

// UTC value converted for the caller's zone; 0 stays 0 ("no time").
inline TDateTime FSForZone(TDateTime utc, TTimeZone tz)
{
    return tz == tzLocalTime && utc > 0 ? TFirebaseHelpers::ConvertToLocalDateTime(utc) : utc;
}

} // namespace hl
