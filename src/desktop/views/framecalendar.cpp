#include "desktop/views/framecalendar.h"

#include "core/appident.h"
#include "core/clock.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/encodings.h"
#include "desktop/mainwindow/formmainlink.h"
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

    const QColor kWorkDay(255, 255, 255);
    const QColor kWorkDayFuture(255, 192, 192);
    const QColor kFreeDay(160, 160, 160);
    const QColor kFreeDayFuture(192, 160, 160);
    const QColor kCellShadow(128, 128, 128);
    const QColor kHourLine(176, 176, 176);
    const QColor kHourLineFuture(255, 176, 176);
    const QColor kLabelShade(80, 80, 80);
    const QColor kBandHatch(192, 192, 192);

    int Units(TDateTime time) { return static_cast<int>(Round(time * kUnitsPerDay)); }
    TDateTime DayFraction(int units) { return static_cast<double>(units) / kUnitsPerDay; }

    // A shift or change in 1/10000 hour as h:mm.
    QString DurationText(int units)
    {
        const int minutes = static_cast<int>(Round(std::abs(units) * 60.0 / kUnitsPerHour));
        return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }

    TBox WithBottomEdge(TBox box)
    {
        ++box.Bottom;
        return box;
    }

    // Label text as the calendar writes it: the text in its colour over the
    // same text in dark grey one pixel up and left.
    void EmbossedText(QPainter& p, const QRect& box, int flags, const QString& text, const QColor& colour)
    {
        p.setPen(kLabelShade);
        p.drawText(box.translated(-1, -1), flags, text);
        p.setPen(colour);
        p.drawText(box, flags, text);
    }

    constexpr int kTextBox = 1000;
    QRect RightOf(int x, int yCentre) { return QRect(x, yCentre - kTextBox / 2, kTextBox, kTextBox); }
    QRect LeftOf(int x, int yCentre) { return QRect(x - kTextBox, yCentre - kTextBox / 2, kTextBox, kTextBox); }
    QRect Above(int xCentre, int bottom)
    {
        return QRect(xCentre - kTextBox / 2, bottom - kTextBox, kTextBox, kTextBox);
    }
    QRect Below(int xCentre, int top) { return QRect(xCentre - kTextBox / 2, top, kTextBox, kTextBox); }

    // Asks the journal store a question as if one entry were gone: the entry
    // is deleted inside a savepoint that is always rolled back.
    class TRolledBack {
    public:
        explicit TRolledBack(TDatabase& db)
            : fDb(db)
        {
            fDb.execScript(QStringLiteral("SAVEPOINT CalendarProbe"));
        }
        ~TRolledBack()
        {
            try {
                fDb.execScript(QStringLiteral("ROLLBACK TO CalendarProbe"));
                fDb.execScript(QStringLiteral("RELEASE CalendarProbe"));
            } catch (...) {
                // A failed statement may already have ended the transaction.
            }
        }
        TRolledBack(const TRolledBack&) = delete;
        TRolledBack& operator=(const TRolledBack&) = delete;

    private:
        TDatabase& fDb;
    };

} // namespace

TFrameCalendar::TFrameCalendar(
    TDataStores& stores, IFormMainLink& formMain, IJournalEditor& formEdit, const IClock& clock, QWidget* parent)
    : QWidget(parent)
    , fStores(stores)
    , fFormMain(formMain)
    , fFormEdit(formEdit)
    , fClock(clock)
{
    setObjectName(QStringLiteral("FrameCalendar"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    fTimeFormatChars = static_cast<int>(QLocale().timeFormat(QLocale::ShortFormat).length());
    // 16 pixels at the 120 dpi the calendar was designed for.
    fFont = font();
    fFont.setPixelSize(std::max(1, static_cast<int>(Round(12.8 * logicalDpiY() / 96.0))));
    setFont(fFont);
}

// ---------------------------------------------------------------- loading and layout

void TFrameCalendar::TakePeriod()
{
    fFirstDay = fFormMain.FirstDay();
    fStartDay = fFormMain.StartDay();
    fLastDay = fFormMain.LastDay();
    switch (fFormMain.Mode()) {
    case _Day:
        fPeriodRows = 0;
        break;
    case _Week:
        fPeriodRows = 1;
        break;
    case _Month:
        fPeriodRows = std::max(1, (fLastDay - fStartDay + 6) / 7);
        break;
    case _Year:
        fPeriodRows = -1;
        break;
    }
    fCalendarOne = fFormMain.CalendarOne();
}

TCalendarInput TFrameCalendar::LayoutInput(int wi, int he, double largeFontFact) const
{
    const TProgramSettings& settings = fStores.Settings();
    TCalendarInput in;
    in.Width = wi;
    in.Height = he;
    in.LargeFontFact = largeFontFact;
    in.Scale = logicalDpiY() / 96.0;
    in.TimeFormatChars = fTimeFormatChars;
    in.PeriodRows = fPeriodRows;
    in.Hours = settings.GetHours();
    in.Persons = fStores.Master().NoPersonal();
    in.CalendarOne = fCalendarOne;
    in.IntervallDD = settings.IntervallDD;
    in.MorningTime = Units(settings.MorningTime);
    in.EveningTime = Units(settings.EveningTime);
    return in;
}

TCalendarGeometry TFrameCalendar::ResizeCalendar(int wi, int he, double largeFontFact) const
{
    return TCalendarGeometry(LayoutInput(wi, he, largeFontFact));
}

void TFrameCalendar::Relayout()
{
    TProfiler profiler;
    profiler.Start(QStringLiteral("FrameCalendar.Resize"));
    fGeo = ResizeCalendar(width(), height(), 0.0);
    fAreas.clear();
    fAreas.reserve(fBrowser.size());
    for (TBrowser& e : fBrowser) {
        e.Area = fGeo.EntryBox(e.Col, e.Row, PersonColumn(e.PId), e.STime, e.ETime);
        fAreas.push_back(e.Area);
    }
    profiler.Ende();
}

void TFrameCalendar::LoadEntries()
{
    fBrowser.clear();
    QString sql = QStringLiteral(
        "SELECT Journal.PersId, Journal.CostId, Journal.CatId, Journal.ActDate, Journal.StartTime, Journal.EndTime, "
        "Journal.Text, Pers.FirstName, Pers.LastName, Pers.Style, Cost.CostName, Cost.Color "
        "FROM Journal JOIN Pers ON Pers.PersId = Journal.PersId JOIN Cost ON Cost.CostId = Journal.CostId "
        "WHERE (Journal.ActDate >= ?) AND (Journal.ActDate < ?)");
    if (fCalendarOne)
        sql += QStringLiteral(" AND (Journal.PersId = ?)");
    sql += QStringLiteral(" ORDER BY Journal.ActDate, Journal.StartTime, Journal.PersId");
    TStatement st(fStores.DataMain().Db(), sql);
    st.bind(1, fFirstDay).bind(2, fLastDay);
    if (fCalendarOne)
        st.bind(3, fFormMain.PersonID());
    const bool year = fPeriodRows < 0;
    while (st.step()) {
        TBrowser b;
        b.PId = st.integer(0);
        b.CId = st.integer(1);
        b.WId = st.isNull(2) ? -1 : st.integer(2);
        b.ADate = st.integer(3);
        b.STime = st.integer(4) % kUnitsPerDay;
        b.ETime = st.integer(5) == 0 ? kUnitsPerDay : st.integer(5);
        b.Text = st.text(6);
        b.Pers = st.text(7) + QLatin1Char(' ') + st.text(8);
        b.Style = st.integer(9);
        b.CostName = st.text(10);
        b.Colour = StoredColourToRgb(st.integer(11));
        if (year) {
            const QDate d = DayNoToQDate(b.ADate);
            b.Col = d.day() - 1;
            b.Row = d.month() - 1;
        } else {
            fGeo.DayPosition(b.ADate - fStartDay, b.Col, b.Row);
        }
        fBrowser.push_back(std::move(b));
    }
}

int TFrameCalendar::PersonColumn(int persId) const
{
    if (fCalendarOne)
        return 1;
    const int p = fStores.Master().PersPosition(persId);
    return std::clamp(p, 1, std::max(1, fStores.Master().NoPersonal()));
}

int TFrameCalendar::OwnColumn() const { return PersonColumn(fFormMain.PersonID()); }

void TFrameCalendar::DrawCalendar()
{
    // A reload (a change received from elsewhere, say) renumbers the entries:
    // a drag in progress would act on another entry.
    if (fDragMode != _Off) {
        fDragMode = _Off;
        SetBand({}, 0);
        SetCursorKind(ckArrow);
        Q_EMIT SimpleStatusText(QString());
    }
    fCleared = false;
    TakePeriod();
    try {
        LoadEntries();
    } catch (const std::exception& e) {
        fBrowser.clear();
        fFormMain.ShowErrorStatus(QString::fromUtf8(e.what()));
    }
    fFound = -1;
    Relayout();
    update();
}

void TFrameCalendar::ClearCalendar()
{
    fCleared = true;
    update();
}

void TFrameCalendar::CancelHint()
{
    setToolTip(QString());
    for (int panel = 1; panel <= 3; ++panel)
        fFormMain.ShowHoverStatus(panel, QString());
}

void TFrameCalendar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

// ---------------------------------------------------------------- painting

void TFrameCalendar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintCalendar(p, fGeo, true, fFont);
    if (!fLastRect.IsNull())
        PaintBand(p);
}

void TFrameCalendar::PaintCalendar(QPainter& p, const TCalendarGeometry& geo, bool screen, const QFont& font) const
{
    const QColor background = screen ? palette().color(QPalette::Window) : QColor(Qt::white);
    if (fCleared) {
        p.fillRect(QRect(0, 0, geo.Width, geo.Height), palette().color(QPalette::Button));
        return;
    }
    p.fillRect(QRect(0, 0, geo.Width, geo.Height), background);
    p.setFont(font);
    const int f = std::max(1, font.pixelSize());
    if (geo.YearView())
        PaintYearGrid(p, geo, screen, f);
    else
        PaintGrid(p, geo, screen, f);
    PaintEntries(p, geo, screen);
}

void TFrameCalendar::PaintDayCell(
    QPainter& p, const TCalendarGeometry& geo, const TBox& cell, const QDate& day, bool inPeriod, bool screen) const
{
    (void)screen;
    const TProgramSettings& settings = fStores.Settings();
    const int dayNo = DateToDayNo(day);
    const int today = fClock.Today();
    const bool future = dayNo > today && !settings.DisableFuCol;
    QColor fill;
    if (!inPeriod)
        fill = palette().color(QPalette::Button);
    else if (settings.IsWorkDay(day, true))
        fill = future ? kWorkDayFuture : kWorkDay;
    else
        fill = future ? kFreeDayFuture : kFreeDay;

    const int cw = cell.Right - cell.Left;
    const int ch = cell.Bottom - cell.Top;
    p.fillRect(QRect(cell.Left, cell.Top, cw, ch), fill);
    p.setPen(dayNo == today ? QColor(Qt::red) : QColor(Qt::black));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(cell.Left, cell.Top, cw - 1, ch - 1));
    p.fillRect(QRect(cell.Left + 2, cell.Bottom, cw, 2), kCellShadow);
    p.fillRect(QRect(cell.Right, cell.Top + 2, 2, ch), kCellShadow);

    if (!inPeriod || geo.YearView())
        return;
    const QColor line = future ? kHourLineFuture : kHourLine;
    const int inner = static_cast<int>(Trunc(0.95 * geo.w));
    p.setPen(line);
    for (int k = 1; k < geo.Hours; ++k) {
        const int y = cell.Top + static_cast<int>(Trunc(k * geo.h));
        p.drawLine(cell.Left + 3, y, cell.Left + inner - 3, y);
    }
    const int dots = geo.DotsPerHour();
    if (dots == 0)
        return;
    p.setPen(QPen(line, 0, Qt::DotLine));
    for (int k = 0; k < geo.Hours; ++k)
        for (int j = 1; j < dots; ++j) {
            const int y = cell.Top + static_cast<int>(Trunc((k + static_cast<double>(j) / dots) * geo.h));
            p.drawLine(cell.Left + 2, y, cell.Left + inner - 2, y);
        }
}

void TFrameCalendar::PaintGrid(QPainter& p, const TCalendarGeometry& geo, bool screen, int f) const
{
    const bool industrial = fStores.Settings().UseIndustrieMinutes();
    const int today = fClock.Today();
    const QDate start = DayNoToQDate(fStartDay);
    const QLocale locale;
    for (int r = 0; r <= geo.NoWeek; ++r) {
        const int y0 = geo.RowY(r);
        for (int k = 0; k <= geo.Hours; ++k) {
            if (!geo.HourLabelShown(k, f))
                continue;
            const QString text = TimeOfDayToStrFmt(industrial, DayFraction(geo.MorningTime + k * kUnitsPerHour));
            int yc = y0 + static_cast<int>(Trunc(k * geo.h));
            if (k == geo.Hours && geo.h <= f / 4.0)
                yc -= 2;
            EmbossedText(p, LeftOf(geo.LeftX - 10, yc), Qt::AlignRight | Qt::AlignVCenter, text, Qt::white);
            EmbossedText(p, RightOf(geo.Width + f - geo.LeftX, yc), Qt::AlignLeft | Qt::AlignVCenter, text, Qt::white);
        }
        for (int c = 0; c <= geo.NoDay; ++c) {
            const int offset = 7 * r + c;
            const QDate day = start.addDays(offset);
            const int dayNo = fStartDay + offset;
            const int x0 = geo.ColumnX(c);
            const QColor labelColour = dayNo == today ? QColor(Qt::red) : QColor(Qt::white);
            if (geo.w > 20.0 && geo.h > 0.0) {
                const int xc = x0 + static_cast<int>(geo.w / 2.0);
                if (r == 0)
                    EmbossedText(p, Above(xc, geo.TopY - f - 3), Qt::AlignHCenter | Qt::AlignBottom,
                        TPeriod::WeekDayAbbrev(day.dayOfWeek()), labelColour);
                if (geo.w > 45.0 && (r == 0 || 4 * f < geo.hweek))
                    EmbossedText(p, Above(xc, y0), Qt::AlignHCenter | Qt::AlignBottom,
                        locale.toString(day, QLocale::ShortFormat), labelColour);
            }
            PaintDayCell(p, geo, geo.DayCell(c, r), day, dayNo >= fFirstDay && dayNo < fLastDay, screen);
        }
    }
}

void TFrameCalendar::PaintYearGrid(QPainter& p, const TCalendarGeometry& geo, bool screen, int f) const
{
    (void)f;
    const int year = DayNoToQDate(fStartDay).year();
    const QLocale locale;
    const int hd = static_cast<int>(Trunc(geo.hd));
    for (int m = 0; m < 12; ++m) {
        const int y0 = geo.RowY(m);
        const QString name = locale.monthName(m + 1, QLocale::ShortFormat);
        const int top = y0 + hd / 2 - 5;
        EmbossedText(p, QRect(geo.LeftX - 10 - kTextBox, top, kTextBox, kTextBox), Qt::AlignRight | Qt::AlignTop, name,
            Qt::white);
        EmbossedText(p, QRect(geo.Width - geo.LeftX + 15, top, kTextBox, kTextBox), Qt::AlignLeft | Qt::AlignTop, name,
            Qt::white);
        const QDate first(year, m + 1, 1);
        for (int c = 0; c < first.daysInMonth(); ++c)
            PaintDayCell(p, geo, geo.DayCell(c, m), first.addDays(c), true, screen);
    }
    for (int c = 0; c < 31; ++c) {
        const int xc = geo.ColumnX(c) + geo.CellWidth() / 2;
        const QString number = QString::number(c + 1);
        EmbossedText(p, Below(xc, 0), Qt::AlignHCenter | Qt::AlignTop, number, Qt::white);
        EmbossedText(p, Below(xc, geo.TopY + 12 * geo.hweek + 5), Qt::AlignHCenter | Qt::AlignTop, number, Qt::white);
    }
}

void TFrameCalendar::PaintEntries(QPainter& p, const TCalendarGeometry& geo, bool screen) const
{
    const bool hatch = screen && !fStores.Settings().ColError;
    const bool wide = geo.w / geo.Noxx > 20.0;
    for (const TBrowser& e : fBrowser) {
        const TBox b = geo.EntryBox(e.Col, e.Row, PersonColumn(e.PId), e.STime, e.ETime);
        const QRect r = QRect(QPoint(b.Left, b.Top), QPoint(b.Right - 1, b.Bottom - 1)).normalized();
        p.fillRect(r, Qt::white);
        const QColor colour(e.Colour);
        p.setPen(colour);
        p.setBrush(hatch ? QBrush(colour, HatchBrush(e.Style)) : QBrush(Qt::NoBrush));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        const QPoint shadow[3] = { { b.Left + 2, b.Bottom }, { b.Right, b.Bottom }, { b.Right, b.Top + 1 } };
        p.drawPolyline(shadow, 3);
        p.drawLine(b.Right + 1, b.Top + 2, b.Right + 1, b.Bottom + 1);
        if (wide)
            p.drawLine(b.Right + 2, b.Top + 3, b.Right + 2, b.Bottom + 1);
    }
}

QRect TFrameCalendar::BandRect(const TBox& band) const
{
    return QRect(QPoint(band.Left, band.Top), QPoint(band.Right - 1, band.Bottom - 1)).normalized();
}

void TFrameCalendar::PaintBand(QPainter& p) const
{
    p.setPen(QPen(Qt::black, 0, Qt::DotLine));
    p.setBrush(QBrush(kBandHatch, HatchBrush(fLastBS)));
    p.drawRect(BandRect(fLastRect).adjusted(0, 0, -1, -1));
}

TCalendarGeometry TFrameCalendar::PrintCalendar(QPainter& painter, const QRect& page)
{
    DrawCalendar();
    const int fontHeight = std::max(1, page.height() / 75);
    QFont font = fFont;
    font.setPixelSize(fontHeight);
    const TCalendarGeometry geo
        = ResizeCalendar(page.width(), static_cast<int>(Round(0.975 * page.height())), fontHeight / 15.0);
    painter.save();
    painter.translate(page.topLeft());
    PaintCalendar(painter, geo, false, font);
    painter.restore();
    return geo;
}

// ---------------------------------------------------------------- hover

void TFrameCalendar::SetCursorKind(TCursorKind kind)
{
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
    if (fStores.Settings().UseLongCName) {
        try {
            text = fStores.CostTree().GetCostPosFullPath(e.CId);
        } catch (const std::exception&) {
            // The name from the entry's own row serves.
        }
    }
    const QFontMetrics fm(font());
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
    const TBrowser& e = fBrowser[static_cast<size_t>(fFound)];
    QString times = TimeOfDayToStr(DayFraction(e.STime)) + QStringLiteral(" - ") + TimeOfDayToStr(DayFraction(e.ETime))
        + QStringLiteral(" : ") + e.Text;
    if (fGeo.YearView())
        times = QLocale().toString(DayNoToQDate(e.ADate), QStringLiteral("dd.MMM")) + QLatin1Char(' ') + times;
    fFormMain.ShowHoverStatus(1, ShortenedCostName(e));
    fFormMain.ShowHoverStatus(2, e.Pers);
    fFormMain.ShowHoverStatus(3, times);
    Q_EMIT SimpleStatusText(QString());
    setToolTip(e.Text);
}

void TFrameCalendar::Hover(const QPoint& pos)
{
    if (fBrowser.empty())
        return;
    const int found = TCalendarGeometry::HitTest(fAreas, pos);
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
    t.Band = WithBottomEdge(fGeo.EntryBox(col, row, OwnColumn(), a, b));
    const int own = fFormMain.PersonID();
    t.BandStyle = fStores.Master().PersStyle(own);
    t.Status = calendartexts::NewEntryFromTo.arg(TimeOfDayToStr(DayFraction(a)), TimeOfDayToStr(DayFraction(b)));
    return t;
}

void TFrameCalendar::DragFeedback(const QPoint& pos, bool ctrl)
{
    TDragTarget t;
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
    fCtrl = pressed;
    if (fDragMode == _Shift && (fCursor == ckDrag || fCursor == ckCopy))
        SetCursorKind(pressed ? ckCopy : ckDrag);
}

// ---------------------------------------------------------------- mouse

void TFrameCalendar::mousePressEvent(QMouseEvent* event)
{
    setToolTip(QString());
    const QPoint pos = event->position().toPoint();
    fDownPos = pos;
    if (fGeo.YearView() || event->button() != Qt::LeftButton)
        return;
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
    const int day = fStartDay + col + 7 * row;
    if (day < fFirstDay || day >= fLastDay)
        return;
    const QPoint own(fGeo.PersonColumnCentre(col, OwnColumn()), pos.y());
    if (TCalendarGeometry::HitTest(fAreas, own) >= 0) {
        fFormMain.ShowErrorStatus(calendartexts::TimeSpaceOccupied);
        return;
    }
    fDragMode = _New;
    SetBand({}, 0);
    fDragY = fGeo.SnapDown(pos.y());
    fNewCol = col;
    fNewRow = row;
}

void TFrameCalendar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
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
        if (MouseDistance(pos, fDownPos) <= kClickDistance)
            YearClick(pos);
        return;
    }
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const bool moved = MouseDistance(pos, fDownPos) > kClickDistance;
    const TDragMode mode = std::exchange(fDragMode, _Off);
    SetBand({}, 0);
    if (fFound >= 0 && static_cast<size_t>(fFound) < fBrowser.size())
        setToolTip(fBrowser[static_cast<size_t>(fFound)].Text);

    if (!moved) {
        EditEntry();
    } else if (mode == _Shift || mode == _SizeTop || mode == _SizeBottom) {
        fDragMode = mode; // the targets read the mode
        const TDragTarget t = mode == _Shift ? ShiftTarget(pos, ctrl) : SizeTarget(pos);
        fDragMode = _Off;
        const TBrowser e = fBrowser[static_cast<size_t>(fDragIndex)];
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
    fFormEdit.NewCalendar(fFormMain.PersonID(), fStartDay + fNewCol + 7 * fNewRow, start, end % kUnitsPerDay);
}

// ---------------------------------------------------------------- changes

bool TFrameCalendar::MayChange(const TBrowser& e, int newDate)
{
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
    if (fFound < 0 || static_cast<size_t>(fFound) >= fBrowser.size()) {
        fFormMain.ShowErrorStatus(calendartexts::NoEntrySelected);
        return;
    }
    const TBrowser e = fBrowser[static_cast<size_t>(fFound)];
    if (!fFormMain.Has(rtChangeAll) && e.PId != fFormMain.PersonID()) {
        fFormMain.ShowErrorStatus(calendartexts::NoPermission);
        return;
    }
    fFormEdit.Mutate(e.PId, e.ADate, e.STime, e.ETime % kUnitsPerDay, e.Text, e.CId, e.WId);
}

bool TFrameCalendar::OccupiedWithout(const TBrowser& e, int date, int start, int end)
{
    TRolledBack probe(fStores.DataMain().Db());
    fStores.DataMain().Db().exec(
        QStringLiteral("DELETE FROM Journal WHERE (PersId = ?) AND (ActDate = ?) AND (StartTime = ?)"),
        { e.PId, e.ADate, e.STime });
    return fStores.Journal().SearchJournal(date, start, end, e.PId, false);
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
            DrawCalendar();
        }
        journal.RefreshJournal();
    } catch (const std::exception& ex) {
        fFormMain.ShowErrorStatus(QString::fromUtf8(ex.what()));
    }
}

void TFrameCalendar::ResizeEntry(const TBrowser& e, int newStart, int newEnd)
{
    MoveEntry(e, true, e.ADate, std::max(0, newStart), std::min(kUnitsPerDay, newEnd));
}

} // namespace hl
