/*
 * Edits the hour budget of one cost-centre folder. The budget can be typed as year, month or week
 * hours, and the other two fields follow, along with the workload shown as a percentage. The
 * constructor turns the full-time week and this year's target hours into whole hours and derives
 * weeks per year and weeks per month from them. Mutate loads the stored workload fraction, fills
 * the fields and runs the dialog. On Ok the year hours are turned back into a fraction of the
 * year's target hours and written to the cost tree.
 */
#include "desktop/editors/formeditcostgroup.h"

#include "core/datastores.h"
#include "core/prompt.h"
#include "desktop/editors/editorbuttons.h"
#include "desktop/editors/editorparts.h"
#include "desktop/widgets/nohelp.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace hl {

namespace {
    // Both constructor figures come in 1/10000 h, and the integer division truncates: 420000 gives
    // 42 h, and 419999 gives 41 h.
    constexpr int kPerHour = 10000;
    // A limit on the ratio of year budget to year target hours, not on a percentage. With 1680
    // target hours, anything above 168000 budget hours is refused.
    constexpr double kMaxPensum = 100.0;
} // namespace

// Reads both figures from the target-time store and hands them to the other constructor.
TFormEditCostGroup::TFormEditCostGroup(IFormMainLink& formMain, const TDesktopContext& context, QWidget* parent)
    : TFormEditCostGroup(formMain, context, context.Stores.TargetTime().GetFullPens(),
        context.Stores.TargetTime().CalcHoursThisYear(), parent)
{
}

TFormEditCostGroup::TFormEditCostGroup(
    IFormMainLink& formMain, const TDesktopContext& context, int fullPens, int hoursThisYear, QWidget* parent)
    : QDialog(parent)
    , fFormMain(formMain)
    , fStores(context.Stores)
    , fPrompt(context.Prompt)
    , fFullPens(fullPens / kPerHour)
    , fYearHour(hoursThisYear / kPerHour)
{
    setObjectName(QStringLiteral("FormEditCostGroup"));
    setWindowTitle(formeditcostgrouptexts::Caption);
    // The title bar needs the room of its text and its buttons, else the
    // caption is cut; window managers write titles larger and bold.
    QFont title = font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.25);
    setMinimumWidth(QFontMetrics(title).horizontalAdvance(formeditcostgrouptexts::Caption) + 180);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    // Without a full-time week the week ratios stay 0, and Mutate refuses to open. Example: 1680
    // year hours / 42 week hours = 40 weeks per year, and 40 / 12 ≈ 3.33 weeks per month.
    if (fFullPens > 0) {
        FWeeksPerYear = static_cast<double>(fYearHour) / fFullPens;
        FWeeksPerMonth = FWeeksPerYear / FMonthsPerYear;
    }
    BuildForm();
    // These two labels depend only on the plan, so they are filled once here and Mutate leaves
    // them alone.
    fStcYearHours->setText(QString::number(fYearHour));
    fStaticTextWeekYear->setText(Num(FWeeksPerYear));
}

void TFormEditCostGroup::BuildForm()
{
    fStaticTextDir = NamedLabel(this, "StaticTextDir", QString());
    fCheckBoxUseBudget = new QCheckBox(QStringLiteral("Use a budget over cost center of this folder"), this);
    fCheckBoxUseBudget->setObjectName(QStringLiteral("CheckBoxUseBudget"));
    auto* group = new QGroupBox(QStringLiteral("Budget"), this);
    fEditYear = NamedLineEdit(group, "EditYear");
    fEditMonth = NamedLineEdit(group, "EditMonth");
    fEditWeek = NamedLineEdit(group, "EditWeek");
    fStcPensum = NamedLabel(group, "stcPensum", QString());
    fStcYearHours = NamedLabel(group, "stcYearHours", QString());
    fStaticTextWeekYear = NamedLabel(group, "StaticTextWeekYear", QString());
    fLblSID = NamedLabel(this, "lblSID", QString());
    fEdtSID = NamedLineEdit(this, "edtSID");
    const TEditorButtons b = MakeEditorButtons(this, false);
    fButtonHelp = b.Help;
    fButtonOk = b.Ok;
    fButtonCancel = b.Cancel;

    auto* grid = new QGridLayout(group);
    // Returns the caption so that the first four captions can be collected and greyed out with
    // their fields.
    auto row = [&](int r, const QString& caption, QWidget* w) {
        auto* l = new QLabel(caption, group);
        l->setBuddy(w);
        grid->addWidget(l, r, 0);
        grid->addWidget(w, r, 1);
        return l;
    };
    fBudgetLabels << row(0, QStringLiteral("Year:"), fEditYear) << row(1, QStringLiteral("Month:"), fEditMonth)
                  << row(2, QStringLiteral("Week:"), fEditWeek) << row(3, QStringLiteral("Pensum:"), fStcPensum);
    // The year-hours and weeks rows are not collected, so they stay enabled whatever the checkbox
    // says.
    row(4, QStringLiteral("Hours current year:"), fStcYearHours);
    row(5, QStringLiteral("Weeks current year:"), fStaticTextWeekYear);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Folder:"), this), 0, 0);
    top->addWidget(fStaticTextDir, 0, 1);
    top->addWidget(fCheckBoxUseBudget, 1, 0, 1, 2);
    top->addWidget(fLblSID, 2, 0);
    top->addWidget(fEdtSID, 2, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(group);
    main->addWidget(b.Panel);

    // All three fields get the key filter and the same follow-up. textEdited fires only on user
    // typing, so the setText calls in FollowField do not start another round.
    for (QLineEdit* e : { fEditYear, fEditMonth, fEditWeek }) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::textEdited, this, [this, e] { Edited(e); });
    }
    // Switching the budget on starts all fields at 0 and 0 %. Switching it off blanks them, and
    // Value then reads the blanks as 0, so Ok stores a workload of 0.
    connect(fCheckBoxUseBudget, &QCheckBox::clicked, this, [this](bool on) {
        EnableFields(on);
        const QString zero = on ? QStringLiteral("0") : QString();
        fUpdate = true;
        for (QLineEdit* e : { fEditYear, fEditMonth, fEditWeek })
            e->setText(zero);
        fStcPensum->setText(on ? QStringLiteral("0 %") : QString());
        fUpdate = false;
    });
    // The empty action means there is no delete button, since MakeEditorButtons was told false.
    ConnectEditorButtons(
        *this, b, [this] { ButtonOkClick(); }, {}, &fShowHelp, formeditcostgrouptexts::HelpTopic);
    // Help stays on the no-help pages until SetHelpHandler supplies a real handler.
    KeepHelpHandler(fShowHelp, fButtonHelp, NoHelpPages(fPrompt));
}

void TFormEditCostGroup::SetHelpHandler(std::function<void(const QString&)> showHelp)
{
    KeepHelpHandler(fShowHelp, fButtonHelp, std::move(showHelp));
}

QString TFormEditCostGroup::Num(double v) const
{
    // Shown as it can be typed again: no thousands separators (the input
    // filter takes digits and the decimal separator only) and no exponent.
    QLocale loc;
    loc.setNumberOptions(loc.numberOptions() | QLocale::OmitGroupSeparator);
    // Rounds to one decimal first, so 420 / 12 = 35 shows as "35", 3.333 as "3.3", and 10.5 as
    // "10.5", with the locale's decimal sign.
    return loc.toString(std::round(v * 10.0) / 10.0, 'f', QLocale::FloatingPointShortest);
}

double TFormEditCostGroup::Value(const QLineEdit* field) const
{
    bool ok = false;
    // Anything the locale cannot read, including an empty field, counts as 0.
    const double v = QLocale().toDouble(field->text(), &ok);
    return ok ? v : 0.0;
}

void TFormEditCostGroup::EnableFields(bool on)
{
    for (QLineEdit* e : { fEditYear, fEditMonth, fEditWeek }) {
        e->setEnabled(on);
        // Disabled fields take the button colour, so they read as not editable.
        SetInputColour(e, on ? QPalette::Base : QPalette::Button);
    }
    for (QWidget* l : fBudgetLabels)
        l->setEnabled(on);
    fStcPensum->setEnabled(on);
}

void TFormEditCostGroup::ShowPensum(double weekHours)
{
    // Relates week hours to the full-time week: 10.5 / 42 × 100 = 25 %. It divides by fFullPens,
    // which Mutate has checked is above 0.
    fStcPensum->setText(Num(weekHours / fFullPens * 100.0) + QStringLiteral(" %"));
}

bool TFormEditCostGroup::Mutate(int id, const QString& groupName)
{
    // Both figures are divisors in the ratios below, so without them the dialog does not open.
    if (fFullPens <= 0 || fYearHour <= 0) {
        fPrompt.ShowMessage(formeditcostgrouptexts::NoPlan, TPromptKind::Warning);
        return false;
    }
    TCostTree& tree = fStores.CostTree();
    FId = id;
    // Cleared first, so a failed lookup shows an empty SID rather than one left from an earlier
    // call.
    FSID.clear();
    tree.TryGetCostGroupSIDByID(id, FSID);
    const bool debug = fStores.DataMain().DebugMode;
    // The ID and SID row appears only in debug mode. The SID cannot be edited while cloud synch
    // runs.
    fLblSID->setVisible(debug);
    fEdtSID->setVisible(debug);
    fLblSID->setText(QStringLiteral("CGrpId: %1, SID:").arg(id));
    fEdtSID->setText(FSID);
    fEdtSID->setReadOnly(fFormMain.IsCloudSynchRunning());
    fStaticTextDir->setText(groupName);

    // The stored value is a fraction of the year's target hours. Example: 0.25 × 1680 = 420 year
    // hours, then 35 per month, 420 / 40 = 10.5 per week, and 25 %. A stored value of 0 opens the
    // dialog with the budget off.
    const double w = tree.GetCostGroupBudgetPensum(id);
    const double b = w * fYearHour;
    const bool on = b > 0;
    fCheckBoxUseBudget->setChecked(on);
    EnableFields(on);
    fUpdate = true;
    if (on) {
        // Year hours are shown whole, since the year field accepts no decimal sign.
        fEditYear->setText(QString::number(std::llround(b)));
        fEditMonth->setText(Num(b / FMonthsPerYear));
        fEditWeek->setText(Num(b / FWeeksPerYear));
        fStcPensum->setText(Num(w * 100.0) + QStringLiteral(" %"));
    } else {
        for (QLineEdit* e : { fEditYear, fEditMonth, fEditWeek })
            e->clear();
        fStcPensum->clear();
    }
    fUpdate = false;
    // Only Ok accepts the dialog, after storing the value, so true means the budget was written.
    return ShowModal() == QDialog::Accepted;
}

// Centres the dialog on the main window and returns the exec result.
int TFormEditCostGroup::ShowModal() { return ExecCentredOn(*this, fFormMain.Window()); }

void TFormEditCostGroup::Edited(QLineEdit* field)
{
    // Skipped while a programmatic update is running, so only a user edit drives FollowField.
    if (fUpdate)
        return;
    fUpdate = true;
    FollowField(field, Value(field));
    fUpdate = false;
}

void TFormEditCostGroup::FollowField(QLineEdit* field, double v)
{
    // Every branch ends with the week hours for the percentage. Example: typing 35 in Month gives
    // year 420 and week 35 / 3.33 = 10.5. Typing 10.5 in Week gives year 420 and month 35.
    double week = v;
    if (field == fEditWeek) {
        fEditYear->setText(QString::number(std::llround(v * FWeeksPerYear)));
        fEditMonth->setText(Num(v * FWeeksPerMonth));
    } else if (field == fEditMonth) {
        fEditYear->setText(QString::number(std::llround(v * FMonthsPerYear)));
        week = v / FWeeksPerMonth;
        fEditWeek->setText(Num(week));
    } else {
        fEditMonth->setText(Num(v / FMonthsPerYear));
        week = v / FWeeksPerYear;
        fEditWeek->setText(Num(week));
    }
    ShowPensum(week);
}

bool TFormEditCostGroup::eventFilter(QObject* watched, QEvent* event)
{
    // Only the three budget fields are filtered. Every other event goes on to the base class.
    if (event->type() == QEvent::KeyPress && (watched == fEditYear || watched == fEditMonth || watched == fEditWeek)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only keys that type something are filtered; moving and deleting stay.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            const QChar c = text.at(0);
            const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            // Only the first character of the key text is checked. A decimal sign is allowed in
            // month and week but not in year.
            const bool decimal = watched != fEditYear && text == QLocale().decimalPoint();
            if (!digit && !decimal)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormEditCostGroup::ButtonOkClick()
{
    const double y = Value(fEditYear);
    // The ratio is tested before anything is stored, so a refused budget leaves the cost tree
    // unchanged.
    if (y / fYearHour > kMaxPensum) {
        fPrompt.ShowMessage(formeditcostgrouptexts::TooBig, TPromptKind::Warning);
        // All four go back together, so what is shown is one budget.
        const qint64 most = static_cast<qint64>(fYearHour) * static_cast<qint64>(kMaxPensum);
        fUpdate = true;
        fEditYear->setText(QString::number(most));
        FollowField(fEditYear, static_cast<double>(most));
        fUpdate = false;
        return;
    }
    // Stores year hours divided by year target hours, e.g. 420 / 1680 = 0.25.
    fStores.CostTree().SetCostGroupBudgetPensum(FId, y / fYearHour);
    accept();
}

} // namespace hl
