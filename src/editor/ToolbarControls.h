#pragma once

#include <QAbstractSpinBox>
#include <QColorDialog>
#include <QColor>
#include <QPointer>
#include <QToolButton>


// The small controls the floating formatting toolbars share. Each tells its
// owner only of what the user did: a value handed in by the owner is shown
// and never reported back.

// Up and down arrows without a text field: steps a value between two bounds.
// A value outside the bounds is shown as it is and only the step brings it
// in.
class ToolbarStepper : public QAbstractSpinBox {
    Q_OBJECT
public:
    ToolbarStepper(double minimum, double maximum, double step, QWidget* parent = nullptr);

    double value() const { return m_value; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double step() const { return m_step; }
    // The owner's value: shown, not reported.
    void setValue(double value);

    void stepBy(int steps) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user stepped `steps` times (down when negative), to `value`.
    void stepped(double value, int steps);

protected:
    StepEnabled stepEnabled() const override;

private:
    double m_minimum;
    double m_maximum;
    double m_step;
    double m_value = 0.0;
};

// A colour swatch that opens the colour dialog; every colour the user picks
// there (a drag across the dialog's field gives many) is reported at once.
// A swatch of no one colour (an invalid colour: the text has several) has
// nothing to go back to on Cancel, so it reports only the colour accepted.
class ToolbarColorWell : public QToolButton {
    Q_OBJECT
public:
    ToolbarColorWell(const QString& accessibleName, bool allowsAlpha, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    // The owner's colour: shown, not reported.
    void setColor(const QColor& color);
    bool allowsAlpha() const { return m_allowsAlpha; }
    // The dialog while it is open; none otherwise.
    QColorDialog* dialog() const { return m_dialog; }
    void openDialog();

signals:
    void colorChosen(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(const QColor& color);

    QColor m_color;
    bool m_allowsAlpha;
    QPointer<QColorDialog> m_dialog;
};

// A caption in the small type the toolbars label their controls with.
class QLabel;
QLabel* toolbarCaption(const QString& text, int width, QWidget* parent);

// The vertical divider between groups of a toolbar.
QWidget* toolbarDivider(QWidget* parent);

// The floating toolbars' ground: a nearly opaque rounded panel with a thin outline.
void paintToolbarGround(QWidget& toolbar);
