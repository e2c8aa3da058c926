#pragma once
// Exception classes shared by the low-level libraries.

#include <QString>

#include <stdexcept>

namespace hl {

// A broken precondition of a caller, raised with a fixed text.
class EAssertionFailed : public std::logic_error {
public:
    explicit EAssertionFailed(const QString& msg)
        : std::logic_error(msg.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// Errors of the cipher, digest and random-number layer (wrong key length,
// bad padding, cipher text of the wrong length, Base64 that does not decode).
class ECryptoError : public std::runtime_error {
public:
    explicit ECryptoError(const QString& msg)
        : std::runtime_error(msg.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// Throws EAssertionFailed with msg unless cond holds.
inline void HLAssert(bool cond, const QString& msg)
{
    if (!cond)
        throw EAssertionFailed(msg);
}

} // namespace hl
