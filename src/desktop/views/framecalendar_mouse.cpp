// The calendar under the mouse: hover texts, dragging entries to move, copy
// or resize them, new entries drawn with the mouse, and the changes they make.
#include "desktop/views/framecalendar.h"

#include "core/appident.h"
#include "core/clock.h"
#include "core/datastores.h"
#include "core/encodings.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/views/period.h"

#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <utility>

namespace hl {

namespace {

    // Hover panel 1 of the main window's status bar.
    constexpr int kCostPanelWidth = 200;
    // A press and release at most this far apart (horizontal plus vertical)
    // is a click.
    constexpr int kClickDistance = 6;

    // The inverse of units: 120000 units give 0.5 day, for TimeOfDayToStr.
    TDateTime DayFraction(int units) { return static_cast<double>(units) / kUnitsPerDay; }

    // A shift or change in 1/10000 hour as h:mm.
    QString DurationText(int units)
    {
        // The sign is dropped, and callers add "-" themselves. With 10000 units per hour, 15000
        // units give 90 minutes, shown as "1:30".
        const int minutes = static_cast<int>(Round(std::abs(units) * 60.0 / kUnitsPerHour));
        return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }

    TBox WithBottomEdge(TBox box)
    {
        // Extends the box one pixel down for the rubber band; drops at the same place then still
        // differ from the entry's own box.
        ++box.Bottom;
        return box;
    }

} // namespace

// ---------------------------------------------------------------- hover

void TFrameCalendar::SetCursorKind(TCursorKind kind)
{
    // The current kind is cached so repeated mouse moves don't call setCursor each time. ckNoDrop
    // and ckNo share a cursor but stay distinct kinds for CtrlPressKey.
    if (kind == fCursor)
        return;
    fCursor = kind;
    switch (kind) {
    case ckArrow:
        setCursor(Qt::ArrowCursor);
        break;
    case ckSize:
        setCursor(Qt::SizeVerCursor);
        break;
    case ckDrag:
        setCursor(Qt::DragMoveCursor);
        break;
    case ckCopy:
        setCursor(Qt::DragCopyCursor);
        break;
    case ckNoDrop:
    case ckNo:
        setCursor(Qt::ForbiddenCursor);
        break;
    }
}

void TFrameCalendar::SetBand(const TBox& band, int style)
{
    // An unchanged band causes no repaint. Otherwise the old and the new rectangle, each grown by
    // a pixel, are invalidated: the old band is erased and the new one drawn. A null box means no
    // band.
    if (band == fLastRect && style == fLastBS)
        return;
    if (!fLastRect.IsNull())
        update(BandRect(fLastRect).adjusted(-1, -1, 1, 1));
    fLastRect = band;
    fLastBS = style;
    if (!fLastRect.IsNull())
        update(BandRect(fLastRect).adjusted(-1, -1, 1, 1));
}

QString TFrameCalendar::ShortenedCostName(const TBrowser& e) const
{
    QString text = e.CostName;
    // With long cost names, the full path from the cost tree is used; if that lookup throws, the
    // entry's own name is kept.
    if (fStores.Settings().UseLongCName) {
        try {
            text = fStores.CostTree().GetCostPosFullPath(e.CId);
        } catch (const std::exception&) {
            // The name from the entry's own row serves.
        }
    }
    const QFontMetrics fm(font());
    // The panel leaves 184 px for the text. k scales the character count by room over the width of
    // ".."+text. A 40-character text 240 px wide gives k = 30, so ".." is followed by the last 31
    // characters.
    const int room = kCostPanelWidth - 16;
    if (fm.horizontalAdvance(text) > room) {
        const int k = static_cast<int>(
            Trunc(static_cast<double>(text.length()) * room / fm.horizontalAdvance(QStringLiteral("..") + text)));
        text = QStringLiteral("..") + text.right(k + 1);
    }
    return text;
}

void TFrameCalendar::ShowFoundHint()
{
    // The caller must have set fFound to a valid index from a hit test.
    const TBrowser& e = fBrowser[static_cast<size_t>(fFound)];
    QString times = TimeOfDayToStr(DayFraction(e.STime)) + QStringLiteral(" - ") + TimeOfDayToStr(DayFraction(e.ETime))
        + QStringLiteral(" : ") + e.Text;
    // The year view puts the entry's day and month in front of its times.
    if (fGeo.YearView())
        times = QLocale().toString(DayNoToQDate(e.ADate), QStringLiteral("dd.MMM")) + QLatin1Char(' ') + times;
    fFormMain.ShowHoverStatus(1, ShortenedCostName(e));
    fFormMain.ShowHoverStatus(2, e.Pers);
    fFormMain.ShowHoverStatus(3, times);
    // An empty text takes the status bar out of simple-text mode, so the three hover panels show.
    Q_EMIT SimpleStatusText(QString());
    setToolTip(e.Text);
}

void TFrameCalendar::Hover(const QPoint& pos)
{
    // With no entries loaded there is nothing to hit, and the hover state is left as it is.
    if (fBrowser.empty())
        return;
    const int found = TCalendarGeometry::HitTest(fAreas, pos);
    // Edges count only outside the year view, because drags start only there. The cursor updates
    // on every move, but the hint changes only when the entry under the mouse changes.
    const bool onEdge = found >= 0 && !fGeo.YearView()
        && TCalendarGeometry::EdgeAt(fAreas[static_cast<size_t>(found)], pos.y()) != TCalendarGeometry::edNone;
    SetCursorKind(onEdge ? ckSize : ckArrow);
    if (found == fFound)
        return;
    fFound = found;
    if (fFound >= 0)
        ShowFoundHint();
    else
        CancelHint();
}

// ---------------------------------------------------------------- drag targets

TFrameCalendar::TDragTarget TFrameCalendar::ShiftTarget(const QPoint& pos, bool ctrl) const
{
    // By default the target is an invalid no-drop. This holds outside a time area and over another
    // entry; over the dragged entry itself a drop is allowed.
    TDragTarget t;
    const TBrowser& e = fBrowser[static_cast<size_t>(fDragIndex)];
    int col = 0;
    int row = 0;
    t.Cursor = ckNoDrop;
    if (!fGeo.TimeAreaAt(pos, col, row))
        return t;
    const int hit = TCalendarGeometry::HitTest(fAreas, pos);
    if (hit >= 0 && hit != fDragIndex)
        return t;
    t.Cursor = ctrl ? ckCopy : ckDrag;
    t.Valid = true;
    // Day cells are indexed as col + 7 * row. Moving from col 2 row 0 to col 4 row 1 gives 11 - 2
    // = 9 days later with the same times. Within the same cell, only the time moves, by whole
    // intervals of the vertical distance since the press.
    const int dayIndex = col + 7 * row;
    const int fromIndex = e.Col + 7 * e.Row;
    QString by;
    if (dayIndex == fromIndex) {
        const int shift = fGeo.IntervalUnits(fGeo.ShiftIntervals(pos.y() - fDragY));
        t.Date = e.ADate;
        t.Start = e.STime + shift;
        t.End = e.ETime + shift;
        // Kept inside the day with its duration.
        if (t.Start < 0) {
            t.End -= t.Start;
            t.Start = 0;
        }
        if (t.End > kUnitsPerDay) {
            t.Start -= t.End - kUnitsPerDay;
            t.End = kUnitsPerDay;
        }
        // The shift is measured after clamping, so the status shows how far the entry really
        // moves.
        const int moved = t.Start - e.STime;
        if (moved != 0)
            by = QStringLiteral("by ") + (moved < 0 ? QStringLiteral("-") : QString()) + DurationText(moved);
    } else {
        const int days = dayIndex - fromIndex;
        t.Date = e.ADate + days;
        t.Start = e.STime;
        t.End = e.ETime;
        by = QStringLiteral("by %1 day(s)").arg(days);
    }
    t.Band = WithBottomEdge(fGeo.EntryBox(col, row, PersonColumn(e.PId), t.Start, t.End));
    t.BandStyle = e.Style;
    t.Status = (ctrl ? calendartexts::CopyEntry : calendartexts::MoveEntry) + by;
    return t;
}

TFrameCalendar::TDragTarget TFrameCalendar::SizeTarget(const QPoint& pos) const
{
    TDragTarget t;
    const TBrowser& e = fBrowser[static_cast<size_t>(fDragIndex)];
    // Resizing stays within the entry's own day cell. The pointer must be over the entry itself,
    // or past the edge on free space.
    const bool top = fDragMode == _SizeTop;
    int col = 0;
    int row = 0;
    t.Cursor = ckNo;
    if (!fGeo.TimeAreaAt(pos, col, row) || col != e.Col || row != e.Row)
        return t;
    const int edgeY = top ? e.Area.Top : e.Area.Bottom;
    const int outward = top ? edgeY - pos.y() : pos.y() - edgeY;
    const int hit = TCalendarGeometry::HitTest(fAreas, pos);
    if (!(hit == fDragIndex || (outward > 0 && hit < 0)))
        return t;
    // Both the start and the end add steps. The entry therefore grows when steps is negative at
    // the top and positive at the bottom; change turns this into growth for the status. A zero
    // change leaves the status empty.
    const int steps = fGeo.EdgeIntervals(edgeY, pos.y());
    const int change = top ? -steps : steps; // intervals the entry grows by
    t.Cursor = ckSize;
    t.Valid = true;
    t.Date = e.ADate;
    t.Start = e.STime;
    t.End = e.ETime;
    if (top)
        t.Start = std::max(0, e.STime + fGeo.IntervalUnits(steps));
    else
        t.End = std::min(kUnitsPerDay, e.ETime + fGeo.IntervalUnits(steps));
    t.Band = WithBottomEdge(fGeo.EntryBox(col, row, PersonColumn(e.PId), t.Start, t.End));
    t.BandStyle = e.Style;
    if (change > 0)
        t.Status = calendartexts::IncreaseEntryBy + DurationText(fGeo.IntervalUnits(change));
    else if (change < 0)
        t.Status = calendartexts::DecreaseEntryBy + DurationText(fGeo.IntervalUnits(change));
    return t;
}

TFrameCalendar::TDragTarget TFrameCalendar::NewTarget(const QPoint& pos) const
{
    TDragTarget t;
    // A new entry needs the pointer in the cell the drag began in and off every entry. Both ends
    // are clamped to morning and evening and swapped, so an upward drag works too.
    t.Cursor = ckArrow;
    int col = 0;
    int row = 0;
    if (!fGeo.TimeAreaAt(pos, col, row) || col != fNewCol || row != fNewRow
        || TCalendarGeometry::HitTest(fAreas, pos) >= 0)
        return t;
    const int y0 = fGeo.RowY(row);
    int a = std::clamp(fGeo.TimeAtOffset(fDragY - y0), fGeo.MorningTime, fGeo.EveningTime);
    int b = std::clamp(fGeo.TimeAtOffset(pos.y() - y0), fGeo.MorningTime, fGeo.EveningTime);
    if (a > b)
        std::swap(a, b);
    t.Valid = true;
    t.Date = fStartDay + col + 7 * row;
    t.Start = a;
    t.End = b;
    // The band goes in the user's own column, with that person's style, because FinishNew creates
    // the entry for that person.
    t.Band = WithBottomEdge(fGeo.EntryBox(col, row, OwnColumn(), a, b));
    const int own = fFormMain.PersonID();
    t.BandStyle = fStores.Master().PersStyle(own);
    t.Status = calendartexts::NewEntryFromTo.arg(TimeOfDayToStr(DayFraction(a)), TimeOfDayToStr(DayFraction(b)));
    return t;
}

void TFrameCalendar::DragFeedback(const QPoint& pos, bool ctrl)
{
    TDragTarget t;
    // An invalid target clears the band but leaves the last status text standing.
    switch (fDragMode) {
    case _Shift:
        t = ShiftTarget(pos, ctrl);
        break;
    case _SizeTop:
    case _SizeBottom:
        t = SizeTarget(pos);
        break;
    case _New:
        t = NewTarget(pos);
        break;
    case _Off:
        return;
    }
    SetCursorKind(t.Cursor);
    SetBand(t.Valid ? t.Band : TBox {}, t.BandStyle);
    if (t.Valid)
        Q_EMIT SimpleStatusText(t.Status);
}

void TFrameCalendar::CtrlPressKey(bool pressed)
{
    // fCtrl is read by later moves. The cursor toggles only while a shift drag points at a valid
    // drop, not while it shows no-drop.
    fCtrl = pressed;
    if (fDragMode == _Shift && (fCursor == ckDrag || fCursor == ckCopy))
        SetCursorKind(pressed ? ckCopy : ckDrag);
}

// ---------------------------------------------------------------- mouse

void TFrameCalendar::mousePressEvent(QMouseEvent* event)
{
    // In the year view, and for other buttons, only the press position is kept; the year view's
    // release needs it to detect a click.
    setToolTip(QString());
    const QPoint pos = event->position().toPoint();
    fDownPos = pos;
    if (fGeo.YearView() || event->button() != Qt::LeftButton)
        return;
    // The edge under the press decides between resizing at the top, resizing at the bottom, or
    // shifting. fDragY keeps the press height for the shift offset.
    fFound = TCalendarGeometry::HitTest(fAreas, pos);
    if (fFound >= 0) {
        SetBand({}, 0);
        fDragIndex = fFound;
        fDragY = pos.y();
        switch (TCalendarGeometry::EdgeAt(fAreas[static_cast<size_t>(fFound)], pos.y())) {
        case TCalendarGeometry::edTop:
            fDragMode = _SizeTop;
            break;
        case TCalendarGeometry::edBottom:
            fDragMode = _SizeBottom;
            break;
        case TCalendarGeometry::edNone:
            fDragMode = _Shift;
            break;
        }
        return;
    }
    // A new entry starts only in the time area of a day of the period.
    int col = 0;
    int row = 0;
    if (!fGeo.TimeAreaAt(pos, col, row))
        return;
    // Month rows also hold days of the neighbouring months; those lie outside [fFirstDay,
    // fLastDay) and start nothing.
    const int day = fStartDay + col + 7 * row;
    if (day < fFirstDay || day >= fLastDay)
        return;
    // The hit test uses the user's own column at the press height, because the new entry goes
    // there whichever column was clicked.
    const QPoint own(fGeo.PersonColumnCentre(col, OwnColumn()), pos.y());
    if (TCalendarGeometry::HitTest(fAreas, own) >= 0) {
        fFormMain.ShowErrorStatus(calendartexts::TimeSpaceOccupied);
        return;
    }
    fDragMode = _New;
    SetBand({}, 0);
    // The start is snapped down to the interval grid; NewTarget and FinishNew measure from it.
    fDragY = fGeo.SnapDown(pos.y());
    fNewCol = col;
    fNewRow = row;
}

void TFrameCalendar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Without a drag the mouse only hovers. During a drag, Ctrl counts if it was reported by
    // CtrlPressKey or by the event's own modifiers.
    if (fDragMode == _Off)
        Hover(pos);
    else
        DragFeedback(pos, fCtrl || event->modifiers().testFlag(Qt::ControlModifier));
}

void TFrameCalendar::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton)
        return;
    if (fGeo.YearView()) {
        // In the year view, a click within 6 px opens that day in the main window.
        if (MouseDistance(pos, fDownPos) <= kClickDistance)
            YearClick(pos);
        return;
    }
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    // A release within the click distance opens the entry under the pointer. On free space this
    // shows "No entry selected", whatever the drag mode was.
    const bool moved = MouseDistance(pos, fDownPos) > kClickDistance;
    // The mode is reset before the change is made, so the DrawCalendar inside MoveEntry doesn't
    // treat it as a drag in progress.
    const TDragMode mode = std::exchange(fDragMode, _Off);
    SetBand({}, 0);
    if (fFound >= 0 && static_cast<size_t>(fFound) < fBrowser.size())
        setToolTip(fBrowser[static_cast<size_t>(fFound)].Text);

    if (!moved) {
        EditEntry();
    } else if (mode == _Shift || mode == _SizeTop || mode == _SizeBottom) {
        // The targets read fDragMode, so it is briefly restored and the release position is
        // evaluated as the last move would be.
        fDragMode = mode; // the targets read the mode
        const TDragTarget t = mode == _Shift ? ShiftTarget(pos, ctrl) : SizeTarget(pos);
        fDragMode = _Off;
        // This is a copy, not a reference, because MoveEntry's DrawCalendar rebuilds fBrowser.
        const TBrowser e = fBrowser[static_cast<size_t>(fDragIndex)];
        // Dropping at the same date and times changes nothing.
        const bool changed = t.Date != e.ADate || t.Start != e.STime || t.End != e.ETime;
        if (t.Valid && changed && MayChange(e, t.Date)) {
            if (mode == _Shift)
                MoveEntry(e, !ctrl, t.Date, t.Start, t.End);
            else
                ResizeEntry(e, t.Start, t.End);
        }
    } else if (mode == _New) {
        FinishNew(pos);
    }
    SetCursorKind(ckArrow);
    Q_EMIT SimpleStatusText(QString());
}

void TFrameCalendar::YearClick(const QPoint& pos)
{
    int day = 0;
    int month = 0;
    // The year comes from the period's start day. Invalid cells such as 30 February are ignored.
    if (!fGeo.YearDayAt(pos, day, month))
        return;
    const int year = DayNoToQDate(fStartDay).year();
    if (!QDate::isValid(year, month, day))
        return;
    fFormMain.GotoDay(DateToDayNo(QDate(year, month, day)));
}

void TFrameCalendar::FinishNew(const QPoint& pos)
{
    const int y0 = fGeo.RowY(fNewRow);
    const int row = fGeo.RowAt(pos.y());
    int start = fGeo.TimeAtOffset(fDragY - y0);
    // A release in an earlier row means the morning time and a later row the evening time; in the
    // same row the time is read at the pointer.
    int end = row < fNewRow ? fGeo.MorningTime : row > fNewRow ? fGeo.EveningTime : fGeo.TimeAtOffset(pos.y() - y0);
    if (start > end)
        std::swap(start, end);
    start = std::clamp(start, fGeo.MorningTime, fGeo.EveningTime);
    end = std::clamp(end, fGeo.MorningTime, fGeo.EveningTime);
    // One interval, less a second of tolerance.
    if (end - start < fGeo.IntervalUnits(1) - kUnitsPerHour / 3600) {
        setToolTip(QString());
        return;
    }
    // An end of 240000 is passed as 0, the same midnight encoding the loader maps back.
    fFormEdit.NewCalendar(fFormMain.PersonID(), fStartDay + fNewCol + 7 * fNewRow, start, end % kUnitsPerDay);
}

// ---------------------------------------------------------------- changes

bool TFrameCalendar::MayChange(const TBrowser& e, int newDate)
{
    // A foreign entry needs rtChangeAll. When old entries are locked, both the entry's current
    // date and its target date are checked.
    if (!fFormMain.Has(rtChangeAll) && e.PId != fFormMain.PersonID()) {
        fFormMain.ShowErrorStatus(calendartexts::NoPermission);
        return false;
    }
    if (fFormMain.Has(rtLockOldEntries)) {
        const int today = fClock.Today();
        if (IsBlockedOldEntry(e.ADate, today) || IsBlockedOldEntry(newDate, today)) {
            fFormMain.ShowErrorStatus(calendartexts::BlockedOldEntry);
            return false;
        }
    }
    return true;
}

void TFrameCalendar::EditEntry()
{
    // A click outside any entry leaves fFound at -1 and lands here.
    if (fFound < 0 || static_cast<size_t>(fFound) >= fBrowser.size()) {
        fFormMain.ShowErrorStatus(calendartexts::NoEntrySelected);
        return;
    }
    const TBrowser e = fBrowser[static_cast<size_t>(fFound)];
    if (!fFormMain.Has(rtChangeAll) && e.PId != fFormMain.PersonID()) {
        fFormMain.ShowErrorStatus(calendartexts::NoPermission);
        return;
    }
    // A midnight end goes back to 0, as stored.
    fFormEdit.Mutate(e.PId, e.ADate, e.STime, e.ETime % kUnitsPerDay, e.Text, e.CId, e.WId);
}

bool TFrameCalendar::OccupiedWithout(const TBrowser& e, int date, int start, int end)
{
    // The entry itself is the only one that may not count; a person has one
    // entry per day and start.
    return fStores.Journal().SearchJournal(date, start, end, e.PId, false, date == e.ADate ? e.STime : -1);
}

void TFrameCalendar::MoveEntry(const TBrowser& e, bool moving, int newDate, int newStart, int newEnd)
{
    // The duration is kept when the entry would leave its day.
    if (newStart < 0) {
        newEnd -= newStart;
        newStart = 0;
    }
    if (newEnd > kUnitsPerDay) {
        newStart -= newEnd - kUnitsPerDay;
        newEnd = kUnitsPerDay;
    }
    if (newEnd <= newStart)
        return;
    TJournalStore& journal = fStores.Journal();
    const QString user = fStores.DataMain().CurrentUserName();
    try {
        // A copy keeps the original entry, so the original must count as occupying its time.
        const bool occupied = moving ? OccupiedWithout(e, newDate, newStart, newEnd)
                                     : journal.SearchJournal(newDate, newStart, newEnd, e.PId, false);
        if (occupied) {
            fFormMain.ShowErrorStatus(calendartexts::TimeSpaceOccupied);
        } else {
            if (moving)
                journal.ReplaceInJournal(e.PId, e.ADate, e.STime, e.PId, e.CId, newDate, newStart, newEnd, e.Text, user,
                    e.WId, uaCloudSynch);
            else
                journal.InsertInJournal(e.PId, e.CId, newDate, newStart, newEnd, e.Text, user, e.WId, uaCloudSynch);
            // The reload follows only a successful change, while the journal is refreshed in both
            // cases. A thrown error goes to the status bar.
            DrawCalendar();
        }
        journal.RefreshJournal();
    } catch (const std::exception& ex) {
        fFormMain.ShowErrorStatus(QString::fromUtf8(ex.what()));
    }
}

void TFrameCalendar::ResizeEntry(const TBrowser& e, int newStart, int newEnd)
{
    // Resizing is a move on the same date. The replacement is keyed by the entry's old start, so
    // the own-entry exclusion in OccupiedWithout applies.
    MoveEntry(e, true, e.ADate, std::max(0, newStart), std::min(kUnitsPerDay, newEnd));
}

} // namespace hl
