// The answer of either form of a request: its content as text or JSON, its
// status, its headers and the service's error message.
#include "cloud/request.h"

#include "cloud/restshared.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace hl {

// ================================================================ response

TFirebaseResponse::TFirebaseResponse(THttpAnswer HTTPResponse)
    : fKind(rkHttp)
    , fAnswer(std::move(HTTPResponse))
{
}

// Both asynchronous constructors mark the answer rkRest, which makes HeaderValue return nothing
// for it.
TFirebaseResponse::TFirebaseResponse(THttpAnswer RestResponse, TOnRequestError OnError, TOnSuccess OnSuccess)
    : fKind(rkRest)
    , fAnswer(std::move(RestResponse))
    , fOnError(std::move(OnError))
    , fOnSuccess(std::move(OnSuccess))
{
}

TFirebaseResponse::TFirebaseResponse(
    THttpAnswer RestResponse, TOnRequestErrorWithOnSuccess OnErrorWithSuccess, TOnSuccess OnSuccess)
    : fKind(rkRest)
    , fAnswer(std::move(RestResponse))
    , fOnErrorWithSuccess(std::move(OnErrorWithSuccess))
    , fOnSuccess(std::move(OnSuccess))
{
}

// Each status, content and header access passes through here, so a default-constructed response
// throws instead of reporting zeros.
const THttpAnswer& TFirebaseResponse::Answer() const
{
    if (fKind == rkNone)
        throw EFirebaseResponse(QStringLiteral("No initialized response class"));
    return fAnswer;
}

QString TFirebaseResponse::ContentAsString() const { return QString::fromUtf8(Answer().Content); }
QByteArray TFirebaseResponse::ContentAsBytes() const { return Answer().Content; }

// Empty or whitespace-only content gives no value rather than a parse error.
std::optional<QJsonValue> TFirebaseResponse::GetContentAsJSONVal() const
{
    const QByteArray& content = Answer().Content;
    if (content.trimmed().isEmpty())
        return std::nullopt;
    // Wrapped in an array so that scalar answers parse as well.
    QJsonParseError err {};
    // Content 42 becomes [42] and yields 42. Content 1,2 becomes [1,2] with two elements and is
    // rejected, so only a single JSON value is accepted.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + content + ']', &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

// Empty or unparsable content gives an empty object without throwing. Only a parsed non-object
// throws.
QJsonObject TFirebaseResponse::GetContentAsJSONObj() const
{
    const auto v = GetContentAsJSONVal();
    if (!v)
        return {};
    if (!v->isObject())
        throw EFirebaseResponse(
            QStringLiteral("The response from the firestore is not a JSON object: %1").arg(ContentAsString()));
    return v->toObject();
}

QJsonArray TFirebaseResponse::GetContentAsJSONArr() const
{
    const auto v = GetContentAsJSONVal();
    if (!v)
        return {};
    if (!v->isArray())
        throw EFirebaseResponse(
            QStringLiteral("The response from the firestore is not a JSON array: %1").arg(ContentAsString()));
    return v->toArray();
}

namespace {

    // Strings are returned without quotes. Any other value goes through JSONToASCII.
    QString JSONValueText(const QJsonValue& v)
    {
        if (v.isString())
            return v.toString();
        return QString::fromLatin1(JSONToASCII(v));
    }

} // namespace

// Throws on the first failed check: not JSON, not an object, an error carrying a message, then a
// non-2xx status. An error without a message is left to CheckStatus.
void TFirebaseResponse::CheckForJSONObj() const
{
    const auto v = GetContentAsJSONVal();
    if (!v)
        throw EFirebaseResponse(
            QStringLiteral("The response from the firestore is not a JSON: %1").arg(ContentAsString()));
    if (!v->isObject())
        throw EFirebaseResponse(
            QStringLiteral("The response from the firestore is not a JSON object: %1").arg(ContentAsString()));
    const QJsonValue error = v->toObject().value(QStringLiteral("error"));
    if (error.isObject() && error.toObject().contains(QStringLiteral("message")))
        throw EFirebaseResponse(JSONValueText(error.toObject().value(QStringLiteral("message"))));
    CheckStatus();
}

void TFirebaseResponse::CheckStatus() const
{
    // A refusal is never success, even with an object that names no error.
    if (!StatusOk()) {
        // The thrown text is the service message or the status text, and only when both are empty
        // "HTTP status 500".
        const QString text = ErrorMsgOrStatusText();
        throw EFirebaseResponse(text.isEmpty() ? QStringLiteral("HTTP status %1").arg(StatusCode()) : text);
    }
}

// An empty array is rejected. Only the first element is examined for an error, and here an error
// without a message still throws, with its whole value as text.
void TFirebaseResponse::CheckForJSONArr() const
{
    const auto v = GetContentAsJSONVal();
    if (!v)
        throw EFirebaseResponse(
            QStringLiteral("The response from the firestore is not a JSON: %1").arg(ContentAsString()));
    if (!v->isArray() || v->toArray().isEmpty())
        throw EFirebaseResponse(
            QStringLiteral("The response from the firestore is not a JSON array: %1").arg(ContentAsString()));
    // A first element that is not an object converts to an empty object, so it counts as no error.
    const QJsonObject first = v->toArray().at(0).toObject();
    if (first.contains(QStringLiteral("error"))) {
        const QJsonValue error = first.value(QStringLiteral("error"));
        if (error.isObject() && error.toObject().contains(QStringLiteral("message")))
            throw EFirebaseResponse(JSONValueText(error.toObject().value(QStringLiteral("message"))));
        throw EFirebaseResponse(JSONValueText(error));
    }
    CheckStatus();
}

// Never throws over the content. It throws only for a response with no answer, through Answer().
bool TFirebaseResponse::IsJSONObj() const
{
    const auto v = GetContentAsJSONVal();
    return v && v->isObject() && !v->toObject().contains(QStringLiteral("error"));
}

bool TFirebaseResponse::StatusOk() const
{
    const int s = StatusCode();
    return s >= 200 && s <= 299;
}

bool TFirebaseResponse::StatusIsUnauthorized() const
{
    const int s = StatusCode();
    // 403 counts as unauthorized along with 401.
    return s == 401 || s == 403;
}

bool TFirebaseResponse::StatusNotFound() const { return StatusCode() == 404; }
int TFirebaseResponse::StatusCode() const { return Answer().StatusCode; }
QString TFirebaseResponse::StatusText() const { return Answer().StatusText; }

// Unlike ErrorMsgOrStatusText, throws when the content is not a JSON object. It returns empty text
// when there is no error member.
QString TFirebaseResponse::ErrorMsg() const
{
    const auto v = GetContentAsJSONVal();
    if (!v)
        throw EFirebaseResponse(
            QStringLiteral("The response from the firestore is not a JSON: %1").arg(ContentAsString()));
    if (!v->isObject())
        throw EFirebaseResponse(
            QStringLiteral("The response from the firestore is not a JSON object: %1").arg(ContentAsString()));
    const QJsonObject obj = v->toObject();
    if (!obj.contains(QStringLiteral("error")))
        return {};
    const QJsonValue error = obj.value(QStringLiteral("error"));
    if (error.isObject() && error.toObject().contains(QStringLiteral("message")))
        return JSONValueText(error.toObject().value(QStringLiteral("message")));
    return JSONValueText(error);
}

// Never throws over the content. {"error":"quota"} gives "quota", while non-JSON or an error of
// another type keeps the status text.
QString TFirebaseResponse::ErrorMsgOrStatusText() const
{
    QString result = StatusText();
    const auto v = GetContentAsJSONVal();
    if (v && v->isObject() && v->toObject().contains(QStringLiteral("error"))) {
        const QJsonValue error = v->toObject().value(QStringLiteral("error"));
        if (error.isObject() && error.toObject().contains(QStringLiteral("message")))
            result = JSONValueText(error.toObject().value(QStringLiteral("message")));
        else if (error.isString())
            result = error.toString();
    }
    return result;
}

QByteArray TFirebaseResponse::RawHeader(const QByteArray& name) const
{
    // Case-insensitive linear search; the first matching header wins when a name repeats.
    for (const auto& [key, value] : Answer().Headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

TDateTime TFirebaseResponse::GetServerTime(TTimeZone TimeZone) const
{
    const QByteArray date = RawHeader("Date");
    // No Date header gives a default TDateTime rather than an exception.
    if (date.isEmpty())
        return {};
    return RestShared::ServerTime(QString::fromLatin1(date), TimeZone);
}

QString TFirebaseResponse::HeaderValue(const QString& HeaderName) const
{
    // Only synchronous answers expose headers, and those only with a non-zero status. A response
    // with no answer still throws from Answer(), which is evaluated first.
    if (Answer().StatusCode == 0 || fKind != rkHttp)
        return {};
    return QString::fromLatin1(RawHeader(HeaderName.toLatin1()));
}

} // namespace hl
