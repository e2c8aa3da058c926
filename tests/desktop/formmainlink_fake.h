/*
 * Stands in for the main window behind IFormMainLink so an editor can run without one. The period
 * queries give fixed answers, and public fields set the key, the person and which pages count as
 * shown. Counters and a status list record what the editor asked the window to do.
 */
#pragma once
// The main window as the editors see it.

#include "desktop/mainwindow/formmainlink.h"

#include <QStringList>

namespace hl::test {

// The subtraction only clears those four bits because the first term has all of bits 0 to 26 set,
// so the result is 0x7C3FFFF.
inline constexpr std::uint32_t kAllRights = (1u << 27) - 1 - (0xFu << 18); // bits 18 to 21 withhold

class TFakeFormMain : public IFormMainLink {
public:
    std::uint32_t KeyLevel() const override { return Key; }
    int PersonID() const override { return Person; }
    TPeriodMode Mode() const override { return _Week; }
    int FirstDay() const override { return 0; }
    int StartDay() const override { return 0; }
    int LastDay() const override { return 0; }
    int NoWeek() const override { return 0; }
    void GotoDay(int) override { }
    void ShowErrorStatus(const QString& text) override { Status << text; }
    void ShowHoverStatus(int, const QString&) override { }
    bool CalendarShown() const override { return Calendar; }
    bool CostPageShown() const override { return CostPage; }
    bool PersPageShown() const override { return PersPage; }
    void ActualiseCostPos() override { ++CostPosCalls; }
    void ActualisePersPos() override { ++PersPosCalls; }
    void DrawCalendar() override { ++DrawCalls; }
    void CancelHint() override { ++HintCancels; }
    QWidget* Window() override { return nullptr; }

    std::uint32_t Key = kAllRights;
    int Person = 2;
    bool Calendar = true;
    bool CostPage = false;
    bool PersPage = true;
    // Each counter grows by one per call of its method, so a test can read how often the editor
    // asked for a refresh, redraw or hint cancel.
    int CostPosCalls = 0;
    int PersPosCalls = 0;
    int DrawCalls = 0;
    int HintCancels = 0;
    QStringList Status;
};

} // namespace hl::test
