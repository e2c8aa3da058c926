/*
 * Adds a disabled copy action and an exclusive two-choice time-format submenu to a context menu.
 * The actions call the caller's callbacks only when they fire, and the check marks are refreshed
 * from those callbacks only when the menu opens.
 */
#include "desktop/views/timeformatmenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace hl {

TCopyTimeFormatItems AddCopyAndTimeFormat(
    QMenu* menu, const std::function<void()>& copy, const TTimeFormatHooks& hooks, std::function<bool()> fallback)
{
    TCopyTimeFormatItems items;
    items.Copy = menu->addAction(TimeFormatMenuTexts::CopyToClipboard);
    items.Copy->setEnabled(false);
    QObject::connect(items.Copy, &QAction::triggered, menu, [&copy] {
        if (copy)
            copy();
    });
    QMenu* format = menu->addMenu(TimeFormatMenuTexts::TimeFormat);
    // The group makes the two checkable actions exclusive, and with the menu as its parent it is
    // freed together with the menu.
    auto* group = new QActionGroup(menu);
    QAction* minutes = format->addAction(TimeFormatMenuTexts::HourMinutes);
    QAction* hundredth = format->addAction(TimeFormatMenuTexts::HourHundredth);
    for (QAction* a : { minutes, hundredth }) {
        a->setCheckable(true);
        group->addAction(a);
        // Only the hundredth action reports true, so picking minutes sends SetIndustrial(false).
        QObject::connect(a, &QAction::triggered, menu, [&hooks, a, hundredth] {
            if (hooks.SetIndustrial)
                hooks.SetIndustrial(a == hundredth);
        });
    }
    // The fallback is moved into the connection and owned by it, and it is asked only while
    // hooks.Industrial is empty.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&hooks, fallback = std::move(fallback), minutes, hundredth] {
        const bool industrial = hooks.Industrial ? hooks.Industrial() : fallback();
        minutes->setChecked(!industrial);
        hundredth->setChecked(industrial);
    });
    items.HourMinutes = minutes;
    items.HourHundredth = hundredth;
    return items;
}

} // namespace hl
