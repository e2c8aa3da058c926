/*
 * Builds the working-hours planning dialog as a stack of four pages (intro, normal week, seasonal
 * period, part-time) beside a preview panel that is built in the pages file. The intro buttons
 * call StartPage, which closes and disables the preview and switches page. Each page's Ok or
 * Cancel ends in EndPage, which returns to the intro and reopens the preview if it was open
 * before. FillCombos fills the person lists that the pages and the preview share. Prepare must run
 * before each showing to reset the page, the preview, the width and the start buttons.
 */
#include "desktop/wizards/formtimeplan.h"

#include "core/clock.h"
#include "core/datastores.h"
#include "core/encodings.h"
#include "core/prompt.h"
#include "desktop/editors/timeedit.h"
#include "desktop/wizards/timeplantexts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace hl {

namespace T = TimePlanText;

namespace {
    // Stack indexes of the pages; the order must match the addWidget calls in the constructor.
    enum { kIntro, kNorm, kTime, kPart };

    QLabel* Bold(const QString& text, QWidget* parent)
    {
        auto* l = new QLabel(text, parent);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    }

    // The id given to the group is what checkedId() and button(id) return, so ids are the enum
    // values of the choice.
    QRadioButton* Radio(QButtonGroup* group, int id, const QString& text, QLayout* into, QWidget* parent)
    {
        auto* r = new QRadioButton(text, parent);
        group->addButton(r, id);
        into->addWidget(r);
        return r;
    }
} // namespace

TFormTimePlan::TFormTimePlan(const TDesktopContext& context, QWidget* parent)
    : QDialog(parent)
    , fStores(context.Stores)
    , fPrompt(context.Prompt)
    , fClock(context.Clock)
    , fWriter(context.Stores)
{
    setObjectName(QStringLiteral("FormTimePlan"));
    setWindowTitle(T::kWindow);
    // The short locale format is widened to a four-digit year, e.g. "dd.MM.yy" becomes
    // "dd.MM.yyyy". DateText and ReadDate share it, so shown and typed dates round-trip. It must
    // be set before BuildTime, which uses it as placeholder text.
    fDateFormat = QLocale().dateFormat(QLocale::ShortFormat);
    if (!fDateFormat.contains(QStringLiteral("yyyy")))
        fDateFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));

    fPages = new QStackedWidget(this);
    fPages->addWidget(BuildIntro());
    fPages->addWidget(BuildNorm());
    fPages->addWidget(BuildTime());
    fPages->addWidget(BuildPart());

    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    // BuildPreview creates fPrevCombo, which FillCombos below clears and fills, so it must come
    // before that call.
    fPreview = BuildPreview();

    auto* top = new QHBoxLayout(this);
    top->setSizeConstraint(QLayout::SetFixedSize);
    top->addWidget(fPages);
    top->addWidget(bevel);
    top->addWidget(fPreview);

    FillCombos();
    fNormPlan->SetIndustrial(fStores.Settings().UseIndustrieMinutes());
    fPartPlan->SetIndustrial(fStores.Settings().UseIndustrieMinutes());
    fSeasonPlan->SetIndustrial(fStores.Settings().UseIndustrieMinutes());
    // The full width is measured while the preview is still visible. The preview is then hidden
    // and the layout activated so that the second sizeHint gives the narrow width, which Prepare
    // restores.
    fFullW = sizeHint().width();
    fPreview->hide();
    top->activate();
    fNormW = sizeHint().width();
    adjustSize();
    // Fills the part-time page for the first person, so that page is consistent before it is first
    // opened.
    LoadPartPerson();
}

QWidget* TFormTimePlan::BuildIntro()
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("Intro"));
    auto* v = new QVBoxLayout(w);
    v->addWidget(Bold(T::kIntroTitle, w));
    // Each start button gets its help label below it. helpOut hands the label back so Prepare can
    // enable or disable it together with its button.
    auto start = [&](const QString& caption, const QString& help, int page, QLabel** helpOut) {
        auto* b = new QPushButton(caption, w);
        auto* l = new QLabel(help, w);
        v->addWidget(b);
        v->addWidget(l);
        connect(b, &QPushButton::clicked, this, [this, page] { StartPage(page); });
        if (helpOut)
            *helpOut = l;
        return b;
    };
    start(T::kStartNorm, T::kHelpNorm, kNorm, nullptr)->setObjectName(QStringLiteral("StartNorm"));
    fStartPart = start(T::kStartPart, T::kHelpPart, kPart, &fHelpPart);
    fStartPart->setObjectName(QStringLiteral("StartPart"));
    fStartSeason = start(T::kStartSeason, T::kHelpSeason, kTime, &fHelpSeason);
    fStartSeason->setObjectName(QStringLiteral("StartSeason"));
    fHolidayBox = new QCheckBox(T::kInhibit, w);
    fHolidayBox->setObjectName(QStringLiteral("HolidayBox"));
    v->addWidget(fHolidayBox);
    // The setting changes at once so the previews reflect it. It is written to the control store
    // only in StoreHoliday when the dialog ends.
    connect(fHolidayBox, &QCheckBox::clicked, this, [this](bool on) {
        fStores.Settings().InhibtFDPlan = on;
        RecalcPreviews();
    });
    v->addStretch();
    auto* buttons = new QHBoxLayout;
    fPreviewButton = new QPushButton(T::kPreviewOpen, w);
    fPreviewButton->setObjectName(QStringLiteral("PreviewButton"));
    // Being checkable, its toggled signal drives TogglePreview. StartPage blocks that signal while
    // it unchecks the button.
    fPreviewButton->setCheckable(true);
    connect(fPreviewButton, &QPushButton::toggled, this, &TFormTimePlan::TogglePreview);
    auto* help = new QPushButton(T::kHelp, w);
    help->setObjectName(QStringLiteral("HelpButton"));
    // Nothing happens without a help handler; Prepare also disables this button in that case.
    connect(help, &QPushButton::clicked, this, [this] {
        if (fShowHelp)
            fShowHelp(T::kHelpTopic);
    });
    auto* close = new QPushButton(T::kClose, w);
    close->setObjectName(QStringLiteral("CloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(fPreviewButton);
    buttons->addStretch();
    buttons->addWidget(help);
    buttons->addWidget(close);
    v->addLayout(buttons);
    return w;
}

// Shared Ok and Cancel row of the edit pages. Ok runs the page's own handler, while Cancel returns
// to the intro without writing anything.
QWidget* TFormTimePlan::OkCancel(const std::function<void()>& ok)
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch();
    auto* okButton = new QPushButton(T::kOk, row);
    okButton->setObjectName(QStringLiteral("OkButton"));
    auto* cancel = new QPushButton(T::kCancel, row);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(okButton, &QPushButton::clicked, this, ok);
    connect(cancel, &QPushButton::clicked, this, &TFormTimePlan::EndPage);
    h->addWidget(okButton);
    h->addWidget(cancel);
    return row;
}

QWidget* TFormTimePlan::BuildNorm()
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("Norm"));
    auto* v = new QVBoxLayout(w);
    v->addWidget(Bold(T::kNormTitle, w));
    v->addWidget(new QLabel(T::kNormInfo, w));
    fNormPlan = new TFrameWeekPlan(w);
    fNormPlan->setObjectName(QStringLiteral("NormPlan"));
    v->addWidget(fNormPlan);
    v->addStretch();
    v->addWidget(OkCancel([this] { OkNorm(); }));
    return w;
}

QWidget* TFormTimePlan::BuildTime()
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("Time"));
    auto* v = new QVBoxLayout(w);
    v->addWidget(Bold(T::kPeriod, w));
    auto* period = new QHBoxLayout;
    fFrom = new QLineEdit(w);
    fFrom->setObjectName(QStringLiteral("EditFrom"));
    fTo = new QLineEdit(w);
    fTo->setObjectName(QStringLiteral("EditTo"));
    fFrom->setPlaceholderText(fDateFormat);
    fTo->setPlaceholderText(fDateFormat);
    period->addWidget(new QLabel(T::kFrom, w));
    period->addWidget(fFrom);
    period->addWidget(new QLabel(T::kTo, w));
    period->addWidget(fTo);
    v->addLayout(period);
    v->addWidget(Bold(T::kConcerns, w));
    fSeasonCombo = new QComboBox(w);
    fSeasonCombo->setObjectName(QStringLiteral("SeasonWorkload"));
    v->addWidget(fSeasonCombo);
    v->addWidget(Bold(T::kSeasonTarget, w));
    // Normal is preselected. The week plan is shown only while the Week choice is clicked.
    fSeasonChoice = new QButtonGroup(w);
    Radio(fSeasonChoice, int(TSeasonChoice::Normal), T::kSeasonNormal, v, w)->setChecked(true);
    Radio(fSeasonChoice, int(TSeasonChoice::None), T::kSeasonNone, v, w);
    Radio(fSeasonChoice, int(TSeasonChoice::Week), T::kSeasonWeek, v, w);
    fSeasonPlan = new TFrameWeekPlan(w);
    fSeasonPlan->setObjectName(QStringLiteral("SeasonPlan"));
    fSeasonPlan->hide();
    v->addWidget(fSeasonPlan);
    connect(fSeasonChoice, &QButtonGroup::idClicked, this,
        [this](int id) { fSeasonPlan->setVisible(id == int(TSeasonChoice::Week)); });
    v->addStretch();
    v->addWidget(OkCancel([this] { OkSeason(); }));
    return w;
}

QWidget* TFormTimePlan::BuildPart()
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("PartTime"));
    auto* v = new QVBoxLayout(w);
    v->addWidget(Bold(T::kPartTitle, w));
    v->addWidget(new QLabel(T::kCollaborator, w));
    fPersCombo = new QComboBox(w);
    fPersCombo->setObjectName(QStringLiteral("IndPers"));
    v->addWidget(fPersCombo);
    v->addWidget(new QLabel(T::kWorkloadSel, w));
    // No choice is checked here; LoadPartPerson checks the one that matches the chosen person.
    fPartChoice = new QButtonGroup(w);
    Radio(fPartChoice, int(TPartChoice::Full), T::kFullWorkload, v, w);
    Radio(fPartChoice, int(TPartChoice::None), T::kNoWorkload, v, w);
    Radio(fPartChoice, int(TPartChoice::Part), T::kPartWorkload, v, w);
    fPartPlanTitle = Bold(T::kPartPlanning, w);
    v->addWidget(fPartPlanTitle);
    fPartPlan = new TFrameWeekPlan(w);
    fPartPlan->setObjectName(QStringLiteral("PartPlan"));
    v->addWidget(fPartPlan);
    fPartPens = new QLabel(w);
    fPartPens->setObjectName(QStringLiteral("PartPens"));
    v->addWidget(fPartPens);
    // Changing the person reloads that person's plan, while changing the choice or editing the
    // plan only updates the percentage label.
    connect(fPersCombo, &QComboBox::currentIndexChanged, this, [this] { LoadPartPerson(); });
    connect(fPartChoice, &QButtonGroup::idClicked, this, [this] { ShowPartChoice(); });
    connect(fPartPlan, &TFrameWeekPlan::Changed, this, [this] { ShowPartChoice(); });
    v->addStretch();
    v->addWidget(OkCancel([this] { OkPart(); }));
    return w;
}

// Runs again after each write, because the list of persons with a plan can change. Signals are
// blocked so that clearing the combos does not fire LoadPartPerson or RecalcPreviews midway.
void TFormTimePlan::FillCombos()
{
    fPersons = fWriter.Persons();
    fPlanPersons = fWriter.PersonsWithPlan();
    const QSignalBlocker b1(fPersCombo), b2(fPrevCombo), b3(fSeasonCombo);
    const int pers = fPersCombo->currentIndex();
    fPersCombo->clear();
    for (const auto& p : fPersons)
        fPersCombo->addItem(p.second, p.first);
    // The earlier selection is kept and clamped to the new count, e.g. index 3 with two persons
    // left becomes 1.
    fPersCombo->setCurrentIndex(qBound(0, pers, fPersCombo->count() - 1));
    fPrevCombo->clear();
    // Id -1 stands for the full workload. PreviewPersId and GotoPTime(-1) read that plan.
    fPrevCombo->addItem(T::kFullWorkload, -1);
    fSeasonCombo->clear();
    fSeasonCombo->addItem(T::kAllWorkloads, kAllWorkloads);
    fSeasonCombo->addItem(T::kFullWorkload, -1);
    for (const auto& p : fPlanPersons) {
        fPrevCombo->addItem(p.second, p.first);
        // Individual workloads are offered for seasonal days only while the part-time planner is
        // enabled.
        if (fStores.Settings().SollPPlaner)
            fSeasonCombo->addItem(p.second, p.first);
    }
}

void TFormTimePlan::Prepare()
{
    // Starts narrow, because the preview is closed again just below.
    resize(fNormW, height());
    fDayDate->setDate(DayNoToQDate(fClock.Today()));
    fPages->setCurrentIndex(kIntro);
    // If the button was checked, unchecking it emits toggled, and TogglePreview hides the panel.
    fPreviewButton->setChecked(false);
    fPreviewButton->setText(T::kPreviewOpen);
    const bool season = fStores.Settings().SollSPlaner;
    const bool part = fStores.Settings().SollPPlaner;
    fStartSeason->setEnabled(season);
    fHelpSeason->setEnabled(season);
    fStartPart->setEnabled(part);
    fHelpPart->setEnabled(part);
    // Index 1 is the year tab, since the day tab is added first.
    fPreviewTabs->setCurrentIndex(1);
    // Snapshot of the holiday setting that StoreHoliday compares against. fStored is reset so that
    // StoreHoliday runs once per showing.
    fInhibt = fStores.Settings().InhibtFDPlan;
    fHolidayBox->setChecked(fInhibt);
    fStored = false;
    findChild<QPushButton*>(QStringLiteral("HelpButton"))->setEnabled(static_cast<bool>(fShowHelp));
}

int TFormTimePlan::FormShow()
{
    Prepare();
    return exec();
}

// Recalculates only when opening. RecalcYear skips its work while the button is unchecked, and
// adjustSize refits the fixed-size layout to the wider or narrower panel.
void TFormTimePlan::TogglePreview(bool open)
{
    fPreviewButton->setText(open ? T::kPreviewClose : T::kPreviewOpen);
    if (open)
        RecalcPreviews();
    fPreview->setVisible(open);
    adjustSize();
}

void TFormTimePlan::StartPage(int page)
{
    // Part-time and seasonal plans need a normal week with a positive full time. Only the normal
    // page may be opened without one.
    if (page != kNorm && fStores.TargetTime().GetFullPens() <= 0) {
        fPrompt.ShowMessage(T::kSetupFirst, TPromptKind::Warning);
        return;
    }
    if (page == kNorm)
        fNormPlan->SetTimes(fStores.TargetTime().GotoPTime(-1).value_or(TWeekPlan {}));
    if (page == kTime) {
        fSeasonChoice->button(int(TSeasonChoice::Normal))->setChecked(true);
        fSeasonPlan->hide();
    }
    if (page == kPart)
        LoadPartPerson();
    // Remembers whether the preview was open. The uncheck is done with signals blocked and the
    // panel is hidden directly, so no recalculation runs while a page is open.
    fPrev = fPreviewButton->isChecked();
    {
        const QSignalBlocker block(fPreviewButton);
        fPreviewButton->setChecked(false);
    }
    fPreview->hide();
    fPreviewButton->setEnabled(false);
    fPages->setCurrentIndex(page);
    adjustSize();
}

void TFormTimePlan::EndPage()
{
    fPages->setCurrentIndex(kIntro);
    fPreviewButton->setEnabled(true);
    // Re-checking emits toggled, so TogglePreview reopens the panel and recalculates it.
    if (fPrev)
        fPreviewButton->setChecked(true);
    adjustSize();
}

// -1 when the full-workload entry is chosen, otherwise the person id stored with the entry.
int TFormTimePlan::PreviewPersId() const { return fPrevCombo->currentData().toInt(); }

} // namespace hl
