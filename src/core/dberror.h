#pragma once
// The error the database layer raises. Public, unlike the connection: the
// desktop catches it around what core reads and writes for it, and never
// sees the statements that raise it.

#include <QString>

#include <stdexcept>

namespace hl {

class EDatabaseError : public std::runtime_error {
public:
    EDatabaseError(const QString& msg, int code = 0)
        : std::runtime_error(msg.toStdString())
        , fCode(code)
    {
    }
    int code() const { return fCode; }
    QString message() const { return QString::fromStdString(what()); }

private:
    int fCode;
};

} // namespace hl
