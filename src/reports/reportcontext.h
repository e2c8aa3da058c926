#pragma once
// What every report is made with: where its rows come from, the prompt for
// its messages, the program's report layout and the clock of the footer's
// date and time. It only refers to what its maker owns, so it is cheap to
// pass; something more that all reports need goes here, not into each one.

namespace hl {

class IClock;
class IPrompt;
class IReportSource;
struct TReportSettings;

struct TReportContext {
    IReportSource& Source;
    IPrompt& Prompt;
    const TReportSettings& Settings;
    const IClock& Clock;
};

} // namespace hl
