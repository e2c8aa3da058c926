#pragma once
// The page control of the main window. Nine tabs do not fit beside a window
// of the designed size with the usual padding, and scroll arrows on a
// vertical strip are easily missed: the tabs take a narrow padding and share
// the strip, captions shortened only when even that does not fit.

#include <QTabWidget>

namespace hl {

class TPageControl : public QTabWidget {
    Q_OBJECT

public:
    explicit TPageControl(QWidget* parent = nullptr);
};

} // namespace hl
