#pragma once
// Where a stored window comes back: on the screen it overlaps most, moved
// (and if need be shrunk) into that screen's free area, so neither its title
// bar nor its edges land where the user cannot reach them.

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace hl {

struct TScreenArea {
    QRect Geometry;  // the whole screen
    QRect Available; // without panels and docks
};

// The client rectangle to restore, or nothing when the stored one meets no
// screen (a monitor no longer there) or has no area. `frame` is the window
// frame around the client rectangle; `minimum` the window's minimum size.
std::optional<QRect> FitWindowRect(
    const QRect& stored, const std::vector<TScreenArea>& screens, const QMargins& frame, const QSize& minimum);

} // namespace hl
