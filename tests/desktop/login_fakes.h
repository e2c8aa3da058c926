#pragma once
// A main window that records what the login hands over, for the tests of the
// login window and the start-up.

#include "core/datastores.h"
#include "core/mainwindowif.h"
#include "desktop/app/horalogapp.h"
#include "support/fakes.h"

#include <QMainWindow>

#include <cstdint>

namespace hl::test {

struct TSetUserCall {
    QString Name;
    std::uint32_t Key = 0;
    int PersId = 0;
    bool Start = false;
};

class TRecordingMainForm : public IMainForm {
public:
    explicit TRecordingMainForm(TDataStores* stores = nullptr)
        : fStores(stores)
    {
        Window.setWindowTitle(QStringLiteral("Horalog"));
        Window.resize(640, 480);
    }

    // ILoginTarget
    void SetUser(const QString& name, std::uint32_t key, int persId, bool start) override
    {
        SetUserCalls.push_back({ name, key, persId, start });
        if (fStores)
            fStores->SetCurrentUserName(name);
    }
    void ShowMain() override { Window.show(); }

    // IMainForm
    QWidget* Widget() override { return &Window; }
    IMainWindow* MainWindow() override { return &Main; }
    int PeriodMode() const override { return _Month; }

    QMainWindow Window;
    TFakeMainWindow Main;
    QList<TSetUserCall> SetUserCalls;

private:
    TDataStores* fStores;
};

} // namespace hl::test
