#pragma once
// What every exchange with a service is bounded by: a deadline for the whole
// request (the network layer's own time-out starts again with every byte, so
// a server that sends one byte a second would hold it for ever), a most that
// is read of its answer, and no redirect that leaves the origin (it would
// carry the token and the body to another host).

#include <QString>

#include <chrono>

class QNetworkReply;
class QNetworkRequest;

namespace hl::ReplyLimits {

// The most read of an answer by kind. A listen stream is read in pieces and
// has no bound of its own here.
constexpr qint64 kServiceAnswer = 64LL * 1024 * 1024; // a service's JSON or text answer
constexpr qint64 kSmallAnswer = 1LL * 1024 * 1024; // a handshake, an upload's or a session's answer

// Follows redirects within the request's origin only.
void SameOriginOnly(QNetworkRequest& request);
// Aborts the reply once Deadline has passed since now, or once more than
// MaxBytes have arrived or are announced (MaxBytes <= 0: no bound), whatever
// the answer's framing: the answer is taken from the reply as it comes and
// counted, and the network layer reads only a little ahead of it. Lives with
// the reply, on its thread.
void Bound(QNetworkReply* reply, std::chrono::milliseconds deadline, qint64 maxBytes);
// The answer of a reply: what Bound took from it as it came, and the rest.
// A reply that Bound bounds is read only through this.
QByteArray ReadAll(QNetworkReply* reply);
// The failure of a reply that Bound aborted or that holds more than its
// bound; empty when there is none.
QString Failure(const QNetworkReply* reply);
// The text of an answer cut off at the bound.
QString TooLargeText(qint64 maxBytes);

} // namespace hl::ReplyLimits
