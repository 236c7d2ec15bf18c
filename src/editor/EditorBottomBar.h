#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QSlider;
class QToolButton;

// A label of the bottom bar: one line that the bar may make narrower than
// its text when the window is narrow, drawn cut short with "…"; the whole
// text stays its text, its accessible name and, while cut, its tooltip.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;
    // Whether the text is drawn whole at the label's present width.
    bool showsWholeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The strip under the canvas: the page's status text (or, while sites are
// selected, the row of the selection read-out), the zoom picker, and the
// zoom-out button, slider with its percentage and zoom-in button.
//
// The zoom belongs to the editor view: the bar shows it (setZoom) and asks
// for a new one (zoomRequested); the buttons call the view's own steps.
class EditorBottomBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<QString()> pageStats;
        std::function<void()> zoomIn;
        std::function<void()> zoomOut;
    };

    explicit EditorBottomBar(Actions actions, QWidget* parent = nullptr);

    // Shows `zoom` on the slider, its percentage and the picker; the picker
    // row whose level lies within 0.001, none otherwise.
    void setZoom(double zoom);
    // The initial fit chooses the picker's value itself.
    void setPickerTag(std::optional<double> tag);
    std::optional<double> pickerTag() const { return m_pickerTag; }
    // The selection read-out stands in place of the page text.
    void setShowsSelectionStats(bool shows);
    bool showsSelectionStats() const { return m_showsSelectionStats; }
    // Reads the page text again.
    void refreshStatus();
    // Puts the selection read-out in the place kept for it; the bar owns it.
    void setSelectionStatsRow(QWidget* row);

    QLabel* statusLabel() const { return m_status; }
    QComboBox* zoomPicker() const { return m_picker; }
    QSlider* zoomSlider() const { return m_slider; }
    QLabel* zoomPercentage() const { return m_percentage; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QWidget* selectionStatsRow() const { return m_selectionStats; }

signals:
    void zoomRequested(double zoom);

private:
    void showPickerTag();

    Actions m_actions;
    QLabel* m_status;
    QWidget* m_selectionStats;
    QComboBox* m_picker;
    QSlider* m_slider;
    QLabel* m_percentage;
    QToolButton* m_zoomOut;
    QToolButton* m_zoomIn;
    std::optional<double> m_pickerTag = 1.0;
    double m_zoom = 1.0;
    bool m_showsSelectionStats = false;
};
