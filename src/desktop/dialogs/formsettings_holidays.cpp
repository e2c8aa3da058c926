// The holidays page of the settings dialog.

#include "desktop/dialogs/formsettings.h"

#include "core/inputlimits.h"
#include "desktop/widgets/dateinput.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

namespace hl {

namespace {

    // Holiday items stand right-aligned, 5 pixels from the right edge.
    class TRightDelegate : public QStyledItemDelegate {
    public:
        using QStyledItemDelegate::QStyledItemDelegate;
        void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
        {
            QStyledItemDelegate::initStyleOption(option, index);
            // Set after the base call, so it overrides whatever alignment the model gives.
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
            option->rect.adjust(0, 0, -5, 0);
        }
    };

    QString FixedText(int day, int month)
    {
        // "%2d" pads to two places with a space, so day 5, month 1 gives " 5. 1 (fixed)". toLatin1
        // is needed because asprintf takes a C format string.
        return QString::asprintf(SettingsTexts::FixedFormat.toLatin1().constData(), day, month);
    }

    TFeiertage WithoutDated(const TFeiertage& from, const QDate& removed)
    {
        TFeiertage result;
        // Cleared first, so only what is copied below ends up in the result.
        result.Clear();
        // Copies each fixed flag over a 12 by 31 grid, which also reads days that a month lacks.
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; ++day)
                if (from.Fixed(month, day))
                    result.SetFixed(month, day, true);
        bool dropped = false;
        // Only the first dated entry equal to removed is left out; any duplicate stays.
        for (const QDate& d : from.Dated()) {
            if (!dropped && d == removed) {
                dropped = true;
                continue;
            }
            result.AddDated(d);
        }
        return result;
    }

} // namespace

void TFormSettings::BuildHolidays()
{
    auto* page = new QWidget(Tabs);
    auto* l = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(new QLabel(QStringLiteral("Holiday:"), page));
    ListHolidays = new QListWidget(page);
    ListHolidays->setItemDelegate(new TRightDelegate(ListHolidays));
    listColumn->addWidget(ListHolidays);
    auto* buttons = new QVBoxLayout;
    ButtonNewHoliday = new QPushButton(QStringLiteral("New"), page);
    ButtonDeleteHoliday = new QPushButton(QStringLiteral("Delete"), page);
    ButtonResetHoliday = new QPushButton(QStringLiteral("Reset"), page);
    ButtonResetHoliday->setToolTip(QStringLiteral("Setup default holidays"));
    buttons->addWidget(ButtonNewHoliday);
    buttons->addWidget(ButtonDeleteHoliday);
    buttons->addWidget(ButtonResetHoliday);
    buttons->addStretch(1);
    row->addLayout(listColumn, 1);
    row->addLayout(buttons);
    l->addLayout(row, 1);
    fNoTarget = new QCheckBox(QStringLiteral("On holidays do not set any target working hours"), page);
    l->addWidget(fNoTarget);

    PanelNewHoliday = new QWidget(page);
    auto* pl = new QFormLayout(PanelNewHoliday);
    RadioFixed = new QRadioButton(QStringLiteral("Fixed Holidays"), PanelNewHoliday);
    RadioDated = new QRadioButton(QStringLiteral("Variable Holydays"), PanelNewHoliday);
    // Fixed is the default kind; showKind below then matches the inputs to it.
    RadioFixed->setChecked(true);
    SpinDay = new QSpinBox(PanelNewHoliday);
    SpinDay->setRange(1, 31);
    SpinMonth = new QSpinBox(PanelNewHoliday);
    SpinMonth->setRange(1, 12);
    EditHolidayDate = new QDateEdit(PanelNewHoliday);
    SetUpDateEdit(EditHolidayDate);
    auto* fixedRow = new QHBoxLayout;
    fixedRow->addWidget(SpinDay);
    fixedRow->addWidget(SpinMonth);
    ButtonSetHoliday = new QPushButton(QStringLiteral("&Set"), PanelNewHoliday);
    ButtonClearHoliday = new QPushButton(QStringLiteral("&Clear"), PanelNewHoliday);
    auto* panelButtons = new QHBoxLayout;
    panelButtons->addWidget(ButtonSetHoliday);
    panelButtons->addWidget(ButtonClearHoliday);
    pl->addRow(RadioFixed, fixedRow);
    pl->addRow(RadioDated, EditHolidayDate);
    pl->addRow(panelButtons);
    l->addWidget(PanelNewHoliday);
    PanelNewHoliday->setVisible(false);
    Tabs->addTab(page, QStringLiteral("Holydays"));

    auto showKind = [this] {
        SpinDay->setVisible(RadioFixed->isChecked());
        SpinMonth->setVisible(RadioFixed->isChecked());
        EditHolidayDate->setVisible(RadioDated->isChecked());
    };
    // The two radios share a parent and are exclusive, so RadioFixed's toggled signal fires on
    // either change.
    connect(RadioFixed, &QRadioButton::toggled, this, showKind);
    showKind();
    // Delete is enabled only by a click on an item, and every refill disables it again.
    connect(ListHolidays, &QListWidget::itemClicked, this, [this] { ButtonDeleteHoliday->setEnabled(true); });
    connect(ButtonNewHoliday, &QPushButton::clicked, this, [this] {
        PanelNewHoliday->setVisible(true);
        // The no-target check stays hidden while the panel is open; CloseHolidayPanel shows it
        // again.
        fNoTarget->setVisible(false);
    });
    connect(ButtonDeleteHoliday, &QPushButton::clicked, this, &TFormSettings::DeleteHoliday);
    connect(ButtonResetHoliday, &QPushButton::clicked, this, [this] {
        // Resets only the edited copy; the settings change on "&Ok".
        fHolidays.SetDefault();
        FillHolidayList();
    });
    connect(ButtonSetHoliday, &QPushButton::clicked, this, &TFormSettings::SetHoliday);
    connect(ButtonClearHoliday, &QPushButton::clicked, this, &TFormSettings::CloseHolidayPanel);
}

void TFormSettings::CloseHolidayPanel()
{
    PanelNewHoliday->setVisible(false);
    fNoTarget->setVisible(true);
}

void TFormSettings::FillHolidayList()
{
    // Sorted first so the rows after the fixed ones follow Dated() index by index, which
    // DeleteHoliday relies on.
    fHolidays.Sort();
    ListHolidays->clear();
    fDay.clear();
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 31; ++day)
            if (fHolidays.Fixed(month, day)) {
                // fDay maps each row before fDayNo to its (month, day), and rows from fDayNo on
                // are Dated()[row - fDayNo]. With two fixed holidays and one dated, fDayNo is 2
                // and row 2 is Dated()[0].
                fDay.append({ month, day });
                ListHolidays->addItem(FixedText(day, month));
            }
    fDayNo = int(fDay.size());
    for (const QDate& d : fHolidays.Dated())
        ListHolidays->addItem(QLocale().toString(d, QLocale::ShortFormat));
    ButtonDeleteHoliday->setEnabled(false);
}

void TFormSettings::DeleteHoliday()
{
    const int row = ListHolidays->currentRow();
    if (row < 0)
        return;
    if (fContext.Prompt.Question(SettingsTexts::DeleteHoliday, { TPromptAnswer::Yes, TPromptAnswer::No })
        != TPromptAnswer::Yes)
        return;
    // A row past the known dated entries does nothing except refill the list.
    if (row < fDayNo)
        fHolidays.SetFixed(fDay[row].first, fDay[row].second, false);
    else if (row - fDayNo < fHolidays.Dated().size())
        fHolidays = WithoutDated(fHolidays, fHolidays.Dated()[row - fDayNo]);
    FillHolidayList();
}

void TFormSettings::SetHoliday()
{
    if (RadioFixed->isChecked()) {
        fHolidays.SetFixed(SpinMonth->value(), SpinDay->value(), true);
    } else {
        const QDate date = EditHolidayDate->date();
        // A date whose day and month are already a fixed holiday needs confirming, and Cancel
        // returns with the panel still open. On Yes, the fixed flag stays and the dated holiday is
        // added as well.
        if (fHolidays.Fixed(date.month(), date.day())
            && fContext.Prompt.Question(SettingsTexts::ReplaceHoliday, { TPromptAnswer::Yes, TPromptAnswer::Cancel })
                != TPromptAnswer::Yes)
            return;
        // A date that is already listed adds nothing and leaves the panel open.
        if (fHolidays.Dated().contains(date))
            return;
        fHolidays.AddDated(date);
        fHolidays.Sort();
    }
    CloseHolidayPanel();
    FillHolidayList();
}

} // namespace hl
