#pragma once
// Time reaches the domain code only through this interface, so tests can pin it.

#include "core/encodings.h"

#include <QDateTime>

namespace hl {

class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime Now() const = 0;
    TDateTime NowDateTime() const { return DateTimeToTDateTime(Now()); }
    int Today() const { return static_cast<int>(Trunc(NowDateTime())); }
};

class TSystemClock : public IClock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    static TSystemClock& Instance()
    {
        static TSystemClock clock;
        return clock;
    }
};

} // namespace hl
