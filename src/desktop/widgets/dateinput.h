#pragma once
// Every date field of the program: a four-digit year in every locale, so that
// a date typed is the date stored, and only the dates the program handles.

#include <QLocale>
#include <QString>

class QDateTimeEdit;

namespace hl {

// The locale's order of day, month and year and its separator, with a
// two-digit day and month and a four-digit year: "dd.MM.yyyy" in German,
// "MM/dd/yyyy" in American English. A locale that names the month or uses
// blanks only gets "." between the numbers.
QString FourDigitDateFormat(const QLocale& locale = QLocale());

// Sets up a date field as all of them are: the format above (with the time
// when withTime), the calendar pop-up, and, when handledOnly, the range of
// dates the views can show.
void SetUpDateEdit(QDateTimeEdit* edit, bool handledOnly = true, bool withTime = false);

} // namespace hl
