#pragma once
// Fakes used by the data-module tests: a recording main window and settings.

#include "core/controlif.h"
#include "core/mainwindowif.h"

#include <QStringList>

namespace hl::test {

class TRecordingMainWindow : public IMainWindow {
public:
    int FirstDay() const override { First++; return FirstDayValue; }
    int StartDay() const override { return FirstDayValue; }
    int LastDay() const override { return LastDayValue; }
    void ActualiseDate() override { Calls << "ActualiseDate"; }
    void JournalUpdated() override { Calls << "JournalUpdated"; }
    void ExpenseUpdated() override { Calls << "ExpenseUpdated"; }
    void ReloadCostTree() override { Calls << "ReloadCostTree"; }
    bool ReloadTreeView(int, int, const QString&, int) override
    {
        Calls << "ReloadTreeView";
        return false;
    }
    void ActualiseCostPos() override { Calls << "ActualiseCostPos"; }
    void ActualisePersPos() override { Calls << "ActualisePersPos"; }
    void ChangedTimeFormat() override { Calls << "ChangedTimeFormat"; }
    void ToolBarMenuResize() override { Calls << "ToolBarMenuResize"; }
    void RedrawCalendarViews() override { Calls << "RedrawCalendarViews"; }
    void SetCaption(const QString& caption) override { Calls << "SetCaption:" + caption; }

    int FirstDayValue = 46000;
    int LastDayValue = 46030;
    mutable int First = 0;
    QStringList Calls;
};

class TCountingSettings : public ISettingsReload {
public:
    void LoadIni() override { ++Loads; }
    int Loads = 0;
};

class TRecordingDelayed : public IDelayedGUIUpdate {
public:
    void DelayedGUIUpdate(TDelayedGUIUpdateSet updates) override { Marked |= updates; ++Calls; }
    TDelayedGUIUpdateSet Marked = 0;
    int Calls = 0;
};

} // namespace hl::test
