#pragma once
// The conversions between date-time values and Unix milliseconds that the
// dates and the ids of the cloud helpers share. Only their own files include
// this.

#include "cloud/helpers.h"

#include <cstdint>

namespace hl::HelpersInternal {

std::int64_t ValueToMs(TDateTime value);
TDateTime MsToValue(std::int64_t ms);
std::int64_t UtcMsToLocalMs(std::int64_t utcMs);
// Raises ELocalTimeInvalid for a local time inside the skipped hour of the
// change to daylight saving time.
std::int64_t LocalMsToUtcMs(std::int64_t localMs);

} // namespace hl::HelpersInternal
