/*
 * Builds the tabbed settings dialog from six Build steps, with Help, Ok and Cancel below, and
 * wires together the controls that depend on one another. Some links cross pages. The categories
 * check on the general page drives the summary combo on the print page. The two time-format combos
 * offer to keep each other in step. While a database file change is pending, switching tabs is
 * refused. Header colours are held as blue-green-red integers and converted to QColor for display
 * and back after picking.
 */
#include "desktop/dialogs/formsettings.h"

#include "core/clock.h"
#include "core/encodings.h"
#include "core/mainwindowif.h"
#include "core/settings.h"
#include "reports/reportsettings.h"
#include "reports/reporttexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace hl {

namespace {

    // Values offered by the drag-and-drop interval combo; the item at index i shows kIntervals[i].
    const int kIntervals[] = { 60, 30, 15, 10, 5 };

    // The integer holds red in the low byte, green in the next and blue in the third, so 0x0000FF
    // gives pure red (255, 0, 0).
    QColor FromBgr(qint64 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

    // Inverse of FromBgr; the alpha channel is dropped.
    qint64 ToBgr(const QColor& c) { return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16); }

    // Shared by the general and print pages so both combos have the same items in the same order,
    // which TimeFormatChanged relies on when it copies an index from one to the other.
    QComboBox* TimeFormatCombo(QWidget* parent)
    {
        auto* c = new QComboBox(parent);
        c->addItems({ QStringLiteral("Hour:Minutes"), QStringLiteral("Hour.Hundredth of Hour") });
        return c;
    }

    // Disabled own texts show the button face, enabled ones the window colour.
    void EnableEdit(QLineEdit* edit, bool enabled)
    {
        edit->setEnabled(enabled);
        // Only the Base role of the edit's own palette changes. It is taken from the application
        // palette, so the colour follows the current style.
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, QApplication::palette().color(enabled ? QPalette::Base : QPalette::Button));
        edit->setPalette(p);
    }

} // namespace

TFormSettings::TFormSettings(const TDesktopContext& context, TFormSettingsDeps deps, QWidget* parent)
    : QDialog(parent)
    , fContext(context)
    , fDeps(std::move(deps))
{
    setWindowTitle(SettingsTexts::Caption);
    // Created first because every Build step adds its page to it. The order of the steps sets the
    // tab indices that HelpTopic compares with tbGeneral to tbExpenses.
    Tabs = new QTabWidget(this);
    BuildGeneral();
    BuildCalendar();
    BuildHolidays();
    BuildPrint();
    BuildDatabase();
    BuildExpenses();

    ButtonHelp = new QPushButton(QStringLiteral("&Help"), this);
    ButtonOk = new QPushButton(QStringLiteral("&Ok"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonOk->setDefault(true);
    // Help stays disabled when no help callback was given. The click handler checks again and also
    // skips an empty topic, as for the fourth print sub-tab.
    ButtonHelp->setEnabled(bool(fDeps.ShowHelp));
    connect(ButtonOk, &QPushButton::clicked, this, &TFormSettings::Ok);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormSettings::reject);
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        const QString topic = HelpTopic();
        if (fDeps.ShowHelp && !topic.isEmpty())
            fDeps.ShowHelp(topic);
    });
    connect(Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // A pending database switch must be confirmed before anything else changes.
        if (fDBFileChanged && index != fCurrentTab) {
            // Blocking the tab widget's signals keeps the reset to the previous tab from
            // re-entering this handler.
            const QSignalBlocker block(Tabs);
            Tabs->setCurrentIndex(fCurrentTab);
            QToolTip::showText(ButtonOk->mapToGlobal(QPoint(ButtonOk->width() / 2, 0)),
                QStringLiteral("<b>%1</b><br>%2").arg(SettingsTexts::SaveFirstTitle, SettingsTexts::SaveFirstText),
                ButtonOk);
            return;
        }
        // fCurrentTab is the last tab actually accepted, the one the check above returns to. Any
        // open holiday panel is closed on each accepted switch.
        fCurrentTab = index;
        CloseHolidayPanel();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonHelp);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tabs, 1);
    layout->addLayout(buttons);
}

TFormSettings::~TFormSettings() = default;

QDateTime TFormSettings::Now() const { return fContext.Clock.Now(); }

void TFormSettings::BuildGeneral()
{
    auto* page = new QWidget(Tabs);
    auto* l = new QVBoxLayout(page);
    CheckCategories = new QCheckBox(QStringLiteral("Use &Categories"), page);
    LabelNoRights = new QLabel(SettingsTexts::NoRights, page);
    LabelNoRights->setVisible(false);
    fLongNames = new QCheckBox(QStringLiteral("Use long cost center &names (with path)"), page);
    ComboTimeFormat = TimeFormatCombo(page);
    auto* planner = new QGroupBox(QStringLiteral("Planner for target working hours"), page);
    auto* pl = new QVBoxLayout(planner);
    fPartTime = new QCheckBox(QStringLiteral("&Planning of part-time collaborators"), planner);
    fSeasonal = new QCheckBox(QStringLiteral("&Planning of seasonal target working hours"), planner);
    pl->addWidget(fPartTime);
    pl->addWidget(fSeasonal);
    l->addWidget(CheckCategories);
    l->addWidget(LabelNoRights);
    l->addWidget(fLongNames);
    l->addWidget(new QLabel(QStringLiteral("Calculated times in"), page));
    l->addWidget(ComboTimeFormat);
    l->addWidget(planner);
    l->addStretch(1);
    Tabs->addTab(page, QStringLiteral("General"));
    // ComboSumCat is created by BuildPrint, which the constructor runs before the dialog can take
    // input. Unchecking categories resets the summary to its first item, "No Summary". The
    // no-rights label shows only when categories are on and a CategoryRight callback exists and
    // returns false.
    connect(CheckCategories, &QCheckBox::toggled, this, [this](bool on) {
        ComboSumCat->setEnabled(on);
        if (!on)
            ComboSumCat->setCurrentIndex(0);
        LabelNoRights->setVisible(on && fDeps.CategoryRight && !fDeps.CategoryRight());
    });
    // Each time-format combo, on change, offers to copy its index to the other one.
    connect(ComboTimeFormat, &QComboBox::currentIndexChanged, this,
        [this] { TimeFormatChanged(ComboTimeFormat, ComboPrintTimeFormat); });
}

void TFormSettings::BuildCalendar()
{
    auto* page = new QWidget(Tabs);
    auto* f = new QFormLayout(page);
    EditMorning = new QLineEdit(page);
    EditEvening = new QLineEdit(page);
    for (QLineEdit* e : { EditMorning, EditEvening }) {
        // The mask takes two digits, a colon and two digits, with blanks shown as underscores.
        e->setInputMask(QStringLiteral("99:99;_"));
        // e is captured by value, so each lambda rounds its own edit.
        connect(e, &QLineEdit::editingFinished, this, [this, e] { WholeHour(e); });
    }
    fSaturday = new QCheckBox(QStringLiteral("Saturday"), page);
    fInterval = new QComboBox(page);
    for (int m : kIntervals)
        fInterval->addItem(QString::number(m));
    fPattern = new QCheckBox(QStringLiteral("Pattern draw disable"), page);
    fFutureRed = new QCheckBox(QStringLiteral("Paint future in red"), page);
    f->addRow(QStringLiteral("Time of day from:"), EditMorning);
    f->addRow(QStringLiteral("to:"), EditEvening);
    f->addRow(QStringLiteral("Weekend:"), fSaturday);
    f->addRow(QStringLiteral("Interval for drag and drop"), fInterval);
    f->addRow(fPattern);
    f->addRow(fFutureRed);
    Tabs->addTab(page, QStringLiteral("Calendar"));
}

// Keeps the first three characters, the hour and the colon, and replaces the minutes with 00, so
// 08:45 becomes 08:00.
void TFormSettings::WholeHour(QLineEdit* edit)
{
    // The working day starts and ends on whole hours.
    edit->setText(edit->text().left(3) + QStringLiteral("00"));
}

void TFormSettings::BuildPrint()
{
    auto* page = new QWidget(Tabs);
    auto* pl = new QVBoxLayout(page);
    PrintTabs = new QTabWidget(page);
    pl->addWidget(PrintTabs);

    auto* general = new QWidget(PrintTabs);
    auto* g = new QFormLayout(general);
    fTextLines = new QSpinBox(general);
    fTextLines->setRange(1, 20);
    ComboSumCat = new QComboBox(general);
    ComboSumCat->addItems({ QStringLiteral("No Summary"), QStringLiteral("Summary with abbreviations"),
        QStringLiteral("Summary with full texts"), QStringLiteral("Summary with text (abbrev.)") });
    // Chosen by name; the item index is the value stored.
    fLayoutStyle = new QComboBox(general);
    fLayoutStyle->setObjectName(QStringLiteral("ComboLayoutStyle"));
    fLayoutStyle->addItems(RepTexts::LayoutStyleNames());
    fColPers = new QComboBox(general);
    fColPers->setObjectName(QStringLiteral("ComboColWidPers"));
    fColCost = new QComboBox(general);
    fColCost->setObjectName(QStringLiteral("ComboColWidCost"));
    for (QComboBox* width : { fColPers, fColCost })
        width->addItems(RepTexts::ColumnWidthNames());
    fTimePrint = new QCheckBox(general);
    ComboPrintTimeFormat = TimeFormatCombo(general);
    g->addRow(QStringLiteral("Number of text lines in report:"), fTextLines);
    g->addRow(QStringLiteral("Summary by\ncategories:"), ComboSumCat);
    g->addRow(QStringLiteral("Layout style:"), fLayoutStyle);
    g->addRow(QStringLiteral("Personnel column width:"), fColPers);
    g->addRow(QStringLiteral("Cost center column width:"), fColCost);
    g->addRow(QStringLiteral("Print start- and end times in reports:"), fTimePrint);
    g->addRow(QStringLiteral("Calculated times in"), ComboPrintTimeFormat);
    PrintTabs->addTab(general, QStringLiteral("General"));
    connect(ComboPrintTimeFormat, &QComboBox::currentIndexChanged, this,
        [this] { TimeFormatChanged(ComboPrintTimeFormat, ComboTimeFormat); });

    auto* header = new QWidget(PrintTabs);
    auto* h = new QFormLayout(header);
    auto* logoRow = new QHBoxLayout;
    fLogo = new QLabel(header);
    fLogo->setFixedSize(140, 35);
    fLogo->setFrameShape(QFrame::Box);
    fLogo->setAlignment(Qt::AlignCenter);
    auto* logoButton = new QPushButton(QStringLiteral("..."), header);
    logoRow->addWidget(fLogo);
    logoRow->addWidget(logoButton);
    logoRow->addStretch(1);
    fLogoOrgSize = new QCheckBox(QStringLiteral("Use original image size"), header);
    fHeaderLayout = new QComboBox(header);
    fHeaderLayout->setObjectName(QStringLiteral("ComboHeaderLayout"));
    fHeaderLayout->addItems(RepTexts::HeaderLayoutNames());
    fHeaderText = new QPlainTextEdit(header);
    fFontSize = new QSpinBox(header);
    fFontSize->setRange(5, 16);
    fFontColor = new QPushButton(header);
    h->addRow(QStringLiteral("Logo:"), logoRow);
    h->addRow(fLogoOrgSize);
    h->addRow(QStringLiteral("Layout type:"), fHeaderLayout);
    h->addRow(fHeaderText);
    h->addRow(QStringLiteral("Font size:"), fFontSize);
    h->addRow(QStringLiteral("Font color:"), fFontColor);
    PrintTabs->addTab(header, QStringLiteral("Header"));
    connect(fFontSize, &QSpinBox::valueChanged, this, &TFormSettings::FontSizeChanged);
    // The colour dialog opens on the current header colour. A cancelled dialog returns an invalid
    // colour and leaves the setting unchanged. FontSizeChanged then repaints the preview with the
    // new colour.
    connect(fFontColor, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(FromBgr(fHeaderColor), this);
        if (c.isValid()) {
            fHeaderColor = ToBgr(c);
            FontSizeChanged();
        }
    });
    // An empty name means the file dialog was cancelled. A load failure is shown as an error and
    // keeps the old preview. On success, the picture is scaled to the size GetLogoDim derives from
    // the 140 x 35 preview label and the image's own size.
    connect(logoButton, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), QString(), QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif)"));
        QString error;
        if (file.isEmpty())
            return;
        if (!fDeps.Layout->LoadLogoFile(file, &error)) {
            fContext.Prompt.ShowMessage(error, TPromptKind::Error);
            return;
        }
        const QImage img = fDeps.Layout->LogoPicture();
        const QPoint dim = GetLogoDim(fLogo->width(), fLogo->height(), img.width(), img.height());
        fLogo->setPixmap(QPixmap::fromImage(img.scaled(dim.x(), dim.y())));
    });

    auto* footer = new QWidget(PrintTabs);
    auto* fo = new QFormLayout(footer);
    fDTPrint = new QCheckBox(QStringLiteral("Printout Date && Time in left footer"), footer);
    CheckRepType = new QCheckBox(QStringLiteral("Printout Report type in right footer"), footer);
    EditRepTypeText = new QLineEdit(footer);
    fo->addRow(fDTPrint);
    fo->addRow(CheckRepType);
    fo->addRow(QStringLiteral("Alternative text:"), EditRepTypeText);
    PrintTabs->addTab(footer, QStringLiteral("Footer"));
    // The alternative report-type text can be edited only while the report-type check is off.
    connect(CheckRepType, &QCheckBox::toggled, this, [this](bool on) { EnableEdit(EditRepTypeText, !on); });

    auto* texts = new QWidget(PrintTabs);
    auto* tl = new QVBoxLayout(texts);
    auto* box = new QGroupBox(QStringLiteral("Expenses Report"), texts);
    auto* bf = new QFormLayout(box);
    CheckDefaultTexts = new QCheckBox(QStringLiteral("Use default texts"), box);
    EditExpTitle = new QLineEdit(box);
    EditExpSum = new QLineEdit(box);
    EditExpTitle->setMaxLength(20);
    EditExpSum->setMaxLength(20);
    bf->addRow(CheckDefaultTexts);
    bf->addRow(QStringLiteral("Alter. text for Title:"), EditExpTitle);
    bf->addRow(QStringLiteral("Alter. text for Summation:"), EditExpSum);
    tl->addWidget(box);
    tl->addStretch(1);
    PrintTabs->addTab(texts, QStringLiteral("Texts"));
    // Both alternative expense texts can be edited only while default texts are off; each is
    // capped at 20 characters.
    connect(CheckDefaultTexts, &QCheckBox::toggled, this, [this](bool on) {
        EnableEdit(EditExpTitle, !on);
        EnableEdit(EditExpSum, !on);
    });
    Tabs->addTab(page, QStringLiteral("Print"));
}

// Previews the header text at the chosen size and colour. Sizes above 7 use Arial and sizes of 7
// or below use Small Fonts, so 8 gives Arial at 8 points and 6 gives Small Fonts at 6 points. The
// colour button's background shows the same colour through its #rrggbb name.
void TFormSettings::FontSizeChanged()
{
    QFont font(fFontSize->value() > 7 ? QStringLiteral("Arial") : QStringLiteral("Small Fonts"));
    font.setPointSize(fFontSize->value());
    fHeaderText->setFont(font);
    QPalette p = fHeaderText->palette();
    p.setColor(QPalette::Text, FromBgr(fHeaderColor));
    fHeaderText->setPalette(p);
    fFontColor->setStyleSheet(QStringLiteral("background-color: %1").arg(FromBgr(fHeaderColor).name()));
}

void TFormSettings::BuildExpenses()
{
    auto* page = new QWidget(Tabs);
    auto* l = new QVBoxLayout(page);
    CheckRefNo = new QCheckBox(QStringLiteral("Use Expenses Reference Number"), page);
    CheckAutoRefNo = new QCheckBox(QStringLiteral("Automatic Reference Numbers"), page);
    fExpCalc = new QCheckBox(QStringLiteral("Show and Print Expenses Calculation"), page);
    auto* mainRow = new QHBoxLayout;
    auto* mainLabel = new QLabel(QStringLiteral("Main currency: "), page);
    fMainCurrency = new QLabel(page);
    // The main currency label is read-only. Its tooltip is copied to the caption label, so
    // hovering over either one shows it.
    fMainCurrency->setToolTip(QStringLiteral("To change it, change the region (the locale) in the desktop's settings"));
    mainLabel->setToolTip(fMainCurrency->toolTip());
    mainRow->addWidget(mainLabel);
    mainRow->addWidget(fMainCurrency, 1);
    fMainCurrency->setObjectName(QStringLiteral("LabelMainCurrency"));
    // The hidden edit holds up to 8 characters and calls ShowMainCurrency on each user edit.
    fMainCurrencyEdit = new QLineEdit(page);
    fMainCurrencyEdit->setObjectName(QStringLiteral("EditMainCurrency"));
    fMainCurrencyEdit->setMaxLength(8);
    fMainCurrencyEdit->setVisible(false);
    mainRow->addWidget(fMainCurrencyEdit);
    connect(fMainCurrencyEdit, &QLineEdit::textEdited, this, [this] { ShowMainCurrency(); });
    auto* travel = new QGroupBox(QStringLiteral("Travel Expenses"), page);
    auto* tf = new QFormLayout(travel);
    fTravelPrice = new QLineEdit(travel);
    fTravelPrice->setObjectName(QStringLiteral("EditTravelPrice"));
    fTravelUnit = new QComboBox(travel);
    fTravelUnit->addItems({ QStringLiteral("km"), QStringLiteral("miles") });
    tf->addRow(QStringLiteral("Price per\nUnit:"), fTravelPrice);
    tf->addRow(QStringLiteral("Length-\nUnit:"), fTravelUnit);
    auto* foreign = new QGroupBox(QStringLiteral("Foreign Currency"), page);
    auto* ff = new QVBoxLayout(foreign);
    // Two columns, currency and rate, with single whole-row selection, so DeleteCurrency acts on
    // one row.
    GridCurrency = new QTableWidget(0, 2, foreign);
    GridCurrency->setHorizontalHeaderLabels({ QStringLiteral("Currency"), QStringLiteral("Ex. Rate") });
    GridCurrency->verticalHeader()->setVisible(false);
    GridCurrency->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridCurrency->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* gridButtons = new QHBoxLayout;
    ButtonAddCurrency = new QPushButton(QStringLiteral("+"), foreign);
    ButtonDelCurrency = new QPushButton(QStringLiteral("-"), foreign);
    gridButtons->addWidget(ButtonAddCurrency);
    gridButtons->addWidget(ButtonDelCurrency);
    gridButtons->addStretch(1);
    ff->addWidget(GridCurrency);
    ff->addLayout(gridButtons);
    l->addWidget(CheckRefNo);
    l->addWidget(CheckAutoRefNo);
    l->addWidget(fExpCalc);
    l->addLayout(mainRow);
    l->addWidget(travel);
    l->addWidget(foreign, 1);
    Tabs->addTab(page, QStringLiteral("Expenses"));
    // Automatic numbers depend on reference numbers: unchecking reference numbers disables and
    // clears the automatic check.
    connect(CheckRefNo, &QCheckBox::toggled, this, [this](bool on) {
        CheckAutoRefNo->setEnabled(on);
        if (!on)
            CheckAutoRefNo->setChecked(false);
    });
    connect(ButtonAddCurrency, &QPushButton::clicked, this, &TFormSettings::AddCurrency);
    connect(ButtonDelCurrency, &QPushButton::clicked, this, &TFormSettings::DeleteCurrency);
}

// Appends a placeholder row and opens the editor on its currency cell, so the user can type at
// once.
void TFormSettings::AddCurrency()
{
    const int row = GridCurrency->rowCount();
    GridCurrency->insertRow(row);
    GridCurrency->setItem(row, 0, new QTableWidgetItem(SettingsTexts::NewCurrency));
    GridCurrency->setItem(row, 1, new QTableWidgetItem(SettingsTexts::NewRate));
    GridCurrency->setCurrentCell(row, 0);
    GridCurrency->editItem(GridCurrency->item(row, 0));
}

// With more than one row, the current row is removed, or nothing is removed if no row is current.
// Otherwise the grid becomes one placeholder row, even when it had no rows.
void TFormSettings::DeleteCurrency()
{
    const int row = GridCurrency->currentRow();
    if (GridCurrency->rowCount() > 1) {
        if (row >= 0)
            GridCurrency->removeRow(row);
        return;
    }
    // The grid never empties: its last row becomes the placeholder again.
    GridCurrency->setRowCount(1);
    GridCurrency->setItem(0, 0, new QTableWidgetItem(SettingsTexts::NewCurrency));
    GridCurrency->setItem(0, 1, new QTableWidgetItem(SettingsTexts::NewRate));
}

// Skipped while settings are loading, in print-only use, or when both combos already agree.
// Otherwise the user is asked: Yes copies the index to the other combo, and No leaves the two
// formats different. The other combo's signals are blocked so the copy does not ask again in the
// reverse direction.
void TFormSettings::TimeFormatChanged(QComboBox* changed, QComboBox* other)
{
    if (fLoading || fPrintOnly || changed->currentIndex() == other->currentIndex())
        return;
    if (fContext.Prompt.Question(
            SettingsTexts::TimeFormats, { TPromptAnswer::Yes, TPromptAnswer::No }, TPromptKind::Warning)
        == TPromptAnswer::Yes) {
        const QSignalBlocker block(other);
        other->setCurrentIndex(changed->currentIndex());
    }
}

// Maps the current tab to its help page. On the print tab the sub-tab picks the page, and a
// sub-tab without one, such as Texts at index 3, gives an empty topic. Any other index, including
// -1 when there is no tab, gives the general settings page.
QString TFormSettings::HelpTopic() const
{
    switch (Tabs->currentIndex()) {
    case tbGeneral:
        return QStringLiteral("se_allgemein.htm");
    case tbCalendar:
        return QStringLiteral("se_kalender.htm");
    case tbHolidays:
        return QStringLiteral("se_feiertage.htm");
    case tbPrint: {
        static const QStringList topics { QStringLiteral("se_printlist.htm"), QStringLiteral("se_printhead.htm"),
            QStringLiteral("se_printfoot.htm") };
        const int sub = PrintTabs->currentIndex();
        return sub >= 0 && sub < topics.size() ? topics[sub] : QString();
    }
    case tbDatabase:
        return QStringLiteral("se_datenbank.htm");
    case tbExpenses:
        return QStringLiteral("se_spesen.htm");
    default:
        return QStringLiteral("settings.htm");
    }
}

} // namespace hl
