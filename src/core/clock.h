#pragma once
// Time reaches the domain code only through this interface, so tests can pin
// it. The system clock is read here and nowhere else in core.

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

// A moment compared with files' modification times, which the system stamps
// with the real clock: a pinned clock would make every file look new or old.
inline QDateTime FileTimeNow() { return QDateTime::currentDateTime(); }

} // namespace hl
