#pragma once
// The right half of the cost-centre and personnel pages: a title, the hours
// grid with its total, a pie of the same figures (rotation, elevation,
// labels with or without percentages) and, for folders, the budget figures.

#include "desktop/views/costfigures.h"
#include "desktop/views/rowgridmodel.h"

#include <QWidget>

#include <optional>

class QAction;
class QChartView;
class QFrame;
class QLabel;
class QMenu;
class QPieSeries;
class QPieSlice;
class QPushButton;
class QSlider;
class QTableView;

namespace hl {

namespace FiguresTexts {
    inline const QString Label = QStringLiteral("Label");
    inline const QString LabelAndPercent = QStringLiteral("Label and Percent");
    inline const QString Tilt = QStringLiteral("Tilt:");
    inline const QString Turn = QStringLiteral("Turn:");
} // namespace FiguresTexts

class TFiguresPanel : public QWidget {
    Q_OBJECT

public:
    // hatched: each slot i drawn light grey with pattern i mod 6 (cost-centre
    // page); otherwise slices take the slots' colours.
    TFiguresPanel(bool hatched, QWidget* parent = nullptr);

    void SetTitle(const QString& title, const std::optional<QColor>& colour);
    void ShowFigures(const TPageFigures& figures, bool industrial);
    void ShowBudget(const TBudgetFigures& budget);
    // Nothing selected: no title, no colour, empty chart, one empty row.
    void Clear();

    QLabel* Title() const { return fTitle; }
    QFrame* ColourShape() const { return fColour; }
    QTableView* Grid() const { return fGrid; }
    QChartView* ChartView() const { return fChartView; }
    QPieSeries* Series() const { return fSeries; }
    QSlider* Elevation() const { return fElevation; }
    QSlider* Rotation() const { return fRotation; }
    QPushButton* BudgetButton() const { return fBudgetButton; }
    QWidget* BudgetPanel() const { return fBudgetPanel; }
    QLabel* BudgetLabel(int i) const { return fBudgetLabels[i]; }
    QFrame* BudgetShape() const { return fBudgetShape; }
    QAction* LabelAction() const { return fLabelOnly; }
    QAction* LabelAndPercentAction() const { return fLabelPercent; }
    // Both pages show their labels alike: the owner keeps them in step.
    void SetPercentLabels(bool percent);
    const TPageFigures& Figures() const { return fFigures; }

Q_SIGNALS:
    void PercentLabelsChosen(bool percent);

private:
    void SelectRowOfSlice(QPieSlice* slice);
    void HighlightSliceOfRow(int row);
    void ApplyElevation();
    void UpdateLabels();

    bool fHatched;
    bool fPercent = false;
    bool fIndustrial = false;
    TPageFigures fFigures;
    TRowGridModel<THoursGridRow>* fModel = nullptr;
    QLabel* fTitle = nullptr;
    QFrame* fColour = nullptr;
    QTableView* fGrid = nullptr;
    QChartView* fChartView = nullptr;
    QPieSeries* fSeries = nullptr;
    QSlider* fElevation = nullptr;
    QSlider* fRotation = nullptr;
    QWidget* fBudgetPanel = nullptr;
    QLabel* fBudgetLabels[5] {};
    QFrame* fBudgetShape = nullptr;
    QPushButton* fBudgetButton = nullptr;
    QMenu* fMenu = nullptr;
    QAction* fLabelOnly = nullptr;
    QAction* fLabelPercent = nullptr;
};

// The texture of a cost-centre slice: light grey with the hatch over it.
QBrush HatchedSliceBrush(int slot);

} // namespace hl
