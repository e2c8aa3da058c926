#include "desktop/dialogs/formprint.h"

#include "core/datastores.h"
#include "desktop/editors/formedit.h"
#include "desktop/editors/formpopupcost.h"
#include "desktop/views/framesearch.h"
#include "reports/dbreportsource.h"
#include "reports/reportpreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace hl {

namespace {

    template <class W> W* Named(W* w, const char* name)
    {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }

    QString DefaultSaveAsker(QWidget* parent, QString* filter)
    {
        return QFileDialog::getSaveFileName(
            parent, ExportTexts::SaveTitle, QString(), ExportFilters().join(QStringLiteral(";;")), filter);
    }

} // namespace

// Status panel 0: the progress of a preparation as percentage and bar.
class TFormPrint::TProgressPanel : public QWidget {
public:
    explicit TProgressPanel(TFormPrint& form)
        : QWidget(&form)
        , fForm(form)
    {
        setObjectName(QStringLiteral("ProgressPanel"));
        setFixedWidth(322);
        setMinimumHeight(18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double p = fForm.Progress;
        if (p <= 0)
            return;
        QPainter painter(this);
        const QRect r = rect();
        painter.setPen(fForm.InPreview ? QColor(Qt::red) : palette().color(QPalette::Highlight));
        const int y = r.height() < 20 ? 1 : 0;
        painter.drawText(QRect(r.left() + 4, r.top() + y, 38, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QString::number(static_cast<int>(p * 100 + 0.5)) + QLatin1Char('%'));
        const int left = r.left() + 42;
        const int width = static_cast<int>((r.width() - 46) * p);
        const QRect bar(left, r.top() + 4, width, r.height() - 8);
        painter.fillRect(bar, palette().color(QPalette::WindowText));
        painter.fillRect(QRect(left + width, r.top() + 4, r.right() - 4 - (left + width), r.height() - 8),
            palette().color(QPalette::Button));
    }

private:
    TFormPrint& fForm;
};

TFormPrint::TFormPrint(const TDesktopContext& context, TFormPrintDeps deps, QWidget* parent)
    : QDialog(parent)
    , fContext(context)
    , fDeps(std::move(deps))
{
    setObjectName(QStringLiteral("FormPrint"));
    // The working-time report reads addresses, balances and target times: the
    // source needs every store, not only the cost tree.
    fSource = std::make_unique<TDbReportSource>(fContext.Stores, [this] { return fContext.Clock.NowDateTime(); });
    if (!fDeps.PrinterDialog)
        fDeps.PrinterDialog = DefaultPrinterDialog(this);
    if (!fDeps.PrinterSetupDialog)
        fDeps.PrinterSetupDialog = DefaultPrinterSetupDialog(this);
    if (!fDeps.AskSaveFile)
        fDeps.AskSaveFile = DefaultSaveAsker;
    BuildForm();
    Connect();

    // FormCreate: the dialog's sizes with and without the preview.
    ResizeAllow = true;
    FitTabs();
    adjustSize();
    if (const QScreen* screen = this->screen(); screen && width() > screen->availableGeometry().width())
        resize(screen->availableGeometry().width() - 10, height());
    BigWidth = std::max(PanelLeft->sizeHint().width() + 620, 1000);
    BigHeight = sizeHint().height();
    MinWidth = PanelLeft->sizeHint().width() + 4 * 28 + 200;
    resize(PanelLeft->sizeHint().width(), BigHeight);
    setMinimumHeight(BigHeight);
    lblNoBudget->hide();
    PanelRight->hide();
}

TFormPrint::~TFormPrint() { CancelReports(); }

void TFormPrint::BuildForm()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QHBoxLayout;
    outer->addLayout(split, 1);

    PanelLeft = Named(new QWidget(this), "PanelLeft");
    auto* left = new QVBoxLayout(PanelLeft);
    PageControl = Named(new QTabWidget(PanelLeft), "PageControl");
    PageControl->addTab(BuildCostTab(), QStringLiteral("Cost Center"));
    PageControl->addTab(BuildPersonalTab(), QStringLiteral("Personnel"));
    PageControl->addTab(BuildHourTab(), QStringLiteral("Working Time"));
    PageControl->addTab(BuildCombiTab(), QStringLiteral("Combined"));
    PageControl->addTab(BuildSpesenTab(), QStringLiteral("Expenses"));
    left->addWidget(PageControl, 1);

    GroupBoxPeriode = Named(new QGroupBox(QStringLiteral("Interval"), PanelLeft), "GroupBoxPeriode");
    auto* period = new QGridLayout(GroupBoxPeriode);
    CheckBoxFullTime = Named(new QCheckBox(QStringLiteral("No Date Definition")), "CheckBoxFullTime");
    DateEdit1 = Named(new QDateEdit, "DateEdit1");
    DateEdit2 = Named(new QDateEdit, "DateEdit2");
    for (QDateEdit* d : { DateEdit1, DateEdit2 })
        d->setCalendarPopup(true);
    period->addWidget(CheckBoxFullTime, 0, 0, 1, 2);
    period->addWidget(new QLabel(QStringLiteral("Start Date:")), 1, 0);
    period->addWidget(DateEdit1, 1, 1);
    period->addWidget(new QLabel(QStringLiteral("End Date:")), 2, 0);
    period->addWidget(DateEdit2, 2, 1);
    left->addWidget(GroupBoxPeriode);

    auto* settings = new QHBoxLayout;
    ButtonPrtSet = Named(new QPushButton(QStringLiteral("&Page Settings...")), "ButtonPrtSet");
    ButtonOption = Named(new QPushButton(QStringLiteral("&Format Settings...")), "ButtonOption");
    SpeedButtonPrev = Named(new QPushButton(QStringLiteral("&Preview  >")), "SpeedButtonPrev");
    SpeedButtonPrev->setCheckable(true);
    settings->addWidget(ButtonPrtSet);
    settings->addWidget(ButtonOption);
    settings->addStretch(1);
    settings->addWidget(SpeedButtonPrev);
    left->addLayout(settings);

    auto* buttons = new QHBoxLayout;
    ButtonHelp = Named(new QPushButton(QStringLiteral("&Help")), "ButtonHelp");
    ButtonAction = Named(new QPushButton(formprinttexts::ActionPrint), "ButtonAction");
    ButtonAction->setDefault(true);
    ButtonCancel = Named(new QPushButton(QStringLiteral("Cancel")), "ButtonCancel");
    buttons->addWidget(ButtonHelp);
    buttons->addStretch(1);
    buttons->addWidget(ButtonAction);
    buttons->addWidget(ButtonCancel);
    left->addLayout(buttons);
    split->addWidget(PanelLeft);

    PanelRight = BuildPreviewPanel();
    split->addWidget(PanelRight, 1);

    StatusBar = Named(new QStatusBar(this), "StatusBar");
    StatusBar->setSizeGripEnabled(false);
    fProgressPanel = new TProgressPanel(*this);
    StatusBar->addWidget(fProgressPanel);
    StatusPanel[0] = nullptr;
    for (int i = 1; i <= 3; ++i) {
        StatusPanel[static_cast<size_t>(i)] = Named(new QLabel(StatusBar), "StatusPanel");
        StatusPanel[static_cast<size_t>(i)]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanel[static_cast<size_t>(i)]->setFixedWidth(i == 3 ? 50 : 100);
        StatusPanel[static_cast<size_t>(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        StatusBar->addWidget(StatusPanel[static_cast<size_t>(i)]);
    }
    outer->addWidget(StatusBar);

    TimerEndPreview = Named(new QTimer(this), "TimerEndPreview");
    TimerEndPreview->setInterval(fDeps.EndPreviewMs);
}

QWidget* TFormPrint::BuildCostTab()
{
    auto* tab = Named(new QWidget, "TabSheetCostPos");
    auto* l = new QGridLayout(tab);
    ComboBoxCost = Named(new TCostComboBox(tab), "ComboBoxCost");
    ComboBoxCost->setEditable(true);
    ComboBoxCost->setInsertPolicy(QComboBox::NoInsert);
    SpeedButtonDropDown = Named(new QToolButton(tab), "SpeedButtonDropDown");
    SpeedButtonDropDown->setArrowType(Qt::DownArrow);
    CheckListBoxPersonal = Named(new QListWidget(tab), "CheckListBoxPersonal");
    CheckBoxAllCostPos = Named(new QCheckBox(QStringLiteral("Inactive cost center selectable")), "CheckBoxAllCostPos");
    CheckBoxCostBudget = Named(new QCheckBox(QStringLiteral("Calculate budget of cost center")), "CheckBoxCostBudget");
    lblNoBudget = Named(new QLabel(formprinttexts::NoBudget), "lblNoBudget");
    l->addWidget(new QLabel(QStringLiteral("Cost Center:")), 0, 0);
    l->addWidget(ComboBoxCost, 0, 1);
    l->addWidget(SpeedButtonDropDown, 0, 2);
    l->addWidget(CheckBoxAllCostPos, 1, 1, 1, 2);
    l->addWidget(CheckBoxCostBudget, 2, 1, 1, 2);
    l->addWidget(lblNoBudget, 3, 1, 1, 2);
    l->addWidget(CheckListBoxPersonal, 4, 0, 1, 3);
    return tab;
}

QWidget* TFormPrint::BuildPersonalTab()
{
    auto* tab = Named(new QWidget, "TabSheetPersonal");
    auto* l = new QGridLayout(tab);
    ComboBoxPers = Named(new QComboBox(tab), "ComboBoxPers");
    l->addWidget(new QLabel(QStringLiteral("Personnel:")), 0, 0);
    l->addWidget(ComboBoxPers, 0, 1);
    l->setRowStretch(1, 1);
    return tab;
}

QWidget* TFormPrint::BuildHourTab()
{
    auto* tab = Named(new QWidget, "TabSheetHour");
    auto* l = new QGridLayout(tab);
    ComboBoxPersHour = Named(new QComboBox(tab), "ComboBoxPersHour");
    CheckBoxMailForm = Named(new QCheckBox(QStringLiteral("Print as Mailform")), "CheckBoxMailForm");
    l->addWidget(new QLabel(QStringLiteral("Personnel:")), 0, 0);
    l->addWidget(ComboBoxPersHour, 0, 1);
    l->addWidget(CheckBoxMailForm, 1, 1);
    l->setRowStretch(2, 1);
    return tab;
}

QWidget* TFormPrint::BuildCombiTab()
{
    auto* tab = Named(new QWidget, "TabSheetCombi");
    auto* l = new QVBoxLayout(tab);
    FrameSearch = new TFrameSearch(*fDeps.FormMain, fContext.Stores, *fDeps.PopupCost, tab);
    FrameSearch->setObjectName(QStringLiteral("FrameSearch"));
    // The report takes its period from "Interval" and knows no cost-centre
    // text: the frame's own fields for them would show a filter not applied.
    for (QWidget* unused : std::initializer_list<QWidget*> { FrameSearch->LabelFrom, FrameSearch->DateEditFrom,
             FrameSearch->LabelTo, FrameSearch->DateEditTo, FrameSearch->LabelCostText, FrameSearch->EditSearchInCost })
        unused->hide();
    l->addWidget(FrameSearch);
    return tab;
}

QWidget* TFormPrint::BuildSpesenTab()
{
    auto* tab = Named(new QWidget, "TabSheetSpesen");
    auto* l = new QGridLayout(tab);
    LabelCost = Named(new QLabel(QStringLiteral("Cost Center:")), "LabelCost");
    LabelPerson = Named(new QLabel(QStringLiteral("Personnel:")), "LabelPerson");
    ComboBoxCostExp = Named(new TCostComboBox(tab), "ComboBoxCostExp");
    ComboBoxCostExp->setEditable(true);
    ComboBoxCostExp->setInsertPolicy(QComboBox::NoInsert);
    SpeedButtonDropDown2 = Named(new QToolButton(tab), "SpeedButtonDropDown2");
    SpeedButtonDropDown2->setArrowType(Qt::DownArrow);
    CheckBoxAllCostPosExp
        = Named(new QCheckBox(QStringLiteral("Inactive cost center selectable")), "CheckBoxAllCostPosExp");
    ComboBoxPersExp = Named(new QComboBox(tab), "ComboBoxPersExp");
    l->addWidget(LabelCost, 0, 0);
    l->addWidget(ComboBoxCostExp, 0, 1);
    l->addWidget(SpeedButtonDropDown2, 0, 2);
    l->addWidget(CheckBoxAllCostPosExp, 1, 1, 1, 2);
    l->addWidget(LabelPerson, 2, 0);
    l->addWidget(ComboBoxPersExp, 2, 1, 1, 2);
    l->setRowStretch(3, 1);
    return tab;
}

QWidget* TFormPrint::BuildPreviewPanel()
{
    auto* panel = Named(new QWidget(this), "PanelRight");
    auto* l = new QVBoxLayout(panel);
    auto* header = Named(new QWidget(panel), "PanelHeader");
    auto* bar = new QHBoxLayout(header);
    bar->setContentsMargins(0, 0, 0, 0);
    struct TButton {
        int No;
        const char* Hint;
        QStyle::StandardPixmap Icon;
    };
    const TButton buttons[] = {
        { 8, "First Page", QStyle::SP_MediaSkipBackward },
        { 2, "Previous Page", QStyle::SP_MediaSeekBackward },
        { 1, "Next Page", QStyle::SP_MediaSeekForward },
        { 5, "Last Page", QStyle::SP_MediaSkipForward },
        { 3, "Zoom In", QStyle::SP_ArrowUp },
        { 4, "Zoom Out", QStyle::SP_ArrowDown },
        { 6, "Page View", QStyle::SP_FileDialogContentsView },
        { 7, "Page Width View", QStyle::SP_FileDialogDetailedView },
    };
    for (const TButton& b : buttons) {
        auto* t = new QToolButton(header);
        t->setObjectName(QStringLiteral("SpeedButton%1").arg(b.No));
        t->setToolTip(QString::fromLatin1(b.Hint));
        t->setIcon(style()->standardIcon(b.Icon));
        SpeedButton[static_cast<size_t>(b.No)] = t;
        bar->addWidget(t);
    }
    bar->addStretch(1);
    l->addWidget(header);
    PreviewArea = Named(new QScrollArea(panel), "PreviewArea");
    PreviewArea->setAlignment(Qt::AlignCenter);
    QRPreview = Named(new TReportPreview, "QRPreview");
    QRPreview->SetZoom(100);
    PreviewArea->setWidget(QRPreview);
    PreviewArea->viewport()->installEventFilter(this);
    QRPreview->installEventFilter(this);
    l->addWidget(PreviewArea, 1);
    return panel;
}

void TFormPrint::CenterOnScreen()
{
    if (const QScreen* s = screen()) {
        const QRect a = s->availableGeometry();
        move(a.center() - QPoint(width() / 2, height() / 2));
    }
}

void TFormPrint::done(int result)
{
    // A dialog closed while minimised opens normal the next time.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    QDialog::done(result);
}

TFormRepBasis* TFormPrint::Report(int tab) const
{
    return tab >= 0 && tab < kPrintTabCount ? fReports[static_cast<size_t>(tab)].get() : nullptr;
}

QPrinter& TFormPrint::Printer()
{
    if (!fPrinter)
        fPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *fPrinter;
}

} // namespace hl
