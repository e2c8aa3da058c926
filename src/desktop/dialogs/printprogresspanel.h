#pragma once
// The first panel of the print dialog's status bar: how far a preview's
// preparation or an export has come, as a percentage and a bar. After the
// last page it stays full until a timer with no further progress ends the
// display.

#include <QWidget>

class QTimer;

namespace hl {

class TPrintProgressPanel : public QWidget {
    Q_OBJECT

public:
    TPrintProgressPanel(int endPreviewMs, QWidget* parent);

    // A report's progress in percent; the bar never moves back.
    void Report(int percent);
    // The last page is shown: the bar is full until the timer ends it.
    void Complete();
    // The share of an export written, drawn at once.
    void ShowShare(double share);
    void EndPreview();

    // 0 to 1; 0 draws nothing.
    double Progress = 0;
    // A preparation runs: its bar is drawn red.
    bool InPreview = false;
    QTimer* TimerEndPreview = nullptr;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void TimerEndPreviewTick();
};

} // namespace hl
