// The working-hours view: its layout per mode, the bars and target lines of
// the period, the grid's figures and balances, and the hover panels.

#include "desktop/views/analysegeometry.h"
#include "desktop/views/frameanalyse.h"
#include "formmain_fixture.h"

#include <QLabel>
#include <QSplitter>
#include <QTableView>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    constexpr std::uint32_t kAll = 63176703u;
    constexpr int H = 10000;

    TEST(AnalyseGeometry, LayoutPerModeAt1000x600)
    {
        struct Case {
            const char* Name;
            TAnalyseMode Mode;
            int Rows;
            bool Leap;
            int NoWeek, NoDay, TopY, hweek;
            double w, h;
        };
        const Case cases[] = {
            { "day", TAnalyseMode::Day, 1, false, 0, 0, 35, 548, 930.0, 54.8 },
            { "week", TAnalyseMode::Week, 1, false, 0, 6, 35, 548, 130.0, 54.8 },
            { "month of five weeks", TAnalyseMode::Month, 5, false, 4, 6, 35, 110, 130.0, 7.7 },
            { "year", TAnalyseMode::Year, 1, false, -1, 365, 20, 46, 910.0 / 31, 0.9 * 46 / 10 },
            { "leap year", TAnalyseMode::Year, 1, true, -1, 366, 20, 46, 910.0 / 31, 0.9 * 46 / 10 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            TAnalyseInput in;
            in.Width = 1000;
            in.Height = 600;
            in.Scale = 1.0;
            in.TimeFormatChars = 5;
            in.Mode = c.Mode;
            in.Rows = c.Rows;
            in.LeapYear = c.Leap;
            in.Hours = 10;
            in.Persons = 3;
            const TAnalyseGeometry g(in);
            EXPECT_EQ(g.LeftX, 50);
            EXPECT_EQ(g.NoWeek, c.NoWeek);
            EXPECT_EQ(g.NoDay, c.NoDay);
            EXPECT_EQ(g.TopY, c.TopY);
            EXPECT_EQ(g.hweek, c.hweek);
            EXPECT_NEAR(g.w, c.w, 1e-9);
            EXPECT_NEAR(g.h, c.h, 1e-9);
            EXPECT_EQ(g.Noxx, 3);
        }
        TAnalyseInput one;
        one.Persons = 5;
        one.AnalyseOne = true;
        EXPECT_EQ(TAnalyseGeometry(one).Noxx, 1);
    }

    class FrameAnalyse : public ::testing::Test {
    protected:
        void Start(std::uint32_t key)
        {
            m = &f.Create();
            m->SetUser(QStringLiteral("SERVICE"), key, 1, true);
            m->resize(1024, 700);
            m->show();
            m->GotoDay(QDate(2026, 3, 25)); // a day ...
            m->SwitchMode(_Week); // ... and its week
            m->ActivatePage(pgWorkingHours);
            frame = m->FrameAnalyse();
            ASSERT_NE(frame, nullptr);
            frame->DrawCalendar(true);
        }
        void Put(int pers, int cost, const QDate& day, int start, int hours)
        {
            ASSERT_TRUE(f.Demo.Stores().Journal().InsertInJournal(pers, cost, DateToDayNo(day), start * H,
                (start + hours) * H, QStringLiteral("x"), QString(), -1, uaNone));
        }
        QString Label(const char* name)
        {
            auto* l = m->findChild<QLabel*>(QString::fromLatin1(name));
            return l ? l->text() : QString();
        }

        TMainFixture f;
        TFormMain* m = nullptr;
        TFrameAnalyse* frame = nullptr;
    };

    TEST_F(FrameAnalyse, BarsCountOnlyWorkAndOverlongDaysStartAtTheTop)
    {
        // Tuesday: person 1 only on the holiday cost centre (attribute 1).
        Put(1, 1, QDate(2026, 3, 24), 8, 4);
        f.Demo.DM().Db().exec(QStringLiteral("UPDATE Cost SET Attrib = 3 WHERE CostId = 2"));
        Put(1, 2, QDate(2026, 3, 24), 13, 2);
        Start(kAll);
        const int hours = frame->Geometry().Hours;
        // Wednesday: person 2 longer than the day.
        Put(2, 4, QDate(2026, 3, 25), 0, hours + 2);
        frame->DrawCalendar(true);

        const int tuesday = DateToDayNo(QDate(2026, 3, 24));
        const int wednesday = DateToDayNo(QDate(2026, 3, 25));
        ASSERT_EQ(frame->Browser().size(), 1u);
        const TAnalyseBar& bar = frame->Browser()[0];
        EXPECT_EQ(bar.ActDate, wednesday);
        EXPECT_EQ(bar.Rect.top(), frame->Geometry().RowTop(0));
        EXPECT_EQ(bar.Ist, (hours + 2) * H);

        // Tuesday keeps its target lines, drawn red.
        const TAnalyseTarget* target = nullptr;
        for (const TAnalyseTarget& t : frame->Targets())
            if (t.Day == tuesday - m->StartDay() && t.Column == f.Demo.Stores().Master().PersOrder()[1])
                target = &t;
        ASSERT_NE(target, nullptr);
        EXPECT_GT(target->Soll, 0);
        const QLine line = frame->Geometry().TargetLine(target->Row, target->Day, target->Column, target->Soll);
        const QImage shot = frame->PaintBox()->grab().toImage();
        EXPECT_EQ(shot.pixelColor(line.center()), QColor(Qt::red));
        EXPECT_EQ(shot.pixelColor(line.center() + QPoint(0, 1)), QColor(Qt::red));
    }

    TEST_F(FrameAnalyse, GridFiguresBalancesAndTotal)
    {
        f.Demo.DM().Db().exec(QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = 0 WHERE PersID = 2")
                                  .arg(DateToDayNo(QDate(2027, 1, 1))));
        Put(1, 4, QDate(2026, 3, 24), 8, 4);
        Start(kAll);
        const auto& rows = frame->GridRows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].Name, QStringLiteral("Marek Holtby"));
        EXPECT_EQ(rows[0].Actual, Time100MinToStr(false, 4 * H));
        EXPECT_EQ(rows[0].Balance, QStringLiteral("     ####"));
        EXPECT_EQ(rows[1].Balance, QStringLiteral("     <<<<"));
        EXPECT_EQ(rows[2].Name, QStringLiteral("Total"));
        EXPECT_FALSE(rows[2].Target.isEmpty());
        EXPECT_EQ(frame->Grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("   Actual"));
        EXPECT_EQ(frame->Grid()->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("  Balance"));
        EXPECT_FALSE(frame->Splitter()->handle(1)->isHidden());
    }

    TEST_F(FrameAnalyse, OwnHoursOnlyShowOneRowWithoutTotal)
    {
        Put(1, 4, QDate(2026, 3, 24), 8, 4);
        Put(2, 4, QDate(2026, 3, 24), 8, 4);
        Start(kAll | (1u << rtWorkingHoursAll));
        ASSERT_EQ(frame->GridRows().size(), 1u);
        EXPECT_EQ(frame->GridRows()[0].Name, QStringLiteral("Marek Holtby"));
        EXPECT_EQ(frame->Geometry().Noxx, 1);
        ASSERT_EQ(frame->Browser().size(), 1u);
        EXPECT_TRUE(frame->Splitter()->handle(1)->isHidden());
    }

    TEST_F(FrameAnalyse, AHoveredBarFillsTheStatusPanels)
    {
        Put(2, 4, QDate(2026, 3, 24), 8, 4);
        Start(kAll);
        ASSERT_EQ(frame->Browser().size(), 1u);
        const TAnalyseBar& bar = frame->Browser()[0];
        frame->Hover(bar.Rect.center());
        EXPECT_EQ(frame->Found(), 0);
        EXPECT_EQ(Label("StatusPanel2"), QStringLiteral("Ivo Brandel"));
        EXPECT_TRUE(Label("StatusPanel3").startsWith(QStringLiteral("Ist: ")));
        EXPECT_TRUE(Label("StatusPanel3").contains(QStringLiteral("  Soll: ")));
        EXPECT_TRUE(Label("StatusPanel3").contains(QStringLiteral("  Diff: ")));
        EXPECT_FALSE(Label("StatusPanel1").isEmpty());
        frame->Hover(QPoint(1, 1));
        EXPECT_EQ(frame->Found(), -1);
        EXPECT_TRUE(Label("StatusPanel3").isEmpty());
    }

} // namespace
} // namespace hl::test
