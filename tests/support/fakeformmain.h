#pragma once
// The main window as the editors and views see it, for tests of one of them:
// every field is the test's to set, and every call is recorded.

#include "core/encodings.h"
#include "core/rights.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/views/period.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QStringList>

#include <cstdint>

namespace hl::test {

class TFakeFormMain : public IFormMainLink {
public:
    // The logged-in user.
    std::uint32_t KeyLevel() const override { return Key; }
    int PersonID() const override { return Person; }

    // The period shown; none (day 0) until Show.
    TPeriodMode Mode() const override { return Period.Mode; }
    int FirstDay() const override { return DateToDayNo(Period.FirstDay); }
    int StartDay() const override { return DateToDayNo(Period.StartDay); }
    int LastDay() const override { return DateToDayNo(Period.LastDay); }
    int NoWeek() const override { return Period.NoWeek; }
    void GotoDay(int day) override { Gotos << DayNoToQDate(day); }
    // Shows the period of mode that holds day, as the main window does.
    void Show(TPeriodMode mode, const QDate& day)
    {
        Period.Mode = mode;
        Period.SetFirstDay(day);
        Period.CalcPeriod();
    }

    void ShowErrorStatus(const QString& text) override { Errors << text; }
    void ShowHoverStatus(int panel, const QString& text) override { Hover[panel] = text; }

    bool CalendarShown() const override { return Calendar; }
    bool CostPageShown() const override { return CostPage; }
    bool PersPageShown() const override { return PersPage; }
    void ActualiseCostPos() override { ++CostPosCalls; }
    void ActualisePersPos() override { ++PersPosCalls; }
    void DrawCalendar() override { ++DrawCalls; }
    void CancelHint() override { ++HintCancels; }
    QWidget* Window() override { return nullptr; }
    bool NewEnabled() const override { return New; }
    void ActualiseDate() override { ++DateCalls; }

    std::uint32_t Key = kAllRights;
    int Person = 2;
    TPeriod Period { QDate(2026, 3, 18) };
    bool Calendar = true;
    bool CostPage = false;
    bool PersPage = true;
    bool New = true;

    QStringList Errors;
    QMap<int, QString> Hover;
    QList<QDate> Gotos;
    int CostPosCalls = 0;
    int PersPosCalls = 0;
    int DrawCalls = 0;
    int HintCancels = 0;
    int DateCalls = 0;
};

} // namespace hl::test
