#pragma once
// Conversions between the stored integers (day numbers, times of day in
// 1/10000 hour, amounts in the smallest currency unit) and their texts.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace hl {

// A date-time as days since 30 December 1899, the time as fraction.
using TDateTime = double;

constexpr int kUnitsPerDay = 240000; // 1/10000 hour
constexpr int kUnitsPerHour = 10000;

class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& msg)
        : std::runtime_error(msg.toStdString())
    {
    }
};

// Round to nearest, halves to even; Trunc toward zero. Values past the 64-bit
// integers saturate, NaN gives 0.
std::int64_t Round(double value);
std::int64_t Trunc(double value);
double Frac(double value);

// TDateTime <-> Qt, local time.
TDateTime DateTimeToTDateTime(const QDateTime& dt);
QDateTime TDateTimeToDateTime(TDateTime value);
TDateTime DateToTDateTime(const QDate& date);
QDate TDateTimeToDate(TDateTime value);
int DateToDayNo(const QDate& date);
QDate DayNoToQDate(int dayNo);

QString Time100MinToStr(bool industrial, std::int64_t value);
QString TimeOfDayToStr(TDateTime time);
QString TimeOfDayToStrFmt(bool industrial, TDateTime time);
// 1.0 for exactly "24:00"; else the day fraction of an "H:MM[:SS]" text.
// Throws EConvertError for anything else.
TDateTime StrToTimeOfDay(const QString& text);

bool IsLeapYearOf(TDateTime date);
int DaysInMonthOf(TDateTime date);
int DaysOfMonth(int month, int year);
void DecodeDayMonthIndex(TDateTime date, int& dayIdx, int& monthIdx);

QString DateToDayNoStr(TDateTime date);
TDateTime DayNoToDate(int dayNo);
QString TimeToTime100MinStr(TDateTime time);
// Round(Frac(time) x 240000).
int TimeToTime100Min(TDateTime time);
TDateTime Time100MinToTime(int value);

// Number of decimals of the default locale's currency; tests may pin it.
int CurrencyDecimals();
void SetCurrencyDecimalsOverride(int decimals); // -1 restores the locale's value

QString AmountToStr(std::int64_t amount);
QString CurrencyToStr(double value);
// The currency amounts are shown with: the locale's symbol, else the stored
// main currency (the C locale names none); empty only when neither names one.
QString CurrencyString(const QString& mainCurrency);
// A number as a user types it or a file holds it. The locale's form comes
// first; the C form ("." as decimal point, no grouping) only for a text that
// is no number in the locale, so that it never changes what the locale
// reads: in German "1.234" stays 1234 while "12.5" reads 12.5. Blanks around
// and a currency symbol are ignored. Empty for a text that is no finite number.
std::optional<double> ReadDecimal(const QString& text, const QLocale& locale);

// An amount read from a text: every editor, the settings and the import
// read amounts through this one function.
struct TAmountReading {
    enum TState { Valid, NoAmount, TooLarge };
    TState State = NoAmount;
    // In the smallest currency unit; 0 unless Valid.
    std::int64_t Amount = 0;
    bool IsValid() const { return State == Valid; }
};
TAmountReading ReadAmount(const QString& text, const QLocale& locale);
TAmountReading ReadAmount(const QString& text);
// What the user reads when an amount text is refused: that it is no amount,
// or the largest amount. Empty for a valid reading.
QString AmountRefusal(const QString& text, const TAmountReading& reading);
// An expense's real parameter (a distance, an exchange rate) read from a
// text as ReadDecimal reads it: the editor, the settings and the import read
// these numbers through this one function. TooLarge (out of range) past
// kMaxExpenseFactor either way, which no installation accepts.
struct TFactorReading {
    TAmountReading::TState State = TAmountReading::NoAmount;
    double Value = 0.0; // 0 unless Valid
    bool IsValid() const { return State == TAmountReading::Valid; }
};
TFactorReading ReadFactor(const QString& text, const QLocale& locale);
TFactorReading ReadFactor(const QString& text);
// What the user reads when such a number is refused; empty for a valid reading.
QString FactorRefusal(const QString& text, const TFactorReading& reading);
// Such a number as the locale writes it, without grouping and with the
// digits it takes to read back the same number.
QString FactorToStr(double value, const QLocale& locale);
QString FactorToStr(double value);
// The amount of a text in the smallest currency unit as ReadAmount reads it;
// defaultValue (in whole units) for a text that is no amount. Only for
// stored values that are read back, never for what a user typed: a typed
// text that is no amount is refused, not replaced.
std::int64_t StrToAmount(const QString& text, int defaultValue);
// The locale's shortest text of the number, with "." as decimal separator.
QString FloatToSQLStr(double value);

} // namespace hl
