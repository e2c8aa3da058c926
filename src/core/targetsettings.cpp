/*
 * Passes each target-time question on to the program settings it was built with, turning a day
 * number into a date for the holiday calendar's work-day test.
 */
#include "core/targetsettings.h"

#include "core/encodings.h"
#include "core/settings.h"

namespace hl {

bool TProgramTargetSettings::InhibtFDPlan() const { return fSettings.InhibtFDPlan; }

bool TProgramTargetSettings::SollSPlaner() const { return fSettings.SollSPlaner; }

bool TProgramTargetSettings::UseIndustrieMinutes() const { return fSettings.UseIndustrieMinutes(); }

bool TProgramTargetSettings::IsWorkDay(int dayNo, bool withWeekend) const
{
    return fSettings.IsWorkDay(DayNoToQDate(dayNo), withWeekend);
}

} // namespace hl
