#pragma once
// The "Information" dialog: product, version and the state of the cloud
// synchronisation; with a short key sequence it switches the program-wide
// debug mode, which adds a memo of diagnostic data refreshed by a timer.

#include "core/infolines.h"
#include "desktop/shared/desktopcontext.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QLabel;
class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace hl {

class TSyncGlue;

namespace FormInfoTexts {
    inline const QString Caption = QStringLiteral("Information");
    inline const QString ProgramLabels = QStringLiteral("Program\nVersion\nDate");
    inline const QString Product = QStringLiteral("Horalog");
    inline const QString Years = QStringLiteral("1999 - 2024");
    inline const QString DebugMode = QStringLiteral("Debug Mode");
    inline const QString CloudLine = QStringLiteral("Horalog-Cloud \t%1");
    inline const QString SignedInLine = QStringLiteral("Signed-In \t%1");
    inline const QString HelpTopic = QStringLiteral("about.htm");
} // namespace FormInfoTexts

// What the information dialog needs beside the desktop context.
struct TFormInfoDeps {
    // Null: the program does not synchronise.
    TSyncGlue* Sync = nullptr;
    // Closes the calendar's hint window before the dialog shows.
    std::function<void()> CancelHint;
    std::function<void(const QString& topic)> ShowHelp;
    int DebugUpdateMs = 5000;
};

class TFormInfo : public QDialog {
    Q_OBJECT
public:
    TFormInfo(const TDesktopContext& context, TFormInfoDeps deps, QWidget* parent = nullptr);

    // The cloud-state lines, then modal.
    int ShowInfo();
    // Before the modal loop, for ShowInfo and tests.
    void PrepareInfo();
    void UpdateDebugInfo();

    QLabel* LabelVersion = nullptr;
    QLabel* LabelDebugMode = nullptr;
    QFrame* ShapeDebug = nullptr;
    QPlainTextEdit* MemoCloud = nullptr;
    QPlainTextEdit* MemoDebug = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonHelp = nullptr;
    QTimer TimerDebugUpdate;
    int DebugModeStep = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyDebugMode();
    bool EngineExists() const;

    TDesktopContext fContext;
    TFormInfoDeps fDeps;
};

} // namespace hl
