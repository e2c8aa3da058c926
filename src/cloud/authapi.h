/*
 * Declares the two interfaces through which cloud services see authentication: a read-only record
 * of one user, and the shared sign-in state with its account operations. Each account operation
 * comes in a form that answers through a response callback and an error callback, and in a
 * Synchronous form that returns its result. The account code records the server time of answers,
 * which GetLastServerTime hands out, and takes over new tokens when a profile change brings them,
 * telling the token-refresh listeners.
 */
#pragma once
// Authentication as its users see it: the signed-in user and the sign-in
// state that every service of a configuration shares.

#include "cloud/clouderrors.h"
#include "cloud/cloudtypes.h"

#include <QString>
#include <QStringList>

namespace hl {

// A read-only view of one account; every member is pure virtual and const.
class IFirebaseUser {
public:
    virtual ~IFirebaseUser() = default;
    virtual QString UID() const = 0;
    virtual bool IsEMailAvailable() const = 0;
    virtual TThreeStateBoolean IsEMailRegistered() const = 0;
    virtual TThreeStateBoolean IsEMailVerified() const = 0;
    virtual QString EMail() const = 0;
    virtual QString DisplayName() const = 0;
    virtual bool IsDisplayNameAvailable() const = 0;
    virtual bool IsPhotoURLAvailable() const = 0;
    virtual QString PhotoURL() const = 0;
    virtual TThreeStateBoolean IsDisabled() const = 0;
    virtual bool IsNewSignupUser() const = 0;
    virtual bool IsLastLoginAtAvailable() const = 0;
    virtual TDateTime LastLoginAt(TTimeZone TimeZone) const = 0;
    virtual bool IsCreatedAtAvailable() const = 0;
    virtual TDateTime CreatedAt(TTimeZone TimeZone) const = 0;
    virtual int ProviderCount() const = 0;
    virtual TProviderInfo Provider(int ProviderNo) const = 0;
    virtual QString OAuthFederatedId() const = 0;
    virtual QString OAuthProviderId() const = 0;
    virtual QString OAuthIdToken() const = 0;
    virtual QString OAuthAccessToken() const = 0;
    virtual QString OAuthTokenSecret() const = 0;
    virtual QString OAuthRawUserInfo() const = 0;
    virtual QString Token() const = 0;
    virtual TDateTime ExpiresAt() const = 0;
    virtual QString RefreshToken() const = 0;
};

// The sign-in state of one user, shared by every service of a configuration.
// Thread-safe: the token fields are read and refreshed from worker threads.
class IFirebaseAuthentication {
public:
    virtual ~IFirebaseAuthentication() = default;
    virtual void SignUpWithEmailAndPassword(
        const QString& Email, const QString& Password, TOnUserResponse OnUserResponse, TOnRequestError OnError)
        = 0;
    virtual IFirebaseUserPtr SignUpWithEmailAndPasswordSynchronous(const QString& Email, const QString& Password) = 0;
    virtual void SignInWithEmailAndPassword(
        const QString& Email, const QString& Password, TOnUserResponse OnUserResponse, TOnRequestError OnError)
        = 0;
    virtual IFirebaseUserPtr SignInWithEmailAndPasswordSynchronous(const QString& Email, const QString& Password) = 0;
    virtual void SignInAnonymously(TOnUserResponse OnUserResponse, TOnRequestError OnError) = 0;
    virtual IFirebaseUserPtr SignInAnonymouslySynchronous() = 0;
    virtual void LinkWithEMailAndPassword(
        const QString& EMail, const QString& Password, TOnUserResponse OnUserResponse, TOnRequestError OnError)
        = 0;
    virtual IFirebaseUserPtr LinkWithEMailAndPasswordSynchronous(const QString& EMail, const QString& Password) = 0;
    virtual void LinkOrSignInWithOAuthCredentials(const QString& OAuthTokenName, const QString& OAuthToken,
        const QString& ProviderID, const QString& RequestUri, TOnUserResponse OnUserResponse, TOnRequestError OnError)
        = 0;
    virtual IFirebaseUserPtr LinkOrSignInWithOAuthCredentialsSynchronous(
        const QString& OAuthTokenName, const QString& OAuthToken, const QString& ProviderID, const QString& RequestUri)
        = 0;
    virtual void SignOut() = 0;
    // From here through GetUserDataSynchronous, both forms of an operation send the same body. The
    // Synchronous forms raise on a refusal, except DeleteProvidersSynchronous, which returns
    // false.
    virtual void SendEmailVerification(TOnFirebaseResp OnResponse, TOnRequestError OnError) = 0;
    virtual void SendEmailVerificationSynchronous() = 0;
    virtual void FetchProvidersForEMail(
        const QString& EMail, TOnFetchProviders OnFetchProviders, TOnRequestError OnError)
        = 0;
    // Returns whether the address is registered; Providers is replaced only when it is.
    virtual bool FetchProvidersForEMailSynchronous(const QString& EMail, QStringList& Providers) = 0;
    virtual void DeleteProviders(
        const QStringList& Providers, TOnFirebaseResp OnProviderDeleted, TOnRequestError OnError)
        = 0;
    virtual bool DeleteProvidersSynchronous(const QStringList& Providers) = 0;
    virtual void SendPasswordResetEMail(const QString& Email, TOnFirebaseResp OnResponse, TOnRequestError OnError) = 0;
    virtual void SendPasswordResetEMailSynchronous(const QString& Email) = 0;
    virtual void VerifyPasswordResetCode(
        const QString& ResetPasswortCode, TOnPasswordVerification OnPasswordVerification, TOnRequestError OnError)
        = 0;
    // Gives pvrPassed, pvrOpNotAllowed, pvrExpired or pvrInvalid; any other refusal raises.
    virtual TPasswordVerificationResult VerifyPasswordResetCodeSynchronous(const QString& ResetPasswortCode) = 0;
    virtual void ConfirmPasswordReset(const QString& ResetPasswortCode, const QString& NewPassword,
        TOnFirebaseResp OnResponse, TOnRequestError OnError)
        = 0;
    virtual void ConfirmPasswordResetSynchronous(const QString& ResetPasswortCode, const QString& NewPassword) = 0;
    // An empty argument is left out of the request. A new password brings new tokens, which are
    // taken over before the response callback runs.
    virtual void ChangeProfile(const QString& EMail, const QString& Password, const QString& DisplayName,
        const QString& PhotoURL, TOnFirebaseResp OnResponse, TOnRequestError OnError)
        = 0;
    virtual void ChangeProfileSynchronous(
        const QString& EMail, const QString& Password, const QString& DisplayName, const QString& PhotoURL)
        = 0;
    virtual void DeleteCurrentUser(TOnFirebaseResp OnResponse, TOnRequestError OnError) = 0;
    virtual void DeleteCurrentUserSynchronous() = 0;
    virtual void GetUserData(TOnGetUserData OnGetUserData, TOnRequestError OnError) = 0;
    virtual TFirebaseUserList GetUserDataSynchronous() = 0;
    // The three forms differ in the kind of error callback and in whether the last refresh token
    // is passed in.
    virtual void RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError) = 0;
    virtual void RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestErrorWithOnSuccess OnError) = 0;
    virtual void RefreshToken(const QString& LastRefreshToken, TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError)
        = 0;
    virtual bool CheckAndRefreshTokenSynchronous(bool IgnoreExpiryCheck = false) = 0;
    // Renews the token now, whatever its expiry (a service has revoked it);
    // nothing is sent when another caller has renewed it meanwhile.
    virtual bool RenewRevokedTokenSynchronous() = 0;
    virtual void InstallTokenRefreshNotification(TOnTokenRefresh OnTokenRefresh) = 0;
    virtual bool Authenticated() const = 0;
    virtual QString Token() const = 0;
    virtual TDateTime TokenExpiryDT() const = 0;
    virtual bool NeedTokenRefresh() const = 0;
    virtual QString GetRefreshToken() const = 0;
    virtual quint32 GetTokenRefreshCount() const = 0;
    // The time of the last answer that recorded it, such as the account operations' answers, given
    // in the requested zone.
    virtual TDateTime GetLastServerTime(TTimeZone TimeZone) const = 0;
};

} // namespace hl
