#pragma once
// The main window as the data module sees it. The desktop program implements
// it; tests use a recording fake.

#include <QString>

namespace hl {

enum TPeriodMode { _Day, _Week, _Month, _Year };

class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    // The period shown: first day, the day the view starts at, and the last
    // day (inclusive); day numbers.
    virtual int FirstDay() const = 0;
    virtual int StartDay() const = 0;
    virtual int LastDay() const = 0;

    virtual void ActualiseDate() = 0;
    virtual void JournalUpdated() = 0;
    virtual void ExpenseUpdated() = 0;
    virtual void ReloadCostTree() = 0;
    // One cost-centre node updated in place (name, images by attribute);
    // true asks the caller to reload the whole tree.
    virtual bool ReloadTreeView(int costId, int costGroupId, const QString& costName, int attribute) = 0;
    virtual void ActualiseCostPos() = 0;
    virtual void ActualisePersPos() = 0;
    virtual void ChangedTimeFormat() = 0;
    virtual void ToolBarMenuResize() = 0;

    // Redraw the working-hours and calendar views (after a received settings change).
    virtual void RedrawCalendarViews() { }
    // The window caption (set to the program name after a database check).
    virtual void SetCaption(const QString& caption) { (void)caption; }
};

} // namespace hl
