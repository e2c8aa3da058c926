// The calendar page: the period's entries loaded, laid out per person and day.
#include "desktop/views/framecalendar.h"

#include "core/appident.h"
#include "core/clock.h"
#include "core/datastores.h"
#include "core/encodings.h"
#include "core/pagequeries.h"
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

    // Converts a day fraction to calendar units of 1/10000 hour, rounded to the nearest unit; 0.5
    // day gives 120000 (12:00).
    int Units(TDateTime time) { return static_cast<int>(Round(time * kUnitsPerDay)); }

} // namespace

TFrameCalendar::TFrameCalendar(
    const TDesktopContext& context, IFormMainLink& formMain, IJournalEditor& formEdit, QWidget* parent)
    : QWidget(parent)
    , fStores(context.Stores)
    , fFormMain(formMain)
    , fFormEdit(formEdit)
    , fClock(context.Clock)
{
    setObjectName(QStringLiteral("FrameCalendar"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // This is the length of the locale's short time pattern, not of a rendered time; "HH:mm" gives
    // 5. The layout uses it to size the time labels.
    fTimeFormatChars = static_cast<int>(QLocale().timeFormat(QLocale::ShortFormat).length());
    // 16 pixels at the 120 dpi the calendar was designed for.
    fFont = font();
    // At 96 dpi, 12.8 rounds to 13 px. The max keeps the size at least 1 on any dpi.
    fFont.setPixelSize(std::max(1, static_cast<int>(Round(12.8 * logicalDpiY() / 96.0))));
    setFont(fFont);
}

// ---------------------------------------------------------------- loading and layout

void TFrameCalendar::TakePeriod()
{
    fFirstDay = fFormMain.FirstDay();
    fStartDay = fFormMain.StartDay();
    fLastDay = fFormMain.LastDay();
    // fPeriodRows is 0 for a day, 1 for a week and -1 for a year; LoadEntries and the layout take
    // a negative value as the year view.
    switch (fFormMain.Mode()) {
    case _Day:
        fPeriodRows = 0;
        break;
    case _Week:
        fPeriodRows = 1;
        break;
    case _Month:
        // The number of week rows is rounded up, with at least one. For example, 33 days from the
        // start day to the exclusive last day gives (33 + 6) / 7 = 5 rows.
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
    // Scale is relative to 96 dpi, the same base the constructor's font size uses.
    in.Scale = logicalDpiY() / 96.0;
    in.TimeFormatChars = fTimeFormatChars;
    in.PeriodRows = fPeriodRows;
    in.Hours = settings.GetHours();
    in.Persons = fStores.Master().NoPersonal();
    in.CalendarOne = fCalendarOne;
    in.IntervallDD = settings.IntervallDD;
    // The settings keep these times as day fractions, while the geometry works in units.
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
    // A largeFontFact of 0 means the screen layout. Each entry's box is recomputed, and fAreas
    // mirrors fBrowser index by index, so a hit-test result addresses fBrowser directly.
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
    const bool year = fPeriodRows < 0;
    // In the one-person calendar the query is filtered to the main window's person; otherwise
    // every person's entries come back.
    const std::vector<TCalendarEntry> entries = LoadCalendarEntries(fStores.DataMain().Db(), fFirstDay, fLastDay,
        fCalendarOne ? std::optional<int>(fFormMain.PersonID()) : std::nullopt);
    fBrowser.reserve(entries.size());
    for (const TCalendarEntry& e : entries) {
        TBrowser b;
        b.PId = e.PersId;
        b.CId = e.CostId;
        b.WId = e.CatId;
        b.ADate = e.ActDate;
        // A start of 240000 wraps to 0. A stored end of 0 becomes 240000, so an entry ending at
        // midnight reaches the bottom of its day instead of having a zero end.
        b.STime = e.StartTime % kUnitsPerDay;
        b.ETime = e.EndTime == 0 ? kUnitsPerDay : e.EndTime;
        b.Text = e.Text;
        b.Pers = e.FirstName + QLatin1Char(' ') + e.LastName;
        b.Style = e.Style;
        b.CostName = e.CostName;
        b.Colour = StoredColourToRgb(e.Color);
        // In the year view the cell comes straight from the date, so 15 March gives Col 14 and Row
        // 2. Otherwise the geometry places the day by its offset from the start day.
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

// In the one-person calendar every entry uses column 1. Otherwise the person's position is clamped
// to 1..NoPersonal, and the inner max keeps the range valid when there are no persons.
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
    // Clears the state set by ClearCalendar, so the next paint shows the calendar again.
    fCleared = false;
    TakePeriod();
    // If loading fails, the calendar shows no entries and the error text goes to the status bar.
    try {
        LoadEntries();
    } catch (const std::exception& e) {
        fBrowser.clear();
        fFormMain.ShowErrorStatus(QString::fromUtf8(e.what()));
    }
    // The reload renumbers the entries, so a remembered hover index would point at the wrong one.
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
    // Panels 1 to 3 are the hover panels that ShowFoundHint fills.
    for (int panel = 1; panel <= 3; ++panel)
        fFormMain.ShowHoverStatus(panel, QString());
}

void TFrameCalendar::resizeEvent(QResizeEvent* event)
{
    // A resize only lays out the cached entries again; no query runs.
    QWidget::resizeEvent(event);
    Relayout();
}

} // namespace hl
