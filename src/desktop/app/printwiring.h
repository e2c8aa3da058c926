#pragma once
// The print and export dialog of the run and the main window's Print,
// Print Setup and Export commands.

#include <memory>

namespace hl {

struct TDesktopContext;
class TFormMain;
class TFormPopupCost;
class TFormPrint;
class TFormSettings;
struct TReportSettings;

// settings: the settings dialog for "&Format Settings..." (null hides it).
std::unique_ptr<TFormPrint> WirePrint(TFormMain& form, const TDesktopContext& context, TReportSettings& layout,
    TFormPopupCost& popupCost, TFormSettings* settings);

} // namespace hl
