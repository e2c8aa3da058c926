#include "desktop/mainwindow/formmain.h"

// The main window's status bar, its stored state and the hand-over to the
// reorganisation.

#include "cloud/helpers.h"
#include "core/clock.h"
#include "core/datastores.h"
#include "core/prompt.h"
#include "desktop/mainwindow/windowplacement.h"
#include "desktop/views/framecalendar.h"
#include "platform/process.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

namespace hl {

namespace {
    const QString kDisplay = QStringLiteral("Display");
    const QString kWindow = QStringLiteral("Window");
    const QString kUsage = QStringLiteral("Usage");
    constexpr int kDefaultPage = pgCalendar;
} // namespace

// ------------------------------------------------------------------ status bar

void TFormMain::ShowErrorStatus(const QString& text)
{
    // The caller returns at once, from whatever thread; the bar changes on
    // the GUI thread once the current handler is done.
    QMetaObject::invokeMethod(
        this, [this, text] { ApplyErrorStatus(text); }, Qt::QueuedConnection);
}

void TFormMain::ApplyErrorStatus(const QString& text)
{
    SetStatusBold(true);
    statusBar()->showMessage(text);
    fTimerStatus->start();
}

void TFormMain::StatusTimerTick()
{
    statusBar()->clearMessage();
    SetStatusBold(false);
    fTimerStatus->stop();
}

void TFormMain::SetStatusBold(bool bold)
{
    // The panels take the bar's font: a refusal's bold must not outlive it.
    QFont f = statusBar()->font();
    f.setBold(bold);
    statusBar()->setFont(f);
}

void TFormMain::SimpleStatusText(const QString& text)
{
    // A view's own status text replaces a refusal still on show, and with it
    // the refusal's bold font and its timer.
    fTimerStatus->stop();
    SetStatusBold(false);
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
}

void TFormMain::ShowHoverStatus(int panel, const QString& text)
{
    if (panel >= 1 && panel <= 3)
        fPanels[panel]->setText(text);
}

void TFormMain::UpdateSynchState(TSyncState state)
{
    using namespace FormMainTexts;
    fSyncState = state;
    QString text;
    switch (state) {
    case ssNoSynch:
        text = NoCloud;
        break;
    case ssHLCloudNotConnected:
        text = CloudDisconnected;
        break;
    case ssHLCloudConnected:
        text = CloudConnected;
        break;
    case ssError:
        text = CloudError;
        break;
    default:
        text = QStringLiteral("?");
        break;
    }
    const bool reconnect
        = state == ssHLCloudNotConnected && fCloud && fCloud->IsCloudSynchActive() && !fCloud->IsCloudSynchRunning();
    if (reconnect)
        fTimerReconnect->start();
    else
        fTimerReconnect->stop();
    // Without a cloud project the cloud commands stay in sight, disabled,
    // and say why.
    const QString unavailable = fCloud ? fCloud->CloudUnavailableReason() : QString();
    if (!unavailable.isEmpty())
        text = unavailable;
    fPanels[4]->setText(text);
    QAction* backup = Action(TMainCommand::CloudBackup);
    backup->setVisible(state != ssNoSynch || !unavailable.isEmpty());
    backup->setToolTip(unavailable);
    backup->setStatusTip(unavailable);
    SetAllowed(TMainCommand::CloudBackup, state == ssHLCloudConnected && unavailable.isEmpty());
}

void TFormMain::ReconnectTimerTick()
{
    fTimerReconnect->stop();
    if (fStores.DataMain().ApplicationTerminated || !fCloud)
        return;
    if (fCloud->LoginWindowExists() && fCloud->IsCloudSynchActive() && !fCloud->IsCloudSynchRunning())
        fCloud->StartUserLogin();
}

// ------------------------------------------------------------------ window state

void TFormMain::LoadWindowState()
{
    TControlStore& c = fStores.DataMain().Control();
    const QRect r(c.ReadControlInteger(kDisplay, QStringLiteral("left"), 0, csCurrentWindowsUser),
        c.ReadControlInteger(kDisplay, QStringLiteral("top"), 0, csCurrentWindowsUser),
        c.ReadControlInteger(kDisplay, QStringLiteral("Witdh"), 0, csCurrentWindowsUser),
        c.ReadControlInteger(kDisplay, QStringLiteral("Height"), 0, csCurrentWindowsUser));
    std::vector<TScreenArea> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.push_back({ screen->geometry(), screen->availableGeometry() });
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
        frame.bottom() - client.bottom());
    // Also under a maximised state: these are the bounds it returns to.
    if (const auto fitted = FitWindowRect(r, screens, margins, minimumSize()))
        setGeometry(*fitted);
    if (c.ReadControlBool(kWindow, QStringLiteral("StateMax"), false, csCurrentWindowsUser))
        setWindowState(windowState() | Qt::WindowMaximized);
    fUsageCounter = c.ReadControlInteger(kUsage, QStringLiteral("Count"), 1, csAll);

    fPeriod.StartLogin(
        c.ReadControlInteger(kDisplay, QStringLiteral("Intervall"), 1, csCurrentUser), fClock.Now().date());
    // A page the user's rights hide stays hidden: the page chosen by the
    // rights is kept instead.
    const int page = c.ReadControlInteger(kDisplay, QStringLiteral("Page"), kDefaultPage, csCurrentUser);
    if (page >= 0 && page < kMainPageCount && PageVisible(static_cast<TMainPage>(page)))
        ActivatePage(static_cast<TMainPage>(page));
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
    if (fLoggedIn) {
        SaveWindowState();
        fLoggedIn = false;
    }
    fTimerReconnect->stop();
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
        if (key->key() == Qt::Key_Control && widget && widget->window() == this && down != fCtrlDown) {
            fCtrlDown = down;
            fFrameCalendar->CtrlPressKey(down);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------------ reorganisation

void TFormMain::ReorganizeDatabase()
{
    using namespace FormMainTexts;
    if (fPrompt.Question(ReorgQuestion, { TPromptAnswer::Yes, TPromptAnswer::No }) != TPromptAnswer::Yes)
        return;
    TDataMain& dm = fStores.DataMain();
    const QString exe = fServiceExe.isEmpty() ? TServiceRunner().ServiceExeFileName() : fServiceExe;
    try {
        if (!QFileInfo(exe).isFile())
            throw EOSError(exe);
        fStartProgram(exe, { QStringLiteral("Reorg"), dm.DBFileName });
    } catch (const EOSError&) {
        // Without the service program nothing would reorganise: keep running.
        fPrompt.ShowMessage(DataMainTexts::ServiceNotFound, TPromptKind::Error);
        return;
    }
    dm.Audit().AuditTrail(taUser, iInfo, ReorgAudit.arg(dm.DBFileName));
    close();
}

} // namespace hl
