/*
 * Draws a period's analysis as a calendar of day boxes, under which a splitter holds a grid of
 * per-person totals and balances. Each person's hours worked ("Ist") appear as a bar in the box,
 * and the target ("Soll") as a red line. DrawCalendar(true) reloads in a fixed order: totals are
 * reset, LoadTargets fixes the cached period and per-person targets, LoadBars reads the work and
 * uses those targets, and ActualisePers fills the grid from the totals both leave. FrameResize
 * then rebuilds the geometry and bar rectangles that Paint and Hover read. The paint box only
 * forwards painting, resizing and mouse moves to this frame.
 */
#include "desktop/views/frameanalyse.h"

#include "core/clock.h"
#include "core/datastores.h"
#include "core/encodings.h"
#include "core/masterdata.h"
#include "core/pagequeries.h"
#include "core/settings.h"
#include "core/targettime.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/views/calendargeometry.h"
#include "desktop/views/timeformatmenu.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

    const QColor kShadow(128, 128, 128);
    const QColor kEmbossDark(80, 80, 80);

    // The paint box: painting and the mouse go to the frame.
    class TAnalysePaintBox : public QWidget {
    public:
        explicit TAnalysePaintBox(TFrameAnalyse& frame, QWidget* parent)
            : QWidget(parent)
            , fFrame(frame)
        {
            setMouseTracking(true);
            setObjectName(QStringLiteral("PaintBoxAnalyse"));
            setMinimumHeight(100);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            fFrame.Paint(p);
        }
        void resizeEvent(QResizeEvent*) override { fFrame.FrameResize(); }
        void mouseMoveEvent(QMouseEvent* e) override { fFrame.Hover(e->position().toPoint()); }

    private:
        TFrameAnalyse& fFrame;
    };

    // Truncates toward zero: 2.9 gives 2, -2.9 gives -2.
    int T(double v) { return static_cast<int>(std::trunc(v)); }

    // Texts are drawn twice, white and then one pixel up and left: embossed.
    void DrawEmbossed(QPainter& p, const QRect& r, int flags, const QString& text, const QColor& colour)
    {
        p.setPen(Qt::white);
        p.drawText(r, flags, text);
        p.setPen(colour);
        p.drawText(r.translated(-1, -1), flags, text);
    }

    // First character and characters 5 to 9 of the duration text.
    QString ShortDuration(bool industrial, long long value)
    {
        const QString t = Time100MinToStr(industrial, value);
        return t.left(1) + t.mid(4, 5);
    }

} // namespace

TFrameAnalyse::TFrameAnalyse(const TDesktopContext& context, IFormMainLink& main, QWidget* parent)
    : QWidget(parent)
    , fStores(context.Stores)
    , fMain(main)
    , fClock(context.Clock)
{
    setObjectName(QStringLiteral("FrameAnalyse"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    fSplit = new QSplitter(Qt::Vertical, this);
    fBox = new TAnalysePaintBox(*this, fSplit);
    fModel = new TRowGridModel<TAnalyseGridRow>([this]() -> const std::vector<TAnalyseGridRow>& { return fRows; },
        {
            { QString(), [](const TAnalyseGridRow& r) { return r.Name; } },
            { AnalyseTexts::Actual, [](const TAnalyseGridRow& r) { return r.Actual; },
                Qt::AlignRight | Qt::AlignVCenter },
            { AnalyseTexts::Target, [](const TAnalyseGridRow& r) { return r.Target; },
                Qt::AlignRight | Qt::AlignVCenter },
            { AnalyseTexts::Deviation, [](const TAnalyseGridRow& r) { return r.Deviation; },
                Qt::AlignRight | Qt::AlignVCenter },
            { AnalyseTexts::Balance, [](const TAnalyseGridRow& r) { return r.Balance; },
                Qt::AlignRight | Qt::AlignVCenter },
        },
        this);
    fGrid = new QTableView(fSplit);
    fGrid->setObjectName(QStringLiteral("GridAnalyse"));
    fGrid->setModel(fModel);
    fGrid->verticalHeader()->hide();
    fGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fGrid->verticalHeader()->setDefaultSectionSize(fGrid->fontMetrics().height() + 6);
    fGrid->setSelectionMode(QAbstractItemView::NoSelection);
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Columns 1 to 4 fit "0000000:00" plus 5 pixels; the name column takes the rest.
    const int t = fGrid->fontMetrics().horizontalAdvance(QStringLiteral("0000000:00"));
    for (int c = 1; c <= 4; ++c)
        fGrid->setColumnWidth(c, t + 5);
    fGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    fSplit->addWidget(fBox);
    fSplit->addWidget(fGrid);
    fSplit->setStretchFactor(0, 1);
    box->addWidget(fSplit);

    // The paint box and the grid each get their own menu. The copy actions are stored in fCopyView
    // and fCopyGrid, so SetCopyHandlers can enable them later.
    QMenu* boxMenu = CreateMenu(fBox, fCopyView, fCopyViewHandler);
    QMenu* gridMenu = CreateMenu(fGrid, fCopyGrid, fCopyGridHandler);
    connect(fBox, &QWidget::customContextMenuRequested, boxMenu,
        [this, boxMenu](const QPoint& pos) { boxMenu->popup(fBox->mapToGlobal(pos)); });
    connect(fGrid, &QWidget::customContextMenuRequested, gridMenu,
        [this, gridMenu](const QPoint& pos) { gridMenu->popup(fGrid->viewport()->mapToGlobal(pos)); });
}

QMenu* TFrameAnalyse::CreateMenu(QWidget* owner, QAction*& copy, std::function<void()>& handler)
{
    owner->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(owner);
    // Without a hook, the time format falls back to the data module's industrial-minutes flag.
    const auto fallback = [this] { return fStores.DataMain().UseIndustrieMinutes; };
    copy = AddCopyAndTimeFormat(menu, handler, fTimeFormat, fallback).Copy;
    return menu;
}

void TFrameAnalyse::SetCopyHandlers(std::function<void()> grid, std::function<void()> view)
{
    fCopyGridHandler = std::move(grid);
    fCopyViewHandler = std::move(view);
    // A copy action is enabled only while its handler is set; an empty function disables it.
    fCopyGrid->setEnabled(static_cast<bool>(fCopyGridHandler));
    fCopyView->setEnabled(static_cast<bool>(fCopyViewHandler));
}

void TFrameAnalyse::SetTimeFormatHooks(std::function<bool()> industrial, std::function<void(bool)> setIndustrial)
{
    fTimeFormat = { std::move(industrial), std::move(setIndustrial) };
}

QAbstractItemModel* TFrameAnalyse::GridModel() const { return fModel; }

// Only the main form's selected person is analysed, unless the main form reports
// rtWorkingHoursAll.
bool TFrameAnalyse::AnalyseOne() const { return !fMain.Has(rtWorkingHoursAll); }

TAnalyseInput TFrameAnalyse::Input() const
{
    TAnalyseInput in;
    in.Width = fBox->width();
    in.Height = fBox->height();
    // The scale is 1.0 at 96 dpi and 1.5 at 144 dpi.
    in.Scale = logicalDpiY() / 96.0;
    in.TimeFormatChars = static_cast<int>(QLocale().timeFormat(QLocale::ShortFormat).size());
    switch (fMain.Mode()) {
    case _Day:
        in.Mode = TAnalyseMode::Day;
        break;
    case _Week:
        in.Mode = TAnalyseMode::Week;
        break;
    case _Month:
        in.Mode = TAnalyseMode::Month;
        // A month shows NoWeek()+1 week rows.
        in.Rows = fMain.NoWeek() + 1;
        break;
    case _Year:
        in.Mode = TAnalyseMode::Year;
        // The leap year is judged by the year of the period's first day.
        in.LeapYear = QDate::isLeapYear(DayNoToQDate(fMain.FirstDay()).year());
        break;
    }
    in.Hours = fStores.Settings().GetHours();
    in.Persons = fStores.Master().NoPersonal();
    in.AnalyseOne = AnalyseOne();
    return in;
}

void TFrameAnalyse::FrameResize()
{
    // fGeo must be rebuilt before PlaceBars, which turns each bar's row, day and column into a
    // rectangle with it.
    fGeo = TAnalyseGeometry(Input());
    if (AnalyseOne()) {
        fSplit->handle(1)->hide();
        // For one person the splitter handle is hidden and the grid pinned to two row heights plus
        // 6 pixels. The other branch lifts both limits that setFixedHeight set.
        fGrid->setFixedHeight(2 * fGrid->verticalHeader()->defaultSectionSize() + 6);
    } else {
        fSplit->handle(1)->show();
        fGrid->setMinimumHeight(0);
        fGrid->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    PlaceBars();
    fBox->update();
}

void TFrameAnalyse::CancelHint()
{
    // Forgetting the found bar makes the next Hover treat any bar as new and post its texts again.
    fFound = -1;
    QToolTip::hideText();
}

void TFrameAnalyse::ActualisePers()
{
    fPersons.clear();
    TDatabase& db = fStores.DataMain().Db();
    // With one person, an ID that loads nothing leaves the list, and so the grid, empty.
    if (!AnalyseOne())
        fPersons = LoadPersons(db);
    else if (std::optional<TPersonRow> one = LoadPerson(db, fMain.PersonID()))
        fPersons.push_back(std::move(*one));
    // The grid reads fIst and fSoll, so LoadTargets and LoadBars must have filled them first.
    ActualizeTimeGrid();
}

bool TFrameAnalyse::Place(int dayNo, int& row, int& day) const
{
    // In year mode each month is a row and each day of the month a column, so 29 February lands in
    // row 1, day 28. This branch never fails.
    if (fGeo.Year) {
        const QDate d = DayNoToQDate(dayNo);
        row = d.month() - 1;
        day = d.day() - 1;
        return true;
    }
    // Otherwise days count from the first shown day, and an offset of 10 gives week row 1, weekday
    // 3. Day mode puts everything in row 0, day 0. Days before the start or past the last row are
    // not placed.
    const int offset = dayNo - fMain.StartDay();
    if (offset < 0)
        return false;
    row = fMain.Mode() == _Day ? 0 : offset / 7;
    day = fMain.Mode() == _Day ? 0 : offset % 7;
    return row < fGeo.RowCount();
}

void TFrameAnalyse::LoadBars()
{
    fBars.clear();
    const bool one = AnalyseOne();
    // Only the cost centres that count as work.
    const std::vector<TDayWorkRow> rows = LoadDayWork(fStores.DataMain().Db(), fMain.FirstDay(), fMain.LastDay(),
        one ? std::optional<int>(fMain.PersonID()) : std::nullopt);
    const QHash<int, int>& order = fStores.Master().PersOrder();
    for (const TDayWorkRow& row : rows) {
        TAnalyseBar b;
        b.ActDate = row.ActDate;
        const int pers = row.PersId;
        b.Ist = row.Time100Min;
        // Summed before placing, so a person's actual total used for the balance also counts days
        // that get no bar.
        fIstOf[pers] += b.Ist;
        if (!Place(b.ActDate, b.Row, b.Day))
            continue;
        b.Pers = row.FirstName + QLatin1Char(' ') + row.LastName;
        b.Style = row.Style;
        // One person always uses column 1. Otherwise the person's display order is used, 1 if
        // unknown, clamped to 1..Noxx.
        b.Column = std::clamp(one ? 1 : order.value(pers, 1), 1, fGeo.Noxx);
        // Indexes the cached targets by days since fCachedFirst, so LoadTargets must first have
        // set the cache for the same period.
        b.Soll = PeriodTargets(pers)[static_cast<size_t>(b.ActDate - fCachedFirst)];
        // DrawCalendar sizes fIst to Noxx+2 entries, so every clamped column fits.
        fIst[static_cast<size_t>(b.Column)] += b.Ist;
        fBars.push_back(b);
    }
}

// Each person's targets for fCachedFirst..fCachedLast are read once and kept in fSollOf until
// LoadTargets clears it. insert returns the new entry's iterator.
const std::vector<int>& TFrameAnalyse::PeriodTargets(int pers)
{
    auto it = fSollOf.find(pers);
    if (it == fSollOf.end())
        it = fSollOf.insert(pers, fStores.TargetTime().GetSollRange(pers, fCachedFirst, fCachedLast));
    return *it;
}

void TFrameAnalyse::LoadTargets()
{
    fTargets.clear();
    fSollOf.clear();
    fIstOf.clear();
    fCachedFirst = fMain.FirstDay();
    // The cached range never ends before it starts.
    fCachedLast = std::max(fCachedFirst, fMain.LastDay());
    const bool one = AnalyseOne();
    const std::vector<int>& ids = fStores.Master().PersIdTab();
    for (int j = 1; j <= fGeo.Noxx; ++j) {
        // Column j belongs to the selected person, or else to PersIdTab()[j]. A j beyond the table
        // gives -1 and is skipped.
        const int pers
            = one ? fMain.PersonID() : (static_cast<size_t>(j) < ids.size() ? ids[static_cast<size_t>(j)] : -1);
        if (pers < 0)
            continue;
        const std::vector<int>& days = PeriodTargets(pers);
        // The last day is exclusive. Only days with a positive target and a box get a line, and
        // fSoll totals only those days.
        for (int dayNo = fCachedFirst; dayNo < fCachedLast; ++dayNo) {
            const int t = days[static_cast<size_t>(dayNo - fCachedFirst)];
            int row = 0;
            int day = 0;
            if (t <= 0 || !Place(dayNo, row, day))
                continue;
            fTargets.push_back({ row, day, j, t });
            fSoll[static_cast<size_t>(j)] += t;
        }
    }
}

void TFrameAnalyse::PlaceBars()
{
    // Each bar starts at its day's offset Day * w; the geometry adds the column and turns the
    // actual time into a height.
    for (TAnalyseBar& b : fBars)
        b.Rect = fGeo.BarRect(b.Row, b.Day * fGeo.w, b.Column, b.Ist);
}

void TFrameAnalyse::DrawCalendar(bool repaint)
{
    // Geometry comes first, because LoadTargets and LoadBars read Noxx and the row count from it.
    // With repaint false only the layout is redone, and data and totals stay.
    fGeo = TAnalyseGeometry(Input());
    if (repaint) {
        fIst.assign(static_cast<size_t>(fGeo.Noxx) + 2, 0);
        fSoll.assign(static_cast<size_t>(fGeo.Noxx) + 2, 0);
        LoadTargets();
        LoadBars();
        ActualisePers();
    }
    FrameResize();
}

void TFrameAnalyse::ActualizeTimeGrid()
{
    const bool industrial = fStores.DataMain().UseIndustrieMinutes;
    const bool one = AnalyseOne();
    const QHash<int, int>& order = fStores.Master().PersOrder();
    const auto text = [industrial](long long v) { return Time100MinToStr(industrial, v); };
    fModel->BeginReset();
    fRows.clear();
    long long sumIst = 0;
    long long sumSoll = 0;
    for (const TPersonRow& p : fPersons) {
        const int pers = p.PersID;
        TAnalyseGridRow r;
        r.Name = p.FirstName + QLatin1Char(' ') + p.LastName;
        // Uses the same column choice as LoadBars, so each row shows its own column's totals.
        const size_t column = one ? 1 : static_cast<size_t>(std::clamp(order.value(pers, 1), 1, fGeo.Noxx));
        const long long ist = column < fIst.size() ? fIst[column] : 0;
        const long long soll = column < fSoll.size() ? fSoll[column] : 0;
        // Times appear only when something was worked or due; the balance is always shown.
        if (ist > 0 || soll > 0) {
            r.Actual = text(ist);
            r.Target = text(soll);
            r.Deviation = text(ist - soll);
        }
        sumIst += ist;
        sumSoll += soll;
        r.Balance = Balance(pers, p.SaldoTime, p.SaldoDate);
        fRows.push_back(r);
    }
    // The total row exists only when several persons are shown.
    if (!one) {
        TAnalyseGridRow total;
        total.Name = AnalyseTexts::Total;
        if (sumIst > 0 || sumSoll > 0) {
            total.Actual = text(sumIst);
            total.Target = text(sumSoll);
            total.Deviation = text(sumIst - sumSoll);
        }
        fRows.push_back(total);
    }
    fModel->EndReset();
}

// The balance carried forward from the balance date to the end of the period.
// Before the period only the days up to its start are summed: the period's
// own figures were read for the bars and lines already.
QString TFrameAnalyse::Balance(int pers, long long saldoTime, int saldoDate)
{
    // A missing balance date gives one fixed text, and a date at or after the period's end
    // another, before any sums are read.
    if (saldoDate <= 0)
        return AnalyseTexts::NoBalanceDate;
    const int last = fMain.LastDay();
    if (saldoDate >= last)
        return AnalyseTexts::BalanceLater;
    TTargetTime& targets = fStores.TargetTime();
    long long balance = saldoTime;
    // The cache serves only when it covers this exact period and the balance date is not after its
    // start. Example: balance 500, period targets 4000, period actual 4200, and 100 more actual
    // than target between the balance date and the period start give 800.
    const bool cached = fCachedFirst == fMain.FirstDay() && fCachedLast == last && saldoDate <= fCachedFirst;
    if (cached) {
        for (const int t : PeriodTargets(pers))
            balance -= t;
        balance += fIstOf.value(pers, 0);
        if (saldoDate < fCachedFirst)
            balance
                += targets.GetIstSum(pers, saldoDate, fCachedFirst) - targets.GetSollSum(pers, saldoDate, fCachedFirst);
    } else {
        // Otherwise both sums are read for the whole span from the balance date to the period's
        // end.
        balance += targets.GetIstSum(pers, saldoDate, last) - targets.GetSollSum(pers, saldoDate, last);
    }
    return Time100MinToStr(fStores.DataMain().UseIndustrieMinutes, balance);
}

void TFrameAnalyse::PaintBackground(QPainter& p) const
{
    const TProgramSettings& s = fStores.Settings();
    const int today = fClock.Today();
    const int F = p.fontMetrics().height();
    const int boxW = fGeo.BoxWidth();
    const int boxH = fGeo.BoxHeight();
    const std::vector<int> dotted = fGeo.DottedLines();
    // One box per shown day, last day exclusive. Shown days before FirstDay get the button colour.
    for (int dayNo = fMain.StartDay(); dayNo < fMain.LastDay(); ++dayNo) {
        int row = 0;
        int day = 0;
        if (!Place(dayNo, row, day))
            continue;
        const QDate date = DayNoToQDate(dayNo);
        const bool inPeriod = dayNo >= fMain.FirstDay();
        // Future days are tinted red unless DisableFuCol is set; non-work days are darker.
        const bool future = dayNo > today && !s.DisableFuCol;
        const bool work = s.IsWorkDay(date, true);
        QColor fill = palette().color(QPalette::Button);
        if (inPeriod)
            fill = work ? (future ? QColor(255, 192, 192) : QColor(Qt::white))
                        : (future ? QColor(192, 160, 160) : QColor(160, 160, 160));
        const QRect r(fGeo.DayX(day), fGeo.RowTop(row), boxW, boxH);
        // Today's outline is red only in year mode. Elsewhere today is marked by red weekday and
        // date text.
        p.setPen(dayNo == today && fGeo.Year ? Qt::red : Qt::black);
        p.setBrush(fill);
        p.drawRect(r);
        p.setPen(kShadow);
        // Shadow lines one pixel below and right of the box.
        p.drawLine(r.left() + 1, r.bottom() + 1, r.right() + 1, r.bottom() + 1);
        p.drawLine(r.right() + 1, r.top() + 1, r.right() + 1, r.bottom() + 1);
        if (!fGeo.Year && inPeriod && fGeo.h > 0) {
            const QColor line = future ? QColor(255, 176, 176) : QColor(176, 176, 176);
            p.setPen(line);
            // Hour lines every h pixels, then the dotted lines the geometry asks for.
            for (int i = 1; i < fGeo.Hours; ++i) {
                const int y = r.top() + T(i * fGeo.h);
                p.drawLine(r.left() + 3, y, r.right() - 3, y);
            }
            p.setPen(QPen(line, 1, Qt::DotLine));
            for (const int y : dotted)
                p.drawLine(r.left() + 3, r.top() + y, r.right() - 3, r.top() + y);
        }
        const QColor text = dayNo == today ? QColor(Qt::red) : kEmbossDark;
        // Two-letter weekday names appear only above the first row, and only when boxes are wider
        // than 20 pixels.
        if (!fGeo.Year && row == 0 && fGeo.w > 20 && fGeo.h > 0) {
            const QString wd = QLocale().dayName(date.dayOfWeek(), QLocale::ShortFormat).left(2);
            DrawEmbossed(p, QRect(r.left(), fGeo.TopY - F - 3, boxW, F), Qt::AlignHCenter, wd, text);
        }
    }
    // Year mode has no hour scale; months and day numbers are labelled instead.
    if (fGeo.Year) {
        PaintYearLabels(p);
        return;
    }
    // Hour labels on both sides of each row, 0 at the bottom.
    const bool industrial = fStores.DataMain().UseIndustrieMinutes;
    for (int row = 0; row < fGeo.RowCount(); ++row)
        for (const TAnalyseGeometry::THourLabel& l : fGeo.HourLabels(row, F)) {
            // Index i shows the time (Hours − i)/24 of a day: with Hours 12, index 0 gives 0.5,
            // and higher indices give earlier times.
            const QString label = TimeOfDayToStrFmt(industrial, static_cast<double>(fGeo.Hours - l.Index) / 24.0);
            DrawEmbossed(p, QRect(0, l.Y, fGeo.LeftX - 10, F), Qt::AlignRight, label, kEmbossDark);
            DrawEmbossed(
                p, QRect(fBox->width() - fGeo.LeftX + 10, l.Y, fGeo.LeftX, F), Qt::AlignLeft, label, kEmbossDark);
        }
}

// Month names at both sides of their rows, day numbers above and below.
void TFrameAnalyse::PaintYearLabels(QPainter& p) const
{
    const int F = p.fontMetrics().height();
    for (int month = 0; month < 12; ++month) {
        const QString name = QLocale().monthName(month + 1, QLocale::ShortFormat);
        const int y = fGeo.MonthLabelY(month);
        DrawEmbossed(p, QRect(0, y, fGeo.LeftX - 10, F), Qt::AlignRight, name, kEmbossDark);
        DrawEmbossed(p, QRect(fBox->width() - fGeo.LeftX + 15, y, fGeo.LeftX, F), Qt::AlignLeft, name, kEmbossDark);
    }
    for (int day = 0; day < 31; ++day) {
        const QString number = QString::number(day + 1);
        for (const int y : { fGeo.DayNumbersTopY(), fGeo.DayNumbersBottomY() })
            DrawEmbossed(p, QRect(fGeo.DayX(day), y, fGeo.BoxWidth(), F), Qt::AlignHCenter, number, kEmbossDark);
    }
}

void TFrameAnalyse::Paint(QPainter& p) const
{
    p.fillRect(fBox->rect(), palette().color(QPalette::Window));
    PaintBackground(p);
    // With ColError set, bars are outlines only. Otherwise each bar is hatched by its style.
    const bool hatch = !fStores.Settings().ColError;
    for (const TAnalyseBar& b : fBars) {
        // White fill first, so the hatch lies on white rather than on the day box.
        p.fillRect(b.Rect, Qt::white);
        p.setPen(kShadow);
        p.setBrush(hatch ? QBrush(kShadow, HatchBrush(b.Style)) : QBrush(Qt::NoBrush));
        p.drawRect(b.Rect);
        p.drawLine(b.Rect.left() + 1, b.Rect.bottom() + 1, b.Rect.right() + 1, b.Rect.bottom() + 1);
        p.drawLine(b.Rect.right() + 1, b.Rect.top() + 1, b.Rect.right() + 1, b.Rect.bottom() + 1);
        // A third shadow line is drawn only when each person's share of a day is wider than 20
        // pixels.
        if (fGeo.w / fGeo.Noxx > 20)
            p.drawLine(b.Rect.right() + 2, b.Rect.top() + 2, b.Rect.right() + 2, b.Rect.bottom() + 2);
    }
    p.setPen(QPen(Qt::red, 1));
    for (const TAnalyseTarget& t : fTargets) {
        const QLine line = fGeo.TargetLine(t.Row, t.Day, t.Column, t.Soll);
        p.drawLine(line);
        // Drawing the line twice, one pixel apart, makes the target line two pixels thick.
        p.drawLine(line.translated(0, 1));
    }
    PaintDates(p);
}

// Last, over the bars: a bar longer than the working day reaches the top of
// its box, where the date stands.
void TFrameAnalyse::PaintDates(QPainter& p) const
{
    const int today = fClock.Today();
    const int F = p.fontMetrics().height();
    for (int dayNo = fMain.StartDay(); dayNo < fMain.LastDay(); ++dayNo) {
        int row = 0;
        int day = 0;
        // ShowsDates decides from the row and font height whether the row has room for dates.
        if (!Place(dayNo, row, day) || !fGeo.ShowsDates(row, F))
            continue;
        DrawEmbossed(p, QRect(fGeo.DayX(day), fGeo.RowTop(row) + 2, fGeo.BoxWidth(), F), Qt::AlignHCenter,
            QLocale().toString(DayNoToQDate(dayNo), QLocale::ShortFormat),
            dayNo == today ? QColor(Qt::red) : kEmbossDark);
    }
}

void TFrameAnalyse::Hover(const QPoint& pos)
{
    if (fBars.empty())
        return;
    int found = -1;
    // The last bar containing the point, edges included; int: any number of bars.
    for (int i = static_cast<int>(fBars.size()) - 1; i >= 0 && found < 0; --i) {
        const QRect& r = fBars[static_cast<size_t>(i)].Rect;
        // Right and bottom edges plus one include the bar's shadow pixel.
        if (pos.x() >= r.left() && pos.x() <= r.right() + 1 && pos.y() >= r.top() && pos.y() <= r.bottom() + 1)
            found = i;
    }
    // Staying on the same bar, or off all bars, changes nothing.
    if (found == fFound)
        return;
    fFound = found;
    if (found < 0) {
        QToolTip::hideText();
        // Leaving every bar clears status panels 1 to 3.
        for (int panel = 1; panel <= 3; ++panel)
            fMain.ShowHoverStatus(panel, QString());
        return;
    }
    const TAnalyseBar& b = fBars[static_cast<size_t>(found)];
    Q_EMIT SimpleStatusText(QString());
    const bool industrial = fStores.DataMain().UseIndustrieMinutes;
    const QDate date = DayNoToQDate(b.ActDate);
    fMain.ShowHoverStatus(1, QLocale().toString(date, QLocale::ShortFormat));
    fMain.ShowHoverStatus(2, b.Pers);
    QString text = QStringLiteral("Ist: ") + ShortDuration(industrial, b.Ist) + QStringLiteral("  Soll: ")
        + ShortDuration(industrial, b.Soll) + QStringLiteral("  Diff: ") + ShortDuration(industrial, b.Ist - b.Soll);
    // Year mode puts the day and short month before the figures.
    if (fGeo.Year)
        text = QLocale().toString(date, QStringLiteral("dd.MMM")) + QLatin1Char(' ') + text;
    fMain.ShowHoverStatus(3, text);
    // Only the box's tooltip property is set; the person and actual time appear on the next
    // tooltip event.
    fBox->setToolTip(b.Pers + QLatin1Char(':') + ShortDuration(industrial, b.Ist));
}

} // namespace hl
