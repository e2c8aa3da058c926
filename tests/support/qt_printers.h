/*
 * Gives GoogleTest stream operators for common Qt types: a QString in double quotes, a QByteArray
 * as hex so binary data stays readable, a QStringList as a bracketed list of quoted strings, dates
 * in ISO form (with milliseconds for QDateTime), and a QVariant through toString. Being inline
 * lets every test source define them.
 */
#pragma once
// Lets GoogleTest print Qt values in failure messages and SCOPED_TRACE.
// Included into every test source by the build.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << '"' << s.toStdString() << '"'; }
inline std::ostream& operator<<(std::ostream& os, const QByteArray& b)
{
    return os << "QByteArray(" << b.toHex().toStdString() << ')';
}
inline std::ostream& operator<<(std::ostream& os, const QStringList& l)
{
    os << '[';
    for (qsizetype i = 0; i < l.size(); ++i)
        os << (i ? ", " : "") << l.at(i);
    return os << ']';
}
inline std::ostream& operator<<(std::ostream& os, const QDate& d)
{
    return os << d.toString(Qt::ISODate).toStdString();
}
inline std::ostream& operator<<(std::ostream& os, const QDateTime& d)
{
    return os << d.toString(Qt::ISODateWithMs).toStdString();
}
inline std::ostream& operator<<(std::ostream& os, const QVariant& v)
{
    return os << "QVariant(" << v.toString().toStdString() << ')';
}
