#pragma once
// Small conversions the REST layer and the authentication client share with
// the rest of the cloud client: URL encoding, the "Date" header, the log.

#include "cloud/cloudtypes.h"

#include <QDateTime>
#include <QString>

namespace hl::RestShared {

// Form encoding of one value: letters, digits and !$'()*-.@_ stay, a space
// becomes +, everything else %XX of its UTF-8 bytes.
QString FormEncode(const QString& value);
// "/" + each element URL-encoded as a path segment.
QString EncodeResourceParams(const TRequestResourceParam& params);
// "?k=v&..." or nothing for no or empty parameters.
QString EncodeQueryParams(const TQueryParams* params);
// "?auth=<token>" then "&k=v" for each parameter.
QString EncodeQueryParamsWithToken(const TQueryParams* params, const QString& encodedToken);
// An HTTP "Date" header (RFC 5322) as UTC or local time; 0 when unreadable.
TDateTime ServerTime(const QString& rfc5322, TTimeZone zone);
// Wall-clock value of a date-time in its own zone, and back (to the millisecond).
TDateTime ToTDateTime(const QDateTime& dt);
QDateTime FromTDateTime(TDateTime value, Qt::TimeSpec spec);
// Debug output of the cloud client.
void Log(const QString& msg);
// A failure inside a response handler: to the caller's error callback, else
// to the log as "<handler> Firebase failure in <request id>: <message>".
void ReportFailure(
    const QString& handler, const QString& requestID, const QString& msg, const TOnRequestError& onError);

} // namespace hl::RestShared
