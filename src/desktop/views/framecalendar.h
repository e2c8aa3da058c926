#pragma once
// The calendar page of the main window: the journal entries of the period as
// boxes placed by day, person and time. With the mouse the user opens an
// entry, moves or copies it, stretches it at an edge, or drags over free time
// to create one. The same drawing routine prints the calendar.
//
// Painting reads only the entries cached by DrawCalendar; no query runs while
// painting.

#include "desktop/shared/desktopcontext.h"
#include "desktop/views/calendargeometry.h"

#include <QFont>
#include <QPoint>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

namespace hl {

class IClock;
class IFormMainLink;
class IJournalEditor;
class TDataStores;

// Status texts of the calendar.
namespace calendartexts {
    inline const QString NoEntrySelected = QStringLiteral("No entry selected");
    inline const QString NoPermission = QStringLiteral("No permission to change foreign entries");
    inline const QString TimeSpaceOccupied = QStringLiteral("Time space already occupied");
    inline const QString BlockedOldEntry = QStringLiteral("Journal - Blocked old Entry");
    inline const QString CopyEntry = QStringLiteral("Copy entry ");
    inline const QString MoveEntry = QStringLiteral("Move entry ");
    inline const QString IncreaseEntryBy = QStringLiteral("Increase entry by ");
    inline const QString DecreaseEntryBy = QStringLiteral("Decrease entry by ");
    inline const QString NewEntryFromTo = QStringLiteral("New entry from %1 to %2");
} // namespace calendartexts

// An entry of the last journal entries loaded to the calendar. Times in
// 1/10000 hour; an end at midnight is kept as 240000.
struct TBrowser {
    TBox Area;
    QString Pers;
    QString Text;
    int PId = 0;
    int CId = 0;
    int WId = -1;
    int ADate = 0;
    int STime = 0;
    int ETime = 0;
    QString CostName;
    QRgb Colour = 0;
    int Style = 0;
    // Day cell: column and row (year view: day of month index and month index).
    int Col = 0;
    int Row = 0;
};

enum TDragMode { _Off, _Shift, _SizeTop, _SizeBottom, _New };

class TFrameCalendar : public QWidget {
    Q_OBJECT

public:
    TFrameCalendar(
        const TDesktopContext& context, IFormMainLink& formMain, IJournalEditor& formEdit, QWidget* parent = nullptr);

    // Reloads the entries of the main window's period and repaints.
    void DrawCalendar();
    // Paints the button face until the next DrawCalendar.
    void ClearCalendar();
    // Switches the tooltip off and clears the hover texts.
    void CancelHint();
    // Ctrl went down or up: a move drag becomes a copy and back.
    void CtrlPressKey(bool pressed);

    // Lays the calendar out for an area of wi x he pixels; largeFontFact > 0
    // scales the margins for a printer's font.
    TCalendarGeometry ResizeCalendar(int wi, int he, double largeFontFact) const;
    // The one drawing routine for screen and printer: grid and the cached
    // entries, hatched only on screen.
    void PaintCalendar(QPainter& painter, const TCalendarGeometry& geo, bool screen, const QFont& font) const;
    // Prints on the page: reloads the entries, lays out for the page with a
    // font of page height / 75 pixels, paints without hatching. Returns the
    // layout used.
    TCalendarGeometry PrintCalendar(QPainter& painter, const QRect& page);

    // What the mouse handling works with, for tests and the print preview.
    const TCalendarGeometry& Geometry() const { return fGeo; }
    const std::vector<TBrowser>& Browser() const { return fBrowser; }
    int Found() const { return fFound; }
    TDragMode DragMode() const { return fDragMode; }

Q_SIGNALS:
    // Drag feedback for the status bar's simple-text mode; an empty text ends it.
    void SimpleStatusText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum TCursorKind { ckArrow, ckSize, ckDrag, ckCopy, ckNoDrop, ckNo };

    // Where a drag would put the entry, worked out for a pointer position.
    struct TDragTarget {
        TCursorKind Cursor = ckNo;
        bool Valid = false;
        int Date = 0;
        int Start = 0;
        int End = 0;
        TBox Band;
        int BandStyle = 0;
        QString Status;
    };

    // Period and layout inputs, read from the main window and the settings.
    void TakePeriod();
    TCalendarInput LayoutInput(int wi, int he, double largeFontFact) const;
    void Relayout();
    void LoadEntries();
    int PersonColumn(int persId) const;
    int OwnColumn() const;
    QRect BandRect(const TBox& band) const;

    void PaintGrid(QPainter& p, const TCalendarGeometry& geo, bool screen, int f) const;
    void PaintYearGrid(QPainter& p, const TCalendarGeometry& geo, bool screen, int f) const;
    void PaintDayCell(QPainter& p, const TCalendarGeometry& geo, const TBox& cell, const QDate& day, bool inPeriod,
        bool screen) const;
    void PaintEntries(QPainter& p, const TCalendarGeometry& geo, bool screen) const;
    void PaintBand(QPainter& p) const;

    void Hover(const QPoint& pos);
    void ShowFoundHint();
    QString ShortenedCostName(const TBrowser& e) const;
    void SetCursorKind(TCursorKind kind);
    void SetBand(const TBox& band, int style);

    TDragTarget ShiftTarget(const QPoint& pos, bool ctrl) const;
    TDragTarget SizeTarget(const QPoint& pos) const;
    TDragTarget NewTarget(const QPoint& pos) const;
    void DragFeedback(const QPoint& pos, bool ctrl);

    void YearClick(const QPoint& pos);
    void FinishNew(const QPoint& pos);
    // The right checks of a change to an entry: foreign entries need right 8,
    // locked old days refuse the old and the new date. Shows the refusal.
    bool MayChange(const TBrowser& e, int newDate);
    void EditEntry();
    void MoveEntry(const TBrowser& e, bool moving, int newDate, int newStart, int newEnd);
    void ResizeEntry(const TBrowser& e, int newStart, int newEnd);
    bool OccupiedWithout(const TBrowser& e, int date, int start, int end);

    TDataStores& fStores;
    IFormMainLink& fFormMain;
    IJournalEditor& fFormEdit;
    const IClock& fClock;

    // The period the cache was loaded for (day numbers, LastDay exclusive).
    int fFirstDay = 0;
    int fStartDay = 0;
    int fLastDay = 0;
    int fPeriodRows = 1;
    bool fCalendarOne = false;
    bool fCleared = false;

    int fTimeFormatChars = 5;
    QFont fFont;
    TCalendarGeometry fGeo;
    std::vector<TBrowser> fBrowser;
    std::vector<TBox> fAreas; // the boxes of fBrowser, for hit tests
    int fFound = -1;

    TDragMode fDragMode = _Off;
    int fDragIndex = -1; // the entry dragged
    QPoint fDownPos; // where the button went down
    int fDragY = 0; // _Shift: pointer y at the press; _New: snapped start
    int fNewCol = 0; // _New: the day cell the drag began in
    int fNewRow = 0;
    bool fCtrl = false;
    TCursorKind fCursor = ckArrow;
    TBox fLastRect; // rubber band; null when none
    int fLastBS = 0;
};

} // namespace hl
