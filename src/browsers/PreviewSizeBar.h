#pragma once

#include <QString>

#include <functional>

class QHBoxLayout;
class QSlider;
class QToolButton;
class QWidget;
class ThumbnailGridView;

// The pieces every browser's and picker's bottom bar shares: a flat symbol
// button, the help button, and the preview size controls (smaller, a labelled
// slider in hundredths of the scale, larger).
namespace PreviewSizeBar {

// The preview scale of every grid: its range and the buttons' step.
constexpr double minScale = 0.5;
constexpr double maxScale = 4.0;
constexpr double scaleStep = 0.25;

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
};
// The slider starts at 1.0 and reports the scale it is moved to.
Controls sizeControls(QWidget* parent, const Spec& spec, std::function<void()> smaller, std::function<void()> larger,
                      std::function<void(double)> setScale);

// The slider showing `scale`, without reporting it back.
void showScale(QSlider* slider, double scale);

// The start of a bottom bar (12 around): help, a stretch, the size controls;
// the window's own buttons follow. The layout returned is the whole bar's.
Controls bottomBar(QWidget* parent, std::function<void()> openHelp, const Spec& spec, std::function<void()> smaller,
                   std::function<void()> larger, std::function<void(double)> setScale);

// `requested` within the range; when that differs from `current` it becomes
// the current scale, of the grid and on the slider. Whether it changed.
bool applyScale(double& current, double requested, ThumbnailGridView& grid, QSlider* slider);

} // namespace PreviewSizeBar
