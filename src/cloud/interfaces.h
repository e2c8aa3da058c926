/*
 * Declares the abstract service interfaces, each reached through a std::shared_ptr alias, and the
 * std::function callback types their asynchronous methods take. Many operations come in pairs. One
 * form takes success and error callbacks and returns at once, and a ...Synchronous form returns
 * the result directly and has no handlers. A request carries a caller's typed handler as a
 * TOnSuccess built by one of its static factories. The record's OnSuccessCase names the one
 * handler field that is filled. Failures surface as ECloudError subclasses, and CloudAssert raises
 * the ECloudAssertion kind.
 */
#pragma once
// The cloud client as its users see it: interfaces, callback types, the
// success record that carries a caller's typed handler through a request, and
// the exception classes. Clients are shared objects (std::shared_ptr), freed
// when the last holder lets go.
//
// Every asynchronous callback runs on the GUI thread.

#include "cloud/helpers.h"

#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Declared only so that ListenForValueEvents can take a QObject pointer as its Context without
// including the QObject header.
class QObject;

namespace hl {

// ---------------------------------------------------------------- exceptions

// Base of every error the cloud client raises.
class ECloudError : public std::runtime_error {
public:
    // Keeps the text twice: converted with toStdString for what(), and as the original QString for
    // Message, which returns a copy of it.
    explicit ECloudError(const QString& msg) : std::runtime_error(msg.toStdString()), fMsg(msg) {}
    QString Message() const { return fMsg; }

private:
    QString fMsg;
};

// Each generated class only inherits ECloudError's constructor and adds no members. The separate
// types let a handler catch one service's errors, while catching ECloudError still takes all of
// them.
#define HL_CLOUD_EXCEPTION(Name)                                                                                       \
    class Name : public ECloudError {                                                                                  \
    public:                                                                                                            \
        using ECloudError::ECloudError;                                                                                \
    };
HL_CLOUD_EXCEPTION(EFirebaseResponse)
HL_CLOUD_EXCEPTION(ERTDBListener)
HL_CLOUD_EXCEPTION(EFirestoreDocument)
HL_CLOUD_EXCEPTION(EFirestoreListener)
HL_CLOUD_EXCEPTION(EFirestoreDatabase)
HL_CLOUD_EXCEPTION(EFirebaseUser)
HL_CLOUD_EXCEPTION(EFirebaseAuthentication)
HL_CLOUD_EXCEPTION(EFirebaseFunctions)
HL_CLOUD_EXCEPTION(EStorageObject)
HL_CLOUD_EXCEPTION(EVisionML)
HL_CLOUD_EXCEPTION(EGeminiAIRequest)
HL_CLOUD_EXCEPTION(EFirebaseConfiguration)
// A violated precondition (missing configuration, a caller's mistake): a
// programming error, raised so that it cannot go unnoticed.
HL_CLOUD_EXCEPTION(ECloudAssertion)
#undef HL_CLOUD_EXCEPTION

inline void CloudAssert(bool condition, const char* msg)
{
    // The message is read as UTF-8. A true condition costs only the test.
    if (!condition)
        throw ECloudAssertion(QString::fromUtf8(msg));
}

// ---------------------------------------------------------------- basic types

// How a request carries the user's ID token.
enum TTokenMode {
    tmNoToken,   // not at all
    tmBearer,    // header "Authorization: Bearer <token>"
    tmAuthParam, // first query parameter "?auth=<token>"
};

// The HTTP verb of a request, chosen by each SendRequest call.
enum TRESTRequestMethod { rmPOST, rmPUT, rmGET, rmDELETE, rmPATCH };

// Selects the clock for the date-time getters that take it. As in TJSONHelpers::GetTimeStampValue,
// tzLocalTime asks for a local conversion of the UTC value.
enum TTimeZone { tzUTC, tzLocalTime };
// Used by IFirebaseUser flags that need a third answer besides true and false.
enum TThreeStateBoolean { tsbTrue, tsbFalse, tsbUnspecified };
// The result type of VerifyPasswordResetCode in both its forms.
enum TPasswordVerificationResult { pvrOpNotAllowed, pvrPassed, pvrExpired, pvrInvalid };

// TDateTime (days since 30 December 1899) and TQueryParams come with the
// helpers; where a request takes a pointer to query parameters, null means
// "no query".
// Path elements of a resource, each URL-encoded on its own.
using TRequestResourceParam = QStringList;

// The record IFirebaseUser::Provider returns for one provider number. It holds only texts, so it
// copies freely.
struct TProviderInfo {
    QString ProviderId;
    QString FederatedId;
    QString RawId;
    QString DisplayName;
    QString Email;
    QString ScreenName;
};

// ---------------------------------------------------------------- interfaces (forward)

class IFirebaseResponse;
// Declared ahead so that the pointer aliases and callback types below can name every interface
// before its definition.
class IFirebaseRequest;
class IFirebaseAuthentication;
class IFirebaseUser;
class IFirebaseConfiguration;
class IFirestoreDatabase;
class IFirestoreDocument;
class IFirestoreDocuments;
class IFirestoreCommitTransaction;
class IFirebaseStorage;
class IStorageObject;
class IRealTimeDB;
class IFirebaseFunctions;
class IVisionML;
class IVisionMLResponse;
class IGeminiAI;
class IGeminiAIResponse;
// A struct, not a class. The callbacks take it by const reference, so this declaration is enough
// here.
struct TGeminiModelDetails;

using IFirebaseResponsePtr = std::shared_ptr<IFirebaseResponse>;
using IFirebaseRequestPtr = std::shared_ptr<IFirebaseRequest>;
using IFirebaseAuthenticationPtr = std::shared_ptr<IFirebaseAuthentication>;
using IFirebaseUserPtr = std::shared_ptr<IFirebaseUser>;
using IFirebaseConfigurationPtr = std::shared_ptr<IFirebaseConfiguration>;
using IFirestoreDatabasePtr = std::shared_ptr<IFirestoreDatabase>;
using IFirestoreDocumentPtr = std::shared_ptr<IFirestoreDocument>;
using IFirestoreDocumentsPtr = std::shared_ptr<IFirestoreDocuments>;
using IFirestoreCommitTransactionPtr = std::shared_ptr<IFirestoreCommitTransaction>;
using IFirebaseStoragePtr = std::shared_ptr<IFirebaseStorage>;
using IStorageObjectPtr = std::shared_ptr<IStorageObject>;
using IRealTimeDBPtr = std::shared_ptr<IRealTimeDB>;
using IFirebaseFunctionsPtr = std::shared_ptr<IFirebaseFunctions>;
using IVisionMLPtr = std::shared_ptr<IVisionML>;
using IVisionMLResponsePtr = std::shared_ptr<IVisionMLResponse>;
using IGeminiAIPtr = std::shared_ptr<IGeminiAI>;
using IGeminiAIResponsePtr = std::shared_ptr<IGeminiAIResponse>;

using TFirebaseUserList = QList<IFirebaseUserPtr>;
// A read transaction is the service's opaque transaction text.
using TFirestoreReadTransaction = QString;

// ---------------------------------------------------------------- callbacks

struct TOnSuccess;

using TOnFirebaseResp = std::function<void(const QString& RequestID, IFirebaseResponsePtr Response)>;
using TOnRequestError = std::function<void(const QString& RequestID, const QString& ErrMsg)>;
using TOnRequestErrorWithOnSuccess =
    std::function<void(const QString& RequestID, const QString& ErrMsg, const TOnSuccess& OnSuccess)>;
using TOnTokenRefresh = std::function<void(bool TokenRefreshed)>;

// Authentication
using TOnUserResponse = std::function<void(const QString& Info, IFirebaseUserPtr User)>;
using TOnFetchProviders =
    std::function<void(const QString& RequestID, bool IsRegistered, const QStringList& Providers)>;
using TOnPasswordVerification = std::function<void(const QString& Info, TPasswordVerificationResult Result)>;
using TOnGetUserData = std::function<void(TFirebaseUserList FirebaseUserList)>;

// Real-time database
using TOnRTDBValue = std::function<void(const TRequestResourceParam& ResourceParams, const QJsonValue& Val)>;
using TOnRTDBDelete = std::function<void(const TRequestResourceParam& Params, bool Success)>;
using TOnRTDBServerVariable = std::function<void(const QString& ServerVar, const QJsonValue& Val)>;
using TOnReceiveEvent =
    std::function<void(const QString& Event, const TRequestResourceParam& Params, const QJsonObject& JSONObj)>;

// Firestore
using TOnDocument = std::function<void(const QString& Info, IFirestoreDocumentPtr Document)>;
using TOnDocuments = std::function<void(const QString& Info, IFirestoreDocumentsPtr Documents)>;
using TOnDeletedDocument = std::function<void(const QString& DeleteDocumentPath, TDateTime TimeStamp)>;
using TOnChangedDocument = std::function<void(IFirestoreDocumentPtr ChangedDocument)>;
using TOnBeginReadTransaction = std::function<void(const TFirestoreReadTransaction& Transaction)>;
using TOnCommitWriteTransaction = std::function<void(IFirestoreCommitTransactionPtr Transaction)>;
using TOnStopListenEvent = std::function<void(const QString& RequestId)>;
using TOnAuthRevokedEvent = std::function<void(bool TokenRenewPassed)>;
using TOnConnectionStateChange = std::function<void(bool ListenerConnected)>;

// Storage
using TOnStorage = std::function<void(IStorageObjectPtr Obj)>;
using TOnStorageDeprecated = std::function<void(const QString& ObjectName, IStorageObjectPtr Obj)>;
using TOnStorageError = std::function<void(const QString& ObjectName, const QString& ErrMsg)>;
using TOnDeleteStorage = std::function<void(const QString& ObjectName)>;
using TOnDownload = std::function<void(IStorageObjectPtr Obj)>;
using TOnDownloadDeprecated = std::function<void(const QString& ObjectName, IStorageObjectPtr Obj)>;
using TOnDownloadError = std::function<void(IStorageObjectPtr Obj, const QString& ErrorMsg)>;

// Functions, vision, generative AI
using TOnFunctionSuccess = std::function<void(const QString& Info, const QJsonObject& ResultObj)>;
using TOnAnnotate = std::function<void(IVisionMLResponsePtr Res)>;
using TOnGeminiFetchModels = std::function<void(const QStringList* Models, const QString& ErrorMsg)>;
using TOnGeminiFetchModel = std::function<void(const TGeminiModelDetails& Detail, const QString& ErrorMsg)>;
using TOnGeminiGenContent = std::function<void(IGeminiAIResponsePtr Response)>;
using TOnGeminiCountToken =
    std::function<void(int PromptToken, int CachedContentToken, const QString& ErrorMsg)>;

// ---------------------------------------------------------------- success record

// The typed success handler of a caller, carried through a request so that the
// service's generic response handler can call it. Exactly the handler of
// OnSuccessCase is set; the constructors start from a cleared record.
struct TOnSuccess {
    // One enumerator per handler field below, plus oscUndef for a record with no handler. The
    // storage upload and get-and-download cases also carry a stream.
    enum TOnSuccessCase {
        oscUndef,
        oscFB,
        oscUser,
        oscFetchProvider,
        oscPwdVerification,
        oscGetUserData,
        oscRefreshToken,
        oscRTDBValue,
        oscRTDBDelete,
        oscRTDBServerVariable,
        oscDocument,
        oscDocuments,
        oscDocumentDeleted,
        oscBeginReadTransaction,
        oscCommitWriteTransaction,
        oscStorage,
        oscStorageDeprecated,
        oscStorageUpload,
        oscStorageGetAndDown,
        oscDelStorage,
        oscFunctionSuccess,
        oscVisionML,
        oscGeminiFetchModelNames,
        oscGeminiFetchModelDetail,
        oscGeminiGenContent,
        oscGeminiCountToken,
    };

    // A default-constructed record therefore dispatches to nothing.
    TOnSuccessCase OnSuccessCase = oscUndef;

    // Set for oscFB, the generic response handler that Create accepts.
    TOnFirebaseResp OnResponse;
    TOnUserResponse OnUserResponse;
    TOnFetchProviders OnFetchProviders;
    TOnPasswordVerification OnPasswordVerification;
    TOnGetUserData OnGetUserData;
    // Set for oscRefreshToken by CreateRefreshToken.
    TOnTokenRefresh OnRefreshToken;
    TOnRTDBValue OnRTDBValue;
    TOnRTDBDelete OnRTDBDelete;
    TOnRTDBServerVariable OnRTDBServerVariable;
    TOnDocument OnDocument;
    TOnDocuments OnDocuments;
    // Set for oscDocumentDeleted by CreateFirestoreDocDelete; the field name and the factory name
    // differ.
    TOnDeletedDocument OnDocumentDeleted;
    TOnBeginReadTransaction OnBeginReadTransaction;
    TOnCommitWriteTransaction OnCommitWriteTransaction;
    TOnStorage OnStorage;
    // The deprecated handler type also receives the object name. Set for oscStorageDeprecated.
    TOnStorageDeprecated OnStorageDeprecated;
    // Same handler type as OnStorage, but kept separate for oscStorageUpload and set together with
    // UpStream.
    TOnStorage OnStorageUpload;
    // A raw pointer: the record's default destructor never deletes it, and copies of the record
    // share the same pointer.
    QIODevice* UpStream = nullptr;
    TOnStorage OnStorageGetAndDown;
    // Only CreateStorageGetAndDownload sets this, the one case that carries an error handler
    // inside the record.
    TOnStorageError OnStorageError;
    // A raw pointer like UpStream, set together with OnStorageGetAndDown.
    QIODevice* DownStream = nullptr;
    TOnDeleteStorage OnDelStorage;
    TOnFunctionSuccess OnFunctionSuccess;
    TOnAnnotate OnAnnotate;
    // The Gemini handlers drop the Gemini prefix of their cases; for example, oscGeminiGenContent
    // fills OnGenerateContent.
    TOnGeminiFetchModels OnFetchModels;
    TOnGeminiFetchModel OnFetchModelDetail;
    TOnGeminiGenContent OnGenerateContent;
    TOnGeminiCountToken OnCountToken;

    // oscFB with an assigned handler, oscUndef without one.
    static TOnSuccess Create(TOnFirebaseResp OnResp = {})
    {
        TOnSuccess r;
        // An empty OnResp leaves the record at oscUndef, so Create() with no argument yields a
        // record that calls nothing. A set OnResp gives oscFB.
        if (OnResp) {
            r.OnSuccessCase = oscFB;
            r.OnResponse = std::move(OnResp);
        }
        return r;
    }
// Each use defines a static factory named Ctor that sets Case and moves h into Field. Unlike
// Create, it does not test h, so an empty handler still sets the case.
#define HL_ON_SUCCESS_CTOR(Ctor, Case, Type, Field)                                                                    \
    static TOnSuccess Ctor(Type h)                                                                                     \
    {                                                                                                                  \
        TOnSuccess r;                                                                                                  \
        r.OnSuccessCase = Case;                                                                                        \
        r.Field = std::move(h);                                                                                        \
        return r;                                                                                                      \
    }
    HL_ON_SUCCESS_CTOR(CreateUser, oscUser, TOnUserResponse, OnUserResponse)
    HL_ON_SUCCESS_CTOR(CreateFetchProviders, oscFetchProvider, TOnFetchProviders, OnFetchProviders)
    HL_ON_SUCCESS_CTOR(CreatePasswordVerification, oscPwdVerification, TOnPasswordVerification,
                       OnPasswordVerification)
    HL_ON_SUCCESS_CTOR(CreateGetUserData, oscGetUserData, TOnGetUserData, OnGetUserData)
    HL_ON_SUCCESS_CTOR(CreateRefreshToken, oscRefreshToken, TOnTokenRefresh, OnRefreshToken)
    HL_ON_SUCCESS_CTOR(CreateRTDBValue, oscRTDBValue, TOnRTDBValue, OnRTDBValue)
    HL_ON_SUCCESS_CTOR(CreateRTDBDelete, oscRTDBDelete, TOnRTDBDelete, OnRTDBDelete)
    HL_ON_SUCCESS_CTOR(CreateRTDBServerVariable, oscRTDBServerVariable, TOnRTDBServerVariable, OnRTDBServerVariable)
    HL_ON_SUCCESS_CTOR(CreateFirestoreDoc, oscDocument, TOnDocument, OnDocument)
    HL_ON_SUCCESS_CTOR(CreateFirestoreDocs, oscDocuments, TOnDocuments, OnDocuments)
    HL_ON_SUCCESS_CTOR(CreateFirestoreDocDelete, oscDocumentDeleted, TOnDeletedDocument, OnDocumentDeleted)
    HL_ON_SUCCESS_CTOR(CreateFirestoreReadTransaction, oscBeginReadTransaction, TOnBeginReadTransaction,
                       OnBeginReadTransaction)
    HL_ON_SUCCESS_CTOR(CreateFirestoreCommitWriteTransaction, oscCommitWriteTransaction, TOnCommitWriteTransaction,
                       OnCommitWriteTransaction)
    HL_ON_SUCCESS_CTOR(CreateStorage, oscStorage, TOnStorage, OnStorage)
    HL_ON_SUCCESS_CTOR(CreateStorageDeprecated, oscStorageDeprecated, TOnStorageDeprecated, OnStorageDeprecated)
    HL_ON_SUCCESS_CTOR(CreateDelStorage, oscDelStorage, TOnDeleteStorage, OnDelStorage)
    HL_ON_SUCCESS_CTOR(CreateFunctionSuccess, oscFunctionSuccess, TOnFunctionSuccess, OnFunctionSuccess)
    HL_ON_SUCCESS_CTOR(CreateVisionML, oscVisionML, TOnAnnotate, OnAnnotate)
    HL_ON_SUCCESS_CTOR(CreateGeminiFetchModelNames, oscGeminiFetchModelNames, TOnGeminiFetchModels, OnFetchModels)
    HL_ON_SUCCESS_CTOR(CreateGeminiFetchModelDetail, oscGeminiFetchModelDetail, TOnGeminiFetchModel,
                       OnFetchModelDetail)
    HL_ON_SUCCESS_CTOR(CreateGeminiGenerateContent, oscGeminiGenContent, TOnGeminiGenContent, OnGenerateContent)
    HL_ON_SUCCESS_CTOR(CreateGeminiCountToken, oscGeminiCountToken, TOnGeminiCountToken, OnCountToken)
#undef HL_ON_SUCCESS_CTOR

    static TOnSuccess CreateStorageUpload(TOnStorage OnStorageUpload, QIODevice* UpStream)
    {
        // Written out instead of generated by the macro, because it also stores the stream
        // pointer.
        TOnSuccess r;
        r.OnSuccessCase = oscStorageUpload;
        r.OnStorageUpload = std::move(OnStorageUpload);
        r.UpStream = UpStream;
        return r;
    }
    static TOnSuccess CreateStorageGetAndDownload(TOnStorage OnStorageGetAndDown, TOnStorageError OnStorageError,
                                                  QIODevice* DownStream)
    {
        // Sets two handlers and a stream, so it is also written out by hand.
        TOnSuccess r;
        r.OnSuccessCase = oscStorageGetAndDown;
        r.OnStorageGetAndDown = std::move(OnStorageGetAndDown);
        r.OnStorageError = std::move(OnStorageError);
        r.DownStream = DownStream;
        return r;
    }
};

// ---------------------------------------------------------------- request and response

// One answer of the service, from either send form.
class IFirebaseResponse {
public:
    // A virtual destructor in every interface lets the shared pointer aliases delete an
    // implementation through the interface type.
    virtual ~IFirebaseResponse() = default;
    virtual QString ContentAsString() const = 0;
    // The raw body bytes, for parsers that need the members in their order.
    virtual QByteArray ContentAsBytes() const = 0;
    // Parsed content; empty when the content is no JSON.
    virtual std::optional<QJsonValue> GetContentAsJSONVal() const = 0;
    // The parsed content as object or array; empty when it is no JSON, raises
    // EFirebaseResponse when it is JSON of another kind.
    virtual QJsonObject GetContentAsJSONObj() const = 0;
    virtual QJsonArray GetContentAsJSONArr() const = 0;
    // The Check forms return nothing, so a failed check can only show by raising.
    virtual void CheckForJSONObj() const = 0;
    virtual bool IsJSONObj() const = 0;
    virtual void CheckForJSONArr() const = 0;
    // Three status tests; StatusCode gives the number itself for any case the tests do not cover.
    virtual bool StatusOk() const = 0;
    virtual bool StatusIsUnauthorized() const = 0;
    virtual bool StatusNotFound() const = 0;
    virtual int StatusCode() const = 0;
    virtual QString StatusText() const = 0;
    virtual QString ErrorMsg() const = 0;
    virtual QString ErrorMsgOrStatusText() const = 0;
    // The "Date" header; 0 when the answer has none.
    virtual TDateTime GetServerTime(TTimeZone TimeZone) const = 0;
    // The success record and the error handlers that travel with the answer, so a generic handler
    // can switch on the record's OnSuccessCase.
    virtual TOnSuccess GetOnSuccess() const = 0;
    virtual TOnRequestError GetOnError() const = 0;
    virtual TOnRequestErrorWithOnSuccess GetOnErrorWithSuccess() const = 0;
    virtual QString HeaderValue(const QString& HeaderName) const = 0;
};

// Only named by reference in SendRequest, so a declaration is enough here.
class TJSONBody;

// One REST call. The request object may be released as soon as SendRequest
// returns; the asynchronous machinery keeps what it needs.
class IFirebaseRequest {
public:
    virtual ~IFirebaseRequest() = default;
    // The JSON-body form with a plain error callback. The next overload differs only in its error
    // callback type, which also receives the TOnSuccess.
    virtual void SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
                             const TJSONBody& Data, const TQueryParams* QueryParams, TTokenMode TokenMode,
                             TOnFirebaseResp OnResponse, TOnRequestError OnRequestError, TOnSuccess OnSuccess) = 0;
    virtual void SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
                             const TJSONBody& Data, const TQueryParams* QueryParams, TTokenMode TokenMode,
                             TOnFirebaseResp OnResponse, TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess,
                             TOnSuccess OnSuccess) = 0;
    // The stream-body forms, where Data and ContentType replace the JSON body, again with either
    // error callback type.
    virtual void SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method, QIODevice* Data,
                             const QString& ContentType, const TQueryParams* QueryParams, TTokenMode TokenMode,
                             TOnFirebaseResp OnResponse, TOnRequestError OnRequestError, TOnSuccess OnSuccess) = 0;
    virtual void SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method, QIODevice* Data,
                             const QString& ContentType, const TQueryParams* QueryParams, TTokenMode TokenMode,
                             TOnFirebaseResp OnResponse, TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess,
                             TOnSuccess OnSuccess) = 0;
    // The blocking forms return the answer instead of calling back, so they take no handlers and
    // no success record.
    virtual IFirebaseResponsePtr SendRequestSynchronous(const TRequestResourceParam& ResourceParams,
                                                        TRESTRequestMethod Method, const TJSONBody& Data,
                                                        const TQueryParams* QueryParams, TTokenMode TokenMode) = 0;
    virtual IFirebaseResponsePtr SendRequestSynchronous(const TRequestResourceParam& ResourceParams,
                                                        TRESTRequestMethod Method, QIODevice* Data,
                                                        const QString& ContentType, const TQueryParams* QueryParams,
                                                        TTokenMode TokenMode) = 0;
};

// ---------------------------------------------------------------- authentication

class IFirebaseUser {
public:
    // Most optional texts and times come with an Is...Available test beside the value getter. The
    // flags use TThreeStateBoolean instead.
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
    // The login and creation times take a TimeZone, while ExpiresAt takes none.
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
    // Each operation has an asynchronous form with a success and an error callback, and a
    // ...Synchronous form that returns its result or nothing.
    virtual void SignUpWithEmailAndPassword(const QString& Email, const QString& Password,
                                            TOnUserResponse OnUserResponse, TOnRequestError OnError) = 0;
    virtual IFirebaseUserPtr SignUpWithEmailAndPasswordSynchronous(const QString& Email, const QString& Password) = 0;
    virtual void SignInWithEmailAndPassword(const QString& Email, const QString& Password,
                                            TOnUserResponse OnUserResponse, TOnRequestError OnError) = 0;
    virtual IFirebaseUserPtr SignInWithEmailAndPasswordSynchronous(const QString& Email, const QString& Password) = 0;
    // Takes no credentials at all, only the two callbacks.
    virtual void SignInAnonymously(TOnUserResponse OnUserResponse, TOnRequestError OnError) = 0;
    virtual IFirebaseUserPtr SignInAnonymouslySynchronous() = 0;
    virtual void LinkWithEMailAndPassword(const QString& EMail, const QString& Password,
                                          TOnUserResponse OnUserResponse, TOnRequestError OnError) = 0;
    virtual IFirebaseUserPtr LinkWithEMailAndPasswordSynchronous(const QString& EMail, const QString& Password) = 0;
    // The token name, the token, the provider id and the request URI are passed as four separate
    // texts.
    virtual void LinkOrSignInWithOAuthCredentials(const QString& OAuthTokenName, const QString& OAuthToken,
                                                  const QString& ProviderID, const QString& RequestUri,
                                                  TOnUserResponse OnUserResponse, TOnRequestError OnError) = 0;
    virtual IFirebaseUserPtr LinkOrSignInWithOAuthCredentialsSynchronous(const QString& OAuthTokenName,
                                                                         const QString& OAuthToken,
                                                                         const QString& ProviderID,
                                                                         const QString& RequestUri) = 0;
    // The one operation here with neither a callback nor a synchronous twin.
    virtual void SignOut() = 0;
    virtual void SendEmailVerification(TOnFirebaseResp OnResponse, TOnRequestError OnError) = 0;
    virtual void SendEmailVerificationSynchronous() = 0;
    virtual void FetchProvidersForEMail(const QString& EMail, TOnFetchProviders OnFetchProviders,
                                        TOnRequestError OnError) = 0;
    // Returns a bool and gives its list back through the Providers out parameter.
    virtual bool FetchProvidersForEMailSynchronous(const QString& EMail, QStringList& Providers) = 0;
    virtual void DeleteProviders(const QStringList& Providers, TOnFirebaseResp OnProviderDeleted,
                                 TOnRequestError OnError) = 0;
    virtual bool DeleteProvidersSynchronous(const QStringList& Providers) = 0;
    virtual void SendPasswordResetEMail(const QString& Email, TOnFirebaseResp OnResponse,
                                        TOnRequestError OnError) = 0;
    virtual void SendPasswordResetEMailSynchronous(const QString& Email) = 0;
    virtual void VerifyPasswordResetCode(const QString& ResetPasswortCode,
                                         TOnPasswordVerification OnPasswordVerification,
                                         TOnRequestError OnError) = 0;
    // Returns the verification result directly, as the same type that TOnPasswordVerification
    // receives in the asynchronous form.
    virtual TPasswordVerificationResult VerifyPasswordResetCodeSynchronous(const QString& ResetPasswortCode) = 0;
    virtual void ConfirmPasswordReset(const QString& ResetPasswortCode, const QString& NewPassword,
                                      TOnFirebaseResp OnResponse, TOnRequestError OnError) = 0;
    virtual void ConfirmPasswordResetSynchronous(const QString& ResetPasswortCode, const QString& NewPassword) = 0;
    virtual void ChangeProfile(const QString& EMail, const QString& Password, const QString& DisplayName,
                               const QString& PhotoURL, TOnFirebaseResp OnResponse, TOnRequestError OnError) = 0;
    virtual void ChangeProfileSynchronous(const QString& EMail, const QString& Password, const QString& DisplayName,
                                          const QString& PhotoURL) = 0;
    virtual void DeleteCurrentUser(TOnFirebaseResp OnResponse, TOnRequestError OnError) = 0;
    virtual void DeleteCurrentUserSynchronous() = 0;
    virtual void GetUserData(TOnGetUserData OnGetUserData, TOnRequestError OnError) = 0;
    virtual TFirebaseUserList GetUserDataSynchronous() = 0;
    // Three refresh forms: the first two differ only in the error callback type, and the third
    // takes LastRefreshToken as an explicit argument.
    virtual void RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestError OnError) = 0;
    virtual void RefreshToken(TOnTokenRefresh OnTokenRefresh, TOnRequestErrorWithOnSuccess OnError) = 0;
    virtual void RefreshToken(const QString& LastRefreshToken, TOnTokenRefresh OnTokenRefresh,
                              TOnRequestError OnError) = 0;
    virtual bool CheckAndRefreshTokenSynchronous(bool IgnoreExpiryCheck = false) = 0;
    // Renews the token now, whatever its expiry (a service has revoked it);
    // nothing is sent when another caller has renewed it meanwhile.
    virtual bool RenewRevokedTokenSynchronous() = 0;
    // Takes only a TOnTokenRefresh, with no error callback.
    virtual void InstallTokenRefreshNotification(TOnTokenRefresh OnTokenRefresh) = 0;
    virtual bool Authenticated() const = 0;
    virtual QString Token() const = 0;
    virtual TDateTime TokenExpiryDT() const = 0;
    virtual bool NeedTokenRefresh() const = 0;
    virtual QString GetRefreshToken() const = 0;
    virtual quint32 GetTokenRefreshCount() const = 0;
    virtual TDateTime GetLastServerTime(TTimeZone TimeZone) const = 0;
};

// ---------------------------------------------------------------- storage

// One object of the cloud object store as the service described it. The
// accessors raise EStorageObject "JSON field <member> missing" for a member
// the description lacks.
class IStorageObject {
public:
    virtual ~IStorageObject() = default;
    // The content into Stream on a background thread (or at once from the
    // cache); the callbacks run on the GUI thread. Stream and the object must
    // live until a callback has run.
    virtual void DownloadToStream(QIODevice* Stream, TOnDownload OnSuccess, TOnDownloadError OnError) = 0;
    // This overload's error callback receives the object name instead of the object.
    virtual void DownloadToStream(QIODevice* Stream, TOnDownload OnSuccess, TOnStorageError OnError) = 0;
    // Takes the object name explicitly and uses the deprecated success type, which also receives
    // that name.
    virtual void DownloadToStream(const QString& ObjectName, QIODevice* Stream, TOnDownloadDeprecated OnSuccess,
                                  TOnDownloadError OnError) = 0;
    virtual void DownloadToStreamSynchronous(QIODevice* Stream) = 0;
    // IncludePath defaults to true.
    virtual QString ObjectName(bool IncludePath = true) const = 0;
    virtual QString Path() const = 0;
    virtual QString LastPathElement() const = 0;
    virtual QString ContentType() const = 0;
    virtual qint64 Size() const = 0;
    virtual QString Bucket() const = 0;
    // The two time getters default to tzLocalTime, while the user and response getters require the
    // zone.
    virtual TDateTime createTime(TTimeZone TimeZone = tzLocalTime) const = 0;
    virtual TDateTime updateTime(TTimeZone TimeZone = tzLocalTime) const = 0;
    virtual QString DownloadUrl() const = 0;
    virtual QString DownloadToken() const = 0;
    virtual QString MD5HashCode() const = 0;
    virtual QString storageClass() const = 0;
    virtual QString etag() const = 0;
    // generation and metaGeneration are 64-bit values.
    virtual qint64 generation() const = 0;
    virtual qint64 metaGeneration() const = 0;
    // Empty while no cache is in use.
    virtual QString CacheFileName() const = 0;
};

// The client of one bucket of the cloud object store, with an optional
// size-limited file cache of the objects it moved.
class IFirebaseStorage {
public:
    virtual ~IFirebaseStorage() = default;
    // Get passes the object to TOnStorage and reports failure with the object name through
    // TOnStorageError.
    virtual void Get(const QString& ObjectName, TOnStorage OnGetStorage, TOnStorageError OnGetError) = 0;
    // The deprecated form: the caller's RequestID and TOnStorageDeprecated replace the
    // object-based callbacks, and the error callback is the generic TOnRequestError.
    virtual void Get(const QString& ObjectName, const QString& RequestID, TOnStorageDeprecated OnGetStorage,
                     TOnRequestError OnGetError) = 0;
    virtual IStorageObjectPtr GetSynchronous(const QString& ObjectName) = 0;
    // Like Get, but also takes a stream; it has a blocking twin that returns the object.
    virtual void GetAndDownload(const QString& ObjectName, QIODevice* Stream, TOnStorage OnGetStorage,
                                TOnStorageError OnGetError) = 0;
    virtual IStorageObjectPtr GetAndDownloadSynchronous(const QString& ObjectName, QIODevice* Stream) = 0;
    virtual void Delete(const QString& ObjectName, TOnDeleteStorage OnDelete, TOnStorageError OnDelError) = 0;
    virtual void DeleteSynchronous(const QString& ObjectName) = 0;
    // The stream is sent from its current position; the caller keeps it
    // alive until a callback has run.
    virtual void UploadFromStream(QIODevice* Stream, const QString& ObjectName, const QString& ContentType,
                                  TOnStorage OnUpload, TOnStorageError OnUploadError) = 0;
    virtual IStorageObjectPtr UploadSynchronousFromStream(QIODevice* Stream, const QString& ObjectName,
                                                          const QString& ContentType) = 0;
    virtual void SetupCacheFolder(const QString& FolderName, qint64 MaxCacheSpaceInBytes) = 0;
    virtual bool IsCacheInUse() const = 0;
    virtual bool IsCacheScanFinished() const = 0;
    virtual IStorageObjectPtr GetObjectFromCache(const QString& ObjectName) const = 0;
    // A new open memory stream at position 0, or null.
    virtual std::unique_ptr<QIODevice> GetFileFromCache(const QString& ObjectName) = 0;
    virtual void ClearCache() = 0;
    virtual qint64 CacheUsageInPercent() const = 0;
    virtual bool IsCacheOverflowed() const = 0;
};

// ---------------------------------------------------------------- real-time database and functions

class IFirebaseEvent;
using IFirebaseEventPtr = std::shared_ptr<IFirebaseEvent>;
// Named only through a pointer in TOnRTDBStopListenNotify, so a declaration is enough.
class TRTDBListenerThread;
// The older form of the end callback of a real-time database listener.
using TOnRTDBStopListenNotify = std::function<void(TRTDBListenerThread* Sender)>;

// JSON values at slash-separated paths. A value callback receives the path
// elements of its request and the value: undefined when there is none (not
// found), else what the service sent (object, array, text, number, null).
class IRealTimeDB {
public:
    // The database id is a plain text.
    virtual ~IRealTimeDB() = default;
    virtual QString GetDatabaseID() const = 0;
    virtual void Get(const TRequestResourceParam& ResourceParams, TOnRTDBValue OnGetValue,
                     TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr) = 0;
    virtual QJsonValue GetSynchronous(const TRequestResourceParam& ResourceParams,
                                      const TQueryParams* QueryParams = nullptr) = 0;
    virtual void Put(const TRequestResourceParam& ResourceParams, const QJsonValue& Data, TOnRTDBValue OnPutValue,
                     TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr) = 0;
    virtual QJsonValue PutSynchronous(const TRequestResourceParam& ResourceParams, const QJsonValue& Data,
                                      const TQueryParams* QueryParams = nullptr) = 0;
    virtual void Post(const TRequestResourceParam& ResourceParams, const QJsonValue& Data, TOnRTDBValue OnPostValue,
                      TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr) = 0;
    virtual QJsonValue PostSynchronous(const TRequestResourceParam& ResourceParams, const QJsonValue& Data,
                                       const TQueryParams* QueryParams = nullptr) = 0;
    virtual void Patch(const TRequestResourceParam& ResourceParams, const QJsonValue& Data, TOnRTDBValue OnPatchValue,
                       TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr) = 0;
    virtual QJsonValue PatchSynchronous(const TRequestResourceParam& ResourceParams, const QJsonValue& Data,
                                        const TQueryParams* QueryParams = nullptr) = 0;
    // Delete uses two overloads instead of a defaulted QueryParams, unlike Get, Put, Post and
    // Patch; DeleteSynchronous does the same.
    virtual void Delete(const TRequestResourceParam& ResourceParams, TOnRTDBDelete OnDelete,
                        TOnRequestError OnRequestError, const TQueryParams* QueryParams) = 0;
    virtual void Delete(const TRequestResourceParam& ResourceParams, TOnRTDBDelete OnDelete,
                        TOnRequestError OnRequestError) = 0;
    // Returns a bool, matching the Success flag that TOnRTDBDelete reports.
    virtual bool DeleteSynchronous(const TRequestResourceParam& ResourceParams, const TQueryParams* QueryParams) = 0;
    virtual bool DeleteSynchronous(const TRequestResourceParam& ResourceParams) = 0;
    // The two trailing parameters default to false and null.
    virtual IFirebaseEventPtr ListenForValueEvents(const TRequestResourceParam& ResourceParams,
                                                   TOnReceiveEvent ListenEvent, TOnStopListenEvent OnStopListening,
                                                   TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
                                                   TOnConnectionStateChange OnConnectionStateChange,
                                                   bool DoNotSynchronizeEvents = false,
                                                   QObject* Context = nullptr) = 0;
    // Same as the overload above except for the older stop callback, which receives the listener
    // thread instead of a request id.
    virtual IFirebaseEventPtr ListenForValueEvents(const TRequestResourceParam& ResourceParams,
                                                   TOnReceiveEvent ListenEvent,
                                                   TOnRTDBStopListenNotify OnStopListening, TOnRequestError OnError,
                                                   TOnAuthRevokedEvent OnAuthRevoked,
                                                   TOnConnectionStateChange OnConnectionStateChange,
                                                   bool DoNotSynchronizeEvents = false,
                                                   QObject* Context = nullptr) = 0;
    // The value arrives through TOnRTDBServerVariable together with the variable's name.
    virtual void GetServerVariables(const QString& ServerVarName, const TRequestResourceParam& ResourceParams,
                                    TOnRTDBServerVariable OnServerVariable, TOnRequestError OnError) = 0;
    virtual QJsonValue GetServerVariablesSynchronous(const QString& ServerVarName,
                                                     const TRequestResourceParam& ResourceParams) = 0;
};

// The handle of one running real-time database listener; letting go of it
// stops the listener.
class IFirebaseEvent {
public:
    virtual ~IFirebaseEvent() = default;
    // The time-out argument defaults to 500 ms in both forms.
    virtual void StopListening(int MaxTimeOutInMS = 500) = 0;
    virtual void StopListening(const QString& NodeName, int MaxTimeOutInMS = 500) = 0;
    virtual TRequestResourceParam GetResourceParams() const = 0;
    virtual TDateTime GetLastReceivedMsg() const = 0;
    virtual bool IsStopped() const = 0;
};

// HTTPS-callable functions of the project: the caller's Params go as the
// call's "data"; the result is the answer's "result" object (an array comes
// wrapped as {"result": [...]}).
class IFirebaseFunctions {
public:
    // The call and its blocking twin take the same function name, parameters and time-out.
    virtual ~IFirebaseFunctions() = default;
    // TimeOut: how long the call may go without an answer; zero: the
    // request layer's transfer time-out. A function that works longer needs
    // more.
    virtual void CallFunction(TOnFunctionSuccess OnSuccess, TOnRequestError OnRequestError,
                              const QString& FunctionName, const QJsonObject& Params,
                              std::chrono::milliseconds TimeOut = std::chrono::milliseconds::zero()) = 0;
    virtual QJsonObject CallFunctionSynchronous(const QString& FunctionName, const QJsonObject& Params,
                                                std::chrono::milliseconds TimeOut = std::chrono::milliseconds::zero()) = 0;
};

// ---------------------------------------------------------------- configuration

// One cloud project; creates each service client on first use, all of them
// signing their requests with the one shared authentication.
class IFirebaseConfiguration {
public:
    // One configuration object hands out every service client of its project.
    virtual ~IFirebaseConfiguration() = default;
    virtual QString ProjectID() const = 0;
    virtual IFirebaseAuthenticationPtr Auth() = 0;
    virtual IRealTimeDBPtr RealTimeDB() = 0;
    // DatabaseID defaults to "(default)"; other ids can be passed.
    virtual IFirestoreDatabasePtr Database(const QString& DatabaseID = QStringLiteral("(default)")) = 0;
    virtual IFirebaseStoragePtr Storage() = 0;
    virtual void SetBucket(const QString& Bucket) = 0;
    virtual IFirebaseFunctionsPtr Functions() = 0;
    virtual IVisionMLPtr VisionML() = 0;
    // Unlike the other services, it takes an API key and a model name on each call.
    virtual IGeminiAIPtr GeminiAI(const QString& ApiKey, const QString& Model) = 0;
};

// ---------------------------------------------------------------- vision and generative AI

} // namespace hl

#include "cloud/geminitypes.h"
#include "cloud/visionrecords.h"

namespace hl {

class IGeminiAIRequest;
class IGeminiSchema;
using IGeminiAIRequestPtr = std::shared_ptr<IGeminiAIRequest>;
using IGeminiSchemaPtr = std::shared_ptr<IGeminiSchema>;
// Properties of an object schema, in the order they are written.
using TGeminiSchemaItems = QList<QPair<QString, IGeminiSchemaPtr>>;

// Which result kinds an annotation asks for.
enum TVisionMLFeature {
    // vmlUnspecific is the first enumerator, so by the listing rule below it comes first in any
    // request that includes it.
    vmlUnspecific,
    vmlFaceDetection,
    vmlLandmarkDetection,
    vmlLogoDetection,
    vmlLabelDetection,
    vmlTextDetection,
    vmlDocTextDetection,
    vmlSafeSearchDetection,
    vmlImageProperties,
    vmlCropHints,
    vmlWebDetection,
    vmlProductSearch,
    vmlObjectLocalization,
};
// A set: the request lists the features in the enumeration's order,
// whatever order they were added in.
using TVisionMLFeatures = QSet<TVisionMLFeature>;
// The annotate methods default to vmStable.
enum TVisionModel { vmUnset, vmStable, vmLatest };

class IVisionMLResponse {
public:
    virtual ~IVisionMLResponse() = default;
    virtual QString GetFormatedJSON() const = 0;
    // Every per-result getter takes a page number that defaults to 0. GetNoPages gives how many
    // pages there are.
    virtual int GetNoPages() const = 0;
    virtual QString GetPageAsFormatedJSON(int PageNo = 0) const = 0;
    virtual TErrorStatus GetError(int PageNo = 0) const = 0;
    virtual TAnnotationList LabelAnnotations(int PageNo = 0) const = 0;
    virtual TAnnotationList LandmarkAnnotations(int PageNo = 0) const = 0;
    virtual TAnnotationList LogoAnnotations(int PageNo = 0) const = 0;
    virtual TAnnotationList TextAnnotations(int PageNo = 0) const = 0;
    virtual TTextAnnotation FullTextAnnotations(int PageNo = 0) const = 0;
    virtual TImagePropertiesAnnotation ImagePropAnnotation(int PageNo = 0) const = 0;
    virtual TCropHintsAnnotation CropHintsAnnotation(int PageNo = 0) const = 0;
    virtual TWebDetection WebDetection(int PageNo = 0) const = 0;
    virtual TSafeSearchAnnotation SafeSearchAnnotation(int PageNo = 0) const = 0;
    virtual TFaceAnnotationList FaceAnnotation(int PageNo = 0) const = 0;
    virtual TLocalizedObjectList LocalizedObjectAnnotation(int PageNo = 0) const = 0;
    virtual TProductSearchAnnotation ProductSearchAnnotation(int PageNo = 0) const = 0;
    virtual TImageAnnotationContext ImageAnnotationContext(int PageNo = 0) const = 0;
};

class IVisionML {
public:
    virtual ~IVisionML() = default;
    // In all four methods, MaxResultsPerFeature defaults to 50 and Model to vmStable.
    virtual IVisionMLResponsePtr AnnotateFileSynchronous(const QString& FileAsBase64, const QString& ContentType,
                                                         const TVisionMLFeatures& Features,
                                                         int MaxResultsPerFeature = 50,
                                                         TVisionModel Model = vmStable) = 0;
    // Only AnnotateFile takes a RequestID, empty by default; AnnotateStorage has none.
    virtual void AnnotateFile(const QString& FileAsBase64, const QString& ContentType,
                              const TVisionMLFeatures& Features, TOnAnnotate OnAnnotate,
                              TOnRequestError OnAnnotateError, const QString& RequestID = {},
                              int MaxResultsPerFeature = 50, TVisionModel Model = vmStable) = 0;
    virtual IVisionMLResponsePtr AnnotateStorageSynchronous(const QString& RefStorageCloudURI,
                                                            const QString& ContentType,
                                                            const TVisionMLFeatures& Features,
                                                            int MaxResultsPerFeature = 50,
                                                            TVisionModel Model = vmStable) = 0;
    virtual void AnnotateStorage(const QString& RefStorageCloudURI, const QString& ContentType,
                                 const TVisionMLFeatures& Features, TOnAnnotate OnAnnotate,
                                 TOnRequestError OnAnnotateError, int MaxResultsPerFeature = 50,
                                 TVisionModel Model = vmStable) = 0;
};

class IGeminiSchema {
public:
    virtual ~IGeminiSchema() = default;
    // Each setter returns an IGeminiSchemaPtr, so calls can be written as a chain.
    virtual IGeminiSchemaPtr SetStringType() = 0;
    virtual IGeminiSchemaPtr SetFloatType() = 0;
    virtual IGeminiSchemaPtr SetIntegerType() = 0;
    virtual IGeminiSchemaPtr SetBooleanType() = 0;
    virtual IGeminiSchemaPtr SetEnumType(const QStringList& EnumValues) = 0;
    // MinItems and MaxItems both default to -1.
    virtual IGeminiSchemaPtr SetArrayType(IGeminiSchemaPtr ArrayElement, int MinItems = -1, int MaxItems = -1) = 0;
    // Required and optional properties come as separate ordered lists, and OptionalItems defaults
    // to empty.
    virtual IGeminiSchemaPtr SetObjectType(const TGeminiSchemaItems& RequiredItems,
                                           const TGeminiSchemaItems& OptionalItems = {}) = 0;
    virtual IGeminiSchemaPtr SetDescription(const QString& Description) = 0;
    virtual IGeminiSchemaPtr SetNullable(bool IsNullable) = 0;
    // Hands the JSON over to a parent; a schema serves once, afterwards it
    // hands out nothing.
    virtual std::optional<QJsonObject> TakeJSON() = 0;
};

class IGeminiAIRequest {
public:
    virtual ~IGeminiAIRequest() = default;
    // The builder methods return IGeminiAIRequestPtr for chaining.
    virtual IGeminiAIRequestPtr Prompt(const QString& PromptText) = 0;
    virtual IGeminiAIRequestPtr PromptWithMediaData(const QString& PromptText, const QString& MimeType,
                                                    QIODevice* MediaStream) = 0;
    // The four model parameters are set together in one call.
    virtual IGeminiAIRequestPtr ModelParameter(double Temperature, double TopP, int MaxOutputTokens, int TopK) = 0;
    virtual IGeminiAIRequestPtr SetStopSequences(const QStringList& StopSequences) = 0;
    virtual IGeminiAIRequestPtr SetSafety(THarmCategory HarmCat, TSafetyBlockLevel LevelToBlock) = 0;
    virtual IGeminiAIRequestPtr SetJSONResponseSchema(IGeminiSchemaPtr Schema) = 0;
    // These two return void, so they do not chain like the builder methods.
    virtual void AddAnswerForNextRequest(const QString& ResultAsMarkDown) = 0;
    virtual void AddQuestionForNextRequest(const QString& PromptText) = 0;
    virtual IGeminiAIRequestPtr CloneWithoutCfgAndSettings(IGeminiAIRequestPtr Request) = 0;
    // The body as it is sent.
    virtual QJsonObject RequestBody() const = 0;
};

class IGeminiAIResponse {
public:
    virtual ~IGeminiAIResponse() = default;
    virtual QString ResultAsMarkDown() const = 0;
    virtual std::optional<QJsonValue> ResultAsJSON() const = 0;
    virtual int NumberOfResults() const = 0;
    virtual TGeminiAIResult EvalResult(int ResultIndex) const = 0;
    virtual TGeminiAIUsageMetaData UsageMetaData() const = 0;
    virtual TGeminiAIResultState ResultState() const = 0;
    virtual QString ResultStateStr() const = 0;
    virtual TGeminiAIFinishReasons FinishReasons() const = 0;
    virtual QString FinishReasonsCommaSepStr() const = 0;
    // IsValid comes with FailureDetail for a response that is not valid.
    virtual bool IsValid() const = 0;
    virtual QString FailureDetail() const = 0;
    virtual QString ModelVersion() const = 0;
    // The answer itself, or JSON null when none arrived.
    virtual QJsonValue RawJSONResult() const = 0;
    virtual QString RawFormatedJSONResult() const = 0;
};

class IGeminiAI {
public:
    virtual ~IGeminiAI() = default;
    // Fills the caller's ModelNames out parameter and returns nothing.
    virtual void FetchListOfModelsSynchronous(QStringList& ModelNames) = 0;
    virtual void FetchListOfModels(TOnGeminiFetchModels OnFetchModels) = 0;
    virtual TGeminiModelDetails FetchModelDetailsSynchronous(const QString& ModelName) = 0;
    virtual void FetchModelDetails(const QString& ModelName, TOnGeminiFetchModel OnFetchModelDetail) = 0;
    virtual void SetModel(const QString& ModelName) = 0;
    virtual IGeminiAIResponsePtr GenerateContentByPromptSynchronous(const QString& Prompt) = 0;
    virtual void GenerateContentByPrompt(const QString& Prompt, TOnGeminiGenContent OnResponse) = 0;
    virtual IGeminiAIResponsePtr GenerateContentByRequestSynchronous(IGeminiAIRequestPtr GeminiAIRequest) = 0;
    virtual void GenerateContentByRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiGenContent OnResponse) = 0;
    virtual void CountTokenOfPrompt(const QString& Prompt, TOnGeminiCountToken OnResponse) = 0;
    // Returns the prompt token count and fills ErrorMsg and CachedContentToken, the same three
    // values that TOnGeminiCountToken receives.
    virtual int CountTokenOfPromptSynchronous(const QString& Prompt, QString& ErrorMsg, int& CachedContentToken) = 0;
    virtual void CountTokenOfRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiCountToken OnResponse) = 0;
    virtual int CountTokenOfRequestSynchronous(IGeminiAIRequestPtr GeminiAIRequest, QString& ErrorMsg,
                                               int& CachedContentToken) = 0;
};

} // namespace hl
