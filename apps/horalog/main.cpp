// The desktop program: one instance per user, then the start-up, the message
// loop and the shut-down of THoralogApp. No command-line arguments are read.

#include "core/datamain.h"
#include "core/mainwindowif.h"
#include "desktop/horalogapp.h"
#include "desktop/prompt_qt.h"
#include "platform/singleinstance.h"

#include <QMainWindow>

#include <memory>

namespace {

// Stands in for the main window until it is built: a window with the
// program's title that tells the logged-in user so.
class TInterimMainForm : public hl::IMainForm, public hl::IMainWindow {
public:
    TInterimMainForm() { fWindow.setWindowTitle(QStringLiteral("Horalog")); }
    void SetUser(const QString&, std::uint32_t, int, bool) override {}
    void ShowMain() override { fWindow.show(); }
    QWidget* Widget() override { return &fWindow; }
    hl::IMainWindow* MainWindow() override { return this; }
    int PeriodMode() const override { return hl::_Week; }
    int FirstDay() const override { return 0; }
    int StartDay() const override { return 0; }
    int LastDay() const override { return 0; }
    void ActualiseDate() override {}
    void JournalUpdated() override {}
    void ExpenseUpdated() override {}
    void ReloadCostTree() override {}
    void ReloadTreeView() override {}
    void ActualiseCostPos() override {}
    void ActualisePersPos() override {}
    void ChangedTimeFormat() override {}
    void ToolBarMenuResize() override {}

private:
    QMainWindow fWindow;
};

} // namespace

int main(int argc, char* argv[])
{
    hl::THoralogApplication app(argc, argv);

    hl::TSingleInstance instance;
    if (!instance.Claim())
        return 0;

    QApplication::setApplicationName(QStringLiteral("Horalog"));
    QApplication::setApplicationDisplayName(QStringLiteral("Horalog"));

    hl::TQtPrompt prompt;
    hl::TLastChanceHandler handler(&prompt);
    app.SetExceptionHandler(&handler);
    hl::TServiceRunner service;

    hl::THoralogAppDeps deps;
    deps.Prompt = &prompt;
    deps.Service = &service;
    deps.ExceptionHandler = &handler;
    deps.CreateMainForm = [](hl::TDataMain&, hl::TDataStores&) { return std::make_unique<TInterimMainForm>(); };

    int exitCode = 0;
    {
        hl::THoralogApp horalog(std::move(deps));
        QObject::connect(&instance, &hl::TSingleInstance::ActivationRequested, &horalog,
                         [&horalog] { horalog.BringToFront(); });
        exitCode = horalog.Run();
    }
    app.SetExceptionHandler(nullptr);
    return exitCode;
}
