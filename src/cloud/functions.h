#pragma once
// The client of the project's callable functions: a POST of {"data": Params}
// to the function's address, signed with the user's token, and the
// function's "result" object back.

#include "cloud/endpoints.h"
#include "cloud/functionsapi.h"

namespace hl {

class TFirebaseFunctions : public IFirebaseFunctions {
public:
    TFirebaseFunctions(const QString& ProjectID, IFirebaseAuthenticationPtr Auth, const QString& ServerRegion,
        const TCloudEndpoints& Endpoints = TCloudEndpoints::FromEnvironment());
    static void InstallFactory();

    void CallFunction(TOnFunctionSuccess OnSuccess, TOnRequestError OnRequestError, const QString& FunctionName,
        const QJsonObject& Params, std::chrono::milliseconds TimeOut = std::chrono::milliseconds::zero()) override;
    QJsonObject CallFunctionSynchronous(const QString& FunctionName, const QJsonObject& Params,
        std::chrono::milliseconds TimeOut = std::chrono::milliseconds::zero()) override;

    // The address the functions are below.
    QString BaseURL() const;

private:
    QString fProjectID;
    QString fServerRegion;
    IFirebaseAuthenticationPtr fAuth;
    TCloudEndpoints fEndpoints;
};

} // namespace hl
