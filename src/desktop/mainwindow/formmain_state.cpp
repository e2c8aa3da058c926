/*
 * Keeps the cloud-backup command in step with the synchronisation state, and restores and saves
 * the window's bounds, maximised flag, page, period and usage count through the control store.
 * LoadWindowState reads the keys SaveWindowState writes. EndOfRun saves only while logged in and
 * always stops the cloud reconnect; closeEvent runs it before emitting Closed. The event filter
 * passes Control presses on the calendar page to the calendar frame.
 */
#include "desktop/mainwindow/formmain.h"

// The main window's cloud state and its stored state.

#include "cloud/helpers.h"
#include "core/clock.h"
#include "core/datastores.h"
#include "core/prompt.h"
#include "desktop/mainwindow/windowplacement.h"
#include "desktop/views/framecalendar.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace hl {

namespace {
    const QString kDisplay = QStringLiteral("Display");
    const QString kWindow = QStringLiteral("Window");
    const QString kUsage = QStringLiteral("Usage");
    constexpr int kDefaultPage = pgCalendar;
} // namespace

// ------------------------------------------------------------------ cloud state

void TFormMain::UpdateSynchState(TSyncState state)
{
    fSyncState = state;
    // Without a cloud project the cloud commands stay in sight, disabled,
    // and say why.
    const ICloudReconnect* cloud = fStatus->CloudReconnect();
    // With no reconnect object the reason stays empty, which the lines below treat as nothing
    // blocking the cloud.
    const QString unavailable = cloud ? cloud->CloudUnavailableReason() : QString();
    fStatus->ShowSynchState(state, unavailable);
    QAction* backup = Action(TMainCommand::CloudBackup);
    // Example: ssNoSynch with an empty reason hides the command; ssNoSynch with a reason shows it
    // disabled, with the reason as its tips.
    backup->setVisible(state != ssNoSynch || !unavailable.isEmpty());
    backup->setToolTip(unavailable);
    backup->setStatusTip(unavailable);
    SetAllowed(TMainCommand::CloudBackup, state == ssHLCloudConnected && unavailable.isEmpty());
}

// ------------------------------------------------------------------ window state

void TFormMain::LoadWindowState()
{
    TControlStore& c = fStores.DataMain().Control();
    // The geometry keys are stored per Windows user and default to 0. The page and period below
    // are stored per application user, and the usage count is shared by all.
    const QRect r(c.ReadControlInteger(kDisplay, QStringLiteral("left"), 0, csCurrentWindowsUser),
        c.ReadControlInteger(kDisplay, QStringLiteral("top"), 0, csCurrentWindowsUser),
        c.ReadControlInteger(kDisplay, QStringLiteral("Witdh"), 0, csCurrentWindowsUser),
        c.ReadControlInteger(kDisplay, QStringLiteral("Height"), 0, csCurrentWindowsUser));
    std::vector<TScreenArea> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.push_back({ screen->geometry(), screen->availableGeometry() });
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // These margins are the gap between frame and client on each side, so the fitting can allow
    // for the window decoration.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
        frame.bottom() - client.bottom());
    // Also under a maximised state: these are the bounds it returns to.
    if (const auto fitted = FitWindowRect(r, screens, margins, minimumSize()))
        setGeometry(*fitted);
    // If FitWindowRect gives no rectangle, the current geometry stays. Maximising comes after
    // setGeometry, so the fitted rectangle remains the bounds the window returns to.
    if (c.ReadControlBool(kWindow, QStringLiteral("StateMax"), false, csCurrentWindowsUser))
        setWindowState(windowState() | Qt::WindowMaximized);
    // Defaults to 1 when never saved; SaveWindowState writes it back plus one, so each saved login
    // raises it by one.
    fUsageCounter = c.ReadControlInteger(kUsage, QStringLiteral("Count"), 1, csAll);

    fPeriod.StartLogin(
        c.ReadControlInteger(kDisplay, QStringLiteral("Intervall"), 1, csCurrentUser), fClock.Now().date());
    // A page the user's rights hide stays hidden: the page chosen by the
    // rights is kept instead.
    const int page = c.ReadControlInteger(kDisplay, QStringLiteral("Page"), kDefaultPage, csCurrentUser);
    // A stored page outside 0 to kMainPageCount-1, or one the rights hide, is ignored and the
    // active page stays as it was.
    if (page >= 0 && page < kMainPageCount && PageVisible(static_cast<TMainPage>(page)))
        ActivatePage(static_cast<TMainPage>(page));
    // These run whether or not the stored page was activated, so the state that follows from the
    // active page is refreshed in both cases.
    PageChanged();
    CheckModeActions();
    SetCalendarHeader();
}

void TFormMain::SaveWindowState()
{
    TControlStore& c = fStores.DataMain().Control();
    const bool maximised = isMaximized();
    // A maximised window keeps the bounds it returns to.
    const QRect r = maximised ? normalGeometry() : geometry();
    c.WriteControlInteger(kDisplay, QStringLiteral("left"), r.left(), csCurrentWindowsUser);
    c.WriteControlInteger(kDisplay, QStringLiteral("top"), r.top(), csCurrentWindowsUser);
    c.WriteControlInteger(kDisplay, QStringLiteral("Witdh"), r.width(), csCurrentWindowsUser);
    c.WriteControlInteger(kDisplay, QStringLiteral("Height"), r.height(), csCurrentWindowsUser);
    c.WriteControlInteger(kDisplay, QStringLiteral("Page"), ActivePage(), csCurrentUser);
    c.WriteControlBool(kWindow, QStringLiteral("StateMax"), maximised, csCurrentWindowsUser);
    c.WriteControlInteger(kUsage, QStringLiteral("Count"), fUsageCounter + 1, csAll);
}

void TFormMain::EndOfRun()
{
    // fLoggedIn makes the save happen once per login, even when EndOfRun is called more than once.
    if (fLoggedIn) {
        SaveWindowState();
        fLoggedIn = false;
    }
    // The reconnect timer is stopped even without a login, so no reconnect attempt fires after the
    // run ends.
    fStatus->StopReconnect();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    EndOfRun();
    event->accept();
    Q_EMIT Closed();
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && fFrameCalendar && ActivePage() == pgCalendar) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // A key event travels up through the parents: act once per change.
        const bool down = type == QEvent::KeyPress;
        // Only Control key events from widgets inside this window count. Comparing down with
        // fCtrlDown drops repeats, so CtrlPressKey is called once per press and once per release.
        if (key->key() == Qt::Key_Control && widget && widget->window() == this && down != fCtrlDown) {
            fCtrlDown = down;
            fFrameCalendar->CtrlPressKey(down);
        }
    }
    // The filter never consumes the event itself; the base class decides.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace hl
