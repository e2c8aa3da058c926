/*
 * Holds the fixed English captions, help texts and messages of the working-hours planning dialog
 * as inline constants, so each text has a single definition shared by every file that includes it.
 * Multi-line texts carry their own embedded newlines, and an ampersand in a caption marks the Qt
 * mnemonic letter that follows it.
 */
#pragma once
// Captions and messages of the working-hours planning dialog.

#include <QString>

namespace hl::TimePlanText {

// Two letters per weekday, Monday first; TFrameWeekPlan takes label i from characters 2i and 2i+1,
// so each abbreviation must stay exactly two characters and the whole string fourteen.
inline const QString kWeekDays = QStringLiteral("MoTuWeThFrSaSu");
// Caption above the read-only week total in TFrameWeekPlan.
inline const QString kTotal = QStringLiteral("Total:");
inline const QString kWindow = QStringLiteral("Working Hours Planning");
inline const QString kPreview = QStringLiteral("Preview");
inline const QString kPreviewOpen = QStringLiteral("Preview >");
inline const QString kPreviewClose = QStringLiteral("< Preview");
inline const QString kIntroTitle = QStringLiteral("Settings for normal, seasonal or part-time working hours");
// One caption per wizard, matching in subject the help texts kHelpNorm, kHelpPart and kHelpSeason
// below.
inline const QString kStartNorm = QStringLiteral("Start wizard for weekly normal working time");
inline const QString kStartPart = QStringLiteral("Start wizard for the management of part-time collaborators");
inline const QString kStartSeason = QStringLiteral("Start wizard for seasonally defined working time");
inline const QString kInhibit = QStringLiteral("Do not insert target working hours at Holidays");
// The help texts break their lines themselves with newlines, so they show as written.
inline const QString kHelpNorm
    = QStringLiteral("With this function you can define the daily target working time\nfor each weekday. As a result "
                     "you get the target working time\nfor the whole week.");
inline const QString kHelpPart
    = QStringLiteral("With this function you can define a specific target working\nhours profile for each "
                     "collaborator. This section was\nimplemented for the management of part-time collaborators.");
inline const QString kHelpSeason
    = QStringLiteral("With this Function you can define seasonal or week-specific\nworktime. The section was "
                     "implemented for the management\nof company holidays, short-time work and the like.");
inline const QString kWorkload = QStringLiteral("Workload:");
inline const QString kPageDay = QStringLiteral("Day");
inline const QString kPageYear = QStringLiteral("Year");
inline const QString kPageSeason = QStringLiteral("Season");
inline const QString kDayCalc
    = QStringLiteral("Calculation of target\nworking hours for a chosen\nworkload and for the\nfollowing day:");
inline const QString kTargetHours = QStringLiteral("Target working hours:");
inline const QString kWeekday = QStringLiteral("Weekday");
inline const QString kDate = QStringLiteral("Date");
inline const QString kHours = QStringLiteral("Hours");
inline const QString kNormTitle = QStringLiteral("Working hours definition:");
inline const QString kNormInfo = QStringLiteral(
    "Insert in the following table the daily target working hours\nfor the collaborators with full workload.");
// In a Qt button the ampersand underlines the next letter and makes it the keyboard shortcut.
inline const QString kOk = QStringLiteral("&Ok");
inline const QString kCancel = QStringLiteral("Cancel");
inline const QString kPeriod = QStringLiteral("Time period for seasonal working hours definition:");
inline const QString kFrom = QStringLiteral("From:");
inline const QString kTo = QStringLiteral("To:");
inline const QString kConcerns = QStringLiteral("Concerns the following collaborators / workloads:");
inline const QString kSeasonTarget = QStringLiteral("Target working hours during this period:");
// These three options describe the cases of TSeasonChoice as WriteSeason handles them: Normal only
// deletes seasonal days, None writes days without hours, and Week writes the week plan.
inline const QString kSeasonNormal = QStringLiteral("Normal working hours (deletion of seasonal definitions)");
inline const QString kSeasonNone = QStringLiteral("No working hours (e.g. because of holidays)");
inline const QString kSeasonWeek = QStringLiteral("Week-specific working hours:");
inline const QString kPartTitle = QStringLiteral("Working hours definition for collaborators:");
inline const QString kCollaborator = QStringLiteral("Collaborator:");
inline const QString kWorkloadSel = QStringLiteral("Workload selection:");
// These options describe the cases of TPartChoice as WritePart handles them: Full deletes the
// person's own plan, None stores a week of zeros, and Part stores the entered week.
inline const QString kFullWorkload = QStringLiteral("Full workload");
inline const QString kNoWorkload = QStringLiteral("No workload (collaborator not considered for planning)");
inline const QString kPartWorkload = QStringLiteral("Part-time workload");
inline const QString kPartPlanning = QStringLiteral("Part-time working hours planning:");
inline const QString kAllWorkloads = QStringLiteral("All workloads");
inline const QString kHelp = QStringLiteral("&Help");
inline const QString kClose = QStringLiteral("Close");
inline const QString kHoliday = QStringLiteral("Holiday");
inline const QString kSetupFirst = QStringLiteral("Setup first your normal working times!");
inline const QString kWriteFailed
    = QStringLiteral("The working hours could not be saved; nothing was changed. The audit trail holds the cause.");
// A help file name, not a visible caption.
inline const QString kHelpTopic = QStringLiteral("az_planer.htm");
// Fourteen column titles: an hours column, the twelve months in order, and Total. Each entry is
// five characters wide, and the shorter ones are padded with leading blanks.
inline const char* const kMonthTitles[] = { "  Hrs", "  Jan", "  Feb", "  Mar", "  Apr", "  May", "  Jun", "  Jul",
    "  Aug", "  Sep", "  Oct", "  Nov", "  Dec", "Total" };
// Full weekday names, Monday first, in the same order as kWeekDays and as the seven values of a
// week plan.
inline const char* const kWeekdayNames[]
    = { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday" };

} // namespace hl::TimePlanText
