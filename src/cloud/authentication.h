/*
 * Holds the client for the account service: sign-up, sign-in, account linking and the sign-in
 * state that other requests need. That state is the ID token, refresh token, expiry and a refresh
 * counter, kept in TFirebaseAuthentication and guarded by the recursive mutex fCSForToken. Each
 * operation comes in two forms. The asynchronous one carries the caller's callbacks inside the
 * request and handles the answer in OnUserResp or OnTokenRefreshResp. The synchronous one returns
 * the result or throws. A sign-in answer becomes a TFirebaseUser, whose token fields AdoptUser
 * copies into the shared state.
 */
#pragma once
// Client of Firebase Authentication: sign-up and sign-in, account changes,
// and the sign-in state (ID token, refresh token, expiry, refresh counter)
// that every other service sends with its requests and renews through here.

#include "cloud/authapi.h"
#include "cloud/endpoints.h"
#include "cloud/jsonbody.h"
#include "cloud/requestapi.h"

#include <QJsonObject>

#include <atomic>
#include <functional>
#include <mutex>

namespace hl {

// Local "now" as a date-time value; injectable so that expiry tests need no waiting.
using TCloudNowFunc = std::function<TDateTime()>;
// The default clock. Now() falls back to it whenever no clock was injected through SetClock.
TDateTime CloudNowLocal();

// A read-only view of one account as the service returned it.
class TFirebaseUser : public IFirebaseUser {
public:
    // Raises EFirebaseUser "idToken not found" when a token is expected and missing.
    TFirebaseUser(QJsonObject JSONResp, bool TokenExpected, const TCloudNowFunc& now = {});

    QString UID() const override;
    bool IsEMailAvailable() const override;
    TThreeStateBoolean IsEMailRegistered() const override;
    TThreeStateBoolean IsEMailVerified() const override;
    QString EMail() const override;
    QString DisplayName() const override;
    bool IsDisplayNameAvailable() const override;
    bool IsPhotoURLAvailable() const override;
    QString PhotoURL() const override;
    TThreeStateBoolean IsDisabled() const override;
    bool IsNewSignupUser() const override;
    bool IsLastLoginAtAvailable() const override;
    TDateTime LastLoginAt(TTimeZone TimeZone) const override;
    bool IsCreatedAtAvailable() const override;
    TDateTime CreatedAt(TTimeZone TimeZone) const override;
    int ProviderCount() const override;
    TProviderInfo Provider(int ProviderNo) const override;
    QString OAuthFederatedId() const override;
    QString OAuthProviderId() const override;
    QString OAuthIdToken() const override;
    QString OAuthAccessToken() const override;
    QString OAuthTokenSecret() const override;
    QString OAuthRawUserInfo() const override;
    // These three values are fixed when the user is built from the answer. AdoptUser copies them
    // into the authentication state, so a later refresh does not change them here.
    QString Token() const override { return fToken; }
    TDateTime ExpiresAt() const override { return fExpiresAt; }
    QString RefreshToken() const override { return fRefreshToken; }

    // The raw answer the user was built from, for fields that have no accessor.
    const QJsonObject& JSON() const { return fJSONResp; }

private:
    QString Text(const char* name) const;
    TDateTime TimeField(const char* name, TTimeZone tz) const;

    QJsonObject fJSONResp;
    QString fToken;
    TDateTime fExpiresAt = 0;
    QString fRefreshToken;
};

// Must be owned by a std::shared_ptr, for example made with std::make_shared. The asynchronous
// calls capture Self(), which comes from weak_from_this(). Without a shared owner that pointer is
// empty, and nothing then keeps the object alive while a request is pending.
class TFirebaseAuthentication : public IFirebaseAuthentication,
                                public std::enable_shared_from_this<TFirebaseAuthentication> {
public:
    // When no endpoints are given, they are taken from the environment at construction and copied
    // into fEndpoints.
    explicit TFirebaseAuthentication(
        const QString& ApiKey, const TCloudEndpoints& Endpoints = TCloudEndpoints::FromEnvironment());

    // Tests pin the clock; production uses the local system time.
    void SetClock(TCloudNowFunc now);

    void SignUpWithEmailAndPassword(const QString& Email, const QString& Password, TOnUserResponse OnUserResponse,
        TOnRequestError OnError) override;
    IFirebaseUserPtr SignUpWithEmailAndPasswordSynchronous(const QString& Email, const QString& Password) override;
    void SignInWithEmailAndPassword(const QString& Email, const QString& Password, TOnUserResponse OnUserResponse,
        TOnRequestError OnError) override;
    IFirebaseUserPtr SignInWithEmailAndPasswordSynchronous(const QString& Email, const QString& Password) override;
    // Posts to the sign-up resource with no credentials. A failure whose message is
    // OPERATION_NOT_ALLOWED is passed on with a hint in its place.
    void SignInAnonymously(TOnUserResponse OnUserResponse, TOnRequestError OnError) override;
    IFirebaseUserPtr SignInAnonymouslySynchronous() override;
    void LinkWithEMailAndPassword(const QString& EMail, const QString& Password, TOnUserResponse OnUserResponse,
        TOnRequestError OnError) override;
    IFirebaseUserPtr LinkWithEMailAndPasswordSynchronous(const QString& EMail, const QString& Password) override;
    void LinkOrSignInWithOAuthCredentials(const QString& OAuthTokenName, const QString& OAuthToken,
        const QString& ProviderID, const QString& RequestUri, TOnUserResponse OnUserResponse,
        TOnRequestError OnError) override;
    IFirebaseUserPtr LinkOrSignInWithOAuthCredentialsSynchronous(const QString& OAuthTokenName,
        const QString& OAuthToken, const QString& ProviderID, const QString& RequestUri) override;
    // Clears both tokens and bumps the refresh counter. The expiry time is left as it is.
    void SignOut() override;
    void SendEmailVerification(TOnFirebaseResp OnResponse, TOnRequestError OnError) override;
    void SendEmailVerificationSynchronous() override;
    void FetchProvidersForEMail(
        const QString& EMail, TOnFetchProviders OnFetchProviders, TOnRequestError OnError) override;
    bool FetchProvidersForEMailSynchronous(const QString& EMail, QStringList& Providers) override;
    void DeleteProviders(
        const QStringList& Providers, TOnFirebaseResp OnProviderDeleted, TOnRequestError OnError) override;
    bool DeleteProvidersSynchronous(const QStringList& Providers) override;
    void SendPasswordResetEMail(const QString& Email, TOnFirebaseResp OnResponse, TOnRequestError OnError) override;
    void SendPasswordResetEMailSynchronous(const QString& Email) override;
    void VerifyPasswordResetCode(const QString& ResetPasswortCode, TOnPasswordVerification OnPasswordVerification,
        TOnRequestError OnError) override;
    TPasswordVerificationResult VerifyPasswordResetCodeSynchronous(const QString& ResetPasswortCode) override;
    void ConfirmPasswordReset(const QString& ResetPasswortCode, const QString& NewPassword, TOnFirebaseResp OnResponse,
        TOnRequestError OnError) override;
    void ConfirmPasswordResetSynchronous(const QString& ResetPasswortCode, const QString& NewPassword) override;
    void ChangeProfile(const QString& EMail, const QString& Password, const QString& DisplayName,
        const QString& PhotoURL, TOnFirebaseResp OnResponse, TOnRequestError OnError) override;
    void ChangeProfileSynchronous(
        const QString& EMail, const QString& Password, const QString& DisplayName, const QString& PhotoURL) override;
    void DeleteCurrentUser(TOnFirebaseResp OnResponse, TOnRequestError OnError) override;
    void DeleteCurrentUserSynchronous() override;
    void GetUserData(TOnGetUserData OnGetUserData, TOnRequestError OnError) override;
    TFirebaseUserList GetUserDataSynchronous() override;
    // The three RefreshToken overloads differ only in the error handler they take, and in whether
    // a refresh token is set before sending.
    void RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError) override;
    void RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestErrorWithOnSuccess OnError) override;
    void RefreshToken(
        const QString& LastRefreshToken, TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError) override;
    // With IgnoreExpiryCheck the early test is skipped, but RefreshSynchronous still compares the
    // expiry under the lock.
    bool CheckAndRefreshTokenSynchronous(bool IgnoreExpiryCheck = false) override;
    bool RenewRevokedTokenSynchronous() override;
    void InstallTokenRefreshNotification(TOnTokenRefresh OnTokenRefresh) override;
    bool Authenticated() const override;
    QString Token() const override;
    TDateTime TokenExpiryDT() const override;
    bool NeedTokenRefresh() const override;
    QString GetRefreshToken() const override;
    // Read without the lock because it is atomic. It starts at 1 and grows with each new ID token
    // and each sign-out, so comparing two readings shows whether the token changed between them.
    quint32 GetTokenRefreshCount() const override { return fTokenRefreshCount; }
    TDateTime GetLastServerTime(TTimeZone TimeZone) const override;

    // The margin before expiry within which a token counts as due (5 s).
    static constexpr double kRefreshMarginDays = 5.0 / 86400.0;

private:
    // One refresh exchange under the token lock; Revoked: whatever the expiry.
    bool RefreshSynchronous(bool Revoked);
    // urSignIn adopts the answer's tokens and notifies; urLink only returns the built user.
    enum TUserRespKind { urSignIn, urLink };

    // Empty when the object is not owned by a shared_ptr.
    std::shared_ptr<TFirebaseAuthentication> Self();
    std::shared_ptr<IFirebaseRequest> AccountsRequest(const QString& info) const;
    std::shared_ptr<IFirebaseRequest> TokenRequest(const QString& info) const;
    TQueryParams KeyParam() const;
    TDateTime Now() const;
    // Converts an expires_in value in seconds into an absolute TDateTime.
    TDateTime ExpiryFrom(const QJsonValue& expiresIn) const;

    void SendUserRequest(const QString& resource, const TJSONBody& body, const QString& info,
        TOnUserResponse OnUserResponse, TOnRequestError OnError);
    IFirebaseUserPtr SendUserRequestSynchronous(const QString& resource, const TJSONBody& body, TUserRespKind kind);
    void OnUserResp(const QString& info, const IFirebaseResponsePtr& response);
    // With compareToken true, the counter is bumped only when the token differs from the one held.
    void AdoptUser(const IFirebaseUser& user, bool compareToken);
    void NotifyTokenRefresh();
    void SendAccountRequest(const QString& resource, const TJSONBody& body, const QString& info,
        TOnFirebaseResp OnResponse, TOnRequestError OnError);
    IFirebaseResponsePtr SendAccountRequestSynchronous(const QString& resource, const TJSONBody& body);
    void StartRefresh(
        TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError, TOnRequestErrorWithOnSuccess OnErrorWithSuccess);
    void OnTokenRefreshResp(const QString& info, const IFirebaseResponsePtr& response);
    // Static, so it checks only the response and touches no sign-in state.
    static void RaiseIfNotOk(const IFirebaseResponse& response);
    static TPasswordVerificationResult VerificationResult(const IFirebaseResponse& response, QString& otherMsg);
    static bool EvalProviders(const IFirebaseResponse& response, QStringList& providers);
    void AdoptTokensOfProfileChange(const IFirebaseResponse& response);
    TJSONBody ProfileBody(const QString& EMail, const QString& Password, const QString& DisplayName,
        const QString& PhotoURL, QStringList& labels) const;

    QString fApiKey;
    TCloudEndpoints fEndpoints;
    // Recursive, because OnTokenRefreshResp calls the caller's callback while holding it, and that
    // callback may call the locking getters on the same thread.
    mutable std::recursive_mutex fCSForToken;
    // Atomic because the sign-in methods clear it without taking fCSForToken.
    std::atomic<bool> fAuthenticated { false };
    // fToken, fExpiresAt and fRefreshToken are read and written under fCSForToken.
    QString fToken;
    TDateTime fExpiresAt = 0;
    QString fRefreshToken;
    // Starts at 1, so 0 is never a value produced by a change.
    std::atomic<quint32> fTokenRefreshCount { 1 };
    // Installed and read without fCSForToken.
    TOnTokenRefresh fOnTokenRefresh;
    // Stays 0 until the first answer is received; GetLastServerTime returns 0 unchanged.
    std::atomic<TDateTime> fLastUTCServerTime { 0 };
    // Empty means local system time; see Now().
    TCloudNowFunc fNow;
};

} // namespace hl
