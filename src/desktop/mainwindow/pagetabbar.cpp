#include "desktop/mainwindow/pagetabbar.h"

#include <QProxyStyle>
#include <QTabBar>

namespace hl {

namespace {

    constexpr int kTabPadding = 6;

    // The application's style with a narrow padding along the tabs; drawing
    // and sizes both read it, so captions are laid out and painted alike.
    class TNarrowTabStyle : public QProxyStyle {
    public:
        int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
        {
            if (metric == PM_TabBarTabHSpace)
                return kTabPadding;
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    };

} // namespace

TPageControl::TPageControl(QWidget* parent)
    : QTabWidget(parent)
{
    auto* style = new TNarrowTabStyle;
    style->setParent(this);
    tabBar()->setStyle(style);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideRight);
}

} // namespace hl
