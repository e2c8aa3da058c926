#pragma once
// What the asynchronous and the synchronous form of a request share: the
// effective time-out, the token, the method and the reading of a reply. Only
// the request's own files include this.

#include "cloud/request.h"

#include <QByteArray>
#include <QString>

#include <chrono>

class QNetworkReply;

namespace hl::RequestInternal {

// The request's own time-out, else the one set for all requests.
std::chrono::milliseconds EffectiveTimeout(std::chrono::milliseconds own);
QString TransportError(QNetworkReply* reply, std::chrono::milliseconds timeout);
bool OnGuiThread();
QByteArray MethodVerb(TRESTRequestMethod m);
bool MethodHasBody(TRESTRequestMethod m);
THttpAnswer AnswerOf(QNetworkReply* reply);
bool HasHttpStatus(QNetworkReply* reply);
// Deletes the calling thread's network access object of synchronous
// requests, if any (the next request makes a new one).
void DropThreadNetworkAccess();
// The user's token form-encoded; empty without an authentication.
QString TokenOf(const IFirebaseAuthenticationPtr& auth);

} // namespace hl::RequestInternal
