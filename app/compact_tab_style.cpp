#include "compact_tab_style.h"

#include <QApplication>
#include <QStyle>
#include <QTabBar>

int CompactTabStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_TabBarTabHSpace)
        return TabHorizontalSpace;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void CompactTabStyle::apply(QTabBar *tabBar)
{
    // Built on a fresh instance of the application's style, so the tabs look
    // like every other widget of the window.
    auto *style = new CompactTabStyle(QApplication::style()->objectName());
    style->setParent(tabBar);
    tabBar->setStyle(style);
}
