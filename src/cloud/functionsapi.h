#pragma once
// The project's HTTPS-callable functions as their users see them.

#include "cloud/clouderrors.h"
#include "cloud/cloudtypes.h"

#include <QJsonObject>
#include <QString>

#include <chrono>

namespace hl {

// HTTPS-callable functions of the project: the caller's Params go as the
// call's "data"; the result is the answer's "result" object (an array comes
// wrapped as {"result": [...]}).
class IFirebaseFunctions {
public:
    virtual ~IFirebaseFunctions() = default;
    // TimeOut: how long the call may go without an answer; zero: the
    // request layer's transfer time-out. A function that works longer needs
    // more.
    virtual void CallFunction(TOnFunctionSuccess OnSuccess, TOnRequestError OnRequestError, const QString& FunctionName,
        const QJsonObject& Params, std::chrono::milliseconds TimeOut = std::chrono::milliseconds::zero())
        = 0;
    virtual QJsonObject CallFunctionSynchronous(const QString& FunctionName, const QJsonObject& Params,
        std::chrono::milliseconds TimeOut = std::chrono::milliseconds::zero())
        = 0;
};

} // namespace hl
