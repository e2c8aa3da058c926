// The authentication client: its requests, the sign-in family and tokens.
#include "cloud/authentication.h"
#include "cloud/authshared.h"

#include "cloud/helpers.h"
#include "cloud/request.h"
#include "cloud/restshared.h"
#include "platform/errortext.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace hl {

namespace AuthShared {

    // The account-update resource. Both link methods post to it, so an email and password are
    // attached to the account that the current ID token names.
    const QString kUpdate = QStringLiteral("accounts:update");

    // Seconds as a JSON number or a numeric text; false when neither whole number.
    bool WholeSeconds(const QJsonValue& v, qint64& seconds)
    {
        // JSON numbers arrive as doubles. 3600.0 passes as 3600, while 3600.5 is rejected instead
        // of being truncated.
        if (v.isDouble()) {
            const double d = v.toDouble();
            if (d != std::trunc(d))
                return false;
            seconds = static_cast<qint64>(d);
            return true;
        }
        // Text is trimmed first, so " 3600 " gives 3600. Text such as "3600.5" or "" fails
        // toLongLong, which also writes 0 into seconds.
        if (v.isString()) {
            bool ok = false;
            seconds = v.toString().trimmed().toLongLong(&ok);
            return ok;
        }
        // Booleans, null, arrays, objects and undefined values all count as unreadable, and
        // seconds is left untouched.
        return false;
    }

} // namespace AuthShared

using AuthShared::kUpdate;
using AuthShared::WholeSeconds;

namespace {

    const QString kSignUp = QStringLiteral("accounts:signUp");
    const QString kSignInWithPassword = QStringLiteral("accounts:signInWithPassword");
    const QString kSignInWithIdp = QStringLiteral("accounts:signInWithIdp");

    // Info labels. OnUserResp compares against the anonymous one to decide whether to replace the
    // error text with a hint.
    const QString kInfoSignInAnonymously = QStringLiteral("Sign in anonymously");
    const QString kInfoRefreshToken = QStringLiteral("Refresh token");

} // namespace

TDateTime CloudNowLocal() { return TFirebaseHelpers::NowLocal(); }

// ================================================================ authentication: plumbing

TFirebaseAuthentication::TFirebaseAuthentication(const QString& ApiKey, const TCloudEndpoints& Endpoints)
    : fApiKey(ApiKey)
    , fEndpoints(Endpoints)
{
}

// Passing an empty function brings back the local system time, because Now() tests fNow before
// calling it.
void TFirebaseAuthentication::SetClock(TCloudNowFunc now) { fNow = std::move(now); }

TDateTime TFirebaseAuthentication::Now() const { return fNow ? fNow() : CloudNowLocal(); }

// TDateTime counts days, so seconds are divided by 86400: an expires_in of 3600 adds 3600 / 86400
// ≈ 0.0417 days. A missing or fractional value gives Now() itself, so NeedTokenRefresh reports the
// token as due at once.
TDateTime TFirebaseAuthentication::ExpiryFrom(const QJsonValue& expiresIn) const
{
    qint64 seconds = 0;
    if (!WholeSeconds(expiresIn, seconds))
        return Now();
    return Now() + static_cast<double>(seconds) / 86400.0;
}

// Async handlers capture this pointer next to this, which keeps the object alive until their
// answer has been handled.
std::shared_ptr<TFirebaseAuthentication> TFirebaseAuthentication::Self() { return weak_from_this().lock(); }

// Account operations go to the AuthURL base and token refreshes to the TokenURL base. The info
// text labels the request for its callbacks and log lines.
std::shared_ptr<IFirebaseRequest> TFirebaseAuthentication::AccountsRequest(const QString& info) const
{
    return std::make_shared<TFirebaseRequest>(fEndpoints.AuthURL, info);
}

std::shared_ptr<IFirebaseRequest> TFirebaseAuthentication::TokenRequest(const QString& info) const
{
    return std::make_shared<TFirebaseRequest>(fEndpoints.TokenURL, info);
}

// Every request here is sent with tmNoToken, so the API key in the "key" query parameter is its
// only credential.
TQueryParams TFirebaseAuthentication::KeyParam() const
{
    return TQueryParams { { QStringLiteral("key"), { fApiKey } } };
}

void TFirebaseAuthentication::NotifyTokenRefresh()
{
    // Calls a local copy of the handler. It reports true only while a refresh token is held.
    TOnTokenRefresh notify = fOnTokenRefresh;
    if (notify)
        notify(!GetRefreshToken().isEmpty());
}

void TFirebaseAuthentication::RaiseIfNotOk(const IFirebaseResponse& response)
{
    // A successful response returns quietly. On failure CheckForJSONObj runs first, and the throw
    // below is the fallback with the message or status text.
    if (response.StatusOk())
        return;
    response.CheckForJSONObj();
    // Not OK, yet without the service's error object.
    throw EFirebaseResponse(response.ErrorMsgOrStatusText());
}

// Takes over the tokens of a sign-in answer.
void TFirebaseAuthentication::AdoptUser(const IFirebaseUser& user, bool compareToken)
{
    // compareToken true: an answer with the same ID token as the one held leaves
    // fTokenRefreshCount alone. A different token, or compareToken false, bumps it. The expiry and
    // refresh token are always replaced, even with empty values.
    std::lock_guard lock(fCSForToken);
    fAuthenticated = true;
    if (!compareToken || user.Token() != fToken) {
        fToken = user.Token();
        ++fTokenRefreshCount;
    }
    fExpiresAt = user.ExpiresAt();
    fRefreshToken = user.RefreshToken();
}

// ================================================================ sign-in family

void TFirebaseAuthentication::SendUserRequest(const QString& resource, const TJSONBody& body, const QString& info,
    TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    // self is captured together with this, so the object survives until OnUserResp has run.
    auto self = Self();
    const TQueryParams query = KeyParam();
    // The caller's OnUserResponse travels inside TOnSuccess and its OnError with the request.
    // OnUserResp gets them back through GetOnSuccess and GetOnError.
    AccountsRequest(info)->SendRequest(
        { resource }, rmPOST, body, &query, tmNoToken,
        [this, self](const QString& id, IFirebaseResponsePtr response) { OnUserResp(id, response); },
        std::move(OnError), TOnSuccess::CreateUser(std::move(OnUserResponse)));
}

void TFirebaseAuthentication::OnUserResp(const QString& info, const IFirebaseResponsePtr& response)
{
    // The order matters. The server time is recorded before the user is built, and the user's
    // constructor throws when the idToken is missing. Tokens are adopted before the caller's
    // callback, so the callback already sees the new state. Observers are notified last.
    try {
        response->CheckForJSONObj();
        fLastUTCServerTime = response->GetServerTime(tzUTC);
        auto user = std::make_shared<TFirebaseUser>(response->GetContentAsJSONObj(), true, fNow);
        AdoptUser(*user, true);
        const TOnSuccess onSuccess = response->GetOnSuccess();
        if (onSuccess.OnUserResponse)
            onSuccess.OnUserResponse(info, user);
        NotifyTokenRefresh();
    } catch (const std::exception& e) {
        QString msg = ErrorText(e);
        // The hint replaces only an EFirebaseResponse on an anonymous sign-in whose message
        // matches OPERATION_NOT_ALLOWED, ignoring case. Any other failure keeps its own text.
        if (dynamic_cast<const EFirebaseResponse*>(&e) && info == kInfoSignInAnonymously
            && msg.compare(QStringLiteral("OPERATION_NOT_ALLOWED"), Qt::CaseInsensitive) == 0)
            msg = QStringLiteral("In the firebase console under Authentication/Sign-in method firstly enable "
                                 "anonymous sign-in provider.");
        // Without an error handler, the failure is only written to the log and nothing is raised.
        if (const TOnRequestError onError = response->GetOnError())
            onError(info, msg);
        else
            RestShared::Log(QStringLiteral("%1 Firebase failure in %2: %3")
                                .arg(QStringLiteral("FirebaseAuthentication.OnUserResp"), info, msg));
    }
}

// Has no catch: every failure reaches the caller as an exception. The request has an empty info
// label, because there are no callbacks to label.
IFirebaseUserPtr TFirebaseAuthentication::SendUserRequestSynchronous(
    const QString& resource, const TJSONBody& body, TUserRespKind kind)
{
    const TQueryParams query = KeyParam();
    IFirebaseResponsePtr response
        = AccountsRequest({})->SendRequestSynchronous({ resource }, rmPOST, body, &query, tmNoToken);
    response->CheckForJSONObj();
    fLastUTCServerTime = response->GetServerTime(tzUTC);
    auto user = std::make_shared<TFirebaseUser>(response->GetContentAsJSONObj(), true, fNow);
    // Link answers (urLink) are returned without touching the held tokens.
    if (kind == urSignIn) {
        AdoptUser(*user, true);
        NotifyTokenRefresh();
    }
    return user;
}

namespace {

    TJSONBody EMailPasswordBody(const QString& email, const QString& password)
    {
        // returnSecureToken asks the service to return the ID and refresh tokens that
        // TFirebaseUser reads.
        return TJSONBody::Object({ { QStringLiteral("email"), email }, { QStringLiteral("password"), password },
            { QStringLiteral("returnSecureToken"), true } });
    }

    // Has no credentials: posting it to the sign-up resource creates an anonymous account.
    TJSONBody AnonymousBody() { return TJSONBody::Object({ { QStringLiteral("returnSecureToken"), true } }); }

} // namespace

void TFirebaseAuthentication::SignUpWithEmailAndPassword(
    const QString& Email, const QString& Password, TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    // Cleared before sending, so Authenticated() stays false until an answer is adopted, and after
    // a failure. The previous tokens themselves are kept.
    fAuthenticated = false;
    SendUserRequest(kSignUp, EMailPasswordBody(Email, Password), QStringLiteral("Sign up with email for %1").arg(Email),
        std::move(OnUserResponse), std::move(OnError));
}

IFirebaseUserPtr TFirebaseAuthentication::SignUpWithEmailAndPasswordSynchronous(
    const QString& Email, const QString& Password)
{
    fAuthenticated = false;
    return SendUserRequestSynchronous(kSignUp, EMailPasswordBody(Email, Password), urSignIn);
}

void TFirebaseAuthentication::SignInWithEmailAndPassword(
    const QString& Email, const QString& Password, TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    fAuthenticated = false;
    SendUserRequest(kSignInWithPassword, EMailPasswordBody(Email, Password),
        QStringLiteral("Sign in with email for %1").arg(Email), std::move(OnUserResponse), std::move(OnError));
}

IFirebaseUserPtr TFirebaseAuthentication::SignInWithEmailAndPasswordSynchronous(
    const QString& Email, const QString& Password)
{
    fAuthenticated = false;
    return SendUserRequestSynchronous(kSignInWithPassword, EMailPasswordBody(Email, Password), urSignIn);
}

void TFirebaseAuthentication::SignInAnonymously(TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    fAuthenticated = false;
    // Anonymous sign-in is a sign-up without credentials. The fixed info label is what lets
    // OnUserResp swap in its hint.
    SendUserRequest(kSignUp, AnonymousBody(), kInfoSignInAnonymously, std::move(OnUserResponse), std::move(OnError));
}

IFirebaseUserPtr TFirebaseAuthentication::SignInAnonymouslySynchronous()
{
    fAuthenticated = false;
    return SendUserRequestSynchronous(kSignUp, AnonymousBody(), urSignIn);
}

namespace {

    TJSONBody LinkBody(const QString& token, const QString& email, const QString& password)
    {
        // idToken names the already signed-in account to which the email and password are
        // attached.
        return TJSONBody::Object({ { QStringLiteral("idToken"), token }, { QStringLiteral("returnSecureToken"), true },
            { QStringLiteral("email"), email }, { QStringLiteral("password"), password } });
    }

    TJSONBody OAuthBody(const QString& tokenName, const QString& token, const QString& providerID,
        const QString& requestUri, const QString& idToken)
    {
        // postBody is built form-style. For example, token name "id_token", token "abc" and
        // provider "p1" give "id_token=abc&providerId=p1". The current idToken is added only when
        // one is held; without it, the request is a plain sign-in.
        TJSONObjectBuilder b;
        b.Add(QStringLiteral("postBody"),
            tokenName + QLatin1Char('=') + token + QStringLiteral("&providerId=") + providerID);
        b.Add(QStringLiteral("requestUri"), requestUri);
        if (!idToken.isEmpty())
            b.Add(QStringLiteral("idToken"), idToken);
        b.Add(QStringLiteral("returnSecureToken"), true);
        b.Add(QStringLiteral("returnIdpCredential"), true);
        return b.Build();
    }

} // namespace

void TFirebaseAuthentication::LinkWithEMailAndPassword(
    const QString& EMail, const QString& Password, TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    // Unlike the sign-in methods, it leaves fAuthenticated as it is. The answer still goes through
    // OnUserResp, which adopts its tokens.
    SendUserRequest(
        kUpdate, LinkBody(Token(), EMail, Password), QString(), std::move(OnUserResponse), std::move(OnError));
}

IFirebaseUserPtr TFirebaseAuthentication::LinkWithEMailAndPasswordSynchronous(
    const QString& EMail, const QString& Password)
{
    return SendUserRequestSynchronous(kUpdate, LinkBody(Token(), EMail, Password), urLink);
}

void TFirebaseAuthentication::LinkOrSignInWithOAuthCredentials(const QString& OAuthTokenName, const QString& OAuthToken,
    const QString& ProviderID, const QString& RequestUri, TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    // The token is read before fAuthenticated is cleared; when signed out it is empty and
    // OAuthBody leaves it out.
    const QString idToken = Token();
    fAuthenticated = false;
    SendUserRequest(kSignInWithIdp, OAuthBody(OAuthTokenName, OAuthToken, ProviderID, RequestUri, idToken),
        QStringLiteral("Sign in with OAuth for %1").arg(ProviderID), std::move(OnUserResponse), std::move(OnError));
}

IFirebaseUserPtr TFirebaseAuthentication::LinkOrSignInWithOAuthCredentialsSynchronous(
    const QString& OAuthTokenName, const QString& OAuthToken, const QString& ProviderID, const QString& RequestUri)
{
    const QString idToken = Token();
    fAuthenticated = false;
    const TQueryParams query = KeyParam();
    // Sends its own request instead of using SendUserRequestSynchronous, so the server time is not
    // recorded.
    IFirebaseResponsePtr response = AccountsRequest({})->SendRequestSynchronous({ kSignInWithIdp }, rmPOST,
        OAuthBody(OAuthTokenName, OAuthToken, ProviderID, RequestUri, idToken), &query, tmNoToken);
    response->CheckForJSONObj();
    auto user = std::make_shared<TFirebaseUser>(response->GetContentAsJSONObj(), true, fNow);
    // compareToken false: the counter is bumped even when the token is unchanged.
    AdoptUser(*user, false);
    NotifyTokenRefresh();
    return user;
}

void TFirebaseAuthentication::SignOut()
{
    {
        // Cleared under the lock, and the counter is bumped so that holders of an older count see
        // the change. The observer is called after the lock is released.
        std::lock_guard lock(fCSForToken);
        fToken.clear();
        fRefreshToken.clear();
        fAuthenticated = false;
        ++fTokenRefreshCount;
    }
    if (TOnTokenRefresh notify = fOnTokenRefresh)
        notify(false);
}

// ================================================================ tokens

namespace {

    TJSONBody RefreshBody(const QString& refreshToken)
    {
        // The standard refresh-token grant, sent as a JSON body.
        return TJSONBody::Object({ { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
            { QStringLiteral("refresh_token"), refreshToken } });
    }

} // namespace

void TFirebaseAuthentication::StartRefresh(
    TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError, TOnRequestErrorWithOnSuccess OnErrorWithSuccess)
{
    fAuthenticated = false;
    auto self = Self();
    auto handler
        = [this, self](const QString& info, IFirebaseResponsePtr response) { OnTokenRefreshResp(info, response); };
    const TQueryParams query = KeyParam();
    auto request = TokenRequest(kInfoRefreshToken);
    // Only one error handler travels with the request. The one that also receives the TOnSuccess
    // wins when both are set.
    if (OnErrorWithSuccess)
        request->SendRequest({}, rmPOST, RefreshBody(GetRefreshToken()), &query, tmNoToken, handler,
            std::move(OnErrorWithSuccess), TOnSuccess::CreateRefreshToken(std::move(OnTokenRefresh)));
    else
        request->SendRequest({}, rmPOST, RefreshBody(GetRefreshToken()), &query, tmNoToken, handler, std::move(OnError),
            TOnSuccess::CreateRefreshToken(std::move(OnTokenRefresh)));
    // Runs right after sending, before any answer arrives. At this point fAuthenticated is false
    // and the observer learns only whether a refresh token is held.
    NotifyTokenRefresh();
}

void TFirebaseAuthentication::OnTokenRefreshResp(const QString& info, const IFirebaseResponsePtr& response)
{
    // fAuthenticated was cleared by StartRefresh. It becomes true only after access_token is
    // found, so a failed refresh leaves it false.
    try {
        response->CheckForJSONObj();
        fLastUTCServerTime = response->GetServerTime(tzUTC);
        const QJsonObject obj = response->GetContentAsJSONObj();
        {
            std::lock_guard lock(fCSForToken);
            if (!obj.contains(QStringLiteral("access_token")))
                throw EFirebaseAuthentication(QStringLiteral("access_token not found"));
            fAuthenticated = true;
            fToken = obj.value(QStringLiteral("access_token")).toString();
            ++fTokenRefreshCount;
            fExpiresAt = ExpiryFrom(obj.value(QStringLiteral("expires_in")));
            const TOnTokenRefresh onRefreshed = response->GetOnSuccess().OnRefreshToken;
            if (obj.contains(QStringLiteral("refresh_token"))) {
                fRefreshToken = obj.value(QStringLiteral("refresh_token")).toString();
                // The caller's callback runs while fCSForToken is held. The lock is recursive, so
                // the callback may call Token() or Authenticated() on the same thread.
                if (onRefreshed)
                    onRefreshed(true);
            } else {
                // An answer without a refresh token clears the held one. Later refreshes then send
                // an empty token.
                fRefreshToken.clear();
                // Whoever waits for this refresh must not wait forever.
                if (onRefreshed)
                    onRefreshed(false);
            }
        }
        NotifyTokenRefresh();
    } catch (const std::exception& e) {
        const QString msg = ErrorText(e);
        // The plain handler is tried first. The second kind also receives the original TOnSuccess
        // together with the message.
        if (const TOnRequestError onError = response->GetOnError())
            onError(info, msg);
        else if (const TOnRequestErrorWithOnSuccess onError2 = response->GetOnErrorWithSuccess())
            onError2(info, msg, response->GetOnSuccess());
        else
            RestShared::Log(QStringLiteral("FirebaseAuthentication.CheckAndRefreshToken failed: ") + msg);
    }
}

void TFirebaseAuthentication::RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError)
{
    StartRefresh(std::move(OnTokenRefresh), std::move(OnError), {});
}

void TFirebaseAuthentication::RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestErrorWithOnSuccess OnError)
{
    StartRefresh(std::move(OnTokenRefresh), {}, std::move(OnError));
}

// Replaces the held refresh token before sending, so this exchange uses the one given.
void TFirebaseAuthentication::RefreshToken(
    const QString& LastRefreshToken, TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError)
{
    {
        std::lock_guard lock(fCSForToken);
        fRefreshToken = LastRefreshToken;
    }
    StartRefresh(std::move(OnTokenRefresh), std::move(OnError), {});
}

bool TFirebaseAuthentication::CheckAndRefreshTokenSynchronous(bool IgnoreExpiryCheck)
{
    // NeedTokenRefresh is false while not authenticated, so the early exit also covers a
    // signed-out client.
    if (!NeedTokenRefresh() && !IgnoreExpiryCheck)
        return false;
    return RefreshSynchronous(false);
}

bool TFirebaseAuthentication::RenewRevokedTokenSynchronous() { return RefreshSynchronous(true); }

bool TFirebaseAuthentication::RefreshSynchronous(bool Revoked)
{
    bool result = false;
    // Read before taking the lock. If another caller finishes a refresh while this one waits, the
    // count differs afterwards.
    const quint32 countBefore = fTokenRefreshCount;
    {
        // Held through the whole exchange: concurrent callers wait for the
        // new token and then find nothing left to do. A revoked token is
        // renewed whatever its expiry, unless another caller has done it.
        std::lock_guard lock(fCSForToken);
        // Revoked: for example, countBefore 7 against a current count of 8 means the token was
        // already renewed, so nothing is done. Otherwise the refresh is skipped while the expiry
        // lies beyond the 5 s margin: an expiry 10 s away is skipped, one 3 s away is renewed.
        if (Revoked ? fTokenRefreshCount != countBefore : fExpiresAt > Now() + kRefreshMarginDays)
            return false;
        fAuthenticated = false;
        const TQueryParams query = KeyParam();
        IFirebaseResponsePtr response
            = TokenRequest({})->SendRequestSynchronous({}, rmPOST, RefreshBody(fRefreshToken), &query, tmNoToken);
        response->CheckForJSONObj();
        fLastUTCServerTime = response->GetServerTime(tzUTC);
        const QJsonObject obj = response->GetContentAsJSONObj();
        if (!obj.contains(QStringLiteral("access_token")))
            throw EFirebaseAuthentication(QStringLiteral("access_token not found"));
        fToken = obj.value(QStringLiteral("access_token")).toString();
        ++fTokenRefreshCount;
        fExpiresAt = ExpiryFrom(obj.value(QStringLiteral("expires_in")));
        fAuthenticated = true;
        if (obj.contains(QStringLiteral("refresh_token"))) {
            fRefreshToken = obj.value(QStringLiteral("refresh_token")).toString();
            // true only when the answer also carried a refresh token. A renewed ID token without
            // one still returns false and sends no notification.
            result = true;
        } else {
            fRefreshToken.clear();
        }
    }
    if (result)
        NotifyTokenRefresh();
    return result;
}

void TFirebaseAuthentication::InstallTokenRefreshNotification(TOnTokenRefresh OnTokenRefresh)
{
    // Replaces any earlier handler; an empty function turns notification off.
    fOnTokenRefresh = std::move(OnTokenRefresh);
}

bool TFirebaseAuthentication::Authenticated() const
{
    // The getters take the lock, so they never read a token, expiry or refresh token while a
    // refresh is writing it.
    std::lock_guard lock(fCSForToken);
    return fAuthenticated;
}

QString TFirebaseAuthentication::Token() const
{
    std::lock_guard lock(fCSForToken);
    return fToken;
}

TDateTime TFirebaseAuthentication::TokenExpiryDT() const
{
    std::lock_guard lock(fCSForToken);
    return fExpiresAt;
}

bool TFirebaseAuthentication::NeedTokenRefresh() const
{
    std::lock_guard lock(fCSForToken);
    // With the 5 s margin, an expiry 3 s away counts as due and one 10 s away does not. It is
    // always false while not authenticated, which includes the time a refresh is in flight.
    return fAuthenticated && fExpiresAt < Now() + kRefreshMarginDays;
}

QString TFirebaseAuthentication::GetRefreshToken() const
{
    std::lock_guard lock(fCSForToken);
    return fRefreshToken;
}

TDateTime TFirebaseAuthentication::GetLastServerTime(TTimeZone TimeZone) const
{
    const TDateTime utc = fLastUTCServerTime;
    // 0 means no answer has been received yet and is returned as 0; only a known time is converted
    // to local time.
    if (TimeZone != tzLocalTime || utc == 0)
        return utc;
    return TFirebaseHelpers::ConvertToLocalDateTime(utc);
}

} // namespace hl
