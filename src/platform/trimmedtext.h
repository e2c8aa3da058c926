#pragma once
// Text as it is stored and compared: without blanks or control characters at
// either end (QString::trimmed keeps control characters such as NUL).

#include <QString>

namespace hl {

inline QString TrimmedText(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b) <= QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) <= QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

} // namespace hl
