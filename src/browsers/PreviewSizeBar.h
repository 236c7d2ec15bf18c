#pragma once

#include <QString>

#include <functional>

class QHBoxLayout;
class QSlider;
class QToolButton;
class QWidget;

// The pieces every browser's and picker's bottom bar shares: a flat symbol
// button, the help button, and the preview size controls (smaller, a labelled
// slider in hundredths of the scale, larger).
namespace PreviewSizeBar {

QToolButton* plainButton(const QString& symbol, const QString& name, const QString& tip, int size, QWidget* parent);

// "Open Help", calling `open` when pressed.
QToolButton* helpButton(QWidget* parent, std::function<void()> open);

struct Controls {
    QHBoxLayout* layout = nullptr;
    QSlider* slider = nullptr;
};
struct Spec {
    QString label;        // the slider's caption ("Grid Size", "Preview Size")
    QString sliderName;   // its accessible name
    double minScale = 0.5;
    double maxScale = 4.0;
};
// The slider starts at 1.0 and reports the scale it is moved to.
Controls sizeControls(QWidget* parent, const Spec& spec, std::function<void()> smaller, std::function<void()> larger,
                      std::function<void(double)> setScale);

} // namespace PreviewSizeBar
