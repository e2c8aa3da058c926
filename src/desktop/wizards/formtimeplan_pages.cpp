// The preview and the "&Ok" of each wizard page of the planning dialog.

#include "core/clock.h"
#include "core/datastores.h"
#include "core/encodings.h"
#include "core/inputlimits.h"
#include "core/prompt.h"
#include "desktop/editors/timeedit.h"
#include "desktop/widgets/dateinput.h"
#include "desktop/wizards/formtimeplan.h"
#include "desktop/wizards/timeplantexts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace hl {

namespace T = TimePlanText;

namespace {
    // Read-only table without row numbers, used for the month and seasonal grids.
    QTableWidget* Grid(int rows, int cols, QWidget* parent)
    {
        auto* g = new QTableWidget(rows, cols, parent);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->verticalHeader()->hide();
        return g;
    }
} // namespace

// Three tabs: day, year and, only if the seasonal planner is on at construction, seasonal days.
// The year tab is therefore always at index 1.
QWidget* TFormTimePlan::BuildPreview()
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("PreviewPanel"));
    auto* v = new QVBoxLayout(w);
    v->addWidget(new QLabel(T::kPreview, w));
    v->addWidget(new QLabel(T::kWorkload, w));
    fPrevCombo = new QComboBox(w);
    fPrevCombo->setObjectName(QStringLiteral("IndPrev"));
    v->addWidget(fPrevCombo);
    fPreviewTabs = new QTabWidget(w);
    v->addWidget(fPreviewTabs);

    auto* day = new QWidget(w);
    day->setObjectName(QStringLiteral("Day"));
    auto* dl = new QGridLayout(day);
    dl->addWidget(new QLabel(T::kDayCalc, day), 0, 0, 1, 2);
    fDayDate = new QDateEdit(day);
    fDayDate->setObjectName(QStringLiteral("DayDate"));
    SetUpDateEdit(fDayDate);
    dl->addWidget(fDayDate, 1, 0, 1, 2);
    dl->addWidget(new QLabel(T::kTargetHours, day), 2, 0);
    fDayHours = new QLabel(day);
    fDayHours->setObjectName(QStringLiteral("DayHours"));
    dl->addWidget(fDayHours, 2, 1);
    dl->addWidget(new QLabel(T::kWeekday, day), 3, 0);
    fDayName = new QLabel(day);
    fDayName->setObjectName(QStringLiteral("DayName"));
    dl->addWidget(fDayName, 3, 1);
    dl->setRowStretch(4, 1);
    fPreviewTabs->addTab(day, T::kPageDay);

    auto* year = new QWidget(w);
    year->setObjectName(QStringLiteral("Year"));
    auto* yl = new QVBoxLayout(year);
    fYear = new QSpinBox(year);
    fYear->setObjectName(QStringLiteral("YearEdit"));
    fYear->setRange(1900, 2999);
    fYear->setValue(DayNoToQDate(fClock.Today()).year());
    yl->addWidget(fYear);
    // Fourteen rows: a header row 0, months in rows 1 to 12 and the total in row 13. The titles
    // come from kMonthTitles indexes 0 to 13.
    fMonths = Grid(14, 2, year);
    fMonths->setObjectName(QStringLiteral("MonthGrid"));
    fMonths->horizontalHeader()->hide();
    fMonths->setColumnWidth(0, fYear->sizeHint().width() + 10);
    fMonths->setColumnWidth(1, 100);
    for (int r = 0; r < 14; ++r) {
        fMonths->setRowHeight(r, r == 0 ? 30 : 24);
        fMonths->setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(T::kMonthTitles[r])));
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        fMonths->setItem(r, 1, item);
    }
    // The header row is 30 high and the other thirteen rows are 24 each, plus both frame edges, so
    // all rows fit without scrolling.
    fMonths->setMinimumHeight(30 + 13 * 24 + 2 * fMonths->frameWidth());
    fMonths->setMinimumWidth(fMonths->columnWidth(0) + 100 + 2 * fMonths->frameWidth());
    yl->addWidget(fMonths);
    fPreviewTabs->addTab(year, T::kPageYear);

    fSeasonPage = new QWidget(w);
    fSeasonPage->setObjectName(QStringLiteral("Season"));
    auto* sl = new QVBoxLayout(fSeasonPage);
    fSeason = Grid(0, 2, fSeasonPage);
    fSeason->setObjectName(QStringLiteral("SeasonGrid"));
    fSeason->setHorizontalHeaderLabels({ T::kDate, T::kHours });
    sl->addWidget(fSeason);
    if (fStores.Settings().SollSPlaner)
        fPreviewTabs->addTab(fSeasonPage, T::kPageSeason);
    else
        fSeasonPage->hide();

    // Changing the workload recalculates all three tabs, while the date and year controls each
    // recalculate only their own tab.
    connect(fPrevCombo, &QComboBox::currentIndexChanged, this, [this] { RecalcPreviews(); });
    connect(fDayDate, &QDateEdit::dateChanged, this, [this] { RecalcDay(); });
    connect(fYear, &QSpinBox::valueChanged, this, [this] { RecalcYear(); });
    return w;
}

void TFormTimePlan::RecalcPreviews()
{
    RecalcDay();
    RecalcYear();
    RecalcSeason();
}

// The target time is for the chosen date and the workload chosen in the preview. The weekday name
// uses dayOfWeek 1 to 7 as index 0 to 6, and the holiday text is shown when the date is not a
// workday.
void TFormTimePlan::RecalcDay()
{
    const int dayNo = DateToDayNo(fDayDate->date());
    const bool ind = fStores.Settings().UseIndustrieMinutes();
    fDayHours->setText(
        Time100MinToStr(ind, fStores.TargetTime().GetSoll(dayNo, PreviewPersId())).trimmed() + QStringLiteral("  "));
    fDayName->setText(fStores.Settings().IsWorkDay(fDayDate->date(), false)
            ? QString::fromLatin1(T::kWeekdayNames[fDayDate->date().dayOfWeek() - 1])
            : T::kHoliday);
}

// Skipped while the preview is closed. Each month sums every day from its first up to, but
// excluding, the first of the next month, e.g. 29 days for February 2024. The sums are 64-bit, and
// row 13 gets the yearly total.
void TFormTimePlan::RecalcYear()
{
    if (!fPreviewButton->isChecked())
        return;
    const bool ind = fStores.Settings().UseIndustrieMinutes();
    const int pers = PreviewPersId();
    std::int64_t total = 0;
    for (int m = 1; m <= 12; ++m) {
        const QDate first(fYear->value(), m, 1);
        std::int64_t sum = 0;
        for (int d = DateToDayNo(first), e = DateToDayNo(first.addMonths(1)); d < e; ++d)
            sum += fStores.TargetTime().GetSoll(d, pers);
        fMonths->item(m, 1)->setText(Time100MinToStr(ind, sum));
        total += sum;
    }
    fMonths->item(13, 1)->setText(Time100MinToStr(ind, total));
}

// Rebuilds the table from scratch for the preview workload. The hours column keeps five characters
// starting at the fifth of the formatted time.
void TFormTimePlan::RecalcSeason()
{
    if (!fStores.Settings().SollSPlaner)
        return;
    const bool ind = fStores.Settings().UseIndustrieMinutes();
    fSeason->setRowCount(0);
    for (const TTargetTime::TSeasonDay& d : fStores.TargetTime().SeasonDaysOf(PreviewPersId())) {
        const int row = fSeason->rowCount();
        fSeason->insertRow(row);
        fSeason->setItem(row, 0, new QTableWidgetItem(DateText(DayNoToQDate(d.ActDate))));
        fSeason->setItem(row, 1, new QTableWidgetItem(Time100MinToStr(ind, d.Day).mid(4, 5)));
    }
}

QString TFormTimePlan::DateText(const QDate& date) const { return date.toString(fDateFormat); }

void TFormTimePlan::SetPeriodText(const QString& from, const QString& to)
{
    fFrom->setText(from);
    fTo->setText(to);
}

// An invalid QDate comes back when the text does not match fDateFormat; OkSeason checks for it.
QDate TFormTimePlan::ReadDate(QLineEdit* edit) const { return QDate::fromString(edit->text().trimmed(), fDateFormat); }

// An own plan with a positive sum means Part and a zero sum means None. Without an own plan the
// choice is Full, and the frame shows the normal week as a starting point. The frame's Changed
// signal is blocked so the percentage is not computed before the radio matches.
void TFormTimePlan::LoadPartPerson()
{
    if (fPersCombo->currentIndex() < 0)
        return;
    const int pers = fPersCombo->currentData().toInt();
    TTargetTime& target = fStores.TargetTime();
    const std::optional<TWeekPlan> own = target.GotoPTime(pers);
    TPartChoice choice = TPartChoice::Full;
    if (own) {
        int sum = 0;
        for (int d : *own)
            sum += d;
        choice = sum > 0 ? TPartChoice::Part : TPartChoice::None;
    }
    {
        const QSignalBlocker block(fPartPlan);
        fPartPlan->SetTimes(own ? *own : target.GotoPTime(-1).value_or(TWeekPlan {}));
    }
    fPartChoice->button(int(choice))->setChecked(true);
    ShowPartChoice();
    // For Full and None, the person's computed percentage replaces the fixed "100 %" or "0 %" that
    // ShowPartChoice just wrote.
    if (choice != TPartChoice::Part)
        fPartPens->setText(target.CalcPartPens(pers));
}

void TFormTimePlan::ShowPartChoice()
{
    const auto choice = TPartChoice(fPartChoice->checkedId());
    const bool part = choice == TPartChoice::Part;
    fPartPlan->setVisible(part);
    fPartPlanTitle->setVisible(part);
    if (choice == TPartChoice::Full)
        fPartPens->setText(QStringLiteral("100 %"));
    else if (choice == TPartChoice::None)
        fPartPens->setText(QStringLiteral("0 %"));
    else {
        // Rounds half up, e.g. a plan total of 2400 against a full time of 4000 gives 60 + 0.5,
        // which truncates to 60 %. It shows "? %" when no full time exists.
        const int full = fStores.TargetTime().GetFullPens();
        fPartPens->setText(full > 0
                ? QString::number(static_cast<int>(std::trunc(fPartPlan->Total() * 100.0 / full + 0.5)))
                    + QStringLiteral(" %")
                : QStringLiteral("? %"));
    }
}

// On bad input, a message names the offending text and days is left untouched.
bool TFormTimePlan::ReadPlan(TFrameWeekPlan* frame, TWeekPlan& days)
{
    QString bad;
    const std::optional<TWeekPlan> read = frame->GetTimes(&bad);
    if (!read) {
        fPrompt.ShowMessage(InvalidTimeMessage(bad), TPromptKind::Error);
        return false;
    }
    days = *read;
    return true;
}

// A failed write is reported, yet the page still closes and the combos are refilled.
void TFormTimePlan::OkNorm()
{
    TWeekPlan days {};
    if (!ReadPlan(fNormPlan, days))
        return;
    if (!fWriter.WriteNorm(days))
        fPrompt.ShowMessage(T::kWriteFailed, TPromptKind::Error);
    FillCombos();
    EndPage();
}

void TFormTimePlan::OkPart()
{
    const auto choice = TPartChoice(fPartChoice->checkedId());
    TWeekPlan days {};
    // The plan is read only for Part; otherwise an empty week is passed to the writer.
    if (choice == TPartChoice::Part && !ReadPlan(fPartPlan, days))
        return;
    if (!fWriter.WritePart(fPersCombo->currentData().toInt(), choice, days))
        fPrompt.ShowMessage(T::kWriteFailed, TPromptKind::Error);
    FillCombos();
    EndPage();
}

void TFormTimePlan::OkSeason()
{
    // Each correction returns without saving, so the user must press Ok again. A missing start
    // gets focus, a bad end is filled with the start, and a reversed range is swapped.
    QDate from = ReadDate(fFrom);
    QDate to = ReadDate(fTo);
    if (!from.isValid()) {
        fFrom->setFocus();
        return;
    }
    if (!to.isValid()) {
        fTo->setText(DateText(from));
        fTo->setFocus();
        return;
    }
    if (from > to) {
        fFrom->setText(DateText(to));
        fTo->setText(DateText(from));
        fFrom->setFocus();
        return;
    }
    const auto choice = TSeasonChoice(fSeasonChoice->checkedId());
    TWeekPlan days {};
    if (choice == TSeasonChoice::Week && !ReadPlan(fSeasonPlan, days))
        return;
    QList<int> planPersons;
    for (const auto& p : fPlanPersons)
        planPersons << p.first;
    // Unlike the other pages, a failed write keeps this page open.
    if (!fWriter.WriteSeason(
            DateToDayNo(from), DateToDayNo(to), fSeasonCombo->currentData().toInt(), choice, days, planPersons)) {
        fPrompt.ShowMessage(T::kWriteFailed, TPromptKind::Error);
        return;
    }
    EndPage();
}

// Runs once per showing and writes only if the setting differs from the snapshot taken in Prepare.
// An open settings dialog reloads first, and then the value is written as a global option.
void TFormTimePlan::StoreHoliday()
{
    if (fStored)
        return;
    fStored = true;
    const bool now = fStores.Settings().InhibtFDPlan;
    if (now == fInhibt)
        return;
    if (ISettingsDialogLink* dialog = fStores.DataMain().SettingsDialog())
        dialog->LoadSettings();
    fStores.DataMain().Control().WriteControlBool(
        QStringLiteral("Options"), QStringLiteral("InhibtFreeDayPlaner"), now, csGlobal);
}

// Both Close and any rejection pass through here, so the holiday setting is stored and the
// analysis refreshed either way.
void TFormTimePlan::done(int result)
{
    StoreHoliday();
    if (fRefreshAnalyse)
        fRefreshAnalyse();
    QDialog::done(result);
}

} // namespace hl
