#pragma once
// The working-hours view: for every day of the period and every person a
// bar of the hours worked on cost centres that count as work, a red line at
// the person's target, and below a grid of actual and target hours,
// deviation and balance. DrawCalendar(true) computes the figures once; paint
// and resize only lay them out.

#include "core/pagequeries.h"
#include "desktop/shared/desktopcontext.h"
#include "desktop/views/analysegeometry.h"
#include "desktop/views/rowgridmodel.h"
#include "desktop/views/timeformatmenu.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QSplitter;
class QTableView;

namespace hl {

class IClock;
class IFormMainLink;
class TDataStores;

namespace AnalyseTexts {
    inline const QString Actual = QStringLiteral("   Actual");
    inline const QString Target = QStringLiteral("   Target");
    inline const QString Deviation = QStringLiteral("Deviation");
    inline const QString Balance = QStringLiteral("  Balance");
    inline const QString Total = QStringLiteral("Total");
    inline const QString NoBalanceDate = QStringLiteral("     ####");
    inline const QString BalanceLater = QStringLiteral("     <<<<");
} // namespace AnalyseTexts

// One bar: where it goes (row, day within the row, person column) and what
// it stands for. Its rectangle follows the layout.
struct TAnalyseBar {
    int Row = 0;
    int Day = 0;
    int Column = 1;
    int Style = 0;
    QString Pers;
    int ActDate = 0;
    long long Ist = 0;
    int Soll = 0;
    QRect Rect;
};

struct TAnalyseTarget {
    int Row = 0;
    int Day = 0;
    int Column = 1;
    int Soll = 0;
};

struct TAnalyseGridRow {
    QString Name;
    QString Actual;
    QString Target;
    QString Deviation;
    QString Balance;
};

class TFrameAnalyse : public QWidget {
    Q_OBJECT

public:
    TFrameAnalyse(const TDesktopContext& context, IFormMainLink& main, QWidget* parent = nullptr);

    void Init() { ActualisePers(); }
    // The grid's rows for the persons shown.
    void ActualisePers();
    // repaint: the figures are read again (period, journal, persons, plans,
    // settings); otherwise only laid out and painted.
    void DrawCalendar(bool repaint);
    void ActualizeTimeGrid();
    void FrameResize();
    void CancelHint();

    // "Copy to clipboard" of the grid and of the painted view (their context
    // menus); each item is enabled once it has a handler.
    void SetCopyHandlers(std::function<void()> grid, std::function<void()> view);
    // The time-format items: the current choice and the switch.
    void SetTimeFormatHooks(std::function<bool()> industrial, std::function<void(bool)> setIndustrial);
    QAction* CopyGridAction() const { return fCopyGrid; }
    QAction* CopyViewAction() const { return fCopyView; }
    QAbstractItemModel* GridModel() const;

    const TAnalyseGeometry& Geometry() const { return fGeo; }
    const std::vector<TAnalyseBar>& Browser() const { return fBars; }
    const std::vector<TAnalyseTarget>& Targets() const { return fTargets; }
    const std::vector<TAnalyseGridRow>& GridRows() const { return fRows; }
    QWidget* PaintBox() const { return fBox; }
    QTableView* Grid() const { return fGrid; }
    QSplitter* Splitter() const { return fSplit; }
    int Found() const { return fFound; }
    // The mouse at a point of the paint box: the bar under it fills the hover panels.
    void Hover(const QPoint& pos);
    void Paint(QPainter& p) const;

Q_SIGNALS:
    // The status bar's own text: empty when a hovered bar takes the panels.
    void SimpleStatusText(const QString& text);

private:
    TAnalyseInput Input() const;
    bool AnalyseOne() const;
    void LoadBars();
    void LoadTargets();
    void PlaceBars();
    void PaintBackground(QPainter& p) const;
    void PaintYearLabels(QPainter& p) const;
    void PaintDates(QPainter& p) const;
    QMenu* CreateMenu(QWidget* owner, QAction*& copy, std::function<void()>& handler);
    // The targets of a person for every day of the period, read once per draw.
    const std::vector<int>& PeriodTargets(int pers);
    QString Balance(int pers, long long saldoTime, int saldoDate);
    // Row and day within the row of a day number; false outside the rows.
    bool Place(int dayNo, int& row, int& day) const;

    TDataStores& fStores;
    IFormMainLink& fMain;
    const IClock& fClock;
    TAnalyseGeometry fGeo;
    std::vector<TAnalyseBar> fBars;
    std::vector<TAnalyseTarget> fTargets;
    std::vector<TPersonRow> fPersons; // grid rows
    std::vector<long long> fIst; // per person column, from 1
    std::vector<long long> fSoll;
    std::vector<TAnalyseGridRow> fRows;
    // Per person: the targets of the period's days and the period's actual
    // time, for the bars and for the balances (read for fCachedFirst..fCachedLast).
    QHash<int, std::vector<int>> fSollOf;
    QHash<int, long long> fIstOf;
    int fCachedFirst = 0;
    int fCachedLast = -1;
    std::function<void()> fCopyGridHandler;
    std::function<void()> fCopyViewHandler;
    TTimeFormatHooks fTimeFormat;
    QAction* fCopyGrid = nullptr;
    QAction* fCopyView = nullptr;
    TRowGridModel<TAnalyseGridRow>* fModel = nullptr;
    QWidget* fBox = nullptr;
    QTableView* fGrid = nullptr;
    QSplitter* fSplit = nullptr;
    int fFound = -1;
};

} // namespace hl
