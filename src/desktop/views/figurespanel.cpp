/*
 * Shows one page's figures twice, as a two-column hours grid and as a pie, with an optional budget
 * box below. ShowFigures copies the figures into fFigures: the grid model reads its rows through a
 * lambda, and the pie gets one slice per slot, so slice index equals slot index. Each slot's
 * GridRow ties it to a grid row. Clicking a slice selects that row, and moving the current row
 * explodes the slices that share it. The label menu only emits PercentLabelsChosen; the owner
 * applies the choice through SetPercentLabels.
 */
#include "desktop/views/figurespanel.h"

#include "core/encodings.h"
#include "desktop/views/calendargeometry.h"

#include <QAction>
#include <QActionGroup>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace hl {

namespace {
    // The elevation slider's range in degrees. ApplyElevation turns 285 into a vertical scale of
    // cos 15° ≈ 0.97, the start 315 into cos 45° ≈ 0.71 and 345 into cos 75° ≈ 0.26.
    constexpr int kElevationMin = 285;
    constexpr int kElevationMax = 345;
    constexpr int kElevationStart = 315;
    const QColor kSliceGrey(220, 220, 220);

    // The Window colour is only painted when auto-fill is on, so both steps are needed for the
    // frame to show the colour.
    void SetShapeColour(QFrame* shape, const QColor& colour)
    {
        QPalette pal = shape->palette();
        pal.setColor(QPalette::Window, colour);
        shape->setPalette(pal);
        shape->setAutoFillBackground(true);
    }
} // namespace

// Draws the hatch HatchBrush gives for the slot in black over a 16 by 16 grey tile. The returned
// texture brush repeats that tile over the whole slice.
QBrush HatchedSliceBrush(int slot)
{
    QPixmap texture(16, 16);
    texture.fill(kSliceGrey);
    QPainter p(&texture);
    p.fillRect(texture.rect(), QBrush(Qt::black, HatchBrush(slot)));
    p.end();
    return QBrush(texture);
}

TFiguresPanel::TFiguresPanel(bool hatched, QWidget* parent)
    : QWidget(parent)
    , fHatched(hatched)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 4);
    auto* head = new QHBoxLayout;
    fTitle = new QLabel(this);
    fTitle->setObjectName(QStringLiteral("StaticTextTitle"));
    QFont bold = fTitle->font();
    bold.setBold(true);
    fTitle->setFont(bold);
    fColour = new QFrame(this);
    fColour->setObjectName(QStringLiteral("ShapeColor"));
    fColour->setFixedSize(16, 16);
    fColour->setFrameShape(QFrame::Box);
    fColour->hide();
    head->addWidget(fColour);
    head->addWidget(fTitle, 1);
    box->addLayout(head);

    // Column 0 is the row's text and column 1 its time, right-aligned. Both read fFigures.Rows
    // when drawn, so the model must be reset whenever fFigures changes.
    fModel = new TRowGridModel<THoursGridRow>([this]() -> const std::vector<THoursGridRow>& { return fFigures.Rows; },
        {
            { QString(), [](const THoursGridRow& r) { return r.Text; } },
            { QString(),
                [this](const THoursGridRow& r) {
                    // A row with no text and zero time shows a blank time instead of a zero, which
                    // keeps Clear's placeholder row empty. fIndustrial is read when the cell is
                    // drawn, not when the row was stored.
                    return r.Text.isEmpty() && r.Time100Min == 0 ? QString()
                                                                 : Time100MinToStr(fIndustrial, r.Time100Min);
                },
                Qt::AlignRight | Qt::AlignVCenter },
        },
        this);
    fGrid = new QTableView(this);
    fGrid->setObjectName(QStringLiteral("GridHours"));
    fGrid->setModel(fModel);
    fGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    fGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    fGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fGrid->verticalHeader()->hide();
    fGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fGrid->verticalHeader()->setDefaultSectionSize(fGrid->fontMetrics().height() + 6);
    fGrid->horizontalHeader()->hide();
    fGrid->horizontalHeader()->setStretchLastSection(false);
    fGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Column 1 fits "000000:00" plus 5 pixels; column 0 takes the rest of the width.
    fGrid->setColumnWidth(1, fGrid->fontMetrics().horizontalAdvance(QStringLiteral("000000:00")) + 5);
    fGrid->setMaximumHeight(180);
    box->addWidget(fGrid);

    fSeries = new QPieSeries(this);
    auto* chart = new QChart;
    chart->addSeries(fSeries);
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    fChartView = new QChartView(chart, this);
    fChartView->setObjectName(QStringLiteral("ChartPie"));
    fChartView->setRenderHint(QPainter::Antialiasing);
    fChartView->setContextMenuPolicy(Qt::CustomContextMenu);
    box->addWidget(fChartView, 1);

    auto* controls = new QHBoxLayout;
    fElevation = new QSlider(Qt::Horizontal, this);
    fElevation->setObjectName(QStringLiteral("TrackBarElevation"));
    fElevation->setRange(kElevationMin, kElevationMax);
    fElevation->setValue(kElevationStart);
    fRotation = new QSlider(Qt::Horizontal, this);
    fRotation->setObjectName(QStringLiteral("TrackBarRotation"));
    fRotation->setRange(-180, 180);
    fRotation->setValue(0);
    // Unlabelled, two sliders side by side say nothing of what they turn.
    const auto labelled = [&](const QString& caption, QSlider* slider) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(slider);
        controls->addWidget(label);
        controls->addWidget(slider, 1);
        // The tooltip is the caption without its ampersand and colon, so "Tilt:" becomes "Tilt".
        slider->setToolTip(QString(caption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    };
    labelled(FiguresTexts::Tilt, fElevation);
    labelled(FiguresTexts::Turn, fRotation);
    fBudgetButton = new QPushButton(QStringLiteral("Budget"), this);
    fBudgetButton->setObjectName(QStringLiteral("ButtonBudget"));
    // Shown only on the hatched panel and disabled from the start; nothing in this file enables
    // it.
    fBudgetButton->setEnabled(false);
    fBudgetButton->setVisible(hatched);
    controls->addWidget(fBudgetButton);
    box->addLayout(controls);

    fBudgetPanel = new QWidget(this);
    fBudgetPanel->setObjectName(QStringLiteral("PanelBudget"));
    auto* grid = new QGridLayout(fBudgetPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 5; ++i) {
        fBudgetLabels[i] = new QLabel(fBudgetPanel);
        fBudgetLabels[i]->setObjectName(QStringLiteral("StaticTextBudget%1").arg(i));
    }
    fBudgetShape = new QFrame(fBudgetPanel);
    fBudgetShape->setObjectName(QStringLiteral("ShapeBudget"));
    fBudgetShape->setFixedSize(16, 16);
    fBudgetShape->setFrameShape(QFrame::Box);
    // Row 0 holds the budget text and value. Row 1 holds the difference caption, its value and the
    // sign square in column 2. Row 2 holds the percentage under the values.
    grid->addWidget(fBudgetLabels[0], 0, 0);
    grid->addWidget(fBudgetLabels[1], 0, 1, Qt::AlignRight);
    grid->addWidget(fBudgetShape, 1, 2);
    grid->addWidget(fBudgetLabels[2], 1, 0);
    grid->addWidget(fBudgetLabels[3], 1, 1, Qt::AlignRight);
    grid->addWidget(fBudgetLabels[4], 2, 1, Qt::AlignRight);
    fBudgetPanel->hide();
    box->addWidget(fBudgetPanel);

    fMenu = new QMenu(this);
    auto* group = new QActionGroup(this);
    fLabelOnly = fMenu->addAction(FiguresTexts::Label);
    fLabelPercent = fMenu->addAction(FiguresTexts::LabelAndPercent);
    for (QAction* a : { fLabelOnly, fLabelPercent }) {
        a->setCheckable(true);
        group->addAction(a);
    }
    fLabelOnly->setChecked(true);
    // Triggering only emits the choice. fPercent and the labels change when the owner calls
    // SetPercentLabels, which keeps both pages alike.
    connect(fLabelOnly, &QAction::triggered, this, [this] { Q_EMIT PercentLabelsChosen(false); });
    connect(fLabelPercent, &QAction::triggered, this, [this] { Q_EMIT PercentLabelsChosen(true); });
    connect(fChartView, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { fMenu->popup(fChartView->mapToGlobal(pos)); });

    connect(fRotation, &QSlider::valueChanged, this, [this](int position) {
        // Maps the turn position to a start angle in 0..359: 0 gives 0, 90 gives 270, -90 gives
        // 90, and both ends ±180 give 180. The end is always start plus 360, so the pie stays a
        // full circle.
        const int start = ((360 - position) % 360 + 360) % 360;
        fSeries->setPieStartAngle(start);
        fSeries->setPieEndAngle(start + 360);
    });
    connect(fElevation, &QSlider::valueChanged, this, [this] { ApplyElevation(); });
    connect(fSeries, &QPieSeries::clicked, this, &TFiguresPanel::SelectRowOfSlice);
    connect(fGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) { HighlightSliceOfRow(current.isValid() ? current.row() : -1); });
    // Sets the initial squeeze, then fills the widgets with the empty state before any figures
    // arrive.
    ApplyElevation();
    Clear();
}

void TFiguresPanel::ApplyElevation()
{
    // The pie is flat: an elevation is shown as the pie seen at that angle,
    // i.e. squeezed vertically (from above at 270, ever flatter towards 360).
    const double scale = std::cos((fElevation->value() - 270) * M_PI / 180.0);
    fSeries->setVerticalPosition(0.5);
    fSeries->setPieSize(0.7);
    QTransform t;
    const double h = fChartView->viewport()->height();
    // Shifting down by half the lost height keeps the squeezed pie centred. With a 400 pixel
    // viewport and scale 0.71, the shift is about 58 pixels. The viewport height is taken at the
    // time of the call.
    t.translate(0, h * (1 - scale) / 2);
    t.scale(1, scale);
    fChartView->setTransform(t);
}

void TFiguresPanel::SetTitle(const QString& title, const std::optional<QColor>& colour)
{
    fTitle->setText(title);
    fColour->setVisible(colour.has_value());
    if (colour)
        SetShapeColour(fColour, *colour);
}

void TFiguresPanel::Clear()
{
    // Keeps the current time format. The single default row shows as one blank line, because its
    // text is empty and its time zero.
    SetTitle(QString(), std::nullopt);
    TPageFigures empty;
    empty.Rows.push_back({});
    ShowFigures(empty, fIndustrial);
    ShowBudget({});
}

void TFiguresPanel::ShowFigures(const TPageFigures& figures, bool industrial)
{
    // Set before the reset, because the time column reads it when the grid redraws.
    fIndustrial = industrial;
    fModel->BeginReset();
    fFigures = figures;
    fModel->EndReset();
    fSeries->clear();
    for (size_t i = 0; i < fFigures.Slots.size(); ++i) {
        const TPieSlot& slot = fFigures.Slots[i];
        // An unfilled slot still gets a slice, of value 0 and without label, so slice i always
        // belongs to slot i. UpdateLabels, SelectRowOfSlice and HighlightSliceOfRow rely on that.
        auto* slice = new QPieSlice(slot.Label, slot.Filled ? static_cast<double>(slot.Value) : 0.0);
        if (fHatched)
            slice->setBrush(HatchedSliceBrush(static_cast<int>(i)));
        else
            slice->setBrush(slot.Colour);
        slice->setPen(QPen(Qt::black, 1));
        slice->setLabelVisible(slot.Filled);
        fSeries->append(slice);
    }
    // Percentages exist only once every slice is in the series, so labels are set after the loop.
    UpdateLabels();
    // No row selected, no slice highlighted.
    fGrid->clearSelection();
    fGrid->setCurrentIndex(QModelIndex());
}

void TFiguresPanel::ShowBudget(const TBudgetFigures& b)
{
    // While hidden, the labels keep the texts of the last budget shown.
    fBudgetPanel->setVisible(b.Shown);
    if (!b.Shown)
        return;
    fBudgetLabels[0]->setText(b.BudgetText);
    fBudgetLabels[1]->setText(b.BudgetValue);
    fBudgetLabels[2]->setText(b.DiffCaption);
    fBudgetLabels[3]->setText(b.DiffValue);
    fBudgetLabels[4]->setText(b.Percent);
    // Green for a positive sign, red for a negative one, the button colour for zero.
    SetShapeColour(fBudgetShape,
        b.Sign > 0       ? QColor(0, 255, 0)
            : b.Sign < 0 ? QColor(255, 0, 0)
                         : palette().color(QPalette::Button));
}

void TFiguresPanel::SetPercentLabels(bool percent)
{
    fPercent = percent;
    (percent ? fLabelPercent : fLabelOnly)->setChecked(true);
    UpdateLabels();
}

void TFiguresPanel::UpdateLabels()
{
    const QList<QPieSlice*> slices = fSeries->slices();
    for (int i = 0; i < slices.size() && i < static_cast<int>(fFigures.Slots.size()); ++i) {
        const TPieSlot& slot = fFigures.Slots[static_cast<size_t>(i)];
        QString label = slot.Label;
        if (fPercent && slot.Filled)
            label += QStringLiteral(" %1 %").arg(slices[i]->percentage() * 100, 0, 'f', 0);
        slices[i]->setLabel(label);
    }
}

void TFiguresPanel::SelectRowOfSlice(QPieSlice* slice)
{
    const int index = static_cast<int>(fSeries->slices().indexOf(slice));
    if (index < 0 || index >= static_cast<int>(fFigures.Slots.size()))
        return;
    const int row = fFigures.Slots[static_cast<size_t>(index)].GridRow;
    // Only a GridRow above 0 selects a row; 0 or less clears the selection, so a slice never
    // selects row 0.
    if (row > 0)
        fGrid->selectRow(row);
    else
        fGrid->clearSelection();
}

void TFiguresPanel::HighlightSliceOfRow(int row)
{
    const QList<QPieSlice*> slices = fSeries->slices();
    for (int i = 0; i < slices.size() && i < static_cast<int>(fFigures.Slots.size()); ++i)
        slices[i]->setExploded(row > 0 && fFigures.Slots[static_cast<size_t>(i)].GridRow == row);
}

} // namespace hl
