#include "cloud/authentication.h"

#include "cloud/helpers.h"
#include "cloud/request.h"
#include "cloud/restshared.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace hl {

namespace {

const QString kSignUp = QStringLiteral("accounts:signUp");
const QString kSignInWithPassword = QStringLiteral("accounts:signInWithPassword");
const QString kUpdate = QStringLiteral("accounts:update");
const QString kSignInWithIdp = QStringLiteral("accounts:signInWithIdp");
const QString kSendOobCode = QStringLiteral("accounts:sendOobCode");
const QString kCreateAuthUri = QStringLiteral("accounts:createAuthUri");
const QString kResetPassword = QStringLiteral("accounts:resetPassword");
const QString kDelete = QStringLiteral("accounts:delete");
const QString kLookup = QStringLiteral("accounts:lookup");
// Sent as "continueUri" of the provider query; the service only needs a valid address.
const QString kContinueUri = QStringLiteral("http://localhost");

const QString kInfoSignInAnonymously = QStringLiteral("Sign in anonymously");
const QString kInfoRefreshToken = QStringLiteral("Refresh token");

QString ErrorText(const std::exception& e)
{
    if (const auto* c = dynamic_cast<const ECloudError*>(&e))
        return c->Message();
    return QString::fromUtf8(e.what());
}

// The comma text of a string list: items with blanks, commas or quotes are
// put in double quotes (quotes inside doubled).
QString CommaText(const QStringList& items)
{
    QStringList out;
    for (const QString& item : items) {
        bool quote = item.isEmpty();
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

// Seconds as a JSON number or a numeric text; false when neither whole number.
bool WholeSeconds(const QJsonValue& v, qint64& seconds)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d != std::trunc(d))
            return false;
        seconds = static_cast<qint64>(d);
        return true;
    }
    if (v.isString()) {
        bool ok = false;
        seconds = v.toString().trimmed().toLongLong(&ok);
        return ok;
    }
    return false;
}

bool Int64Of(const QJsonValue& v, qint64& n)
{
    if (v.isString()) {
        bool ok = false;
        n = v.toString().trimmed().toLongLong(&ok);
        return ok;
    }
    if (v.isDouble()) {
        n = v.toInteger();
        return true;
    }
    return false;
}

TThreeStateBoolean ThreeState(const QJsonValue& v)
{
    if (!v.isBool())
        return tsbUnspecified;
    return v.toBool() ? tsbTrue : tsbFalse;
}

TDateTime UnixMSecsTo(qint64 msecs, TTimeZone tz)
{
    return tz == tzLocalTime ? TFirebaseHelpers::ConvertTimeStampToLocalDateTime(msecs)
                             : TFirebaseHelpers::ConvertTimeStampToUTCDateTime(msecs);
}

} // namespace

TDateTime CloudNowLocal() { return TFirebaseHelpers::NowLocal(); }

// ================================================================ user

TFirebaseUser::TFirebaseUser(QJsonObject JSONResp, bool TokenExpected, const TCloudNowFunc& now)
    : fJSONResp(std::move(JSONResp))
{
    const TDateTime nowValue = now ? now() : CloudNowLocal();
    if (fJSONResp.contains(QStringLiteral("idToken")))
        fToken = fJSONResp.value(QStringLiteral("idToken")).toString();
    else if (TokenExpected)
        throw EFirebaseUser(QStringLiteral("idToken not found"));
    qint64 seconds = 0;
    if (fJSONResp.contains(QStringLiteral("expiresIn")) &&
        WholeSeconds(fJSONResp.value(QStringLiteral("expiresIn")), seconds))
        fExpiresAt = nowValue + static_cast<double>(seconds) / 86400.0;
    else
        fExpiresAt = nowValue;
    fRefreshToken = fJSONResp.value(QStringLiteral("refreshToken")).toString();
}

QString TFirebaseUser::Text(const char* name) const
{
    const QJsonValue v = fJSONResp.value(QLatin1String(name));
    return v.isString() ? v.toString() : v.isUndefined() || v.isNull() ? QString() : QString::fromLatin1(JSONToASCII(v));
}

QString TFirebaseUser::UID() const
{
    if (!fJSONResp.contains(QStringLiteral("localId")))
        throw EFirebaseUser(QStringLiteral("localId not found"));
    return Text("localId");
}

bool TFirebaseUser::IsEMailAvailable() const { return fJSONResp.contains(QStringLiteral("email")); }
TThreeStateBoolean TFirebaseUser::IsEMailRegistered() const { return ThreeState(fJSONResp.value(QStringLiteral("registered"))); }
TThreeStateBoolean TFirebaseUser::IsEMailVerified() const { return ThreeState(fJSONResp.value(QStringLiteral("emailVerified"))); }

QString TFirebaseUser::EMail() const
{
    if (!IsEMailAvailable())
        throw EFirebaseUser(QStringLiteral("email not found"));
    return Text("email");
}

QString TFirebaseUser::DisplayName() const
{
    if (!IsDisplayNameAvailable())
        throw EFirebaseUser(QStringLiteral("displayName not found"));
    return Text("displayName");
}

bool TFirebaseUser::IsDisplayNameAvailable() const { return fJSONResp.contains(QStringLiteral("displayName")); }
bool TFirebaseUser::IsPhotoURLAvailable() const { return fJSONResp.contains(QStringLiteral("photoUrl")); }

QString TFirebaseUser::PhotoURL() const
{
    if (!IsPhotoURLAvailable())
        throw EFirebaseUser(QStringLiteral("photoURL not found"));
    return Text("photoUrl");
}

TThreeStateBoolean TFirebaseUser::IsDisabled() const { return ThreeState(fJSONResp.value(QStringLiteral("disabled"))); }

bool TFirebaseUser::IsNewSignupUser() const
{
    return Text("kind").endsWith(QStringLiteral("#SignupNewUserResponse"), Qt::CaseInsensitive);
}

bool TFirebaseUser::IsLastLoginAtAvailable() const { return fJSONResp.contains(QStringLiteral("lastLoginAt")); }
bool TFirebaseUser::IsCreatedAtAvailable() const { return fJSONResp.contains(QStringLiteral("createdAt")); }

TDateTime TFirebaseUser::TimeField(const char* name, TTimeZone tz) const
{
    if (!fJSONResp.contains(QLatin1String(name)))
        throw EFirebaseUser(QStringLiteral("%1 not found").arg(QLatin1String(name)));
    if (tz != tzUTC && tz != tzLocalTime)
        throw EFirebaseUser(QStringLiteral("Invalid timezone"));
    qint64 msecs = 0;
    if (!Int64Of(fJSONResp.value(QLatin1String(name)), msecs))
        throw EFirebaseUser(QStringLiteral("%1 not found").arg(QLatin1String(name)));
    return UnixMSecsTo(msecs, tz);
}

TDateTime TFirebaseUser::LastLoginAt(TTimeZone TimeZone) const { return TimeField("lastLoginAt", TimeZone); }
TDateTime TFirebaseUser::CreatedAt(TTimeZone TimeZone) const { return TimeField("createdAt", TimeZone); }

int TFirebaseUser::ProviderCount() const
{
    const QJsonValue v = fJSONResp.value(QStringLiteral("providerUserInfo"));
    return v.isArray() ? static_cast<int>(v.toArray().size()) : 0;
}

TProviderInfo TFirebaseUser::Provider(int ProviderNo) const
{
    TProviderInfo info;
    const QJsonValue v = fJSONResp.value(QStringLiteral("providerUserInfo"));
    if (!v.isArray())
        return info;
    const QJsonArray arr = v.toArray();
    if (ProviderNo < 0 || ProviderNo >= arr.size())
        throw EFirebaseUser(QStringLiteral("List index out of bounds (%1)").arg(ProviderNo));
    const QJsonObject p = arr.at(ProviderNo).toObject();
    info.ProviderId = p.value(QStringLiteral("providerId")).toString();
    info.FederatedId = p.value(QStringLiteral("federatedId")).toString();
    info.RawId = p.value(QStringLiteral("rawId")).toString();
    info.DisplayName = p.value(QStringLiteral("displayName")).toString();
    info.Email = p.value(QStringLiteral("email")).toString();
    info.ScreenName = p.value(QStringLiteral("screenName")).toString();
    return info;
}

QString TFirebaseUser::OAuthFederatedId() const { return Text("federatedId"); }
QString TFirebaseUser::OAuthProviderId() const { return Text("providerId"); }
QString TFirebaseUser::OAuthIdToken() const { return Text("oauthIdToken"); }
QString TFirebaseUser::OAuthAccessToken() const { return Text("oauthAccessToken"); }
QString TFirebaseUser::OAuthTokenSecret() const { return Text("oauthTokenSecret"); }
QString TFirebaseUser::OAuthRawUserInfo() const { return Text("rawUserInfo"); }

// ================================================================ authentication: plumbing

TFirebaseAuthentication::TFirebaseAuthentication(const QString& ApiKey, const TCloudEndpoints& Endpoints)
    : fApiKey(ApiKey), fEndpoints(Endpoints)
{
}

void TFirebaseAuthentication::SetClock(TCloudNowFunc now) { fNow = std::move(now); }

TDateTime TFirebaseAuthentication::Now() const { return fNow ? fNow() : CloudNowLocal(); }

TDateTime TFirebaseAuthentication::ExpiryFrom(const QJsonValue& expiresIn) const
{
    qint64 seconds = 0;
    if (!WholeSeconds(expiresIn, seconds))
        return Now();
    return Now() + static_cast<double>(seconds) / 86400.0;
}

std::shared_ptr<TFirebaseAuthentication> TFirebaseAuthentication::Self() { return weak_from_this().lock(); }

std::shared_ptr<IFirebaseRequest> TFirebaseAuthentication::AccountsRequest(const QString& info) const
{
    return std::make_shared<TFirebaseRequest>(fEndpoints.AuthURL, info);
}

std::shared_ptr<IFirebaseRequest> TFirebaseAuthentication::TokenRequest(const QString& info) const
{
    return std::make_shared<TFirebaseRequest>(fEndpoints.TokenURL, info);
}

TQueryParams TFirebaseAuthentication::KeyParam() const
{
    return TQueryParams{{QStringLiteral("key"), {fApiKey}}};
}

void TFirebaseAuthentication::NotifyTokenRefresh()
{
    TOnTokenRefresh notify = fOnTokenRefresh;
    if (notify)
        notify(!GetRefreshToken().isEmpty());
}

void TFirebaseAuthentication::RaiseIfNotOk(const IFirebaseResponse& response)
{
    if (response.StatusOk())
        return;
    response.CheckForJSONObj();
    // Not OK, yet without the service's error object.
    throw EFirebaseResponse(response.ErrorMsgOrStatusText());
}

// Takes over the tokens of a sign-in answer.
void TFirebaseAuthentication::AdoptUser(const IFirebaseUser& user, bool compareToken)
{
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
    auto self = Self();
    const TQueryParams query = KeyParam();
    AccountsRequest(info)->SendRequest(
        {resource}, rmPOST, body, &query, tmNoToken,
        [this, self](const QString& id, IFirebaseResponsePtr response) { OnUserResp(id, response); },
        std::move(OnError), TOnSuccess::CreateUser(std::move(OnUserResponse)));
}

void TFirebaseAuthentication::OnUserResp(const QString& info, const IFirebaseResponsePtr& response)
{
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
        if (dynamic_cast<const EFirebaseResponse*>(&e) && info == kInfoSignInAnonymously &&
            msg.compare(QStringLiteral("OPERATION_NOT_ALLOWED"), Qt::CaseInsensitive) == 0)
            msg = QStringLiteral("In the firebase console under Authentication/Sign-in method firstly enable "
                                 "anonymous sign-in provider.");
        if (const TOnRequestError onError = response->GetOnError())
            onError(info, msg);
        else
            RestShared::Log(QStringLiteral("%1 Firebase failure in %2: %3")
                                .arg(QStringLiteral("FirebaseAuthentication.OnUserResp"), info, msg));
    }
}

IFirebaseUserPtr TFirebaseAuthentication::SendUserRequestSynchronous(const QString& resource, const TJSONBody& body,
                                                                     TUserRespKind kind)
{
    const TQueryParams query = KeyParam();
    IFirebaseResponsePtr response = AccountsRequest({})->SendRequestSynchronous({resource}, rmPOST, body, &query,
                                                                              tmNoToken);
    response->CheckForJSONObj();
    fLastUTCServerTime = response->GetServerTime(tzUTC);
    auto user = std::make_shared<TFirebaseUser>(response->GetContentAsJSONObj(), true, fNow);
    if (kind == urSignIn) {
        AdoptUser(*user, true);
        NotifyTokenRefresh();
    }
    return user;
}

namespace {

TJSONBody EMailPasswordBody(const QString& email, const QString& password)
{
    return TJSONBody::Object({{QStringLiteral("email"), email},
                              {QStringLiteral("password"), password},
                              {QStringLiteral("returnSecureToken"), true}});
}

TJSONBody AnonymousBody() { return TJSONBody::Object({{QStringLiteral("returnSecureToken"), true}}); }

} // namespace

void TFirebaseAuthentication::SignUpWithEmailAndPassword(const QString& Email, const QString& Password,
                                                         TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    fAuthenticated = false;
    SendUserRequest(kSignUp, EMailPasswordBody(Email, Password), QStringLiteral("Sign up with email for %1").arg(Email),
                    std::move(OnUserResponse), std::move(OnError));
}

IFirebaseUserPtr TFirebaseAuthentication::SignUpWithEmailAndPasswordSynchronous(const QString& Email,
                                                                                 const QString& Password)
{
    fAuthenticated = false;
    return SendUserRequestSynchronous(kSignUp, EMailPasswordBody(Email, Password), urSignIn);
}

void TFirebaseAuthentication::SignInWithEmailAndPassword(const QString& Email, const QString& Password,
                                                         TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    fAuthenticated = false;
    SendUserRequest(kSignInWithPassword, EMailPasswordBody(Email, Password),
                    QStringLiteral("Sign in with email for %1").arg(Email), std::move(OnUserResponse),
                    std::move(OnError));
}

IFirebaseUserPtr TFirebaseAuthentication::SignInWithEmailAndPasswordSynchronous(const QString& Email,
                                                                                 const QString& Password)
{
    fAuthenticated = false;
    return SendUserRequestSynchronous(kSignInWithPassword, EMailPasswordBody(Email, Password), urSignIn);
}

void TFirebaseAuthentication::SignInAnonymously(TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    fAuthenticated = false;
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
    return TJSONBody::Object({{QStringLiteral("idToken"), token},
                              {QStringLiteral("returnSecureToken"), true},
                              {QStringLiteral("email"), email},
                              {QStringLiteral("password"), password}});
}

TJSONBody OAuthBody(const QString& tokenName, const QString& token, const QString& providerID,
                    const QString& requestUri, const QString& idToken)
{
    TJSONObjectBuilder b;
    b.Add(QStringLiteral("postBody"), tokenName + QLatin1Char('=') + token + QStringLiteral("&providerId=") + providerID);
    b.Add(QStringLiteral("requestUri"), requestUri);
    if (!idToken.isEmpty())
        b.Add(QStringLiteral("idToken"), idToken);
    b.Add(QStringLiteral("returnSecureToken"), true);
    b.Add(QStringLiteral("returnIdpCredential"), true);
    return b.Build();
}

} // namespace

void TFirebaseAuthentication::LinkWithEMailAndPassword(const QString& EMail, const QString& Password,
                                                       TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    SendUserRequest(kUpdate, LinkBody(Token(), EMail, Password), QString(), std::move(OnUserResponse),
                    std::move(OnError));
}

IFirebaseUserPtr TFirebaseAuthentication::LinkWithEMailAndPasswordSynchronous(const QString& EMail,
                                                                               const QString& Password)
{
    return SendUserRequestSynchronous(kUpdate, LinkBody(Token(), EMail, Password), urLink);
}

void TFirebaseAuthentication::LinkOrSignInWithOAuthCredentials(const QString& OAuthTokenName,
                                                               const QString& OAuthToken, const QString& ProviderID,
                                                               const QString& RequestUri,
                                                               TOnUserResponse OnUserResponse, TOnRequestError OnError)
{
    const QString idToken = Token();
    fAuthenticated = false;
    SendUserRequest(kSignInWithIdp, OAuthBody(OAuthTokenName, OAuthToken, ProviderID, RequestUri, idToken),
                    QStringLiteral("Sign in with OAuth for %1").arg(ProviderID), std::move(OnUserResponse),
                    std::move(OnError));
}

IFirebaseUserPtr TFirebaseAuthentication::LinkOrSignInWithOAuthCredentialsSynchronous(const QString& OAuthTokenName,
                                                                                      const QString& OAuthToken,
                                                                                      const QString& ProviderID,
                                                                                      const QString& RequestUri)
{
    const QString idToken = Token();
    fAuthenticated = false;
    const TQueryParams query = KeyParam();
    IFirebaseResponsePtr response = AccountsRequest({})->SendRequestSynchronous(
        {kSignInWithIdp}, rmPOST, OAuthBody(OAuthTokenName, OAuthToken, ProviderID, RequestUri, idToken), &query,
        tmNoToken);
    response->CheckForJSONObj();
    auto user = std::make_shared<TFirebaseUser>(response->GetContentAsJSONObj(), true, fNow);
    AdoptUser(*user, false);
    NotifyTokenRefresh();
    return user;
}

void TFirebaseAuthentication::SignOut()
{
    {
        std::lock_guard lock(fCSForToken);
        fToken.clear();
        fRefreshToken.clear();
        fAuthenticated = false;
        ++fTokenRefreshCount;
    }
    if (TOnTokenRefresh notify = fOnTokenRefresh)
        notify(false);
}

// ================================================================ account operations

// The caller's handler receives the answers that succeeded; any other answer
// reaches its error callback with the service's message, so that a refused
// change is never taken for a done one.
void TFirebaseAuthentication::SendAccountRequest(const QString& resource, const TJSONBody& body, const QString& info,
                                                 TOnFirebaseResp OnResponse, TOnRequestError OnError)
{
    auto handler = [OnResponse, OnError](const QString& id, IFirebaseResponsePtr response) {
        if (response->StatusOk()) {
            if (OnResponse)
                OnResponse(id, response);
        } else if (OnError) {
            OnError(id, response->ErrorMsgOrStatusText());
        }
    };
    const TQueryParams query = KeyParam();
    AccountsRequest(info)->SendRequest({resource}, rmPOST, body, &query, tmNoToken, handler, OnError,
                                       TOnSuccess::Create());
}

IFirebaseResponsePtr TFirebaseAuthentication::SendAccountRequestSynchronous(const QString& resource,
                                                                            const TJSONBody& body)
{
    const TQueryParams query = KeyParam();
    return AccountsRequest({})->SendRequestSynchronous({resource}, rmPOST, body, &query, tmNoToken);
}

void TFirebaseAuthentication::SendEmailVerification(TOnFirebaseResp OnResponse, TOnRequestError OnError)
{
    SendAccountRequest(kSendOobCode,
                       TJSONBody::Object({{QStringLiteral("requestType"), QStringLiteral("VERIFY_EMAIL")},
                                          {QStringLiteral("idToken"), Token()}}),
                       QStringLiteral("EMail to verify the email sent"), std::move(OnResponse), std::move(OnError));
}

void TFirebaseAuthentication::SendEmailVerificationSynchronous()
{
    auto response = SendAccountRequestSynchronous(
        kSendOobCode, TJSONBody::Object({{QStringLiteral("requestType"), QStringLiteral("VERIFY_EMAIL")},
                                         {QStringLiteral("idToken"), Token()}}));
    RaiseIfNotOk(*response);
}

namespace {

TJSONBody ProvidersQueryBody(const QString& email)
{
    return TJSONBody::Object({{QStringLiteral("identifier"), email}, {QStringLiteral("continueUri"), kContinueUri}});
}

} // namespace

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

void TFirebaseAuthentication::FetchProvidersForEMail(const QString& EMail, TOnFetchProviders OnFetchProviders,
                                                     TOnRequestError OnError)
{
    auto self = Self();
    const TQueryParams query = KeyParam();
    AccountsRequest(QStringLiteral("Fetch providers for %1").arg(EMail))
        ->SendRequest(
            {kCreateAuthUri}, rmPOST, ProvidersQueryBody(EMail), &query, tmNoToken,
            [this, self](const QString& info, IFirebaseResponsePtr response) {
                try {
                    response->CheckForJSONObj();
                    fLastUTCServerTime = response->GetServerTime(tzUTC);
                    QStringList providers;
                    const bool registered = EvalProviders(*response, providers);
                    if (const auto cb = response->GetOnSuccess().OnFetchProviders)
                        cb(info, registered, providers);
                } catch (const std::exception& e) {
                    if (const TOnRequestError onError = response->GetOnError())
                        onError(info, ErrorText(e));
                }
            },
            std::move(OnError), TOnSuccess::CreateFetchProviders(std::move(OnFetchProviders)));
}

bool TFirebaseAuthentication::FetchProvidersForEMailSynchronous(const QString& EMail, QStringList& Providers)
{
    auto response = SendAccountRequestSynchronous(kCreateAuthUri, ProvidersQueryBody(EMail));
    response->CheckForJSONObj();
    fLastUTCServerTime = response->GetServerTime(tzUTC);
    return EvalProviders(*response, Providers);
}

namespace {

TJSONBody DeleteProvidersBody(const QString& token, const QStringList& providers)
{
    TJSONObjectBuilder b;
    b.Add(QStringLiteral("idToken"), token);
    b.Add(QStringLiteral("deleteProvider"), QJsonValue(QJsonArray::fromStringList(providers)));
    return b.Build();
}

} // namespace

void TFirebaseAuthentication::DeleteProviders(const QStringList& Providers, TOnFirebaseResp OnProviderDeleted,
                                              TOnRequestError OnError)
{
    auto self = Self();
    const TQueryParams query = KeyParam();
    AccountsRequest(QStringLiteral("Delete providers %1").arg(CommaText(Providers)))
        ->SendRequest(
            {kUpdate}, rmPOST, DeleteProvidersBody(Token(), Providers), &query, tmNoToken,
            [this, self](const QString& info, IFirebaseResponsePtr response) {
                try {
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
    if (!response->StatusOk())
        return false;
    response->CheckForJSONObj();
    fLastUTCServerTime = response->GetServerTime(tzUTC);
    return true;
}

namespace {

TJSONBody PasswordResetBody(const QString& email)
{
    return TJSONBody::Object(
        {{QStringLiteral("email"), email}, {QStringLiteral("requestType"), QStringLiteral("PASSWORD_RESET")}});
}

} // namespace

void TFirebaseAuthentication::SendPasswordResetEMail(const QString& Email, TOnFirebaseResp OnResponse,
                                                     TOnRequestError OnError)
{
    SendAccountRequest(kSendOobCode, PasswordResetBody(Email),
                       QStringLiteral("EMail to reset the password sent to %1").arg(Email), std::move(OnResponse),
                       std::move(OnError));
}

void TFirebaseAuthentication::SendPasswordResetEMailSynchronous(const QString& Email)
{
    auto response = SendAccountRequestSynchronous(kSendOobCode, PasswordResetBody(Email));
    RaiseIfNotOk(*response);
    fLastUTCServerTime = response->GetServerTime(tzUTC);
}

TPasswordVerificationResult TFirebaseAuthentication::VerificationResult(const IFirebaseResponse& response,
                                                                        QString& otherMsg)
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

void TFirebaseAuthentication::VerifyPasswordResetCode(const QString& ResetPasswortCode,
                                                      TOnPasswordVerification OnPasswordVerification,
                                                      TOnRequestError OnError)
{
    const TQueryParams query = KeyParam();
    AccountsRequest(QStringLiteral("Verify password reset code"))
        ->SendRequest(
            {kResetPassword}, rmPOST, TJSONBody::Object({{QStringLiteral("oobCode"), ResetPasswortCode}}), &query,
            tmNoToken,
            [](const QString& info, IFirebaseResponsePtr response) {
                const auto cb = response->GetOnSuccess().OnPasswordVerification;
                if (!cb)
                    return;
                QString msg;
                try {
                    const TPasswordVerificationResult result = VerificationResult(*response, msg);
                    cb(info, result);
                    return;
                } catch (const std::exception& e) {
                    msg = ErrorText(e);
                }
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
        kResetPassword, TJSONBody::Object({{QStringLiteral("oobCode"), ResetPasswortCode}}));
    QString msg;
    return VerificationResult(*response, msg);
}

namespace {

TJSONBody ConfirmResetBody(const QString& code, const QString& newPassword)
{
    return TJSONBody::Object({{QStringLiteral("oobCode"), code}, {QStringLiteral("newPassword"), newPassword}});
}

} // namespace

void TFirebaseAuthentication::ConfirmPasswordReset(const QString& ResetPasswortCode, const QString& NewPassword,
                                                   TOnFirebaseResp OnResponse, TOnRequestError OnError)
{
    SendAccountRequest(kResetPassword, ConfirmResetBody(ResetPasswortCode, NewPassword),
                       QStringLiteral("Confirm password reset"), std::move(OnResponse), std::move(OnError));
}

void TFirebaseAuthentication::ConfirmPasswordResetSynchronous(const QString& ResetPasswortCode,
                                                              const QString& NewPassword)
{
    auto response = SendAccountRequestSynchronous(kResetPassword, ConfirmResetBody(ResetPasswortCode, NewPassword));
    RaiseIfNotOk(*response);
    fLastUTCServerTime = response->GetServerTime(tzUTC);
}

TJSONBody TFirebaseAuthentication::ProfileBody(const QString& EMail, const QString& Password,
                                               const QString& DisplayName, const QString& PhotoURL,
                                               QStringList& labels) const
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
    if (!obj.contains(QStringLiteral("idToken")))
        return;
    const TFirebaseUser user(obj, true, fNow);
    AdoptUser(user, true);
    NotifyTokenRefresh();
}

void TFirebaseAuthentication::ChangeProfile(const QString& EMail, const QString& Password, const QString& DisplayName,
                                            const QString& PhotoURL, TOnFirebaseResp OnResponse,
                                            TOnRequestError OnError)
{
    QStringList labels;
    const TJSONBody body = ProfileBody(EMail, Password, DisplayName, PhotoURL, labels);
    auto self = Self();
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
        ->SendRequest({kUpdate}, rmPOST, body, &query, tmNoToken, handler, OnError, TOnSuccess::Create());
}

void TFirebaseAuthentication::ChangeProfileSynchronous(const QString& EMail, const QString& Password,
                                                       const QString& DisplayName, const QString& PhotoURL)
{
    QStringList labels;
    auto response = SendAccountRequestSynchronous(kUpdate, ProfileBody(EMail, Password, DisplayName, PhotoURL, labels));
    RaiseIfNotOk(*response);
    fLastUTCServerTime = response->GetServerTime(tzUTC);
    AdoptTokensOfProfileChange(*response);
}

void TFirebaseAuthentication::DeleteCurrentUser(TOnFirebaseResp OnResponse, TOnRequestError OnError)
{
    SendAccountRequest(kDelete, TJSONBody::Object({{QStringLiteral("idToken"), Token()}}),
                       QStringLiteral("Delete signed-in user account"), std::move(OnResponse), std::move(OnError));
}

void TFirebaseAuthentication::DeleteCurrentUserSynchronous()
{
    auto response = SendAccountRequestSynchronous(kDelete, TJSONBody::Object({{QStringLiteral("idToken"), Token()}}));
    RaiseIfNotOk(*response);
    fLastUTCServerTime = response->GetServerTime(tzUTC);
}

namespace {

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
            {kLookup}, rmPOST, TJSONBody::Object({{QStringLiteral("idToken"), Token()}}), &query, tmNoToken,
            [this, self](const QString& info, IFirebaseResponsePtr response) {
                try {
                    fLastUTCServerTime = response->GetServerTime(tzUTC);
                    if (!response->StatusOk()) {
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
    auto response = SendAccountRequestSynchronous(kLookup, TJSONBody::Object({{QStringLiteral("idToken"), Token()}}));
    fLastUTCServerTime = response->GetServerTime(tzUTC);
    RaiseIfNotOk(*response);
    return UserListOf(*response, fNow);
}

// ================================================================ tokens

namespace {

TJSONBody RefreshBody(const QString& refreshToken)
{
    return TJSONBody::Object({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                              {QStringLiteral("refresh_token"), refreshToken}});
}

} // namespace

void TFirebaseAuthentication::StartRefresh(TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError,
                                           TOnRequestErrorWithOnSuccess OnErrorWithSuccess)
{
    fAuthenticated = false;
    auto self = Self();
    auto handler = [this, self](const QString& info, IFirebaseResponsePtr response) {
        OnTokenRefreshResp(info, response);
    };
    const TQueryParams query = KeyParam();
    auto request = TokenRequest(kInfoRefreshToken);
    if (OnErrorWithSuccess)
        request->SendRequest({}, rmPOST, RefreshBody(GetRefreshToken()), &query, tmNoToken, handler,
                             std::move(OnErrorWithSuccess), TOnSuccess::CreateRefreshToken(std::move(OnTokenRefresh)));
    else
        request->SendRequest({}, rmPOST, RefreshBody(GetRefreshToken()), &query, tmNoToken, handler,
                             std::move(OnError), TOnSuccess::CreateRefreshToken(std::move(OnTokenRefresh)));
    NotifyTokenRefresh();
}

void TFirebaseAuthentication::OnTokenRefreshResp(const QString& info, const IFirebaseResponsePtr& response)
{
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
                if (onRefreshed)
                    onRefreshed(true);
            } else {
                fRefreshToken.clear();
                // Whoever waits for this refresh must not wait forever.
                if (onRefreshed)
                    onRefreshed(false);
            }
        }
        NotifyTokenRefresh();
    } catch (const std::exception& e) {
        const QString msg = ErrorText(e);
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

void TFirebaseAuthentication::RefreshToken(const QString& LastRefreshToken, TOnTokenRefresh OnTokenRefresh,
                                           TOnRequestError OnError)
{
    {
        std::lock_guard lock(fCSForToken);
        fRefreshToken = LastRefreshToken;
    }
    StartRefresh(std::move(OnTokenRefresh), std::move(OnError), {});
}

bool TFirebaseAuthentication::CheckAndRefreshTokenSynchronous(bool IgnoreExpiryCheck)
{
    if (!NeedTokenRefresh() && !IgnoreExpiryCheck)
        return false;
    return RefreshSynchronous(false);
}

bool TFirebaseAuthentication::RenewRevokedTokenSynchronous()
{
    return RefreshSynchronous(true);
}

bool TFirebaseAuthentication::RefreshSynchronous(bool Revoked)
{
    bool result = false;
    const quint32 countBefore = fTokenRefreshCount;
    {
        // Held through the whole exchange: concurrent callers wait for the
        // new token and then find nothing left to do. A revoked token is
        // renewed whatever its expiry, unless another caller has done it.
        std::lock_guard lock(fCSForToken);
        if (Revoked ? fTokenRefreshCount != countBefore : fExpiresAt > Now() + kRefreshMarginDays)
            return false;
        fAuthenticated = false;
        const TQueryParams query = KeyParam();
        IFirebaseResponsePtr response =
            TokenRequest({})->SendRequestSynchronous({}, rmPOST, RefreshBody(fRefreshToken), &query, tmNoToken);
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
    fOnTokenRefresh = std::move(OnTokenRefresh);
}

bool TFirebaseAuthentication::Authenticated() const
{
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
    if (TimeZone != tzLocalTime || utc == 0)
        return utc;
    return TFirebaseHelpers::ConvertToLocalDateTime(utc);
}

} // namespace hl
