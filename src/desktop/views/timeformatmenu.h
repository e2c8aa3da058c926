#pragma once
// "Copy to clipboard" and the "Time format" submenu, shared by the context
// menus of the entry grids and of the working-hours view.

#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace hl {

namespace TimeFormatMenuTexts {
    inline const QString CopyToClipboard = QStringLiteral("Copy to clipboard");
    inline const QString TimeFormat = QStringLiteral("Time format");
    inline const QString HourMinutes = QStringLiteral("Hour:Minutes");
    inline const QString HourHundredth = QStringLiteral("Hour.Hundredth of Hour");
} // namespace TimeFormatMenuTexts

// The time-format choice and its switch, handed in by the main window.
struct TTimeFormatHooks {
    std::function<bool()> Industrial;
    std::function<void(bool)> SetIndustrial;
};

struct TCopyTimeFormatItems {
    QAction* Copy = nullptr;
    QAction* HourMinutes = nullptr;
    QAction* HourHundredth = nullptr;
};

// Appends both to the menu. The copy item starts disabled and runs `copy`
// when it is set. Each time the menu opens the choice is checked from
// hooks.Industrial, or from `fallback` while that is not set; a pick goes to
// hooks.SetIndustrial when set. `copy` and `hooks` are read when used, so
// they must live as long as the menu.
TCopyTimeFormatItems AddCopyAndTimeFormat(
    QMenu* menu, const std::function<void()>& copy, const TTimeFormatHooks& hooks, std::function<bool()> fallback);

} // namespace hl
