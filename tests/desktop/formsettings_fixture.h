#pragma once
// The settings dialog's context and dependencies on a demo database, as every
// settings test builds them.

#include "desktop/dialogs/formsettings.h"
#include "reports/reportsettings.h"
#include "support/demodb.h"

namespace hl::test {

inline TDesktopContext DemoContext(TDemoData& demo) { return { demo.Stores(), demo.Prompt, demo.Clock }; }

inline TFormSettingsDeps DemoSettingsDeps(TReportSettings& layout, TSwapFile swap = {})
{
    TFormSettingsDeps d;
    d.Layout = &layout;
    d.Swap = std::move(swap);
    return d;
}

} // namespace hl::test
