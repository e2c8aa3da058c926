/*
 * Declares what every cloud service shares: small enums for token placement, HTTP method, time
 * zone, three-state answers and password checks; the provider record a user lists; a forward
 * declaration of each service interface with a shared_ptr alias for each; and the std::function
 * type of every callback. Headers can name handles and callbacks from here without including any
 * service's definition. Most callback parameters are these shared handles taken by value, so a
 * receiver may keep the object after the call returns.
 */
#pragma once
// What every cloud service shares: the request modes, the handles of the
// service clients (shared objects, std::shared_ptr, freed when the last holder
// lets go) and the callback types. Every asynchronous callback runs on the
// GUI thread.

#include "cloud/helpers.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace hl {

// How a request carries the user's ID token.
enum TTokenMode {
    tmNoToken, // not at all
    tmBearer, // header "Authorization: Bearer <token>"
    tmAuthParam, // first query parameter "?auth=<token>"
};

enum TRESTRequestMethod { rmPOST, rmPUT, rmGET, rmDELETE, rmPATCH };

// Chooses how a service's millisecond timestamps become TDateTime; TFirebaseUser's time getters
// raise EFirebaseUser for any value other than these two.
enum TTimeZone { tzUTC, tzLocalTime };
// tsbUnspecified means the service gave no answer: TFirebaseUser returns it whenever the field is
// absent or is not a JSON boolean, so callers must not read it as false.
enum TThreeStateBoolean { tsbTrue, tsbFalse, tsbUnspecified };
// The outcome handed to a TOnPasswordVerification callback together with its info text.
enum TPasswordVerificationResult { pvrOpNotAllowed, pvrPassed, pvrExpired, pvrInvalid };

// TDateTime (days since 30 December 1899) and TQueryParams come with the
// helpers; where a request takes a pointer to query parameters, null means
// "no query".
// Path elements of a resource, each URL-encoded on its own.
using TRequestResourceParam = QStringList;

// One linked sign-in provider, filled by TFirebaseUser::Provider from an entry of the response's
// providerUserInfo array; a field is empty when its key is missing or its value is not text.
struct TProviderInfo {
    // Copied from the entry's "providerId".
    QString ProviderId;
    // Copied from "federatedId".
    QString FederatedId;
    // Copied from "rawId".
    QString RawId;
    // Copied from "displayName".
    QString DisplayName;
    // Copied from "email", spelled Email here but EMail on the user.
    QString Email;
    // Copied from "screenName".
    QString ScreenName;
};

// ---------------------------------------------------------------- interfaces (forward)

class IFirebaseResponse;
// Forward declarations are enough because this header names these types only in shared_ptr aliases
// and callback signatures; a shared_ptr keeps the deleter it was created with, so it can be copied
// and released where the type is incomplete.
class IFirebaseRequest;
// One instance per configuration signs every service's requests; TFirebaseConfiguration::Auth
// creates it on first use.
class IFirebaseAuthentication;
class IFirebaseUser;
// Implemented by TFirebaseConfiguration, the source of the other service handles here.
class IFirebaseConfiguration;
// A configuration keeps one per database ID and returns the same handle on repeated calls.
class IFirestoreDatabase;
class IFirestoreDocument;
class IFirestoreDocuments;
class IFirestoreCommitTransaction;
// Created once per configuration for its bucket; a later SetBucket does not replace a client that
// already exists.
class IFirebaseStorage;
class IStorageObject;
class IRealTimeDB;
class IFirebaseFunctions;
class IVisionML;
class IVisionMLResponse;
// A configuration keeps the first client it makes; later requests with another key or model get
// that same client.
class IGeminiAI;
class IGeminiAIResponse;
// Used only by reference in TOnGeminiFetchModel, so its definition can stay out of this header.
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
using TOnRequestErrorWithOnSuccess
    = std::function<void(const QString& RequestID, const QString& ErrMsg, const TOnSuccess& OnSuccess)>;
using TOnTokenRefresh = std::function<void(bool TokenRefreshed)>;

// Authentication
using TOnUserResponse = std::function<void(const QString& Info, IFirebaseUserPtr User)>;
using TOnFetchProviders
    = std::function<void(const QString& RequestID, bool IsRegistered, const QStringList& Providers)>;
using TOnPasswordVerification = std::function<void(const QString& Info, TPasswordVerificationResult Result)>;
using TOnGetUserData = std::function<void(TFirebaseUserList FirebaseUserList)>;

// Real-time database
using TOnRTDBValue = std::function<void(const TRequestResourceParam& ResourceParams, const QJsonValue& Val)>;
using TOnRTDBDelete = std::function<void(const TRequestResourceParam& Params, bool Success)>;
using TOnRTDBServerVariable = std::function<void(const QString& ServerVar, const QJsonValue& Val)>;
using TOnReceiveEvent
    = std::function<void(const QString& Event, const TRequestResourceParam& Params, const QJsonObject& JSONObj)>;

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
using TOnGeminiCountToken = std::function<void(int PromptToken, int CachedContentToken, const QString& ErrorMsg)>;

} // namespace hl
