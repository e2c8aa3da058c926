// The week-plan editor and the working-hours planning dialog on a demo
// database: plans, part-time workloads, seasonal days, previews, and the
// holiday setting.

#include "core/datastores.h"
#include "core/db.h"
#include "core/encodings.h"
#include "desktop/editors/timeedit.h"
#include "desktop/wizards/formtimeplan.h"
#include "desktop/wizards/frameweekplan.h"
#include "support/demodb.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // One hour in the stored time unit: 8 * H is 08:00, and 45000 is 04:30.
    constexpr int H = 10000;

    // An empty field reads as 0 here, unlike ParseTimeText, which refuses "". When GetTimes
    // refuses a field, it puts the refused text into bad, and that text must produce the same
    // message as the typed one.
    TEST(FrameWeekPlan, ReadsFieldsOrRefusesThem)
    {
        struct Case {
            const char* Text;
            std::optional<int> Value;
        };
        const Case cases[] = {
            { "08:30", 85000 },
            { " 8:30", 85000 },
            { "07:20", 73333 },
            { "00:00", 0 },
            { "", 0 },
            { "24:00", 240000 },
            { "25:00", std::nullopt },
            { "08:60", std::nullopt },
            { "99:99", std::nullopt },
        };
        TFrameWeekPlan frame;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Text);
            EXPECT_EQ(TFrameWeekPlan::ReadField(QString::fromLatin1(c.Text)), c.Value);
            // The plan is reset before each case and only the third day's field is changed.
            frame.SetTimes(TWeekPlan {});
            frame.Field(2)->setText(QString::fromLatin1(c.Text));
            QString bad;
            const std::optional<TWeekPlan> read = frame.GetTimes(&bad);
            ASSERT_EQ(read.has_value(), c.Value.has_value());
            if (read)
                EXPECT_EQ((*read)[2], *c.Value);
            else
                EXPECT_EQ(InvalidTimeMessage(bad), InvalidTimeMessage(QString::fromLatin1(c.Text)));
        }
    }

    TEST(FrameWeekPlan, OverwritesDigitsAndShowsTheTotal)
    {
        TFrameWeekPlan frame;
        frame.show();
        QLineEdit* mo = frame.findChild<QLineEdit*>(QStringLiteral("MaskEditMo"));
        ASSERT_NE(mo, nullptr);
        EXPECT_EQ(mo->text(), QStringLiteral("00:00"));
        mo->setFocus();
        mo->setCursorPosition(0);
        // The non-digit keys x and a are ignored, and the digits overwrite the mask from the
        // cursor, giving 08:30.
        QTest::keyClicks(mo, QStringLiteral("0x8:3a0"));
        EXPECT_EQ(mo->text(), QStringLiteral("08:30"));
        frame.SetTimes({ 8 * H, 8 * H, 8 * H, 8 * H, 85000, 0, 0 });
        EXPECT_EQ(frame.Field(4)->text(), QStringLiteral("08:30"));
        // Four days of 8 h plus 8.5 h is 32 × 10000 + 85000 = 405000, shown as 40:30, or as 40.50
        // in decimal hours once SetIndustrial is on.
        EXPECT_EQ(frame.Total(), 32 * H + 85000);
        EXPECT_EQ(frame.TotalText(), QStringLiteral("40:30"));
        frame.SetIndustrial(true);
        EXPECT_EQ(frame.TotalText(), QStringLiteral("40.50"));
    }

    class TimePlan : public ::testing::Test {
    protected:
        // Each test starts with an eight-hour normal week from Monday to Friday, both planners
        // enabled and an empty outbox, so that only the test's own writes are counted.
        void SetUp() override
        {
            Demo.Stores().SetCurrentUserName(QStringLiteral("TEST"));
            Demo.Stores().SetSyncOutbox(&Outbox);
            Demo.Stores().Settings().SollSPlaner = true;
            Demo.Stores().Settings().SollPPlaner = true;
            Writer.WriteNorm({ 8 * H, 8 * H, 8 * H, 8 * H, 8 * H, 0, 0 });
            Outbox.Sent.clear();
            Open();
        }
        void TearDown() override
        {
            // The form is destroyed before the outbox is detached, so it never writes through a
            // missing outbox.
            Form.reset();
            Demo.Stores().SetSyncOutbox(nullptr);
        }
        void Open()
        {
            Form = std::make_unique<TFormTimePlan>(TDesktopContext { Demo.Stores(), Demo.Prompt, Demo.Clock });
            // Counts the analysis refresh callbacks the form makes, for
            // HolidaySettingIsStoredOnEscape.
            Form->SetAnalyseRefresh([this] { ++Refreshes; });
            Form->Prepare();
            Form->show();
        }
        template <class W> W* Find(const char* name) const
        {
            W* w = Form->findChild<W*>(QLatin1String(name));
            // A missing widget is a non-fatal failure that names the widget, and the function then
            // returns null.
            EXPECT_NE(w, nullptr) << name;
            return w;
        }
        QString Current() const
        {
            // Returns the object name of the current page of the first stacked widget found, or an
            // empty string if the form has none.
            for (QStackedWidget* s : Form->findChildren<QStackedWidget*>())
                return s->currentWidget()->objectName();
            return {};
        }
        void Click(QWidget* page, const char* name)
        {
            // With a null page, the button is searched in the whole form instead.
            QPushButton* b = page ? page->findChild<QPushButton*>(QLatin1String(name)) : Find<QPushButton>(name);
            ASSERT_NE(b, nullptr) << name;
            b->click();
        }
        QWidget* PageWidget(const char* name) const { return Find<QWidget>(name); }
        void Choose(const char* page, const QString& caption)
        {
            // Clicks the radio button on the page whose caption matches exactly. If none matches,
            // the test fails with the caption.
            for (QRadioButton* r : PageWidget(page)->findChildren<QRadioButton*>())
                if (r->text() == caption) {
                    r->click();
                    return;
                }
            ADD_FAILURE() << caption.toStdString();
        }
        int Rows(const QString& where, std::initializer_list<QVariant> params = {})
        {
            // The condition is appended to the query as it stands, and params fill its ?
            // placeholders.
            return Demo.DM().Db().scalar(QStringLiteral("SELECT COUNT(*) FROM STime WHERE ") + where, params)->toInt();
        }
        void Season(const QDate& from, const QDate& to, const QString& workload, const QString& choice,
            const TWeekPlan& week = {})
        {
            // Fills the seasonal page from the intro page: the period (an invalid date leaves its
            // field empty), the workload chosen by its combo text, the choice by its caption, and
            // the week plan, which is all zeros by default. Then it presses OK.
            Click(PageWidget("Intro"), "StartSeason");
            ASSERT_EQ(Current(), QStringLiteral("Time"));
            Form->SetPeriodText(
                from.isValid() ? Form->DateText(from) : QString(), to.isValid() ? Form->DateText(to) : QString());
            QComboBox* c = Find<QComboBox>("SeasonWorkload");
            c->setCurrentIndex(c->findText(workload));
            ASSERT_GE(c->currentIndex(), 0);
            Choose("Time", choice);
            Find<TFrameWeekPlan>("SeasonPlan")->SetTimes(week);
            Click(PageWidget("Time"), "OkButton");
        }
        // The day number is the value stored in STime.ActDate.
        int Day(const QDate& d) const { return DateToDayNo(d); }

        // Declared first, because Outbox and Writer take its database and stores when they are
        // built.
        TDemoData Demo;
        TRecordingOutbox Outbox { &Demo.DM().Db() };
        TTimePlanWriter Writer { Demo.Stores() };
        std::unique_ptr<TFormTimePlan> Form;
        int Refreshes = 0;
    };

    TEST_F(TimePlan, NormalWeekIsWrittenAndSent)
    {
        EXPECT_EQ(Current(), QStringLiteral("Intro"));
        Click(PageWidget("Intro"), "StartNorm");
        EXPECT_EQ(Current(), QStringLiteral("Norm"));
        // The norm page has no close button, only OK and Cancel.
        EXPECT_EQ(PageWidget("Norm")->findChild<QPushButton*>(QStringLiteral("CloseButton")), nullptr);
        auto* plan = Find<TFrameWeekPlan>("NormPlan");
        EXPECT_EQ(plan->Field(0)->text(), QStringLiteral("08:00"));
        plan->Field(5)->setText(QStringLiteral("04:30"));
        Click(PageWidget("Norm"), "OkButton");
        EXPECT_EQ(Current(), QStringLiteral("Intro"));
        EXPECT_EQ(
            Demo.Stores().TargetTime().GotoPTime(-1), (TWeekPlan { 8 * H, 8 * H, 8 * H, 8 * H, 8 * H, 45000, 0 }));
        // One save of the normal week sends exactly one message.
        EXPECT_EQ(Outbox.Sent.size(), 1);
    }

    TEST_F(TimePlan, InvalidFieldGetsTheMessageAndNothingIsWritten)
    {
        Click(PageWidget("Intro"), "StartNorm");
        auto* plan = Find<TFrameWeekPlan>("NormPlan");
        plan->Field(1)->setText(QStringLiteral("99:99"));
        Click(PageWidget("Norm"), "OkButton");
        EXPECT_EQ(Current(), QStringLiteral("Norm"));
        ASSERT_FALSE(Demo.Prompt.Messages.isEmpty());
        EXPECT_EQ(Demo.Prompt.Messages.last(), InvalidTimeMessage(QStringLiteral("99:99")));
        // Focus returns to the refused field, unless the form is not the active window, which can
        // happen on a test platform without a window manager.
        EXPECT_TRUE(plan->Field(1)->hasFocus() || !Form->isActiveWindow());
        EXPECT_EQ(Demo.Stores().TargetTime().GotoPTime(-1)->at(1), 8 * H);
        EXPECT_TRUE(Outbox.Sent.isEmpty());
    }

    // What a person types into a field of the normal week: read as every
    // time field reads it, or refused with the message; never a silent 0.
    TEST_F(TimePlan, TypedWeekPlanTimesAreStoredOrRefused)
    {
        struct Case {
            const char* Typed;
            // Typing from Home overwrites the mask digit by digit; typing over a selection
            // replaces the whole text.
            bool FromHome; // overtyped from Home instead of over a selection
            std::optional<int> Stored;
            const char* Shown;
        };
        const Case cases[] = {
            { "0830", false, 85000, "08:30" },
            { "830", false, 85000, "08:30" },
            { "8:30", false, 85000, "08:30" },
            { "08:30", false, 85000, "08:30" },
            { "0400", true, 4 * H, "04:00" },
            { "9999", false, std::nullopt, "9999" },
            { "25:00", false, std::nullopt, "25:00" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Typed);
            // The normal week is rewritten on every pass, so a case cannot inherit the previous
            // case's result.
            Writer.WriteNorm({ 8 * H, 8 * H, 8 * H, 8 * H, 8 * H, 0, 0 });
            Demo.Prompt.Messages.clear();
            Click(PageWidget("Intro"), "StartNorm");
            auto* plan = Find<TFrameWeekPlan>("NormPlan");
            QLineEdit* fr = plan->Field(4);
            ASSERT_EQ(fr->text(), QStringLiteral("08:00"));
            fr->setFocus();
            if (c.FromHome)
                QTest::keyClick(fr, Qt::Key_Home);
            else
                fr->selectAll();
            QTest::keyClicks(fr, QString::fromLatin1(c.Typed));
            // Emitted by hand because the focus never leaves the field, and this is the signal the
            // field reformats its text on.
            Q_EMIT fr->editingFinished();
            if (c.Stored) {
                EXPECT_EQ(fr->text(), QString::fromLatin1(c.Shown));
            }
            Click(PageWidget("Norm"), "OkButton");
            const TWeekPlan stored = *Demo.Stores().TargetTime().GotoPTime(-1);
            if (c.Stored) {
                EXPECT_TRUE(Demo.Prompt.Messages.isEmpty());
                EXPECT_EQ(Current(), QStringLiteral("Intro"));
                EXPECT_EQ(stored[4], *c.Stored);
            } else {
                ASSERT_FALSE(Demo.Prompt.Messages.isEmpty());
                EXPECT_EQ(Demo.Prompt.Messages.last(), InvalidTimeMessage(QString::fromLatin1(c.Shown)));
                EXPECT_EQ(Current(), QStringLiteral("Norm"));
                EXPECT_EQ(stored[4], 8 * H);
                // Cancel leaves the norm page, so the next case can start again from the intro
                // page.
                Click(PageWidget("Norm"), "CancelButton");
            }
            // The first day is never typed into and keeps its 8 h in every case.
            EXPECT_EQ(stored[0], 8 * H);
        }
    }

    TEST_F(TimePlan, PartTimeNoAndFullWorkload)
    {
        Click(PageWidget("Intro"), "StartPart");
        ASSERT_EQ(Current(), QStringLiteral("PartTime"));
        QComboBox* pers = Find<QComboBox>("IndPers");
        // Person 1 is chosen by item data, not by row. Before any choice the person shows 100 %,
        // the full normal week.
        pers->setCurrentIndex(pers->findData(1));
        QLabel* pens = Find<QLabel>("PartPens");
        EXPECT_EQ(pens->text(), QStringLiteral("100 %"));
        Choose("PartTime", QStringLiteral("Part-time workload"));
        Find<TFrameWeekPlan>("PartPlan")->SetTimes({ 4 * H, 4 * H, 4 * H, 4 * H, 4 * H, 0, 0 });
        // Five days of 4 h against the 40 h normal week is 20/40, shown as 50 %.
        EXPECT_EQ(pens->text(), QStringLiteral("50 %"));
        Click(PageWidget("PartTime"), "OkButton");
        EXPECT_EQ(Demo.Stores().TargetTime().GotoPTime(1), (TWeekPlan { 4 * H, 4 * H, 4 * H, 4 * H, 4 * H, 0, 0 }));
        EXPECT_GE(Find<QComboBox>("IndPrev")->findData(1), 0);

        Click(PageWidget("Intro"), "StartPart");
        pers->setCurrentIndex(pers->findData(1));
        Choose("PartTime", QStringLiteral("No workload (collaborator not considered for planning)"));
        EXPECT_EQ(pens->text(), QStringLiteral("0 %"));
        Click(PageWidget("PartTime"), "OkButton");
        // No workload stores an empty plan, and the normal week stays as it was.
        EXPECT_EQ(Demo.Stores().TargetTime().GotoPTime(1), TWeekPlan {});
        EXPECT_EQ(Demo.Stores().TargetTime().GotoPTime(-1)->at(0), 8 * H);

        Click(PageWidget("Intro"), "StartPart");
        pers->setCurrentIndex(pers->findData(1));
        Choose("PartTime", QStringLiteral("Full workload"));
        Click(PageWidget("PartTime"), "OkButton");
        // Full workload removes the person's own plan, so the lookup returns no value. Each of the
        // three saves sent one message.
        EXPECT_FALSE(Demo.Stores().TargetTime().GotoPTime(1).has_value());
        EXPECT_EQ(Outbox.Sent.size(), 3);
    }

    TEST_F(TimePlan, WithoutNormalWeekPartTimeAndSeasonAreRefused)
    {
        // With an empty normal week there is nothing to derive part-time or seasonal plans from,
        // so both starts stay on the intro page and show the message.
        Writer.WriteNorm(TWeekPlan {});
        for (const char* start : { "StartPart", "StartSeason" }) {
            SCOPED_TRACE(start);
            Demo.Prompt.Messages.clear();
            Click(PageWidget("Intro"), start);
            EXPECT_EQ(Current(), QStringLiteral("Intro"));
            EXPECT_EQ(Demo.Prompt.Messages, QStringList { QStringLiteral("Setup first your normal working times!") });
        }
    }

    TEST_F(TimePlan, SeasonalDatesAreCheckedBeforeWriting)
    {
        const QDate d1(2026, 5, 4), d2(2026, 5, 8);
        // Counts all STime rows, so any row written by the attempts below changes the count.
        const int before = Rows(QStringLiteral("1"));
        // Without a start date the page stays open and nothing is written.
        Season({}, d2, QStringLiteral("Full workload"), QStringLiteral("No working hours (e.g. because of holidays)"));
        EXPECT_EQ(Current(), QStringLiteral("Time"));
        Click(PageWidget("Time"), "CancelButton");
        Season(d1, {}, QStringLiteral("Full workload"), QStringLiteral("No working hours (e.g. because of holidays)"));
        // A missing end date is filled with the start date.
        EXPECT_EQ(Find<QLineEdit>("EditTo")->text(), Form->DateText(d1));
        Click(PageWidget("Time"), "CancelButton");
        // Reversed dates are swapped in the fields, and the page stays open so they can be
        // checked.
        Season(d2, d1, QStringLiteral("Full workload"), QStringLiteral("No working hours (e.g. because of holidays)"));
        EXPECT_EQ(Current(), QStringLiteral("Time"));
        EXPECT_EQ(Find<QLineEdit>("EditFrom")->text(), Form->DateText(d1));
        EXPECT_EQ(Find<QLineEdit>("EditTo")->text(), Form->DateText(d2));
        EXPECT_EQ(Rows(QStringLiteral("1")), before);
        EXPECT_TRUE(Outbox.Sent.isEmpty());
    }

    TEST_F(TimePlan, SeasonalOneDayAllWorkloadsAndNoWorkingHours)
    {
        // Person 1 gets a part-time plan, and the form is opened again so it sees it.
        Writer.WritePart(1, TPartChoice::Part, { 4 * H, 4 * H, 4 * H, 4 * H, 4 * H, 0, 0 });
        Form.reset();
        Open();
        Outbox.Sent.clear();
        const QDate wed(2026, 5, 6);
        Season(wed, wed, QStringLiteral("All workloads"), QStringLiteral("Week-specific working hours:"),
            { 0, 0, 4 * H, 0, 0, 0, 0 });
        EXPECT_EQ(Current(), QStringLiteral("Intro"));
        // The full workload and every person with an own plan, person 1 among them.
        EXPECT_EQ(Rows(QStringLiteral("ActDate = ?"), { Day(wed) }), 1 + Writer.PersonsWithPlan().size());
        EXPECT_EQ(Demo.Stores().TargetTime().GetSoll(Day(wed), 1), 4 * H);

        const QDate mon(2026, 5, 4), fri(2026, 5, 8);
        Season(
            mon, fri, QStringLiteral("Full workload"), QStringLiteral("No working hours (e.g. because of holidays)"));
        for (QDate d = mon; d <= fri; d = d.addDays(1))
            EXPECT_EQ(Demo.Stores().TargetTime().GetSoll(Day(d), -1), 1) << d.toString().toStdString();
        // A full-workload season does not touch person 1's own Wednesday row, which still gives 4
        // h.
        EXPECT_EQ(Rows(QStringLiteral("PersId = 1")), 1);
        EXPECT_EQ(Demo.Stores().TargetTime().GetSoll(Day(wed), 1), 4 * H);

        Season(wed, wed, QStringLiteral("Full workload"),
            QStringLiteral("Normal working hours (deletion of seasonal definitions)"));
        // The normal-hours choice deletes the seasonal row of that one day, leaving 4 of the 5
        // full-workload rows, so the day falls back to the normal 8 h.
        EXPECT_EQ(Rows(QStringLiteral("PersId = -1")), 4);
        EXPECT_EQ(Rows(QStringLiteral("PersId = 1")), 1);
        EXPECT_EQ(Demo.Stores().TargetTime().GetSoll(Day(wed), -1), 8 * H);
    }

    TEST_F(TimePlan, PersonWithoutSyncIdKeepsItsPlanLocally)
    {
        // Person 7 is inserted without a sync id.
        Demo.DM().Db().exec(
            QStringLiteral("INSERT INTO Pers (PersId, FirstName, LastName, Style) VALUES (7, 'No', 'Sid', 0)"));
        const TWeekPlan norm = *Demo.Stores().TargetTime().GotoPTime(-1);
        ASSERT_TRUE(Writer.WritePart(7, TPartChoice::Part, { 2 * H, 0, 0, 0, 0, 0, 0 }));
        EXPECT_EQ(Demo.Stores().TargetTime().GotoPTime(7), (TWeekPlan { 2 * H, 0, 0, 0, 0, 0, 0 }));
        ASSERT_TRUE(Writer.WritePart(7, TPartChoice::None, {}));
        const QDate d(2026, 5, 6);
        // A seasonal day for a single person writes only that person's row and no full-workload
        // row.
        ASSERT_TRUE(Writer.WriteSeason(Day(d), Day(d), 7, TSeasonChoice::None, {}, {}));
        EXPECT_EQ(Rows(QStringLiteral("PersId = 7")), 1);
        EXPECT_EQ(Rows(QStringLiteral("PersId = -1")), 0);
        ASSERT_TRUE(Writer.WritePart(7, TPartChoice::Full, {}));
        EXPECT_FALSE(Demo.Stores().TargetTime().GotoPTime(7).has_value());
        EXPECT_EQ(Demo.Stores().TargetTime().GotoPTime(-1), norm);
        // Every write for a person without a sync id stays local: nothing is sent.
        EXPECT_TRUE(Outbox.Sent.isEmpty());
    }

    TEST_F(TimePlan, FailingSeasonalWriteKeepsEverything)
    {
        const QDate mon(2026, 6, 1), fri(2026, 6, 5);
        // A week with no working hours is written first, and only later sends are counted.
        ASSERT_TRUE(Writer.WriteSeason(Day(mon), Day(fri), -1, TSeasonChoice::None, {}, {}));
        Outbox.Sent.clear();
        // The trigger aborts any insert for the Thursday of that week, so a later write fails
        // partway through the week.
        Demo.DM().Db().execScript(
            QStringLiteral("CREATE TRIGGER NoThursday BEFORE INSERT ON STime WHEN NEW.ActDate = %1 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(Day(fri.addDays(-1))));
        Season(mon, fri, QStringLiteral("Full workload"), QStringLiteral("Week-specific working hours:"));
        EXPECT_EQ(Current(), QStringLiteral("Time"));
        // After the failed rewrite, the five rows of the first write are still there, nothing was
        // sent, a message was shown, and the page stays open.
        EXPECT_EQ(Rows(QStringLiteral("PersId = -1 AND Day = 1")), 5);
        EXPECT_TRUE(Outbox.Sent.isEmpty());
        EXPECT_FALSE(Demo.Prompt.Messages.isEmpty());
    }

    TEST_F(TimePlan, DayPreviewNamesHolidaysAndWeekdays)
    {
        // The first click opens the preview and relabels the button. The second click closes it
        // again.
        Find<QPushButton>("PreviewButton")->click();
        EXPECT_EQ(Find<QPushButton>("PreviewButton")->text(), QStringLiteral("< Preview"));
        QDateEdit* date = Find<QDateEdit>("DayDate");
        date->setDate(QDate(2026, 1, 1));
        EXPECT_EQ(Find<QLabel>("DayName")->text(), QStringLiteral("Holiday"));
        date->setDate(QDate(2026, 3, 11));
        EXPECT_EQ(Find<QLabel>("DayName")->text(), QStringLiteral("Wednesday"));
        EXPECT_EQ(Find<QLabel>("DayHours")->text(), QStringLiteral("8:00  "));
        // The month grid has a header row, twelve month rows and a total row at index 13. The
        // third month's 22 workdays at 8 h make 176:00.
        QTableWidget* months = Find<QTableWidget>("MonthGrid");
        EXPECT_EQ(months->item(0, 0)->text(), QStringLiteral("  Hrs"));
        EXPECT_EQ(months->item(13, 0)->text(), QStringLiteral("Total"));
        EXPECT_EQ(months->item(3, 1)->text().trimmed(), QStringLiteral("176:00")); // March 2026: 22 work days
        // Lets the layout apply the new size before the widths are compared.
        QCoreApplication::processEvents();
        EXPECT_GT(Form->width(), Form->NormW());
        const QString folder = QStringLiteral(HL_BIN_DIR "/../screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(Form->grab().toImage().save(folder + QStringLiteral("/timeplan_preview.png")));
        Find<QPushButton>("PreviewButton")->click();
        EXPECT_EQ(Find<QPushButton>("PreviewButton")->text(), QStringLiteral("Preview >"));
        QCoreApplication::processEvents();
        // One pixel of slack allows for rounding when the form shrinks back to its normal width.
        EXPECT_LE(Form->width(), Form->NormW() + 1);
    }

    TEST_F(TimePlan, HolidaySettingIsStoredOnEscape)
    {
        const bool before = Demo.Stores().Settings().InhibtFDPlan;
        // The click changes the setting in memory at once.
        Find<QCheckBox>("HolidayBox")->click();
        EXPECT_EQ(Demo.Stores().Settings().InhibtFDPlan, !before);
        // Escape hides the form, stores the setting as a global option in the Control table, and
        // calls the analysis refresh once.
        QTest::keyClick(Form.get(), Qt::Key_Escape);
        EXPECT_FALSE(Form->isVisible());
        EXPECT_EQ(Demo.DM().Control().ReadControlBool(
                      QStringLiteral("Options"), QStringLiteral("InhibtFreeDayPlaner"), before, csGlobal),
            !before);
        EXPECT_EQ(Refreshes, 1);
    }

} // namespace
} // namespace hl::test
