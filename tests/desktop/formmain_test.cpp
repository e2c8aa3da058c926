/*
 * Drives TFormMain through TMainFixture. A test logs in with SetUser, then presses keys, triggers
 * actions, reports sync states or emits view signals. Results are read from labels found by object
 * name, from actions and the status bar, and from stored control values. Most tests use the
 * fixture's fixed now of Wednesday 18 March 2026, so the week, month and date texts are exact.
 * Status and reconnect timers get short intervals through SetTimerIntervals, and QTRY macros or
 * signal spies wait for them; tests that send keys or clicks first show the window and wait until
 * it is active.
 */
#include "core/db.h"
#include "core/encodings.h"
#include "core/rights.h"
#include "desktop/app/horalogapp.h"
#include "desktop/mainwindow/formmain_gotodate.h"
#include "desktop/views/framecalendar.h"
#include "formmain_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace hl::test {
namespace {

    using C = TMainCommand;

    QString Label(TFormMain& m, const char* name)
    {
        auto* l = m.findChild<QLabel*>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<none>");
    }

    // The default -999 marks a value that was never written, so a save that did not happen fails
    // the comparison.
    int StoredInt(TMainFixture& f, const char* container, const char* name, TControlScope scope, int def = -999)
    {
        return f.Demo.DM().Control().ReadControlInteger(
            QString::fromLatin1(container), QString::fromLatin1(name), def, scope);
    }

    void ShowActive(TFormMain& m)
    {
        m.show();
        m.activateWindow();
        // Key clicks reach only the active window; the assertion stops the helper when the window
        // never gets focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    }

    TEST(FormMain, LoginSetsTheWeekOfTodayAndTheDataRange)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("USER"), 13876919u, 1, true);
        EXPECT_EQ(m.Mode(), _Week);
        // 18 March is a Wednesday, so the week starts on Monday 16 March. The range end is the day
        // number of 23 March, one day past Sunday 22 March, the last day shown.
        EXPECT_EQ(m.Period().FirstDay, QDate(2026, 3, 16));
        EXPECT_EQ(f.Demo.DM().RangeStartDate, DateToDayNo(QDate(2026, 3, 16)));
        EXPECT_EQ(f.Demo.DM().RangeEndDate, DateToDayNo(QDate(2026, 3, 23)));
        EXPECT_FALSE(f.Demo.Stores().Journal().JournalRows().empty());
        EXPECT_EQ(Label(m, "StaticTextYear"), QStringLiteral("March / 2026"));
        EXPECT_EQ(Label(m, "StaticTextWeek"), QStringLiteral("CW 12"));
        EXPECT_EQ(Label(m, "StaticTextDate"), QStringLiteral("3/16/26 - 3/22/26"));
        EXPECT_EQ(Label(m, "StatusPanel0"), QStringLiteral("USER"));
        EXPECT_EQ(Label(m, "StatusPanel4"), QStringLiteral("No cloud connection"));
        EXPECT_TRUE(m.Action(C::Week)->isChecked());
        EXPECT_EQ(f.Demo.DM().CurrentUserName(), QStringLiteral("USER"));
    }

    TEST(FormMain, EMailUserNameShowsLowerCase)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("Anna.Berg@Example.COM"), 0, 1, true);
        EXPECT_EQ(Label(m, "StatusPanel0"), QStringLiteral("anna.berg@example.com"));
    }

    // The function keys run the period commands; the header follows.
    TEST(FormMain, FunctionKeysMoveThroughTime)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        ShowActive(m);
        struct Step {
            Qt::Key Key;
            TPeriodMode Mode;
            QDate First;
            const char* DateText;
            bool WeekVisible;
        };
        // Each step starts from the state the previous key left, so the order matters. F7 gives
        // the month of March and F10 moves to April. F6 gives the week of 1 April, which starts
        // Monday 30 March. F9 goes back to 23 March, and F8 later gives the year of the day shown.
        const Step steps[] = {
            { Qt::Key_F7, _Month, QDate(2026, 3, 1), "3/1/26 - 3/31/26", false },
            { Qt::Key_F10, _Month, QDate(2026, 4, 1), "4/1/26 - 4/30/26", false },
            { Qt::Key_F6, _Week, QDate(2026, 3, 30), "3/30/26 - 4/5/26", true },
            { Qt::Key_F9, _Week, QDate(2026, 3, 23), "3/23/26 - 3/29/26", true },
            // The remembered day (today) lies outside the week shown: its Monday stays.
            { Qt::Key_F5, _Day, QDate(2026, 3, 23), "Mo 3/23/26", true },
            { Qt::Key_F10, _Day, QDate(2026, 3, 24), "Tu 3/24/26", true },
            { Qt::Key_F8, _Year, QDate(2026, 1, 1), "1/1/26 - 12/31/26", false },
            { Qt::Key_F9, _Year, QDate(2025, 1, 1), "1/1/25 - 12/31/25", false },
            { Qt::Key_F11, _Year, QDate(2026, 1, 1), "1/1/26 - 12/31/26", false },
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.DateText);
            QTest::keyClick(&m, s.Key);
            EXPECT_EQ(m.Mode(), s.Mode);
            EXPECT_EQ(m.Period().FirstDay, s.First);
            EXPECT_EQ(Label(m, "StaticTextDate"), QString::fromLatin1(s.DateText));
            // The week label is visible only in day and week modes.
            EXPECT_EQ(m.findChild<QLabel*>(QStringLiteral("StaticTextWeek"))->isVisible(), s.WeekVisible);
            EXPECT_EQ(f.Demo.DM().RangeStartDate, DateToDayNo(s.First));
        }
        // With Shift, Ctrl or Alt the keys are not the commands.
        for (auto mod : { Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier })
            QTest::keyClick(&m, Qt::Key_F10, mod);
        // The year shown is still 2026 after F10 with Shift, Ctrl and Alt, so none of those
        // presses moved the period.
        EXPECT_EQ(m.Period().FirstDay, QDate(2026, 1, 1));
        EXPECT_TRUE(m.Action(C::Year)->isChecked());
        EXPECT_FALSE(m.Action(C::Day)->isChecked());
        EXPECT_EQ(m.NoWeek(), -1);
    }

    // F2 stands for New: it opens the journal editor for the own person where
    // New is enabled, and does nothing where the page disables New.
    TEST(FormMain, NewEntryKeyObeysTheButtonState)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        // Person 7 is what New must pass to the editor.
        m.SetUser(QStringLiteral("USER"), 13876919u, 7, true);
        ShowActive(m);
        m.ViewAction(pgJournal)->trigger();
        QTest::keyClick(&m, Qt::Key_F2);
        EXPECT_EQ(f.Editor.News, QList<int> { 7 });
        m.ViewAction(pgWorkingHours)->trigger();
        ASSERT_EQ(m.ActivePage(), pgWorkingHours);
        QTest::keyClick(&m, Qt::Key_F2);
        // The working hours page disables New, so F2 there records nothing and the list still
        // holds a single entry.
        EXPECT_EQ(f.Editor.News, QList<int> { 7 });
        m.ViewAction(pgCalendar)->trigger();
        QTest::keyClick(&m, Qt::Key_F2);
        EXPECT_EQ(f.Editor.News, (QList<int> { 7, 7 }));
        // Export needs bit 9: the user has it; without it the menu item is off.
        m.Action(C::Export)->trigger();
        EXPECT_EQ(f.Ran, QList<C> { C::Export });
    }

    // Another person's journal entry opens only with the right to change foreign
    // entries; otherwise the refusal shows and nothing opens.
    TEST(FormMain, ForeignEntriesNeedTheRight)
    {
        struct Case {
            std::uint32_t Key;
            int Owner;
            bool Opens;
        };
        // SetUser gives person 1, so owner 1 is the user's own entry; owner 2 is a foreign entry
        // and opens only with the rtChangeAll bit.
        const Case cases[] = {
            { 0, 1, true },
            { 0, 2, false },
            { 1u << rtChangeAll, 2, true },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.Key << " owner " << c.Owner);
            // A new fixture for each case, so editor records and status messages do not carry over
            // between cases.
            TMainFixture f;
            TFormMain& m = f.Create();
            m.SetUser(QStringLiteral("USER"), c.Key, 1, true);
            TJournalRow row;
            row.PersId = c.Owner;
            row.ActDate = DateToDayNo(QDate(2026, 3, 17));
            m.ModifyJournalEntry(row);
            EXPECT_EQ(f.Editor.Mutated.size(), c.Opens ? 1 : 0);
            if (c.Opens) {
                EXPECT_TRUE(m.statusBar()->currentMessage().isEmpty());
            } else {
                // QTRY_COMPARE lets a queued status change arrive before the comparison.
                QTRY_COMPARE(
                    m.statusBar()->currentMessage(), QStringLiteral("No permission to change foreign entries"));
            }
        }
    }

    TEST(FormMain, ErrorStatusIsBoldUntilTheTimerEnds)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        // 50 ms for the status timer makes the error end quickly; the second value, the reconnect
        // interval, is kept long so it does not fire.
        m.MainStatusBar()->SetTimerIntervals(50, 30000);
        m.SetUser(QStringLiteral("USER"), 0, 1, true);
        // The spy is made before the error is shown, so it catches the timeout that clears it.
        QSignalSpy ticks(m.MainStatusBar()->TimerStatus(), &QTimer::timeout);
        // Callers on other threads return at once; the bar changes on the GUI thread.
        std::thread caller([&m] { m.ShowErrorStatus(FormMainTexts::NoForeignChange); });
        caller.join();
        QTRY_COMPARE(m.statusBar()->currentMessage(), FormMainTexts::NoForeignChange);
        EXPECT_TRUE(m.statusBar()->font().bold());
        EXPECT_TRUE(m.MainStatusBar()->TimerStatus()->isActive());
        // Waits up to 30 s for the 50 ms timeout. Afterwards the message is empty, the font is
        // normal and the timer has stopped, so the timer fires only once.
        ASSERT_TRUE(ticks.wait(30000));
        EXPECT_TRUE(m.statusBar()->currentMessage().isEmpty());
        EXPECT_FALSE(m.statusBar()->font().bold());
        EXPECT_FALSE(m.MainStatusBar()->TimerStatus()->isActive());
    }

    TEST(FormMain, AViewsStatusTextEndsARefusalAndItsBoldFont)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.MainStatusBar()->SetTimerIntervals(50, 30000);
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        ShowActive(m);
        auto* panel = m.findChild<QLabel*>(QStringLiteral("StatusPanel1"));
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(m.FrameCalendar(), nullptr);
        // Both ways of ending a refusal run on one window: a status text from the calendar view,
        // and the timer running out.
        for (const bool viewSpeaks : { true, false }) {
            SCOPED_TRACE(viewSpeaks ? "the calendar's status text" : "the timer");
            m.ShowErrorStatus(FormMainTexts::NoForeignChange);
            QTRY_COMPARE(m.statusBar()->currentMessage(), FormMainTexts::NoForeignChange);
            EXPECT_TRUE(panel->font().bold());
            if (viewSpeaks) {
                // The view's text replaces the refusal at once and stops the timer, so no later
                // timeout clears the view's message.
                Q_EMIT m.FrameCalendar()->SimpleStatusText(QStringLiteral("Move entry by 0:15"));
                EXPECT_EQ(m.statusBar()->currentMessage(), QStringLiteral("Move entry by 0:15"));
                EXPECT_FALSE(m.MainStatusBar()->TimerStatus()->isActive());
                // An empty text from the view then clears the bar, reaching the same end state as
                // the timer path.
                Q_EMIT m.FrameCalendar()->SimpleStatusText(QString());
            } else {
                QTRY_VERIFY(!m.MainStatusBar()->TimerStatus()->isActive());
            }
            EXPECT_TRUE(m.statusBar()->currentMessage().isEmpty());
            EXPECT_FALSE(m.statusBar()->font().bold());
            EXPECT_FALSE(panel->font().bold());
            EXPECT_TRUE(panel->isVisible());
        }
    }

    // With every page shown, at the designed size each tab lies wholly inside
    // the tab strip and a click on it shows its page.
    TEST(FormMain, EveryTabIsReachableAtTheDesignedSize)
    {
        TMainFixture f;
        // UseWorkCat is set before Create; together with all rights and debug mode, every page can
        // show its tab, so the count can reach kMainPageCount.
        f.Demo.Stores().Settings().UseWorkCat = true;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        m.ApplyDebugMode(true);
        m.resize(1024, 700);
        ShowActive(m);
        QTabBar* bar = m.Pages()->tabBar();
        int shown = 0;
        for (int i = 0; i < m.Pages()->count(); ++i) {
            if (!m.Pages()->isTabVisible(i))
                continue;
            ++shown;
            SCOPED_TRACE(m.Pages()->tabText(i).toStdString());
            const QRect r = bar->tabRect(i);
            // The whole tab rectangle must lie inside the bar, so no tab is clipped at the
            // designed size.
            EXPECT_TRUE(bar->rect().contains(r)) << r.y() << "+" << r.height() << " in " << bar->height();
            // Room for the whole caption.
            EXPECT_GE(r.height(), bar->fontMetrics().horizontalAdvance(m.Pages()->tabText(i)));
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, r.center());
            EXPECT_EQ(m.Pages()->currentIndex(), i);
        }
        EXPECT_EQ(shown, kMainPageCount);
    }

    TEST(FormMain, CloudStatePanelTimerAndBackupItem)
    {
        struct Case {
            TSyncState State;
            bool Active;
            bool Running;
            const char* Text;
            bool Timer;
            bool BackupVisible;
            bool BackupEnabled;
        };
        // The timer is armed only when the state is disconnected, active and not running. The
        // backup item is visible for every state except no sync, and enabled only when connected.
        // Value 9 lies outside the named states, and the panel shows "?".
        const Case cases[] = {
            { ssNoSynch, true, false, "No cloud connection", false, false, false },
            { ssHLCloudNotConnected, true, false, "Disconnected from cloud", true, true, false },
            { ssHLCloudNotConnected, false, false, "Disconnected from cloud", false, true, false },
            { ssHLCloudNotConnected, true, true, "Disconnected from cloud", false, true, false },
            { ssHLCloudConnected, true, false, "Connected to cloud", false, true, true },
            { ssError, true, false, "Error in cloud connection", false, true, false },
            { static_cast<TSyncState>(9), true, false, "?", false, true, false },
        };
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("USER"), 0, 1, true);
        // One window takes every state in turn, so each case also shows that the previous case's
        // timer and backup state are undone.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Text);
            f.Cloud.Active = c.Active;
            f.Cloud.Running = c.Running;
            m.UpdateSynchState(c.State);
            EXPECT_EQ(Label(m, "StatusPanel4"), QString::fromLatin1(c.Text));
            EXPECT_EQ(m.MainStatusBar()->TimerReconnectCloud()->isActive(), c.Timer);
            EXPECT_EQ(m.Action(C::CloudBackup)->isVisible(), c.BackupVisible);
            EXPECT_EQ(m.Action(C::CloudBackup)->isEnabled(), c.BackupEnabled);
        }
    }

    // Without a cloud project the panel says so, and the backup item stays in
    // sight, disabled, with the reason.
    TEST(FormMain, NoCloudProjectDisablesTheCloudCommandsWithTheReason)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("USER"), 0, 1, true);
        f.Cloud.Active = false;
        f.Cloud.Unavailable = QStringLiteral("No cloud project configured");
        m.UpdateSynchState(ssNoSynch);
        EXPECT_EQ(Label(m, "StatusPanel4"), QStringLiteral("No cloud project configured"));
        EXPECT_FALSE(m.MainStatusBar()->TimerReconnectCloud()->isActive());
        QAction* backup = m.Action(C::CloudBackup);
        EXPECT_TRUE(backup->isVisible());
        EXPECT_FALSE(backup->isEnabled());
        // The reason string also becomes the tooltip and the status tip, so the disabled item
        // explains itself.
        EXPECT_EQ(backup->toolTip(), QStringLiteral("No cloud project configured"));
        EXPECT_EQ(backup->statusTip(), QStringLiteral("No cloud project configured"));
        // Not even a connected state enables it.
        m.UpdateSynchState(ssHLCloudConnected);
        EXPECT_FALSE(backup->isEnabled());
    }

    // While disconnected the window signs in again after the interval; a failed
    // sign-in reports the state again, which re-arms the timer.
    TEST(FormMain, ReconnectTimerSignsInAgain)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        // Here the status timer is long and the reconnect interval is 20 ms, so the sign-in comes
        // quickly.
        m.MainStatusBar()->SetTimerIntervals(3000, 20);
        m.SetUser(QStringLiteral("USER"), 0, 1, true);
        m.UpdateSynchState(ssHLCloudNotConnected);
        QTRY_COMPARE(f.Cloud.Logins, 1);
        // The timer fires once and stops; only another reported disconnect arms it again.
        EXPECT_FALSE(m.MainStatusBar()->TimerReconnectCloud()->isActive());
        m.UpdateSynchState(ssHLCloudNotConnected);
        QTRY_COMPARE(f.Cloud.Logins, 2);
        // No login window, or a run started meanwhile: no sign-in.
        f.Cloud.LoginWindow = false;
        // The state is reported again so the timer is armed once more, but with no login window
        // its timeout signs nothing in.
        m.UpdateSynchState(ssHLCloudNotConnected);
        QSignalSpy ticks(m.MainStatusBar()->TimerReconnectCloud(), &QTimer::timeout);
        ASSERT_TRUE(ticks.wait(30000));
        EXPECT_EQ(f.Cloud.Logins, 2);
    }

    TEST(FormMain, WindowStateIsSavedAndRestoredPerUser)
    {
        // One fixture keeps the same demo database across the four windows, so values written on
        // close are read by the next Create.
        TMainFixture f;
        {
            TFormMain& m = f.Create();
            m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
            // The counter reads 1 at the first login and the stored count is 2 after the close, so
            // each close stores the counter plus one.
            EXPECT_EQ(m.UsageCounter(), 1);
            m.setGeometry(40, 50, 700, 480);
            m.ViewAction(pgPersonnel)->trigger();
            m.close();
        }
        EXPECT_EQ(StoredInt(f, "Display", "left", csCurrentWindowsUser), 40);
        EXPECT_EQ(StoredInt(f, "Display", "top", csCurrentWindowsUser), 50);
        EXPECT_EQ(StoredInt(f, "Display", "Witdh", csCurrentWindowsUser), 700);
        EXPECT_EQ(StoredInt(f, "Display", "Height", csCurrentWindowsUser), 480);
        EXPECT_EQ(StoredInt(f, "Display", "Page", csCurrentUser), int(pgPersonnel));
        EXPECT_EQ(StoredInt(f, "Usage", "Count", csAll), 2);
        {
            TFormMain& m = f.Create();
            m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
            EXPECT_EQ(m.geometry(), QRect(40, 50, 700, 480));
            EXPECT_EQ(m.ActivePage(), pgPersonnel);
            EXPECT_TRUE(m.ViewAction(pgPersonnel)->isChecked());
            EXPECT_EQ(m.UsageCounter(), 2);
            m.close();
        }
        // The same page index stored for a user without the personnel right
        // opens the page the rights choose.
        f.Demo.DM().Control().WriteControlInteger(
            QStringLiteral("Display"), QStringLiteral("Page"), pgPersonnel, csCurrentUser);
        {
            TFormMain& m = f.Create();
            // 1u << 2 leaves out the personnel right, so the stored personnel page is not opened.
            m.SetUser(QStringLiteral("SERVICE"), 1u << 2, 1, true);
            EXPECT_EQ(m.ActivePage(), pgCalendar);
            m.close();
        }
        // The counter counts closed runs of every user.
        {
            TFormMain& m = f.Create();
            // A different user, person 2 with no rights, gets the journal page. The counter reads
            // 4 after the three earlier closes stored 2, 3 and 4.
            m.SetUser(QStringLiteral("TEST"), 0, 2, true);
            EXPECT_EQ(m.ActivePage(), pgJournal);
            EXPECT_EQ(m.UsageCounter(), 4);
            m.close();
        }
        EXPECT_EQ(StoredInt(f, "Usage", "Count", csAll), 5);
    }

    TEST(FormMain, StoredBoundsMeetTheScreen)
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        struct Case {
            const char* Name;
            QRect Stored;
            QRect Expected; // empty: the designed geometry stays
        };
        // Bounds inside the screen stay as they are. A left or top edge off the screen is moved to
        // the screen's edge, keeping the size. Bounds wholly past the right edge, or with zero
        // width, are ignored and the designed geometry stays.
        const Case cases[] = {
            { "on screen", QRect(10, 20, 640, 420), QRect(10, 20, 640, 420) },
            { "partly off to the left", QRect(screen.left() - 200, 10, 640, 420), QRect(screen.left(), 10, 640, 420) },
            { "title bar above the screen", QRect(10, screen.top() - 40, 640, 420), QRect(10, screen.top(), 640, 420) },
            { "on a monitor no longer there", QRect(screen.right() + 500, 10, 600, 400), QRect() },
            { "no area", QRect(10, 10, 0, 400), QRect() },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            TMainFixture f;
            auto& ctl = f.Demo.DM().Control();
            ctl.WriteControlInteger(
                QStringLiteral("Display"), QStringLiteral("left"), c.Stored.x(), csCurrentWindowsUser);
            ctl.WriteControlInteger(
                QStringLiteral("Display"), QStringLiteral("top"), c.Stored.y(), csCurrentWindowsUser);
            ctl.WriteControlInteger(
                QStringLiteral("Display"), QStringLiteral("Witdh"), c.Stored.width(), csCurrentWindowsUser);
            ctl.WriteControlInteger(
                QStringLiteral("Display"), QStringLiteral("Height"), c.Stored.height(), csCurrentWindowsUser);
            TFormMain& m = f.Create();
            // Read before SetUser, this is the designed geometry that stays when the stored bounds
            // are rejected.
            const QRect designed = m.geometry();
            m.SetUser(QStringLiteral("USER"), 0, 1, true);
            EXPECT_EQ(m.geometry(), c.Expected.isEmpty() ? designed : c.Expected);
        }
    }

    TEST(FormMain, MaximisedStateAndStoredModeAreRestored)
    {
        TMainFixture f;
        // The user is named before the writes, so the values scoped to the current user are stored
        // for USER, whom SetUser then logs in.
        f.Demo.Stores().SetCurrentUserName(QStringLiteral("USER"));
        f.Demo.DM().Control().WriteControlBool(
            QStringLiteral("Window"), QStringLiteral("StateMax"), true, csCurrentWindowsUser);
        f.Demo.DM().Control().WriteControlInteger(
            QStringLiteral("Display"), QStringLiteral("Intervall"), 2, csCurrentUser);
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("USER"), 0, 1, true);
        EXPECT_TRUE(m.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(m.Mode(), _Month);
        EXPECT_TRUE(m.Action(C::Month)->isChecked());
        EXPECT_EQ(m.NoWeek(), 6 - 1); // March 2026 begins on a Sunday: six week rows
    }

    // The calendar page holds the calendar view, and every change of the period
    // reloads it.
    TEST(FormMain, CalendarPageFollowsThePeriod)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        ASSERT_EQ(m.ActivePage(), pgCalendar);
        TFrameCalendar* frame = m.FrameCalendar();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->parentWidget(), m.Pages()->widget(pgCalendar));
        EXPECT_TRUE(m.Pages()->widget(pgCalendar)->isEnabled());
        EXPECT_FALSE(frame->Browser().empty()); // the demo week
        // Next moves to the week after the demo week, which holds no entries; Prior brings them
        // back.
        m.Action(C::Next)->trigger();
        EXPECT_TRUE(frame->Browser().empty());
        m.Action(C::Prior)->trigger();
        EXPECT_FALSE(frame->Browser().empty());
        // Hover texts of the view go to the middle panels.
        m.ShowHoverStatus(2, QStringLiteral("Anna"));
        EXPECT_EQ(Label(m, "StatusPanel2"), QStringLiteral("Anna"));
    }

    // Ctrl reaches a calendar drag wherever the focus is, and the drag's
    // feedback shows in the status bar.
    TEST(FormMain, CtrlTurnsACalendarMoveIntoACopy)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        m.resize(1024, 700);
        ShowActive(m);
        TFrameCalendar* frame = m.FrameCalendar();
        ASSERT_NE(frame, nullptr);
        ASSERT_FALSE(frame->Browser().empty());
        const TBox b = frame->Browser().front().Area;
        // The press lands at the centre of the first entry's box, and a 10 pixel move starts a
        // move drag.
        const QPoint from((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
        QTest::mousePress(frame, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(frame, from + QPoint(0, 10));
        EXPECT_TRUE(m.statusBar()->currentMessage().startsWith(QStringLiteral("Move entry")));
        EXPECT_EQ(frame->cursor().shape(), Qt::DragMoveCursor);
        // Ctrl goes to whichever widget holds focus, or to the window if none does, so the cursor
        // must follow Ctrl wherever the focus is.
        QWidget* keyTarget = QApplication::focusWidget() ? QApplication::focusWidget() : &m;
        QTest::keyPress(keyTarget, Qt::Key_Control);
        EXPECT_EQ(frame->cursor().shape(), Qt::DragCopyCursor);
        QTest::keyRelease(keyTarget, Qt::Key_Control);
        EXPECT_EQ(frame->cursor().shape(), Qt::DragMoveCursor);
        // Releasing at the starting point ends the drag and clears its status message.
        QTest::mouseRelease(frame, Qt::LeftButton, Qt::NoModifier, from);
        EXPECT_TRUE(m.statusBar()->currentMessage().isEmpty());
    }

    TEST(FormMain, ReorganizeWithoutServiceProgramKeepsRunning)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        // The hand-over closes the window through this callback, which the next test sees called
        // once the program starts.
        TReorganizeHandOver reorg(f.Demo.DM(), f.Demo.Prompt, [&m] { m.close(); });
        m.SetCommandHandler(C::Reorganize, [&reorg] { reorg.Run(); });
        m.show();
        reorg.SetServiceExeFileName(f.Demo.Folder() + QStringLiteral("/no-such-hlservice"));
        bool started = false;
        reorg.SetProgramStarter([&](const QString&, const QStringList&) { started = true; });
        // One Yes is queued for the reorganisation question.
        f.Demo.Prompt.Answers.push_back(TPromptAnswer::Yes);
        m.Action(C::Reorganize)->trigger();
        EXPECT_EQ(f.Demo.Prompt.Questions, QStringList { AppTexts::ReorgQuestion });
        EXPECT_EQ(f.Demo.Prompt.Messages,
            QStringList { QStringLiteral("Horalog Service Application not found. Reinstall Horalog.") });
        // The service file does not exist, so after the Yes the hand-over reports it and starts
        // nothing, and the window stays open.
        EXPECT_FALSE(started);
        EXPECT_TRUE(m.isVisible());
    }

    TEST(FormMain, ReorganizeStartsTheServiceProgramAndEnds)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        TReorganizeHandOver reorg(f.Demo.DM(), f.Demo.Prompt, [&m] { m.close(); });
        m.SetCommandHandler(C::Reorganize, [&reorg] { reorg.Run(); });
        m.show();
        const QString exe = QDir(f.Demo.Folder()).filePath(QStringLiteral("hlservice"));
        {
            // An empty file is enough for the hand-over to find the service program.
            QFile file(exe);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        reorg.SetServiceExeFileName(exe);
        QStringList command;
        reorg.SetProgramStarter(
            [&](const QString& program, const QStringList& args) { command = QStringList { program } + args; });
        QSignalSpy closed(&m, &TFormMain::Closed);

        // The No answer ends the hand-over after the question: nothing starts and the window stays
        // open.
        f.Demo.Prompt.Answers.push_back(TPromptAnswer::No);
        m.Action(C::Reorganize)->trigger();
        EXPECT_TRUE(command.isEmpty());
        EXPECT_TRUE(m.isVisible());

        f.Demo.Prompt.Answers.push_back(TPromptAnswer::Yes);
        m.Action(C::Reorganize)->trigger();
        // Yes starts the program with Reorg and the database file, closes the window once and
        // writes one audit entry naming the file.
        EXPECT_EQ(command, (QStringList { exe, QStringLiteral("Reorg"), f.Demo.DBFile() }));
        EXPECT_EQ(closed.count(), 1);
        EXPECT_FALSE(m.isVisible());
        TStatement q(f.Demo.DM().Db(), QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE Message = ?"));
        q.bind(1, QStringLiteral("Database reorganisation started for %1").arg(f.Demo.DBFile()));
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.int64(0), 1);
    }

    TEST(FormMain, GotoDateDialog)
    {
        TFormGotoDate dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Goto Date"));
        dialog.SetDate(QDate(2026, 3, 18));
        dialog.show();
        // The leap day, set directly in the editor, comes back unchanged from PickedDate after OK.
        dialog.DateEdit()->setDate(QDate(2024, 2, 29));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.PickedDate(), QDate(2024, 2, 29));
        EXPECT_TRUE(dialog.OkButton()->isDefault());
        EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("&Ok"));
        EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("Cancel"));
    }

    // Going to a date from month mode leaves day mode; back in month mode the
    // month of that date shows.
    TEST(FormMain, GotoDateFromMonthMode)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("USER"), 0, 1, true);
        m.SwitchMode(_Month);
        QDate asked;
        // The asker gets today's date and answers 9 July 2026 without showing a dialog.
        m.SetDateAsker([&](const QDate& today) -> std::optional<QDate> {
            asked = today;
            return QDate(2026, 7, 9);
        });
        m.Action(C::GotoDate)->trigger();
        EXPECT_EQ(asked, QDate(2026, 3, 18));
        EXPECT_EQ(m.Mode(), _Day);
        EXPECT_TRUE(m.Action(C::Day)->isChecked());
        EXPECT_EQ(m.FirstDay(), DateToDayNo(QDate(2026, 7, 9)));
        m.Action(C::Month)->trigger();
        // Month mode then shows the month that holds the picked day.
        EXPECT_EQ(m.Period().FirstDay, QDate(2026, 7, 1));
        // Cancel changes nothing.
        m.SetDateAsker([](const QDate&) -> std::optional<QDate> { return std::nullopt; });
        m.Action(C::GotoDate)->trigger();
        // A nullopt answer leaves the mode at month.
        EXPECT_EQ(m.Mode(), _Month);
    }

    TEST(FormMain, DebugModeShowsTheAuditTrail)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        // Even with all rights, the audit trail tab, its view action and Sid stay hidden until
        // debug mode.
        EXPECT_FALSE(m.Pages()->isTabVisible(pgAuditTrail));
        EXPECT_FALSE(m.ViewAction(pgAuditTrail)->isVisible());
        EXPECT_FALSE(m.Action(C::Sid)->isVisible());
        // The information dialog switches the data module's debug mode.
        m.SetCommandHandler(C::About, [&] { f.Demo.DM().DebugMode = true; });
        m.Action(C::About)->trigger();
        // After the About command returns, the window reads DebugMode again and shows the audit
        // tab and its view action.
        EXPECT_TRUE(m.Pages()->isTabVisible(pgAuditTrail));
        EXPECT_TRUE(m.ViewAction(pgAuditTrail)->isVisible());
        m.ViewAction(pgAuditTrail)->trigger();
        EXPECT_EQ(m.ActivePage(), pgAuditTrail);
        m.SetCommandHandler(C::About, [&] { f.Demo.DM().DebugMode = false; });
        m.Action(C::About)->trigger();
        EXPECT_FALSE(m.Pages()->isTabVisible(pgAuditTrail));
        // Turning the mode off while the audit page is active moves the window to another page.
        EXPECT_NE(m.ActivePage(), pgAuditTrail);
    }

    TEST(FormMain, MenuCaptions)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        QStringList menus;
        for (QAction* a : m.menuBar()->actions())
            menus << a->text();
        EXPECT_EQ(menus, (QStringList { "&File", "&Edit", "&View", "&Extra", "&Help" }));
        struct Item {
            C Cmd;
            const char* Text;
            QKeySequence Key;
            const char* ToolText;
        };
        // A null ToolText skips the icon text check for that action; an empty key means the action
        // has no shortcut.
        const Item items[] = {
            { C::NewEntry, "&New Entry...", Qt::Key_F2, "New Entry" },
            { C::ModifyEntry, "&Modify Entry...", Qt::Key_F4, "Modify Entry" },
            { C::Search, "&Search...", Qt::Key_F3, nullptr },
            { C::Day, "&Day", Qt::Key_F5, "Day" },
            { C::Week, "&Week", Qt::Key_F6, "Week" },
            { C::Month, "&Month", Qt::Key_F7, "Month" },
            { C::Year, "&Year", Qt::Key_F8, "Year" },
            { C::Prior, "&Prior", Qt::Key_F9, "Prior" },
            { C::Next, "&Next", Qt::Key_F10, "Next" },
            { C::Today, "&Today", Qt::Key_F11, "Today" },
            { C::HelpContent, "&Content", Qt::Key_F1, nullptr },
            { C::Reorganize, "&Reorganize Database...", {}, nullptr },
            { C::CloudBackup, "Backup Database in Horalog &Cloud...", {}, nullptr },
        };
        for (const auto& i : items) {
            SCOPED_TRACE(i.Text);
            EXPECT_EQ(m.Action(i.Cmd)->text(), QString::fromLatin1(i.Text));
            EXPECT_EQ(m.Action(i.Cmd)->shortcut(), i.Key);
            if (i.ToolText) {
                EXPECT_EQ(m.Action(i.Cmd)->iconText(), QString::fromLatin1(i.ToolText));
            }
        }
        EXPECT_EQ(m.Action(C::Month)->toolTip(), QStringLiteral("View Period = 1 Month"));
        EXPECT_EQ(m.Action(C::Prior)->toolTip(), QStringLiteral("Go back one Day / Week / Month"));
        QStringList tabs;
        for (int i = 0; i < m.Pages()->count(); ++i)
            tabs << m.Pages()->tabText(i);
        EXPECT_EQ(tabs,
            (QStringList { "Journal", "Cost Center", "Personnel", "Category", "Calendar", "Working Hours", "User",
                "Expenses", "Audit Trail" }));
    }

    // An offscreen picture of the window after a demo login, for a look at it.
    TEST(FormMain, GrabAfterDemoLogin)
    {
        TMainFixture f;
        // Create(false) registers no counting handlers, so the picture shows the window with its
        // own command setup.
        TFormMain& m = f.Create(false);
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        m.resize(1024, 700);
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        m.ShowErrorStatus(FormMainTexts::NoForeignChange);
        QTRY_COMPARE(m.statusBar()->currentMessage(), FormMainTexts::NoForeignChange);
        // The picture is written one level above the binary folder; the test fails only if the
        // save fails.
        const QString file = QStringLiteral(HL_BIN_DIR "/../formmain_demo.png");
        ASSERT_TRUE(m.grab().save(file));
    }

} // namespace
} // namespace hl::test
