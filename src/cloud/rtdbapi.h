#pragma once
// The real-time database as its users see it: values at paths, and the handle
// of a running listener.

#include "cloud/clouderrors.h"
#include "cloud/cloudtypes.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace hl {

class IFirebaseEvent;
using IFirebaseEventPtr = std::shared_ptr<IFirebaseEvent>;
class TRTDBListenerThread;
// The older form of the end callback of a real-time database listener.
// Sender: null once a listener that was let go has deleted itself.
using TOnRTDBStopListenNotify = std::function<void(TRTDBListenerThread* Sender)>;

// JSON values at slash-separated paths. A value callback receives the path
// elements of its request and the value: undefined when there is none (not
// found), else what the service sent (object, array, text, number, null).
class IRealTimeDB {
public:
    virtual ~IRealTimeDB() = default;
    virtual QString GetDatabaseID() const = 0;
    virtual void Get(const TRequestResourceParam& ResourceParams, TOnRTDBValue OnGetValue,
        TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr)
        = 0;
    virtual QJsonValue GetSynchronous(
        const TRequestResourceParam& ResourceParams, const TQueryParams* QueryParams = nullptr)
        = 0;
    virtual void Put(const TRequestResourceParam& ResourceParams, const QJsonValue& Data, TOnRTDBValue OnPutValue,
        TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr)
        = 0;
    virtual QJsonValue PutSynchronous(
        const TRequestResourceParam& ResourceParams, const QJsonValue& Data, const TQueryParams* QueryParams = nullptr)
        = 0;
    virtual void Post(const TRequestResourceParam& ResourceParams, const QJsonValue& Data, TOnRTDBValue OnPostValue,
        TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr)
        = 0;
    virtual QJsonValue PostSynchronous(
        const TRequestResourceParam& ResourceParams, const QJsonValue& Data, const TQueryParams* QueryParams = nullptr)
        = 0;
    virtual void Patch(const TRequestResourceParam& ResourceParams, const QJsonValue& Data, TOnRTDBValue OnPatchValue,
        TOnRequestError OnRequestError, const TQueryParams* QueryParams = nullptr)
        = 0;
    virtual QJsonValue PatchSynchronous(
        const TRequestResourceParam& ResourceParams, const QJsonValue& Data, const TQueryParams* QueryParams = nullptr)
        = 0;
    virtual void Delete(const TRequestResourceParam& ResourceParams, TOnRTDBDelete OnDelete,
        TOnRequestError OnRequestError, const TQueryParams* QueryParams)
        = 0;
    virtual void Delete(
        const TRequestResourceParam& ResourceParams, TOnRTDBDelete OnDelete, TOnRequestError OnRequestError)
        = 0;
    virtual bool DeleteSynchronous(const TRequestResourceParam& ResourceParams, const TQueryParams* QueryParams) = 0;
    virtual bool DeleteSynchronous(const TRequestResourceParam& ResourceParams) = 0;
    virtual IFirebaseEventPtr ListenForValueEvents(const TRequestResourceParam& ResourceParams,
        TOnReceiveEvent ListenEvent, TOnStopListenEvent OnStopListening, TOnRequestError OnError,
        TOnAuthRevokedEvent OnAuthRevoked, TOnConnectionStateChange OnConnectionStateChange,
        bool DoNotSynchronizeEvents = false, QObject* Context = nullptr)
        = 0;
    virtual IFirebaseEventPtr ListenForValueEvents(const TRequestResourceParam& ResourceParams,
        TOnReceiveEvent ListenEvent, TOnRTDBStopListenNotify OnStopListening, TOnRequestError OnError,
        TOnAuthRevokedEvent OnAuthRevoked, TOnConnectionStateChange OnConnectionStateChange,
        bool DoNotSynchronizeEvents = false, QObject* Context = nullptr)
        = 0;
    virtual void GetServerVariables(const QString& ServerVarName, const TRequestResourceParam& ResourceParams,
        TOnRTDBServerVariable OnServerVariable, TOnRequestError OnError)
        = 0;
    virtual QJsonValue GetServerVariablesSynchronous(
        const QString& ServerVarName, const TRequestResourceParam& ResourceParams)
        = 0;
};

// The handle of one running real-time database listener; letting go of it
// stops the listener.
class IFirebaseEvent {
public:
    virtual ~IFirebaseEvent() = default;
    virtual void StopListening(int MaxTimeOutInMS = 500) = 0;
    virtual void StopListening(const QString& NodeName, int MaxTimeOutInMS = 500) = 0;
    virtual TRequestResourceParam GetResourceParams() const = 0;
    virtual TDateTime GetLastReceivedMsg() const = 0;
    virtual bool IsStopped() const = 0;
};

} // namespace hl
