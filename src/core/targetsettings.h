#pragma once
// The target time's view of the program settings and their holiday calendar.

#include "core/targettime.h"

namespace hl {

class TProgramSettings;

class TProgramTargetSettings : public ITargetTimeSettings {
public:
    explicit TProgramTargetSettings(const TProgramSettings& settings)
        : fSettings(settings)
    {
    }

    bool InhibtFDPlan() const override;
    bool SollSPlaner() const override;
    bool UseIndustrieMinutes() const override;
    bool IsWorkDay(int dayNo, bool withWeekend) const override;

private:
    const TProgramSettings& fSettings;
};

} // namespace hl
