#pragma once
// Times of day as the editors show and read them: "hh:mm" in the masked time
// fields, read leniently (" 8:30", "8:30", "08:30", "_8:30", "24:00"), and
// durations as h:mm or decimal hours. Times are integers in 1/10000 hour.

#include <QString>

#include <optional>

namespace hl {

// The input mask of the start and end fields (hours may have one digit).
inline const QString kTimeInputMask = QStringLiteral("09:99;_");

// The time of day of a text; 240000 for "24:00"; nothing when the text is
// not a time. Blanks and mask blanks ("_") around the hour digits are
// ignored; minutes need both digits. Without a colon, three or four digits
// are hours and minutes ("830", "0830"). Every time field reads through this.
std::optional<int> ParseTimeText(const QString& text);

// "hh:mm" of a time of day, rounded to the minute; 240000 (and anything that
// rounds to it) gives "24:00".
QString TimeText(int time100Min);

// A duration as the duration label shows it: "hh:mm", or decimal hours with
// the locale's separator when industrial.
QString DurationText(int time100Min, bool industrial);

// The message for a time text that cannot be read.
QString InvalidTimeMessage(const QString& text);

} // namespace hl
