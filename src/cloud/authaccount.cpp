// The account operations of the authentication client: profile, e-mail and
// password changes, providers, verification, deletion and look-up.
#include "cloud/authentication.h"
#include "cloud/authshared.h"

#include "cloud/helpers.h"
#include "cloud/request.h"
#include "cloud/restshared.h"
#include "platform/errortext.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace hl {

using AuthShared::kUpdate;

namespace {

    // These are the endpoint names of the accounts resource; each request passes one of them as
    // the only element of the path list given to SendRequest.
    const QString kSendOobCode = QStringLiteral("accounts:sendOobCode");
    const QString kCreateAuthUri = QStringLiteral("accounts:createAuthUri");
    const QString kResetPassword = QStringLiteral("accounts:resetPassword");
    const QString kDelete = QStringLiteral("accounts:delete");
    const QString kLookup = QStringLiteral("accounts:lookup");
    // Sent as "continueUri" of the provider query; the service only needs a valid address.
    const QString kContinueUri = QStringLiteral("http://localhost");

    // The comma text of a string list: items with blanks, commas or quotes are
    // put in double quotes (quotes inside doubled).
    QString CommaText(const QStringList& items)
    {
        // For example, the items a b, x and an empty one give "a b",x,"" after the join.
        QStringList out;
        for (const QString& item : items) {
            // An empty item is always quoted, so it appears as "" in the text.
            bool quote = item.isEmpty();
            // Any character up to the space, control characters included, or any quote or comma
            // forces quoting; for example, say "hi" becomes "say ""hi""" once the quotes are
            // doubled below.
            for (const QChar c : item)
                if (c.unicode() <= ' ' || c == QLatin1Char('"') || c == QLatin1Char(','))
                    quote = true;
            if (quote) {
                QString q = item;
                q.replace(QLatin1String("\""), QLatin1String("\"\""));
                out << QLatin1Char('"') + q + QLatin1Char('"');
            } else {
                out << item;
            }
        }
        return out.join(QLatin1Char(','));
    }

} // namespace

// The caller's handler receives the answers that succeeded; any other answer
// reaches its error callback with the service's message, so that a refused
// change is never taken for a done one.
void TFirebaseAuthentication::SendAccountRequest(const QString& resource, const TJSONBody& body, const QString& info,
    TOnFirebaseResp OnResponse, TOnRequestError OnError)
{
    // The callbacks are copied into the handler, which outlives this call. A failed answer with no
    // error callback is dropped without a word. OnError is also handed to SendRequest as its own
    // error callback.
    auto handler = [OnResponse, OnError](const QString& id, IFirebaseResponsePtr response) {
        if (response->StatusOk()) {
            if (OnResponse)
                OnResponse(id, response);
        } else if (OnError) {
            OnError(id, response->ErrorMsgOrStatusText());
        }
    };
    // The key goes in the query and the request is sent with tmNoToken; operations that need the
    // user's id token put it in the body.
    const TQueryParams query = KeyParam();
    AccountsRequest(info)->SendRequest(
        { resource }, rmPOST, body, &query, tmNoToken, handler, OnError, TOnSuccess::Create());
}

// The answer is returned whatever its status; each caller decides whether a refusal raises,
// returns false or becomes a result.
IFirebaseResponsePtr TFirebaseAuthentication::SendAccountRequestSynchronous(
    const QString& resource, const TJSONBody& body)
{
    const TQueryParams query = KeyParam();
    // An empty info text stands where the asynchronous path passes its description.
    return AccountsRequest({})->SendRequestSynchronous({ resource }, rmPOST, body, &query, tmNoToken);
}

void TFirebaseAuthentication::SendEmailVerification(TOnFirebaseResp OnResponse, TOnRequestError OnError)
{
    // VERIFY_EMAIL with the current id token asks for the verification e-mail of the signed-in
    // account.
    SendAccountRequest(kSendOobCode,
        TJSONBody::Object({ { QStringLiteral("requestType"), QStringLiteral("VERIFY_EMAIL") },
            { QStringLiteral("idToken"), Token() } }),
        QStringLiteral("EMail to verify the email sent"), std::move(OnResponse), std::move(OnError));
}

void TFirebaseAuthentication::SendEmailVerificationSynchronous()
{
    auto response = SendAccountRequestSynchronous(kSendOobCode,
        TJSONBody::Object({ { QStringLiteral("requestType"), QStringLiteral("VERIFY_EMAIL") },
            { QStringLiteral("idToken"), Token() } }));
    // A refused request raises here; nothing else in the answer is read.
    RaiseIfNotOk(*response);
}

namespace {

    // Both the asynchronous and the synchronous provider query send this body.
    TJSONBody ProvidersQueryBody(const QString& email)
    {
        return TJSONBody::Object(
            { { QStringLiteral("identifier"), email }, { QStringLiteral("continueUri"), kContinueUri } });
    }

} // namespace

// Returns the registered flag. Providers is cleared and refilled only for a registered address, so
// for an unregistered one the caller's list stays as it was passed. An entry that is not a string
// is kept as its JSON text. A registered field that is missing or not a boolean raises, with a
// text blaming e-mail enumeration protection.
bool TFirebaseAuthentication::EvalProviders(const IFirebaseResponse& response, QStringList& providers)
{
    const QJsonObject obj = response.GetContentAsJSONObj();
    const QJsonValue registered = obj.value(QStringLiteral("registered"));
    if (!registered.isBool())
        throw EFirebaseAuthentication(QStringLiteral("EMail enumeration protection must be deactivated in the "
                                                     "authentication settings within the user actions"));
    if (registered.toBool()) {
        const QJsonValue all = obj.value(QStringLiteral("allProviders"));
        if (!all.isArray())
            throw EFirebaseAuthentication(QStringLiteral("JSON field allProviders missing"));
        providers.clear();
        for (const QJsonValue& p : all.toArray())
            providers << (p.isString() ? p.toString() : QString::fromLatin1(JSONToASCII(p)));
    }
    return registered.toBool();
}

void TFirebaseAuthentication::FetchProvidersForEMail(
    const QString& EMail, TOnFetchProviders OnFetchProviders, TOnRequestError OnError)
{
    // self is captured next to this. The lambda gets the caller's callbacks back from the
    // response, because they travel in the TOnSuccess value and in the error callback given to
    // SendRequest.
    auto self = Self();
    const TQueryParams query = KeyParam();
    AccountsRequest(QStringLiteral("Fetch providers for %1").arg(EMail))
        ->SendRequest(
            { kCreateAuthUri }, rmPOST, ProvidersQueryBody(EMail), &query, tmNoToken,
            [this, self](const QString& info, IFirebaseResponsePtr response) {
                try {
                    response->CheckForJSONObj();
                    // The server time is stored before evaluation, so it is kept even when
                    // EvalProviders then raises.
                    fLastUTCServerTime = response->GetServerTime(tzUTC);
                    QStringList providers;
                    const bool registered = EvalProviders(*response, providers);
                    if (const auto cb = response->GetOnSuccess().OnFetchProviders)
                        cb(info, registered, providers);
                } catch (const std::exception& e) {
                    // Any exception from the checks or the evaluation reaches the response's error
                    // callback as text; without one, it is dropped.
                    if (const TOnRequestError onError = response->GetOnError())
                        onError(info, ErrorText(e));
                }
            },
            std::move(OnError), TOnSuccess::CreateFetchProviders(std::move(OnFetchProviders)));
}

bool TFirebaseAuthentication::FetchProvidersForEMailSynchronous(const QString& EMail, QStringList& Providers)
{
    // Unlike the asynchronous path, exceptions from the checks and the evaluation reach the
    // caller.
    auto response = SendAccountRequestSynchronous(kCreateAuthUri, ProvidersQueryBody(EMail));
    response->CheckForJSONObj();
    fLastUTCServerTime = response->GetServerTime(tzUTC);
    return EvalProviders(*response, Providers);
}

namespace {

    // deleteProvider lists every provider to unlink; an empty list sends an empty array.
    TJSONBody DeleteProvidersBody(const QString& token, const QStringList& providers)
    {
        TJSONObjectBuilder b;
        b.Add(QStringLiteral("idToken"), token);
        b.Add(QStringLiteral("deleteProvider"), QJsonValue(QJsonArray::fromStringList(providers)));
        return b.Build();
    }

} // namespace

void TFirebaseAuthentication::DeleteProviders(
    const QStringList& Providers, TOnFirebaseResp OnProviderDeleted, TOnRequestError OnError)
{
    auto self = Self();
    const TQueryParams query = KeyParam();
    // The description shows the providers as comma text; for example, password and google.com give
    // Delete providers password,google.com.
    AccountsRequest(QStringLiteral("Delete providers %1").arg(CommaText(Providers)))
        ->SendRequest(
            { kUpdate }, rmPOST, DeleteProvidersBody(Token(), Providers), &query, tmNoToken,
            [this, self](const QString& info, IFirebaseResponsePtr response) {
                try {
                    // A refusal is raised inside the try, so it takes the same error path as a
                    // malformed answer.
                    if (!response->StatusOk())
                        throw EFirebaseResponse(response->ErrorMsgOrStatusText());
                    response->CheckForJSONObj();
                    fLastUTCServerTime = response->GetServerTime(tzUTC);
                    if (const auto cb = response->GetOnSuccess().OnResponse)
                        cb(info, response);
                } catch (const std::exception& e) {
                    if (const TOnRequestError onError = response->GetOnError())
                        onError(info, ErrorText(e));
                }
            },
            std::move(OnError), TOnSuccess::Create(std::move(OnProviderDeleted)));
}

bool TFirebaseAuthentication::DeleteProvidersSynchronous(const QStringList& Providers)
{
    auto response = SendAccountRequestSynchronous(kUpdate, DeleteProvidersBody(Token(), Providers));
    // A refusal gives false rather than an exception, but an answer that is not a JSON object
    // still raises from CheckForJSONObj.
    if (!response->StatusOk())
        return false;
    response->CheckForJSONObj();
    fLastUTCServerTime = response->GetServerTime(tzUTC);
    return true;
}

namespace {

    // PASSWORD_RESET carries only the address; this body has no id token.
    TJSONBody PasswordResetBody(const QString& email)
    {
        return TJSONBody::Object({ { QStringLiteral("email"), email },
            { QStringLiteral("requestType"), QStringLiteral("PASSWORD_RESET") } });
    }

} // namespace

void TFirebaseAuthentication::SendPasswordResetEMail(
    const QString& Email, TOnFirebaseResp OnResponse, TOnRequestError OnError)
{
    SendAccountRequest(kSendOobCode, PasswordResetBody(Email),
        QStringLiteral("EMail to reset the password sent to %1").arg(Email), std::move(OnResponse), std::move(OnError));
}

void TFirebaseAuthentication::SendPasswordResetEMailSynchronous(const QString& Email)
{
    auto response = SendAccountRequestSynchronous(kSendOobCode, PasswordResetBody(Email));
    // The server time is taken only from an accepted answer, because a refusal raises first.
    RaiseIfNotOk(*response);
    fLastUTCServerTime = response->GetServerTime(tzUTC);
}

// Maps the answer to a result. Success gives pvrPassed, and three error codes compared without
// regard to case give their own values; for example, expired_oob_code gives pvrExpired. Any other
// error sets otherMsg, using the status text when the service sent no message, and raises
// EFirebaseResponse with it.
TPasswordVerificationResult TFirebaseAuthentication::VerificationResult(
    const IFirebaseResponse& response, QString& otherMsg)
{
    if (response.StatusOk())
        return pvrPassed;
    const QString msg = response.ErrorMsg();
    if (msg.compare(QStringLiteral("OPERATION_NOT_ALLOWED"), Qt::CaseInsensitive) == 0)
        return pvrOpNotAllowed;
    if (msg.compare(QStringLiteral("EXPIRED_OOB_CODE"), Qt::CaseInsensitive) == 0)
        return pvrExpired;
    if (msg.compare(QStringLiteral("INVALID_OOB_CODE"), Qt::CaseInsensitive) == 0)
        return pvrInvalid;
    otherMsg = msg.isEmpty() ? response.ErrorMsgOrStatusText() : msg;
    throw EFirebaseResponse(otherMsg);
}

void TFirebaseAuthentication::VerifyPasswordResetCode(
    const QString& ResetPasswortCode, TOnPasswordVerification OnPasswordVerification, TOnRequestError OnError)
{
    const TQueryParams query = KeyParam();
    AccountsRequest(QStringLiteral("Verify password reset code"))
        ->SendRequest(
            { kResetPassword }, rmPOST, TJSONBody::Object({ { QStringLiteral("oobCode"), ResetPasswortCode } }), &query,
            tmNoToken,
            [](const QString& info, IFirebaseResponsePtr response) {
                // Without a verification callback the answer is dropped, whether refused or not.
                const auto cb = response->GetOnSuccess().OnPasswordVerification;
                if (!cb)
                    return;
                QString msg;
                try {
                    // cb runs inside the try, so an exception it raises also ends in the error
                    // callback or the log.
                    const TPasswordVerificationResult result = VerificationResult(*response, msg);
                    cb(info, result);
                    return;
                } catch (const std::exception& e) {
                    msg = ErrorText(e);
                }
                // msg now holds the exception text; with no error callback it is only logged.
                if (const TOnRequestError onError = response->GetOnError())
                    onError(info, msg);
                else
                    RestShared::Log(QStringLiteral("FirebaseAuthentication.OnVerifyPassword failed: ") + msg);
            },
            std::move(OnError), TOnSuccess::CreatePasswordVerification(std::move(OnPasswordVerification)));
}

TPasswordVerificationResult TFirebaseAuthentication::VerifyPasswordResetCodeSynchronous(
    const QString& ResetPasswortCode)
{
    auto response = SendAccountRequestSynchronous(
        kResetPassword, TJSONBody::Object({ { QStringLiteral("oobCode"), ResetPasswortCode } }));
    QString msg;
    // msg is discarded here; a failure reaches the caller as the raised exception.
    return VerificationResult(*response, msg);
}

namespace {

    TJSONBody ConfirmResetBody(const QString& code, const QString& newPassword)
    {
        return TJSONBody::Object(
            { { QStringLiteral("oobCode"), code }, { QStringLiteral("newPassword"), newPassword } });
    }

} // namespace

void TFirebaseAuthentication::ConfirmPasswordReset(
    const QString& ResetPasswortCode, const QString& NewPassword, TOnFirebaseResp OnResponse, TOnRequestError OnError)
{
    SendAccountRequest(kResetPassword, ConfirmResetBody(ResetPasswortCode, NewPassword),
        QStringLiteral("Confirm password reset"), std::move(OnResponse), std::move(OnError));
}

void TFirebaseAuthentication::ConfirmPasswordResetSynchronous(
    const QString& ResetPasswortCode, const QString& NewPassword)
{
    auto response = SendAccountRequestSynchronous(kResetPassword, ConfirmResetBody(ResetPasswortCode, NewPassword));
    // The server time is recorded only after a successful reset.
    RaiseIfNotOk(*response);
    fLastUTCServerTime = response->GetServerTime(tzUTC);
}

TJSONBody TFirebaseAuthentication::ProfileBody(const QString& EMail, const QString& Password,
    const QString& DisplayName, const QString& PhotoURL, QStringList& labels) const
{
    TJSONObjectBuilder b;
    b.Add(QStringLiteral("idToken"), Token());
    // The service invalidates the tokens of an account whose password
    // changes; new ones are asked for and taken over then.
    b.Add(QStringLiteral("returnSecureToken"), !Password.isEmpty());
    if (!EMail.isEmpty()) {
        b.Add(QStringLiteral("email"), EMail);
        labels << QStringLiteral("EMail");
    }
    if (!Password.isEmpty()) {
        b.Add(QStringLiteral("password"), Password);
        labels << QStringLiteral("Password");
    }
    if (!DisplayName.isEmpty()) {
        b.Add(QStringLiteral("displayName"), DisplayName);
        labels << QStringLiteral("Display name");
    }
    if (!PhotoURL.isEmpty()) {
        b.Add(QStringLiteral("photoUrl"), PhotoURL);
        labels << QStringLiteral("Photo URL");
    }
    return b.Build();
}

void TFirebaseAuthentication::AdoptTokensOfProfileChange(const IFirebaseResponse& response)
{
    const QJsonObject obj = response.GetContentAsJSONObj();
    // An answer without idToken changes nothing.
    if (!obj.contains(QStringLiteral("idToken")))
        return;
    // The user is adopted first and the token-refresh listeners are told after that.
    const TFirebaseUser user(obj, true, fNow);
    AdoptUser(user, true);
    NotifyTokenRefresh();
}

void TFirebaseAuthentication::ChangeProfile(const QString& EMail, const QString& Password, const QString& DisplayName,
    const QString& PhotoURL, TOnFirebaseResp OnResponse, TOnRequestError OnError)
{
    QStringList labels;
    // The body and labels are built before sending, because the description needs the labels.
    const TJSONBody body = ProfileBody(EMail, Password, DisplayName, PhotoURL, labels);
    auto self = Self();
    // Unlike the handler of SendAccountRequest, this one takes over new tokens before OnResponse
    // runs. The callbacks are captured directly, so the TOnSuccess value stays empty.
    auto handler = [this, self, OnResponse, OnError](const QString& id, IFirebaseResponsePtr response) {
        if (!response->StatusOk()) {
            if (OnError)
                OnError(id, response->ErrorMsgOrStatusText());
            return;
        }
        AdoptTokensOfProfileChange(*response);
        if (OnResponse)
            OnResponse(id, response);
    };
    const TQueryParams query = KeyParam();
    AccountsRequest(QStringLiteral("Change profile for %1").arg(CommaText(labels)))
        ->SendRequest({ kUpdate }, rmPOST, body, &query, tmNoToken, handler, OnError, TOnSuccess::Create());
}

void TFirebaseAuthentication::ChangeProfileSynchronous(
    const QString& EMail, const QString& Password, const QString& DisplayName, const QString& PhotoURL)
{
    QStringList labels;
    auto response = SendAccountRequestSynchronous(kUpdate, ProfileBody(EMail, Password, DisplayName, PhotoURL, labels));
    RaiseIfNotOk(*response);
    // A refusal raises before the server time is recorded and before any token is adopted.
    fLastUTCServerTime = response->GetServerTime(tzUTC);
    AdoptTokensOfProfileChange(*response);
}

void TFirebaseAuthentication::DeleteCurrentUser(TOnFirebaseResp OnResponse, TOnRequestError OnError)
{
    // The body holds only the current id token, so the account deleted is the one the token
    // belongs to.
    SendAccountRequest(kDelete, TJSONBody::Object({ { QStringLiteral("idToken"), Token() } }),
        QStringLiteral("Delete signed-in user account"), std::move(OnResponse), std::move(OnError));
}

void TFirebaseAuthentication::DeleteCurrentUserSynchronous()
{
    auto response
        = SendAccountRequestSynchronous(kDelete, TJSONBody::Object({ { QStringLiteral("idToken"), Token() } }));
    RaiseIfNotOk(*response);
    fLastUTCServerTime = response->GetServerTime(tzUTC);
}

namespace {

    // Raises when users is missing or not an array; an empty array gives an empty list. A
    // non-object entry becomes a user built from an empty object, since QJsonValue::toObject gives
    // one for it.
    TFirebaseUserList UserListOf(const IFirebaseResponse& response, const TCloudNowFunc& now)
    {
        const QJsonValue users = response.GetContentAsJSONObj().value(QStringLiteral("users"));
        if (!users.isArray())
            throw EFirebaseResponse(QStringLiteral("users field not found in getAccountInfo"));
        TFirebaseUserList list;
        for (const QJsonValue& u : users.toArray())
            list << std::make_shared<TFirebaseUser>(u.toObject(), false, now);
        return list;
    }

} // namespace

void TFirebaseAuthentication::GetUserData(TOnGetUserData OnGetUserData, TOnRequestError OnError)
{
    auto self = Self();
    const TQueryParams query = KeyParam();
    AccountsRequest(QStringLiteral("Get account info"))
        ->SendRequest(
            { kLookup }, rmPOST, TJSONBody::Object({ { QStringLiteral("idToken"), Token() } }), &query, tmNoToken,
            [this, self](const QString& info, IFirebaseResponsePtr response) {
                try {
                    // The server time is recorded first, so even a refused answer updates it.
                    fLastUTCServerTime = response->GetServerTime(tzUTC);
                    if (!response->StatusOk()) {
                        // RaiseIfNotOk sends the refusal to the catch below, where it reaches the
                        // error callback or the log.
                        RaiseIfNotOk(*response);
                        return;
                    }
                    if (const auto cb = response->GetOnSuccess().OnGetUserData)
                        cb(UserListOf(*response, fNow));
                } catch (const std::exception& e) {
                    if (const TOnRequestError onError = response->GetOnError())
                        onError(info, ErrorText(e));
                    else
                        RestShared::Log(QStringLiteral("FirebaseAuthentication.OnUserList failed: ") + ErrorText(e));
                }
            },
            std::move(OnError), TOnSuccess::CreateGetUserData(std::move(OnGetUserData)));
}

TFirebaseUserList TFirebaseAuthentication::GetUserDataSynchronous()
{
    auto response
        = SendAccountRequestSynchronous(kLookup, TJSONBody::Object({ { QStringLiteral("idToken"), Token() } }));
    // As in the asynchronous path, the time is recorded before a refusal raises.
    fLastUTCServerTime = response->GetServerTime(tzUTC);
    RaiseIfNotOk(*response);
    return UserListOf(*response, fNow);
}

} // namespace hl
