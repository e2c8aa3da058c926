/*
 * Shows one of the seventeen fixed tips from kTips in a dialog that stays on top and cycles
 * through them. The constructor reads the current tip number and the auto-show switch from the
 * control store's "Tip" container. "Next Tip" only moves the number in memory. Close goes through
 * StoreTip, which advances once more and writes both values, so the next showing starts with the
 * following tip. The help menu and the login both show the dialog modeless, centred on the window
 * set with SetCentreOn, or on the screen if that window is not visible.
 */
#include "desktop/app/formtip.h"

#include "core/controlif.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace hl {

namespace {

    // TipNo and TipAuto are both read and written under this one container name.
    const QString kContainer = QStringLiteral("Tip");

    // The array bound ties the table to kTipCount, so more than seventeen initialisers will not
    // compile; Tip() maps TipNo 1 to index 0.
    const TTip kTips[TFormTip::kTipCount] = {
        { "Shift and Copy of Journal Entries\rin the Calendar",
            "Shift journal entries with the mouse pointer\r(Drag && Drop). The same way you can copy your\rjournal "
            "entries with Drag && Drop if you press\rCTRL-key during the shifting." },
        { "Add on Journal Entries without\rGap with the Space Key",
            "When filling in a new journal entry you can\rtake over the end-time of the previous entry\ras start-time "
            "of your new journal entry with\rthe space key." },
        { "Switch On/Off the Journal Entry View\rof foreign Collaborators",
            "You can switch on/off the visibility of foreign\rjournal entries in the user profile of each "
            "user.\rSelect the register card \"User\" -> double click\rthe respective user -> Journal/Calendar "
            "->\rOption \"Calendar resp. Journal View for all\rCollaborators\" on/off." },
        { "Set up the Peripheral Day Time\rin the Calendar Register Card",
            "Set up the time extension (start- and endtime\rof your calendar view under Extra -> Settings ->\rCalendar "
            "-> Daytime from/to.)" },
        { "View percentage distribution of\rCost Center and Personnel Pie Charts",
            "Do you want to change between the absolute and pro-\rportional view (percentages) when analysing "
            "Cost\rUnits and Collaborators in the respective register\rCards? Move your mouse pointer on the pie "
            "chart\rand click on the right mouse button to change the\rlabelling to the percentage view." },
        { "Fill in your own Logo for your\rReport-Printouts",
            "Replace the Vollmark-Logo with your own\rone under Extra -> Settings -> Print -> Browse-\rButton -> your "
            "own logo. Picture size: 140 x 35;\rFormat: *.gif, *.jpg, *.bmp, *.ico, *.emf, *. wmf." },
        { "Setting of the Number of Lines\rfor the Report-Printouts",
            "Increase the number of lines in your report\rif one line is not sufficient, under Extra ->\rsettings -> "
            "Print -> Number of Lines in the\rreports." },
        { "Search Journal Entries in the\rJournal's Commentary Field",
            "Search a definite journal entry with the help of\ra keyword in the commentary field: Edit ->\r-> Search "
            "-> Search in the Commentary Field." },
        { "Manage Your Holydays Yourself",
            "Your are free to define your own locally valid\rholydays for the calendar view and for the\rcalculation "
            "in the Working Time Planner. (Extra ->\rSettings -> Holydays" },
        { "Use Categories as a Further Classifying\rInstrument",
            "Do you need another sorting criterion in\rHoralog? Maybe you want e.g. to fill in\rthe type of work "
            "(Planning, Realisation, Control-\rling etc.)? The usage of self definable categories\ris the right "
            "instrument for this purpose. (Extra\r-> Settings -> General: Use Categories" },
        { "The Export and Import Functions\rfor Data Exchange",
            "Do you want to synchronize Horalog data\rbetween your laptop and your PC? Does your\rfield representative "
            "have to send his Horalog\rdata to the server with E-Mail? Horalog offers\rwith the Import and Export "
            "functions an easy way\rof data transfer between several Horalog\rinstallations and Microsoft Excel." },
        { "Reorganize Your Database periodi-\rcally",
            "Under Extra -> Reorganize Database Horalog\roffers many possibilities to reorganize your data-\rbase. You "
            "should use this function if the number\rof database entries exceeds the recommended\rlimits." },
        { "Add up single Journal and\rExpense Entries",
            "In the Journal- und Expense tabsheets you can\radd up specifically single records by pressing the\rCTRL "
            "key or using the contex menu (right mouse\rbutton). At the lower part of the tabsheet you will\rfind the "
            "amount of the selected records as well as\rtheir correspondent sum of hours or expenses." },
        { "Fill in and administrate foreign\rcurrency expenses",
            "In the menu Extra->Settings->Expenses you can\rdefine foreign currencies with their exchange\rrates. Wenn "
            "filling in foreign currency expenses\rjust select your predefined currency and update if\rnecessary the "
            "current exchange rate. The most\rcurrent exchange rate for predefined currencies\rwill be transferred to "
            "the expenses program\rsettings!" },
        { "Data Exchange with other Applications",
            "In the most tables and grafics you get by the\rright mouse click the function \"copy to "
            "clipboard\".\rThis offers to use the current displayed data\rin selectable formats also in other "
            "applications\rlike Microsoft Word or Excel. E.g. you can\rexport the whole cost center tree as text or "
            "the\rcurrent calendar as image" },
        { "Printing report for your collaborators",
            "Would you like to print an extract of all\rworking hour entries each month? Then select\rthe menu File / "
            "Print choose working time select\reach collaborators separately and mark \"print as\rMailform\". With the "
            "optional Working Hours\rPlanner module you get additional information\rabout \"time payment of the "
            "balance\" at the end\rand the beginning of the month." },
        { "Deactivating obsolete cost centers",
            "Do you have cost centers, which are no longer\ractive in use? Would you like to lock but to keep\rthem in "
            "the system for further analysis?\rThen remove in the dialog cost center the mark\rat \"Cost center for "
            "input activated\"." },
    };

} // namespace

const char* const TFormTip::kWebAddress = "https://www.vollmark-datavell.com/";

// Any number outside 1..kTipCount falls back to the first tip rather than reading past the table;
// for example, 0 or 18 both return kTips[0], and 17 returns kTips[16].
const TTip& TFormTip::Tip(int tipNo)
{
    if (tipNo < 1 || tipNo > kTipCount)
        tipNo = 1;
    return kTips[tipNo - 1];
}

// The labels show plain text, so the stored markers are turned into what they mean; for example,
// "Drag && Drop\rwith" becomes "Drag & Drop" and "with" on the next line.
QString TFormTip::DisplayText(const char* stored)
{
    QString text = QString::fromUtf8(stored);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return text;
}

// The dialog is built hidden; only ShowModeless puts it on screen.
TFormTip::TFormTip(IControlStore& control, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint)
    , fControl(control)
{
    setObjectName(QStringLiteral("FormTip"));
    setWindowTitle(QStringLiteral("The daily Tip"));

    RxLabelTitle = new QLabel(this);
    RxLabelTitle->setObjectName(QStringLiteral("RxLabelTitle"));
    QFont titleFont = RxLabelTitle->font();
    titleFont.setBold(true);
    // The title is drawn bold and 1.3 times the label's default point size.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    RxLabelTitle->setFont(titleFont);
    RxLabelText = new QLabel(this);
    RxLabelText->setObjectName(QStringLiteral("RxLabelText"));
    RxLabelTipNo = new QLabel(this);
    RxLabelTipNo->setObjectName(QStringLiteral("RxLabelTipNo"));
    for (QLabel* label : { RxLabelTitle, RxLabelText, RxLabelTipNo })
        label->setTextFormat(Qt::PlainText);
    RxLabelText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Eight lines is what the longest texts in kTips break into, so every tip fits without the
    // text label shrinking below that.
    RxLabelText->setMinimumHeight(RxLabelText->fontMetrics().lineSpacing() * 8);

    CheckBoxHideTip = new QCheckBox(QStringLiteral("Don't show Tips again"), this);
    CheckBoxHideTip->setObjectName(QStringLiteral("CheckBoxHideTip"));
    ButtonNextTip = new QPushButton(QStringLiteral("Next Tip"), this);
    ButtonNextTip->setObjectName(QStringLiteral("ButtonNextTip"));
    ButtonClose = new QPushButton(QStringLiteral("Close"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    // As the default button, Close is what Enter triggers, so Enter also advances and stores the
    // tip number.
    ButtonClose->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxHideTip);
    buttons->addStretch();
    buttons->addWidget(ButtonNextTip);
    buttons->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RxLabelTitle);
    layout->addWidget(RxLabelText, 1);
    layout->addWidget(RxLabelTipNo);
    layout->addLayout(buttons);

    connect(ButtonNextTip, &QPushButton::clicked, this, &TFormTip::ButtonNextTipClick);
    // Only this button stores anything; closing through the window's close button rejects the
    // dialog without calling StoreTip.
    connect(ButtonClose, &QPushButton::clicked, this, &TFormTip::StoreTip);

    // A stored number outside 1..kTipCount, for example 0 or 42, starts again at tip 1.
    TipNo = fControl.ReadControlInteger(kContainer, QStringLiteral("TipNo"), 1, csAll);
    if (TipNo < 1 || TipNo > kTipCount)
        TipNo = 1;
    TipAuto = fControl.ReadControlBool(kContainer, QStringLiteral("TipAuto"), true, csAll);
    // The check box shows the inverse of TipAuto: checked means the tips are not shown after
    // login.
    CheckBoxHideTip->setChecked(!TipAuto);
    DisplayTip();
}

void TFormTip::DisplayTip()
{
    const TTip& tip = Tip(TipNo);
    RxLabelTipNo->setText(QStringLiteral("Tip number ") + QString::number(TipNo));
    RxLabelTitle->setText(DisplayText(tip.Title));
    RxLabelText->setText(DisplayText(tip.Text));
}

// Wraps around after the last tip: 17 goes to 1, and 5 goes to 6.
void TFormTip::AdvanceTipNo() { TipNo = TipNo >= kTipCount ? 1 : TipNo + 1; }

void TFormTip::ButtonNextTipClick()
{
    AdvanceTipNo();
    DisplayTip();
}

// The number is advanced before it is written, so the stored value is the tip after the one on
// screen. Seen at tip 5, the dialog stores 6; after two clicks on "Next Tip" from 5 it shows 7 and
// stores 8; closed at 17, it stores 1.
void TFormTip::StoreTip()
{
    AdvanceTipNo();
    // The box is read even when ShowTip hid it; it then still holds !TipAuto or the user's last
    // choice, so the value written back is unchanged.
    TipAuto = !CheckBoxHideTip->isChecked();
    fControl.WriteControlInteger(kContainer, QStringLiteral("TipNo"), TipNo, csAll);
    fControl.WriteControlBool(kContainer, QStringLiteral("TipAuto"), TipAuto, csAll);
    accept();
}

// From the help menu the check box is hidden, and the dialog shows even when TipAuto is off.
void TFormTip::ShowTip() { ShowModeless(false); }

void TFormTip::ShowAutoTip()
{
    // With TipAuto false, nothing is shown and TipNo stays as it was stored.
    if (TipAuto)
        ShowModeless(true);
}

// The labels are refilled first so the size computed next fits the current tip. The dialog is then
// centred and shown without blocking, on top and active.
void TFormTip::ShowModeless(bool withCheckBox)
{
    DisplayTip();
    CheckBoxHideTip->setVisible(withCheckBox);
    adjustSize();
    QRect area;
    // fCentreOn is a QPointer, so a deleted window reads as null here and the screen is used
    // instead.
    if (fCentreOn && fCentreOn->isVisible())
        area = fCentreOn->frameGeometry();
    else if (const QScreen* screen = this->screen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());
    show();
    raise();
    activateWindow();
}

// Opens kWebAddress with the desktop's default handler for URLs.
void TFormTip::GoWWWVollmark() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebAddress))); }

} // namespace hl
