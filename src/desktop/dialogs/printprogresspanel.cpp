/*
 * Draws the progress as a percentage and a bar, and ends the display with a timer. Report and
 * Complete raise the value and restart the timer. The first timeout ends the preview state, which
 * turns the bar from red to the highlight colour. A later timeout clears the bar and stops the
 * timer. ShowShare draws an export's share at once.
 */
#include "desktop/dialogs/printprogresspanel.h"

#include <QPainter>
#include <QTimer>

namespace hl {

TPrintProgressPanel::TPrintProgressPanel(int endPreviewMs, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ProgressPanel"));
    setFixedWidth(322);
    setMinimumHeight(18);
    TimerEndPreview = new QTimer(this);
    TimerEndPreview->setObjectName(QStringLiteral("TimerEndPreview"));
    TimerEndPreview->setInterval(endPreviewMs);
    connect(TimerEndPreview, &QTimer::timeout, this, [this] { TimerEndPreviewTick(); });
}

void TPrintProgressPanel::Report(int percent)
{
    const double p = percent / 100.0;
    // A lower percentage, for example one from a report that reports again from the start, leaves
    // the bar where it is.
    if (p > Progress) {
        Progress = p;
        update();
    }
    // The timer restarts on every report, so it only fires after a full interval with no progress.
    TimerEndPreview->start();
}

void TPrintProgressPanel::Complete()
{
    Progress = 1;
    update();
    TimerEndPreview->start();
}

void TPrintProgressPanel::ShowShare(double share)
{
    // The value is set directly, even when lower, and repaint draws it immediately because an
    // export's writing loop may not return to the event loop.
    Progress = share;
    repaint();
}

void TPrintProgressPanel::EndPreview()
{
    InPreview = false;
    update();
}

void TPrintProgressPanel::TimerEndPreviewTick()
{
    // The first quiet interval only ends the preview state. The bar stays full for one more
    // interval before it is cleared.
    if (InPreview) {
        EndPreview();
        return;
    }
    Progress = 0;
    update();
    TimerEndPreview->stop();
}

void TPrintProgressPanel::paintEvent(QPaintEvent*)
{
    const double p = Progress;
    if (p <= 0)
        return;
    QPainter painter(this);
    const QRect r = rect();
    painter.setPen(InPreview ? QColor(Qt::red) : palette().color(QPalette::Highlight));
    // Panels lower than 20 pixels shift the percentage text down by one pixel.
    const int y = r.height() < 20 ? 1 : 0;
    painter.drawText(QRect(r.left() + 4, r.top() + y, 38, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
        QString::number(static_cast<int>(p * 100 + 0.5)) + QLatin1Char('%'));
    const int left = r.left() + 42;
    // The bar fills the width left after the 42-pixel text area and the right margin. For a
    // 322-pixel panel at 50%, that is (322 - 46) × 0.5 = 138 pixels.
    const int width = static_cast<int>((r.width() - 46) * p);
    const QRect bar(left, r.top() + 4, width, r.height() - 8);
    painter.fillRect(bar, palette().color(QPalette::WindowText));
    // The rest of the track, up to 4 pixels from the right edge, is filled in the button colour.
    painter.fillRect(QRect(left + width, r.top() + 4, r.right() - 4 - (left + width), r.height() - 8),
        palette().color(QPalette::Button));
}

} // namespace hl
