#pragma once
// The main window's status bar: the user's name, the hover texts of the
// views, short refusals in bold that clear themselves, and the cloud state
// with the timer that signs in again after a lost connection.

#include "core/syncstate.h"

#include <QStatusBar>

#include <array>
#include <functional>

class QLabel;
class QTimer;

namespace hl {

namespace FormMainTexts {
    inline const QString NoCloud = QStringLiteral("No cloud connection");
    inline const QString CloudDisconnected = QStringLiteral("Disconnected from cloud");
    inline const QString CloudConnected = QStringLiteral("Connected to cloud");
    inline const QString CloudError = QStringLiteral("Error in cloud connection");
} // namespace FormMainTexts

// What the reconnect timer needs from the synchronisation engine and the
// login window. The start-up object implements it once both exist.
class ICloudReconnect {
public:
    virtual ~ICloudReconnect() = default;
    virtual bool IsCloudSynchActive() const = 0;
    virtual bool IsCloudSynchRunning() const = 0;
    virtual bool LoginWindowExists() const = 0;
    // A new cloud sign-in with the user and password of the login window.
    virtual void StartUserLogin() = 0;
    // Why no cloud command can work in this run (empty while one may).
    virtual QString CloudUnavailableReason() const { return {}; }
};

class TMainStatusBar : public QStatusBar {
    Q_OBJECT

public:
    // terminated: true once the program ends; no reconnect is started then.
    explicit TMainStatusBar(std::function<bool()> terminated, QWidget* parent = nullptr);

    void SetCloudReconnect(ICloudReconnect* cloud) { fCloud = cloud; }
    const ICloudReconnect* CloudReconnect() const { return fCloud; }
    // Intervals of the status-message and reconnect timers (ms).
    void SetTimerIntervals(int statusMs, int reconnectMs);
    QTimer* TimerStatus() const { return fTimerStatus; }
    QTimer* TimerReconnectCloud() const { return fTimerReconnect; }

    void SetUserName(const QString& text);
    // Bold for the status timer's interval; callable from any thread.
    void ShowErrorStatus(const QString& text);
    // Hover texts of the views: panels 1 to 3.
    void ShowHoverStatus(int panel, const QString& text);
    // A view's own status text; empty clears it.
    void SimpleStatusText(const QString& text);
    // The cloud state in the last panel, or why no cloud command can work;
    // a lost connection arms the reconnect timer.
    void ShowSynchState(TSyncState state, const QString& unavailable);
    void StopReconnect();

private:
    void ApplyErrorStatus(const QString& text);
    void StatusTimerTick();
    void ReconnectTimerTick();
    void UpdatePanelWidths();
    void SetStatusBold(bool bold);

    std::function<bool()> fTerminated;
    ICloudReconnect* fCloud = nullptr;
    std::array<QLabel*, 5> fPanels {};
    QTimer* fTimerStatus = nullptr;
    QTimer* fTimerReconnect = nullptr;
};

} // namespace hl
