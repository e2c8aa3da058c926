#pragma once
// The client of the real-time database's REST interface: JSON values read,
// written, appended, merged and deleted at paths, server values filled in by
// the service, and listeners that stream the changes below a path.

#include "cloud/endpoints.h"
#include "cloud/rtdbapi.h"
#include "cloud/rtdblistener.h"

#include <memory>

namespace hl {

// The handle of one listener: it owns the listener's thread, stops it when
// let go (waiting 500 ms), and frees it once the thread has ended.
class TFirebaseEvent : public IFirebaseEvent {
public:
    explicit TFirebaseEvent(std::unique_ptr<TRTDBListenerThread> Listener);
    ~TFirebaseEvent() override;

    void StopListening(int MaxTimeOutInMS = 500) override;
    void StopListening(const QString& NodeName, int MaxTimeOutInMS = 500) override;
    TRequestResourceParam GetResourceParams() const override;
    TDateTime GetLastReceivedMsg() const override;
    bool IsStopped() const override;
    TRTDBListenerThread& Listener() const { return *fListener; }

private:
    std::unique_ptr<TRTDBListenerThread> fListener;
};

class TRealTimeDB : public IRealTimeDB {
public:
    // The project's default database.
    static std::shared_ptr<TRealTimeDB> Create(const QString& ProjectID, IFirebaseAuthenticationPtr Auth,
        const TCloudEndpoints& Endpoints = TCloudEndpoints::FromEnvironment());
    // The database at FirebaseURL; "https://" goes in front of an address
    // without a scheme.
    static std::shared_ptr<TRealTimeDB> CreateByURL(const QString& FirebaseURL, IFirebaseAuthenticationPtr Auth,
        const TCloudEndpoints& Endpoints = TCloudEndpoints::FromEnvironment());
    static void InstallFactory();
    // The default database's address of a project.
    static QString DefaultURL(const QString& ProjectID);

    QString GetDatabaseID() const override;
    void Get(const TRequestResourceParam& ResourceParams, TOnRTDBValue OnGetValue, TOnRequestError OnRequestError,
        const TQueryParams* QueryParams = nullptr) override;
    QJsonValue GetSynchronous(
        const TRequestResourceParam& ResourceParams, const TQueryParams* QueryParams = nullptr) override;
    void Put(const TRequestResourceParam& ResourceParams, const QJsonValue& Data, TOnRTDBValue OnPutValue,
        TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr) override;
    QJsonValue PutSynchronous(const TRequestResourceParam& ResourceParams, const QJsonValue& Data,
        const TQueryParams* QueryParams = nullptr) override;
    void Post(const TRequestResourceParam& ResourceParams, const QJsonValue& Data, TOnRTDBValue OnPostValue,
        TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr) override;
    QJsonValue PostSynchronous(const TRequestResourceParam& ResourceParams, const QJsonValue& Data,
        const TQueryParams* QueryParams = nullptr) override;
    void Patch(const TRequestResourceParam& ResourceParams, const QJsonValue& Data, TOnRTDBValue OnPatchValue,
        TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr) override;
    QJsonValue PatchSynchronous(const TRequestResourceParam& ResourceParams, const QJsonValue& Data,
        const TQueryParams* QueryParams = nullptr) override;
    void Delete(const TRequestResourceParam& ResourceParams, TOnRTDBDelete OnDelete, TOnRequestError OnRequestError,
        const TQueryParams* QueryParams) override;
    void Delete(
        const TRequestResourceParam& ResourceParams, TOnRTDBDelete OnDelete, TOnRequestError OnRequestError) override;
    bool DeleteSynchronous(const TRequestResourceParam& ResourceParams, const TQueryParams* QueryParams) override;
    bool DeleteSynchronous(const TRequestResourceParam& ResourceParams) override;
    IFirebaseEventPtr ListenForValueEvents(const TRequestResourceParam& ResourceParams, TOnReceiveEvent ListenEvent,
        TOnStopListenEvent OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
        TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents = false,
        QObject* Context = nullptr) override;
    IFirebaseEventPtr ListenForValueEvents(const TRequestResourceParam& ResourceParams, TOnReceiveEvent ListenEvent,
        TOnRTDBStopListenNotify OnStopListening, TOnRequestError OnError, TOnAuthRevokedEvent OnAuthRevoked,
        TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents = false,
        QObject* Context = nullptr) override;
    void GetServerVariables(const QString& ServerVarName, const TRequestResourceParam& ResourceParams,
        TOnRTDBServerVariable OnServerVariable, TOnRequestError OnError) override;
    QJsonValue GetServerVariablesSynchronous(
        const QString& ServerVarName, const TRequestResourceParam& ResourceParams) override;

    // Where requests go: the database's address, or the local server of the
    // endpoints (which then names the database with the parameter "ns").
    QString RequestBase() const;
    // The caller's parameters with "ns" added for a local server.
    TQueryParams QueryFor(const TQueryParams* QueryParams) const;
    QString BaseURL() const { return fBaseURL; }
    // Listeners started from now on use these times (tests shorten them).
    void SetListenerTiming(TRTDBListenerTiming Timing) { fListenerTiming = Timing; }

    TRealTimeDB(const QString& BaseURL, IFirebaseAuthenticationPtr Auth, const TCloudEndpoints& Endpoints);

private:
    void SendValue(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method, const QJsonValue* Data,
        TOnRTDBValue OnValue, TOnRequestError OnRequestError, const TQueryParams* QueryParams);
    QJsonValue SendValueSynchronous(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
        const QJsonValue* Data, const TQueryParams* QueryParams);
    std::unique_ptr<TRTDBListenerThread> NewListener() const;
    TTokenMode TokenMode() const;

    QString fBaseURL;
    IFirebaseAuthenticationPtr fAuth;
    TCloudEndpoints fEndpoints;
    TRTDBListenerTiming fListenerTiming;
};

} // namespace hl
