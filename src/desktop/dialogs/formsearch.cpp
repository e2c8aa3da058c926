/*
 * Runs a search dialog with the search criteria frame and buttons on top, a row for the progress
 * bar or the no-result text, a result grid and a status bar. Prepare builds the grid's columns
 * over the Browser hits and sizes them. It also wires the frame so any change of criteria
 * collapses the dialog back to the criteria. ExpandResults shows the grid, and ResizeColumns hides
 * the cost and person columns when a single one is chosen. Double-clicking a row opens that hit in
 * the expense or journal editor after rights checks. ExpenseMode must be set before Execute,
 * because Prepare reads it.
 */
#include "desktop/dialogs/formsearch.h"

#include "core/datastores.h"
#include "core/journal.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/views/framesearch.h"
#include "desktop/widgets/costcombobox.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace hl {

namespace {
    // Initial dialog size, before Prepare collapses it.
    constexpr int kDesignWidth = 800;
    constexpr int kDesignHeight = 520;
    // Gap left at the right of the remark column so it does not reach the viewport's edge.
    constexpr int kRemarkMargin = 5;
} // namespace

TFormSearch::TFormSearch(const TDesktopContext& context, TFormSearchDeps deps, QWidget* parent)
    : QDialog(parent)
    , fContext(context)
    , fDeps(std::move(deps))
{
    setObjectName(QStringLiteral("FormSearch"));
    // A caller may leave Beep empty; the application's beep is used instead.
    if (!fDeps.Beep)
        fDeps.Beep = [] { QApplication::beep(); };
    BuildForm();
}

TFormSearch::~TFormSearch()
{
    // A search still on the stack below a deleted dialog must not go on.
    fStop = true;
}

void TFormSearch::BuildForm()
{
    namespace T = formsearchtexts;
    setWindowTitle(T::Caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);

    fPanelTop = new QWidget(this);
    fPanelTop->setObjectName(QStringLiteral("PanelTop"));
    auto* top = new QHBoxLayout(fPanelTop);
    top->setContentsMargins(0, 0, 0, 0);
    fFrame = new TFrameSearch(*fDeps.FormMain, fContext.Stores, *fDeps.PopupCost, fPanelTop);
    top->addWidget(fFrame, 1);
    auto* buttons = new QVBoxLayout;
    fButtonSearch = new QPushButton(T::Search, fPanelTop);
    fButtonSearch->setObjectName(QStringLiteral("ButtonSearch"));
    // Enter in the criteria starts a search.
    fButtonSearch->setDefault(true);
    connect(fButtonSearch, &QPushButton::clicked, this, &TFormSearch::Search);
    fButtonCancel = new QPushButton(T::Cancel, fPanelTop);
    fButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(fButtonCancel, &QPushButton::clicked, this, &TFormSearch::reject);
    buttons->addWidget(fButtonSearch);
    buttons->addWidget(fButtonCancel);
    buttons->addStretch();
    top->addLayout(buttons);
    layout->addWidget(fPanelTop);

    // The progress and the no-result text share one row that keeps its room,
    // so the collapsed height does not change with them.
    auto* info = new QHBoxLayout;
    fProgress = new QProgressBar(this);
    fProgress->setObjectName(QStringLiteral("ProgressBar"));
    fProgress->setTextVisible(false);
    fPanelNoEntry = new QLabel(T::NoEntry, this);
    fPanelNoEntry->setObjectName(QStringLiteral("PanelNoEntry"));
    fPanelNoEntry->setAlignment(Qt::AlignCenter);
    for (QWidget* w : { static_cast<QWidget*>(fProgress), static_cast<QWidget*>(fPanelNoEntry) }) {
        QSizePolicy p = w->sizePolicy();
        // Hidden widgets keep their space, so showing the progress bar or the no-result text does
        // not move the grid.
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
        info->addWidget(w, 1);
    }
    layout->addLayout(info);

    fGrid = new QTableView(this);
    fGrid->setObjectName(QStringLiteral("StringGrid"));
    fGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    fGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fGrid->verticalHeader()->hide();
    fGrid->verticalHeader()->setDefaultSectionSize(fGrid->fontMetrics().height() + 6);
    // Grid resizes re-run ResizeColumns through eventFilter, so the remark column keeps filling
    // the width.
    fGrid->installEventFilter(this);
    connect(fGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            OpenRow(index.row());
    });
    layout->addWidget(fGrid, 1);

    fStatusBar = new QStatusBar(this);
    fStatusBar->setObjectName(QStringLiteral("StatusBar"));
    fStatusBar->setSizeGripEnabled(false);
    fStatusText = new QLabel(fStatusBar);
    fStatusText->setObjectName(QStringLiteral("StatusText"));
    fStatusBar->addWidget(fStatusText, 1);
    layout->addWidget(fStatusBar);

    fTimerStatus = new QTimer(this);
    fTimerStatus->setObjectName(QStringLiteral("TimerStatus"));
    fTimerStatus->setSingleShot(true);
    // Single shot: StatusTimerTick runs once, this many milliseconds after RefuseForeign.
    fTimerStatus->setInterval(fDeps.StatusResetMs);
    connect(fTimerStatus, &QTimer::timeout, this, &TFormSearch::StatusTimerTick);
    resize(kDesignWidth, kDesignHeight);
}

QAbstractItemModel* TFormSearch::Model() const { return fModel.get(); }

// Prepare reads ExpenseMode, so it must be set before this call.
int TFormSearch::Execute()
{
    Prepare();
    return exec();
}

// Work categories are used only outside expense mode, and their column is added last. The date
// column is as wide as the longest short date of any month in the current locale. The value column
// is twice as wide for amounts. Cw1 and Cw2 keep the cost and person widths for restoring hidden
// columns.
void TFormSearch::Prepare()
{
    namespace T = formsearchtexts;
    UseWorkcat = fContext.Stores.Settings().UseWorkCat && !ExpenseMode;
    std::vector<TGridColumn<TSearchHit>> columns {
        { T::Date, [](const TSearchHit& h) { return h.DateText; } },
        { ExpenseMode ? T::Amount : T::Time, [](const TSearchHit& h) { return h.Value; },
            Qt::AlignRight | Qt::AlignVCenter },
        { T::CostCenter, [](const TSearchHit& h) { return h.Path; } },
        { T::Personnel, [](const TSearchHit& h) { return h.FirstName + QLatin1Char(' ') + h.LastName; } },
        { T::Remark, [](const TSearchHit& h) { return h.Remark; } },
    };
    if (UseWorkcat)
        columns.push_back({ T::Cat, [](const TSearchHit& h) { return h.CatShort; } });
    fModel = std::make_unique<TRowGridModel<TSearchHit>>(
        [this]() -> const std::vector<TSearchHit>& { return Browser; }, std::move(columns));
    fGrid->setModel(fModel.get());
    const QFontMetrics fm = fGrid->fontMetrics();
    // Width of a sample text plus 12 pixels of padding.
    const auto textWidth = [&fm](const char* sample) { return fm.horizontalAdvance(QLatin1String(sample)) + 12; };
    // As wide as the locale's short date gets: some name the month ("10 Dec 2026").
    int dateWidth = textWidth("00/00/0000");
    for (int month = 1; month <= 12; ++month)
        dateWidth = qMax(
            dateWidth, fm.horizontalAdvance(QLocale().toString(QDate(2000, month, 28), QLocale::ShortFormat)) + 12);
    fGrid->setColumnWidth(scDate, dateWidth);
    const int valueWidth = textWidth("000:00");
    fGrid->setColumnWidth(scValue, ExpenseMode ? valueWidth * 2 : valueWidth);
    fGrid->setColumnWidth(scCost, textWidth("Administration/Accounts/Basel"));
    fGrid->setColumnWidth(scPers, textWidth("Marek Holtbyssss"));
    if (UseWorkcat)
        fGrid->setColumnWidth(scCat, textWidth("WWWWW"));
    Cw1 = fGrid->columnWidth(scCost);
    Cw2 = fGrid->columnWidth(scPers);

    // heightLarge keeps the design height for ExpandResults. widthSmall is read after the frame is
    // initialised and becomes the minimum width.
    heightLarge = height();
    const auto collapse = [this] { CollapseResults(); };
    fFrame->Init(collapse, collapse, UseWorkcat, ExpenseMode);
    widthSmall = width();
    setMinimumWidth(widthSmall);
    // ResizeColumns does nothing until this is set, so grid resizes before Prepare touch no
    // columns.
    fPrepared = true;
    CollapseResults();
    fPanelNoEntry->hide();
}

bool TFormSearch::Collapsed() const { return fGrid->isHidden(); }

// Ignored during a search, so frame changes cannot hide results that are still arriving. Otherwise
// the height is fixed at the layout's hint for the criteria alone, and the width is kept at
// widthSmall or more.
void TFormSearch::CollapseResults()
{
    if (fSearching)
        return;
    fPanelNoEntry->hide();
    fProgress->setValue(0);
    fProgress->hide();
    fGrid->hide();
    fStatusBar->hide();
    // Only the criteria: the user cannot stretch an empty result.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    layout()->activate();
    heightSmall = layout()->totalSizeHint().height();
    setFixedHeight(heightSmall);
    resize(qMax(widthSmall, width()), heightSmall);
}

// The height is at least heightSmall plus 120. With heightSmall 200 and heightLarge 520, it is
// 520.
void TFormSearch::ExpandResults()
{
    fProgress->hide();
    fGrid->show();
    fStatusBar->show();
    setMinimumHeight(heightSmall);
    setMaximumHeight(QWIDGETSIZE_MAX);
    resize(width(), qMax(heightLarge, heightSmall + 120));
    ResizeColumns();
}

// A cost or person column is hidden when a single entry is chosen (index above 0); its width is
// remembered and restored when it shows again. The remark column takes the rest of the viewport,
// at least 20 pixels: a viewport of 760 with 600 in other columns gives 760 - 600 - 5 = 155.
void TFormSearch::ResizeColumns()
{
    if (!fPrepared || !fFrame->Initialized)
        return;
    const auto hideWhen = [this](int column, bool hide, int& remembered) {
        if (hide && !fGrid->isColumnHidden(column)) {
            remembered = fGrid->columnWidth(column);
            fGrid->setColumnHidden(column, true);
        } else if (!hide && fGrid->isColumnHidden(column)) {
            fGrid->setColumnHidden(column, false);
            fGrid->setColumnWidth(column, remembered);
        }
    };
    hideWhen(scCost, fFrame->ComboBoxCost->currentIndex() > 0, Cw1);
    hideWhen(scPers, fFrame->ComboBoxPers->currentIndex() > 0, Cw2);
    int others = 0;
    for (int c = 0; c < fModel->columnCount(); ++c)
        if (c != scRemark && !fGrid->isColumnHidden(c))
            others += fGrid->columnWidth(c);
    fGrid->setColumnWidth(scRemark, qMax(20, fGrid->viewport()->width() - others - kRemarkMargin));
}

bool TFormSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fGrid && event->type() == QEvent::Resize)
        ResizeColumns();
    return QDialog::eventFilter(watched, event);
}

void TFormSearch::reject()
{
    // Closing ends a running search: it stops at its next look at the input.
    fStop = true;
    QDialog::reject();
}

// Cancel stays enabled during a search, so the user can still stop it.
void TFormSearch::SetSearching(bool searching)
{
    fSearching = searching;
    fPanelTop->setEnabled(!searching);
    fButtonCancel->setEnabled(true);
    fGrid->setEnabled(!searching);
}

// ------------------------------------------------------------------ a result row opened

void TFormSearch::OpenRow(int row)
{
    // Rows are ignored while searching or when out of range.
    if (fSearching || row < 0 || row >= static_cast<int>(Browser.size()))
        return;
    const TSearchHit& hit = Browser[static_cast<size_t>(row)];
    IFormMainLink& main = *fDeps.FormMain;
    // Without the right to change expenses the expense page offers no
    // Modify; its search results open nothing either.
    if (ExpenseMode && !main.Has(rtExpenseEdit)) {
        if (fDeps.Beep)
            fDeps.Beep();
        return;
    }
    if (hit.PersId != main.PersonID() && !main.Has(ExpenseMode ? rtExpenseOthers : rtChangeAll)) {
        RefuseForeign();
        return;
    }
    if (ExpenseMode) {
        if (!fDeps.EditExpense)
            return;
        // The hit's fields are copied into an expense row for the editor.
        TExpenseRow r;
        r.ActDate = hit.ActDate;
        r.PersId = hit.PersId;
        r.CostId = hit.CostId;
        r.FirstName = hit.FirstName;
        r.LastName = hit.LastName;
        r.BelegNo = hit.BelegNo;
        r.Typ = hit.Typ;
        r.Text = hit.Text;
        r.Amount = hit.Amount;
        r.Param1 = hit.Param1;
        r.Param2 = hit.Param2;
        r.Param3 = hit.Param3;
        r.Param4 = hit.Param4;
        fDeps.EditExpense(r);
    } else if (fDeps.JournalEditor) {
        fDeps.JournalEditor->Mutate(
            hit.PersId, hit.ActDate, hit.StartTime, hit.EndTime, hit.Text, hit.CostId, hit.CatId);
    }
}

// Shows the refusal in bold and beeps. The timer later restores the totals text in the normal
// font.
void TFormSearch::RefuseForeign()
{
    QFont bold = fStatusText->font();
    bold.setBold(true);
    fStatusText->setFont(bold);
    fStatusText->setText(formsearchtexts::NoForeignChange);
    fDeps.Beep();
    fTimerStatus->start();
}

void TFormSearch::StatusTimerTick()
{
    QFont normal = fStatusText->font();
    normal.setBold(false);
    fStatusText->setFont(normal);
    fStatusText->setText(fTotalsText);
}

void ShowSearchDialog(const TDesktopContext& context, TFormSearchDeps deps, bool expenseMode, QWidget* parent)
{
    TFormSearch dialog(context, std::move(deps), parent);
    // Set before Execute, because Prepare reads it.
    dialog.ExpenseMode = expenseMode;
    dialog.Execute();
}

} // namespace hl
