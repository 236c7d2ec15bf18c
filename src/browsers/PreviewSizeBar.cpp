/*
 * Builds the controls of a bottom bar and keeps a grid's scale and its slider in step. bottomBar()
 * sets the help button before the group made by sizeControls(), and the caller's functions are
 * moved into the signal connections. The slider counts in hundredths: a user's move is divided by
 * 100 on its way to setScale, and showScale() multiplies on the way back. The current scale is
 * kept by the caller, and applyScale() changes it through a reference.
 */
#include "browsers/PreviewSizeBar.h"

#include "browsers/BrowserSymbols.h"
#include "browsers/ThumbnailGridView.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

QToolButton* PreviewSizeBar::plainButton(const QString& symbol, const QString& name, const QString& tip, int size,
                                         QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QIcon(BrowserSymbols::pixmap(symbol, QSize(size, size), QColor(110, 110, 115), 2.0)));
    button->setIconSize(QSize(size, size));
    button->setAccessibleName(name);
    button->setToolTip(tip);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"));
    return button;
}

QToolButton* PreviewSizeBar::helpButton(QWidget* parent, std::function<void()> open)
{
    auto* help = plainButton(QStringLiteral("questionmark.circle"), QStringLiteral("Open Help"),
                             QStringLiteral("Open Help"), 22, parent);
    // The parent is the context of the connection, so it ends with the parent. An empty function
    // is accepted: the button is still made and pressing it does nothing.
    QObject::connect(help, &QToolButton::clicked, parent, [open = std::move(open)] {
        if (open)
            open();
    });
    return help;
}

PreviewSizeBar::Controls PreviewSizeBar::sizeControls(QWidget* parent, const Spec& spec, std::function<void()> smaller,
                                                      std::function<void()> larger,
                                                      std::function<void(double)> setScale)
{
    Controls controls;
    controls.layout = new QHBoxLayout;
    controls.layout->setSpacing(8);
    controls.layout->setContentsMargins(0, 0, 20, 0);
    auto* minus = plainButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Decrease preview size"),
                              QStringLiteral("Make previews smaller"), 16, parent);
    QObject::connect(minus, &QToolButton::clicked, parent, std::move(smaller));
    controls.layout->addWidget(minus);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(4);
    sliderRow->addWidget(new QLabel(spec.label, parent));
    controls.slider = new QSlider(Qt::Horizontal, parent);
    controls.slider->setRange(int(minScale * 100), int(maxScale * 100));
    // Set before valueChanged is connected, so building the bar does not call setScale. The range
    // is 50 to 400, which makes 100 the scale 1.0.
    controls.slider->setValue(100);
    controls.slider->setFixedWidth(120);
    controls.slider->setAccessibleName(spec.sliderName);
    QObject::connect(controls.slider, &QSlider::valueChanged, parent,
                     [setScale = std::move(setScale)](int value) { setScale(value / 100.0); });
    sliderRow->addWidget(controls.slider);
    controls.layout->addLayout(sliderRow);
    auto* plus = plainButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("Increase preview size"),
                             QStringLiteral("Make previews larger"), 16, parent);
    QObject::connect(plus, &QToolButton::clicked, parent, std::move(larger));
    controls.layout->addWidget(plus);
    return controls;
}

void PreviewSizeBar::showScale(QSlider* slider, double scale)
{
    // Without the blocker, setValue() would call setScale with the rounded value. A scale of 1.234
    // would show as 123 and come back as 1.23, replacing the one just applied.
    const QSignalBlocker blocker(slider);
    // Rounded, not cut off: 1.15 * 100 is slightly below 115 in floating point, and a plain int()
    // would put the slider back at 114.
    slider->setValue(int(std::lround(scale * 100)));
}

PreviewSizeBar::Controls PreviewSizeBar::bottomBar(QWidget* parent, std::function<void()> openHelp, const Spec& spec,
                                                   std::function<void()> smaller, std::function<void()> larger,
                                                   std::function<void(double)> setScale)
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->addWidget(helpButton(parent, std::move(openHelp)));
    bar->addStretch(1);
    const Controls sizes = sizeControls(parent, spec, std::move(smaller), std::move(larger), std::move(setScale));
    bar->addLayout(sizes.layout);
    return {bar, sizes.slider};
}

bool PreviewSizeBar::applyScale(double& current, double requested, ThumbnailGridView& grid, QSlider* slider)
{
    const double scale = std::clamp(requested, minScale, maxScale);
    // Compared after clamping, so a step beyond the end changes nothing: at 4.0 a request for 4.25
    // becomes 4.0 again and returns false, with grid and slider untouched.
    if (scale == current)
        return false;
    current = scale;
    grid.setGridScale(scale);
    showScale(slider, scale);
    return true;
}
