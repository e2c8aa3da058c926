#pragma once
// What the editors and views read of the main window and call on it, and what
// the main window and the calendar call on the journal editor. TFormMain and
// TFormEdit implement these; tests of one window use small fakes of the other.

#include "core/mainwindowif.h"
#include "core/rights.h"

#include <QString>

#include <cstdint>

class QWidget;

namespace hl {

class IFormMainLink {
public:
    virtual ~IFormMainLink() = default;

    // The logged-in user for this run.
    virtual std::uint32_t KeyLevel() const = 0;
    virtual int PersonID() const = 0;
    bool Has(int right) const { return HasRight(KeyLevel(), right); }
    // Bit 19: the calendar shows the own person only.
    bool CalendarOne() const { return !Has(rtCalendarAll); }

    // The period shown, in day numbers, as the main window's period holds it.
    virtual TPeriodMode Mode() const = 0;
    virtual int FirstDay() const = 0;
    virtual int StartDay() const = 0;
    virtual int LastDay() const = 0;
    // Index of the last week row drawn: -1 year, 0 day and week, weeks - 1 in month view.
    virtual int NoWeek() const = 0;
    // Day view of the given day (remembers the current period).
    virtual void GotoDay(int day) = 0;

    // Bold status text for 3 seconds.
    virtual void ShowErrorStatus(const QString& text) = 0;
    // Hover texts of the views: status panels 1 to 3.
    virtual void ShowHoverStatus(int panel, const QString& text) = 0;

    // Which page is shown: the editors refresh what the user sees.
    virtual bool CalendarShown() const = 0;
    virtual bool CostPageShown() const = 0;
    virtual bool PersPageShown() const = 0;
    virtual void ActualiseCostPos() = 0;
    virtual void ActualisePersPos() = 0;
    // Reloads the calendar's entries and repaints it.
    virtual void DrawCalendar() = 0;
    // Closes the calendar's hover hint, so it does not stand over a dialog.
    virtual void CancelHint() { }

    // The window dialogs centre on.
    virtual QWidget* Window() = 0;

    // The master-data editors offer Delete only while New is enabled.
    virtual bool NewEnabled() const { return true; }
    // While synchronisation runs a record's sync id is not edited by hand.
    virtual bool IsCloudSynchRunning() const { return false; }
    // Redraws the period shown (new short texts of categories and the like).
    virtual void ActualiseDate() { }
};

// The journal editor's entry points (modal). Times in 1/10000 hour; Finish 0
// is midnight at the end of the day; WorkCt -1 is no category.
class IJournalEditor {
public:
    virtual ~IJournalEditor() = default;
    virtual void New(int persId) = 0;
    virtual void NewCalendar(int persId, int date, int start, int finish) = 0;
    virtual void Mutate(int persId, int date, int start, int finish, const QString& text, int costPs, int workCt) = 0;
};

} // namespace hl
