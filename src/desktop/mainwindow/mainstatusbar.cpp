/*
 * A status bar with five label panels and a timed message area: panel 0 shows the user name,
 * panels 1 to 3 hover texts, panel 4 the cloud state. Error messages show in bold until the status
 * timer clears them. A second timer retries the cloud login while synchronisation is active but
 * disconnected. fCloud and fTerminated are checked before each use, so either may be absent.
 */
#include "desktop/mainwindow/mainstatusbar.h"

#include <QLabel>
#include <QTimer>

namespace hl {

namespace {
    constexpr int kStatusMs = 3000;
    constexpr int kReconnectMs = 30000;
} // namespace

TMainStatusBar::TMainStatusBar(std::function<bool()> terminated, QWidget* parent)
    : QStatusBar(parent)
    , fTerminated(std::move(terminated))
{
    setObjectName(QStringLiteral("StatusBar"));
    fTimerStatus = new QTimer(this);
    fTimerStatus->setObjectName(QStringLiteral("TimerStatus"));
    fTimerStatus->setInterval(kStatusMs);
    connect(fTimerStatus, &QTimer::timeout, this, &TMainStatusBar::StatusTimerTick);
    fTimerReconnect = new QTimer(this);
    fTimerReconnect->setObjectName(QStringLiteral("TimerReconnectCloud"));
    fTimerReconnect->setInterval(kReconnectMs);
    connect(fTimerReconnect, &QTimer::timeout, this, &TMainStatusBar::ReconnectTimerTick);

    // The panels are numbered 0 to 4 in their object names, left to right in the bar.
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        l->setFrameShape(QFrame::StyledPanel);
        fPanels[i] = l;
        addWidget(l, i == 3 ? 1 : 0);
    }
    UpdatePanelWidths();
    // The status timer runs from the start, so its first tick clears any message and stops the
    // timer; later error messages start it again.
    fTimerStatus->start();
}

// Replaces the 3000 ms status and 30000 ms reconnect defaults.
void TMainStatusBar::SetTimerIntervals(int statusMs, int reconnectMs)
{
    fTimerStatus->setInterval(statusMs);
    fTimerReconnect->setInterval(reconnectMs);
}

void TMainStatusBar::UpdatePanelWidths()
{
    // Panel 0 is as wide as its text plus 8 pixels, which is why SetUserName calls this after each
    // change.
    fPanels[0]->setFixedWidth(fPanels[0]->fontMetrics().horizontalAdvance(fPanels[0]->text()) + 8);
    fPanels[1]->setFixedWidth(200);
    fPanels[2]->setFixedWidth(151);
    // Panel 3 takes the rest of the bar through its stretch.
    fPanels[4]->setFixedWidth(160);
}

void TMainStatusBar::SetUserName(const QString& text)
{
    fPanels[0]->setText(text);
    UpdatePanelWidths();
}

void TMainStatusBar::ShowErrorStatus(const QString& text)
{
    // The caller returns at once, from whatever thread; the bar changes on
    // the GUI thread once the current handler is done.
    QMetaObject::invokeMethod(
        this, [this, text] { ApplyErrorStatus(text); }, Qt::QueuedConnection);
}

void TMainStatusBar::ApplyErrorStatus(const QString& text)
{
    SetStatusBold(true);
    showMessage(text);
    // Restarting the timer gives each new error the full interval before StatusTimerTick clears
    // it.
    fTimerStatus->start();
}

void TMainStatusBar::StatusTimerTick()
{
    clearMessage();
    SetStatusBold(false);
    // One tick per message: the timer stays stopped until the next error.
    fTimerStatus->stop();
}

void TMainStatusBar::SetStatusBold(bool bold)
{
    // The panels take the bar's font: a refusal's bold must not outlive it.
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void TMainStatusBar::SimpleStatusText(const QString& text)
{
    // A view's own status text replaces a refusal still on show, and with it
    // the refusal's bold font and its timer.
    fTimerStatus->stop();
    SetStatusBold(false);
    if (text.isEmpty())
        clearMessage();
    else
        showMessage(text);
}

void TMainStatusBar::ShowHoverStatus(int panel, const QString& text)
{
    // Panels 0 and 4 belong to the user name and the cloud state; any other index is ignored.
    if (panel >= 1 && panel <= 3)
        fPanels[panel]->setText(text);
}

void TMainStatusBar::ShowSynchState(TSyncState state, const QString& unavailable)
{
    using namespace FormMainTexts;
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
    // Example: disconnected, synchronisation active and not running starts the timer. Any other
    // state, or no fCloud, stops it, so a reconnect is pending only while the last reported state
    // qualifies.
    const bool reconnect
        = state == ssHLCloudNotConnected && fCloud && fCloud->IsCloudSynchActive() && !fCloud->IsCloudSynchRunning();
    if (reconnect)
        fTimerReconnect->start();
    else
        fTimerReconnect->stop();
    // A non-empty unavailability reason replaces the state text.
    fPanels[4]->setText(unavailable.isEmpty() ? text : unavailable);
}

void TMainStatusBar::StopReconnect() { fTimerReconnect->stop(); }

void TMainStatusBar::ReconnectTimerTick()
{
    // Stopping first makes each start good for one attempt; ShowSynchState starts the timer again
    // when a disconnected state is reported.
    fTimerReconnect->stop();
    if ((fTerminated && fTerminated()) || !fCloud)
        return;
    // The login starts only if the login window exists and no synchronisation is already running.
    if (fCloud->LoginWindowExists() && fCloud->IsCloudSynchActive() && !fCloud->IsCloudSynchRunning())
        fCloud->StartUserLogin();
}

} // namespace hl
