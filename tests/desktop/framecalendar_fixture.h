/*
 * Builds each calendar page test on a demo database whose clock stands at 09:00 on kToday. The
 * constructor empties the journal, sets a 08:00-18:00 day and other display settings, gives the
 * fake main window rtChangeAll for person 1 and a week view, then creates and shows an 800 by 600
 * frame. Tests insert rows with Add, redraw with DrawCalendar, and drive the mouse with Drag or
 * Hover. They then compare Rows() with Row strings, and check the fake editor's Calls and the fake
 * main window's Errors. Reset empties these between table cases, but leaves settings, rights and
 * the shown view as they were.
 */
#pragma once
// What the calendar page tests share: the page on a demo database with a
// fake main window and a fake entry editor that records its calls, and the
// mouse moves a user makes on it.

#include "desktop/views/framecalendar.h"

#include "core/db.h"
#include "core/encodings.h"
#include "core/rights.h"
#include "desktop/shared/formmainlink.h"
#include "support/demodb.h"
#include "support/fakeformmain.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hl::test {

// The demo clock: Wednesday 18 March 2026, 09:00.
inline const QDate kToday(2026, 3, 18);
inline const QDate kTuesday(2026, 3, 17);
inline const QDate kThursday(2026, 3, 19);
// All times are in these units: 92500 is 09:15 and 240000 is midnight at the day's end.
constexpr int kH = 10000; // one hour in 1/10000 hour

// Records each editor call as one text line, with the day number turned into an ISO date, so tests
// can compare Calls with a joined string.
class TFakeEditor : public IJournalEditor {
public:
    QStringList Calls;
    void New(int persId) override { Calls << QStringLiteral("New %1").arg(persId); }
    void NewCalendar(int persId, int date, int start, int finish) override
    {
        Calls << QStringLiteral("NewCalendar %1 %2 %3 %4")
                     .arg(persId)
                     .arg(DayNoToQDate(date).toString(Qt::ISODate))
                     .arg(start)
                     .arg(finish);
    }
    void Mutate(int persId, int date, int start, int finish, const QString& text, int costPs, int workCt) override
    {
        Calls << QStringLiteral("Mutate %1 %2 %3 %4 %5 %6 %7")
                     .arg(persId)
                     .arg(DayNoToQDate(date).toString(Qt::ISODate))
                     .arg(start)
                     .arg(finish)
                     .arg(text)
                     .arg(costPs)
                     .arg(workCt);
    }
};

// Worked number: 92500 gives 9 hours and 2500 * 60 / 10000 = 15 minutes, "09:15". With end set, 0
// becomes 24:00, so an entry ending at midnight prints as 23:00-24:00.
inline QString HhMm(int units, bool end)
{
    if (end && units == 0)
        units = 24 * kH;
    return QStringLiteral("%1:%2")
        .arg(units / kH, 2, 10, QLatin1Char('0'))
        .arg((units % kH) * 60 / kH, 2, 10, QLatin1Char('0'));
}

// One journal row as the tests compare it, for example "1 2026-03-17 09:00-12:00".
inline QString Row(int pers, const QDate& day, int start, int end)
{
    return QStringLiteral("%1 %2 %3-%4").arg(pers).arg(day.toString(Qt::ISODate), HhMm(start, false), HhMm(end, true));
}

class FrameCalendarTest : public ::testing::Test {
protected:
    FrameCalendarTest()
    {
        Db().exec(QStringLiteral("DELETE FROM Journal"));
        TProgramSettings& s = Demo.Stores().Settings();
        s.MorningTime = 8.0 / 24;
        s.EveningTime = 18.0 / 24;
        s.IntervallDD = 4;
        s.SatFlag = true;
        s.DisableFuCol = false;
        s.ColError = false;
        s.UseLongCName = false;
        s.Feiertag.SetDefault();
        Demo.Stores().SetCurrentUserName(QStringLiteral("TEST"));
        // Marek Holtby, who may change every entry and nothing more.
        Main.Key = 1u << rtChangeAll;
        // Person 1 is the current user; entries of any other person count as foreign.
        Main.Person = 1;
        Main.PersPage = false;
        // Week view around kToday, so kTuesday and kThursday are on screen.
        Main.Show(_Week, kToday);
        const TDesktopContext context { Demo.Stores(), Demo.Prompt, Demo.Clock };
        // Created last, once the settings and the fake main window are in place.
        Frame = std::make_unique<TFrameCalendar>(context, Main, Editor);
        Frame->resize(800, 600);
        Frame->show();
    }

    TDatabase& Db() { return Demo.DM().Db(); }

    // Cost centre 2 "Accounts" is green (stored 32768).
    void Add(const QDate& day, int start, int end, int pers = 1, int cost = 2)
    {
        // Writes straight through the journal store with text "work"; the page shows the row only
        // after the next DrawCalendar.
        Demo.Stores().Journal().InsertInJournal(
            pers, cost, DateToDayNo(day), start, end, QStringLiteral("work"), QStringLiteral("test"), -1, uaNone);
    }

    QStringList Rows()
    {
        QStringList rows;
        // Ordered by day, start and person, so the list is the same whatever the insert order.
        TStatement st(Db(),
            QStringLiteral("SELECT PersId, ActDate, StartTime, EndTime FROM Journal "
                           "ORDER BY ActDate, StartTime, PersId"));
        while (st.step())
            rows << Row(st.integer(0), DayNoToQDate(st.integer(1)), st.integer(2), st.integer(3));
        return rows;
    }

    // Index into the entries loaded by the last DrawCalendar.
    const TBrowser& Entry(int i) const { return Frame->Browser().at(static_cast<size_t>(i)); }
    const TCalendarGeometry& Geo() const { return Frame->Geometry(); }
    QPoint Centre(const TBox& b) const { return { (b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2 }; }

    void Hover(const QPoint& p)
    {
        QMouseEvent move(QEvent::MouseMove, p, Frame->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Frame.get(), &move);
    }

    // Press, a move halfway, a move to the target, then release, so the frame sees movement before
    // the end point; only the release carries modifiers.
    void Drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers atRelease = Qt::NoModifier)
    {
        QTest::mousePress(Frame.get(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(Frame.get(), (from + to) / 2);
        QTest::mouseMove(Frame.get(), to);
        QTest::mouseRelease(Frame.get(), Qt::LeftButton, atRelease, to);
    }

    // Settings, Main.Key and the shown view are left alone, so cases that change them set them
    // again each time.
    void Reset()
    {
        Db().exec(QStringLiteral("DELETE FROM Journal"));
        Main.Errors.clear();
        Editor.Calls.clear();
    }

    // A grab of the frame as it paints now, used for pixel checks.
    QImage Screen() { return Frame->grab().toImage(); }

    test::TDemoData Demo { QDateTime(kToday, QTime(9, 0)) };
    test::TFakeFormMain Main;
    TFakeEditor Editor;
    std::unique_ptr<TFrameCalendar> Frame;
};

// Counts pixels exactly equal to colour over the whole image.
inline int Pixels(const QImage& img, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

} // namespace hl::test
