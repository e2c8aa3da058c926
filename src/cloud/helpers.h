#pragma once
// Small stateless conversions shared by every part of the cloud client and by
// the synchronisation: date-times between local time, UTC, RFC 3339/5322 texts
// and Unix times; URL encoding of path segments and query parameters; the id
// generators (22-character ID64 of a GUID, time-ordered push ids) and their
// decoders; e-mail and password checks; logging; path splitting.
// Everything here may be called from any thread.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>

class QIODevice;
class QObject;

namespace hl {

// A date-time as days since 30 December 1899, the time as fraction (the same
// type as in core/encodings.h).
using TDateTime = double;

// Raised by the id decoders for characters outside their alphabet.
class EID64 : public std::runtime_error {
public:
    explicit EID64(const QString& msg)
        : std::runtime_error(msg.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// A local time inside the hour skipped by the change to daylight saving time.
class ELocalTimeInvalid : public std::runtime_error {
public:
    explicit ELocalTimeInvalid(const QString& msg)
        : std::runtime_error(msg.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// A date-time text that cannot be read.
class EDateTimeFormat : public std::runtime_error {
public:
    explicit EDateTimeFormat(const QString& msg)
        : std::runtime_error(msg.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// Query parameters: each key with one or more values. Keys are enumerated in
// sorted order.
using TQueryParams = QMap<QString, QStringList>;

enum TPasswordPolicyItem { RequireUpperCase, RequireLowerCase, RequireSpecialChar, RequireNumericChar };
using TPasswordPolicy = std::set<TPasswordPolicyItem>;

// Formats like the classic printf-style message formats: "%s" and "%d" (also
// "%x", "%g", "%f", "%u") take the next argument, "%%" is a percent sign.
// Arguments are written with QVariant::toString (numbers for %d/%u, hex for
// %x). Surplus placeholders stay as they are.
QString FormatText(const QString& fmt, const QVariantList& args);

class TFirebaseHelpers {
public:
    enum TIDKind { FBID, PUSHID, FSID, FSPUSHID };

    static constexpr const char* kID64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    static constexpr const char* kPushAlphabet = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

    // ---- Dates -------------------------------------------------------------
    // Local date-time to "yyyy-mm-ddThh:mm:ss.zzzZ" in UTC.
    static QString CodeRFC3339DateTime(TDateTime local);
    // RFC 3339 / ISO 8601 text (any number of fraction digits, "Z" or a
    // numeric offset; no offset counts as UTC) to local date-time.
    static TDateTime DecodeRFC3339DateTime(const QString& text);
    // The same text as a UTC date-time.
    static TDateTime DecodeRFC3339DateTimeToUTC(const QString& text);
    // Internet date text such as "Sun, 06 Nov 1994 08:49:37 GMT".
    static TDateTime ConvertRFC5322ToUTCDateTime(const QString& text);
    static TDateTime ConvertRFC5322ToLocalDateTime(const QString& text);
    // Milliseconds since 1970-01-01 UTC; the milliseconds are dropped.
    static TDateTime ConvertTimeStampToUTCDateTime(std::int64_t timeStamp);
    static TDateTime ConvertTimeStampToLocalDateTime(std::int64_t timeStamp);
    static TDateTime ConvertToLocalDateTime(TDateTime utc);
    // Raises ELocalTimeInvalid for a local time inside the skipped hour of the
    // spring change; a time of the repeated autumn hour counts as standard
    // time.
    static TDateTime ConvertToUTCDateTime(TDateTime local);

    // Exact conversions between a date-time value (read as UTC) and Unix
    // milliseconds, rounded to the millisecond.
    static std::int64_t DateTimeToUnixMSecs(TDateTime utc);
    static TDateTime UnixMSecsToDateTime(std::int64_t msecs);
    // The cloud client's one reading of the real clock. Its times are real
    // time by nature: ids that sort by their making, when a message came,
    // how old a cached file is, the token's expiry (a class whose time tests
    // pin takes a TCloudNowFunc instead). Domain code takes an IClock.
    static std::int64_t NowUnixMSecs();
    static TDateTime NowUTC();
    static TDateTime NowLocal();

    // ---- URL parameters ----------------------------------------------------
    static QString EncodeResourceParam(const QString& param);
    // "/" + EncodeResourceParam of each element.
    static QString EncodeResourceParams(const QStringList& params);
    // "" or "?k=v&k=v..." (form-encoded keys and values).
    static QString EncodeQueryParams(const TQueryParams& queryParams);
    // "?auth=" + encodedToken + "&k=v"...
    static QString EncodeQueryParamsWithToken(const TQueryParams& queryParams, const QString& encodedToken);
    // "" for an empty token, else "?auth=" + the form-encoded token.
    static QString EncodeToken(const QString& token);
    // Form encoding: letters, digits and !$'()*-.@_ stay, space becomes "+",
    // everything else "%XX" per UTF-8 byte.
    static QString EncodeFormParam(const QString& text);
    static QStringList AddParamToResParams(const QStringList& params, const QString& param);
    // Adds "pageToken" = [token] unless the token is empty.
    static TQueryParams& AddPageToken(TQueryParams& queryParams, const QString& pageToken);

    // ---- Ids ---------------------------------------------------------------
    static QString CreateAutoID(TIDKind idKind = FBID);
    static QString ConvertGUIDtoID64(const QUuid& guid);
    static QUuid ConvertID64toGUID(const QString& id);
    // Pattern of at least 12 bytes (EAssertionFailed "Too short random pattern").
    static QString ConvertTimeStampAndRandomPatternToPUSHID(
        TDateTime timeStamp, const QByteArray& randomPattern, bool timeIsUTC);
    static QString ConvertTimeStampAndRandomPatternToID64(
        TDateTime timeStamp, const QByteArray& randomPattern, bool timeIsUTC);
    // The time inside a 20-character push id (push alphabet) or a 24-character
    // id of the ID64 alphabet; EAssertionFailed "Invalid PUSHID length" for
    // another length.
    static TDateTime DecodeTimeStampFromPUSHID(const QString& pushID, bool convertToLocalTime = true);
    static TDateTime DecodeTimeStampFromBase64(const QString& id64, bool convertToLocalTime = true);
    static QByteArray DecodeID64ToBytes(const QString& id64);
    static QString EncodeBytesToID64(const QByteArray& bytes);
    // An id that sorts after `after` in byte order (as the document database
    // orders names), and that nobody can foresee from the ids before it: the
    // time (UTC milliseconds) in eight characters of the push alphabet, whose
    // texts sort like their values, then kSortableRandomChars characters of
    // the system's cryptographic random source (24 characters in all). Where
    // the clock does not pass the time of `after` (read from its first eight
    // characters), the time goes on from there.
    static QString CreateSortableID(const QString& after = {});
    // A new id of the same time as `id` (its first eight characters), with a
    // new random part: it keeps the place of `id` among ids of other times.
    // An id whose start is no time: a new id of now.
    static QString RenewSortableID(const QString& id);
    static constexpr int kSortableRandomChars = 16;

    // ---- Checks ------------------------------------------------------------
    static bool IsEMailAdress(const QString& eMail);
    static bool IsPasswordPolicyFulfilled(
        const QString& password, const TPasswordPolicy& policy, int minPasswordLength, int maxPasswordLength);

    // ---- Download -----------------------------------------------------------
    using TOnSimpleDownloadSuccess = std::function<void(const QString& downloadURL)>;
    using TOnSimpleDownloadError = std::function<void(const QString& downloadURL, const QString& errMsg)>;
    // GETs the URL into stream on a background thread. Status 200 calls
    // onSuccess, any other status onError with the status text, a transport
    // failure onError with its message (logged when onError is empty); the
    // callbacks run on the main thread. The stream must live until then.
    // With a context, the callbacks run only while it lives (the stream still
    // must outlive the transfer). Never raises.
    static void SimpleDownload(const QString& downloadUrl, QIODevice* stream, TOnSimpleDownloadSuccess onSuccess,
        TOnSimpleDownloadError onError, QObject* context = nullptr);
    // The same on the calling thread; raises EFirebaseResponse with the status
    // text (or the transport's message) unless the status is 200.
    static void SimpleDownloadSynchronous(const QString& downloadUrl, QIODevice& stream);

    // ---- Logging and the application ---------------------------------------
    static void Log(const QString& msg);
    static void LogFmt(const QString& msg, const QVariantList& args);
    static bool AppIsTerminated();
    static void SleepAndMessageLoop(int sleepInMs);
    static bool IsMainThread();
    static QString GetPlatform();
    static QString GetConfigAndPlatform();

    // ---- Texts and paths ---------------------------------------------------
    static QString ArrStrToCommaStr(const QStringList& arr);
    static QString ArrStrToQuotedCommaStr(const QStringList& arr);
    static QStringList FirestorePath(const QString& path);
    // English name of a language code; unknown codes come back with "?".
    static QString GetLanguageInEnglishFromCode(const QString& code);
};

// Document paths of the document database, "/" or "\" as delimiters.
class TFirestorePath {
public:
    static QString TrimStartAndEndPathDelimiters(const QString& path);
    static QStringList ConvertToDocPath(const QString& path);
    static QString GetDocPath(const QStringList& params);
    static QString ExtractLastCollection(const QString& path);
    static QStringList DocPathWithoutLastCollection(const QString& path);
    // True when the path holds a delimiter other than at its two ends.
    static bool ContainsPathDelim(const QString& path);
};

} // namespace hl
