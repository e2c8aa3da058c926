#pragma once
// The settings dialog's dependencies on a demo database, as every settings
// test builds them.

#include "desktop/dialogs/formsettings.h"
#include "reports/reportsettings.h"
#include "support/demodb.h"

namespace hl::test {

inline TFormSettingsDeps DemoSettingsDeps(TDemoData& demo, TReportSettings& layout, TSwapFile swap = {})
{
    TFormSettingsDeps d;
    d.DM = &demo.DM();
    d.Settings = &demo.Stores().Settings();
    d.Layout = &layout;
    d.Prompt = &demo.Prompt;
    d.Clock = &demo.Clock;
    d.Swap = std::move(swap);
    return d;
}

} // namespace hl::test
