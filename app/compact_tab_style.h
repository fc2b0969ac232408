#pragma once

#include <QProxyStyle>

class QTabBar;

/// Narrows the space a style puts around each tab title, so that every page
/// title of a crowded tab bar fits at the window's minimum width instead of
/// hiding behind scroll buttons. Everything else is drawn by the base style.
class CompactTabStyle : public QProxyStyle
{
    Q_OBJECT
public:
    /// Horizontal space around a tab title, in pixels.
    static constexpr int TabHorizontalSpace = 10;

    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

    /// Gives @p tabBar its own compact style, owned by the tab bar.
    static void apply(QTabBar *tabBar);
};
