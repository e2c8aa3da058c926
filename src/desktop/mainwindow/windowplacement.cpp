#include "desktop/mainwindow/windowplacement.h"

#include <algorithm>

namespace hl {

namespace {

    qint64 Area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

    // The start that keeps a span of `length` inside [lo, lo + room).
    int Clamp(int start, int length, int lo, int room) { return std::clamp(start, lo, lo + std::max(0, room - length)); }

} // namespace

std::optional<QRect> FitWindowRect(
    const QRect& stored, const std::vector<TScreenArea>& screens, const QMargins& frame, const QSize& minimum)
{
    if (stored.width() <= 0 || stored.height() <= 0)
        return std::nullopt;
    const QRect outer = stored.marginsAdded(frame);
    const TScreenArea* best = nullptr;
    qint64 bestArea = 0;
    for (const TScreenArea& s : screens) {
        const qint64 a = Area(outer.intersected(s.Geometry));
        if (a > bestArea) {
            bestArea = a;
            best = &s;
        }
    }
    if (!best)
        return std::nullopt;
    const QRect avail = best->Available.isEmpty() ? best->Geometry : best->Available;
    // Shrink to the free area first, but never below the window's minimum
    // (a screen smaller than that keeps the top-left corner in view).
    const int w = std::max(std::min(outer.width(), avail.width()), minimum.width() + frame.left() + frame.right());
    const int h = std::max(std::min(outer.height(), avail.height()), minimum.height() + frame.top() + frame.bottom());
    const QRect placed(
        Clamp(outer.left(), w, avail.left(), avail.width()), Clamp(outer.top(), h, avail.top(), avail.height()), w, h);
    return placed.marginsRemoved(frame);
}

} // namespace hl
