#pragma once

#include "text/TextAttributes.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class ToolbarColorWell;
class ToolbarStepper;

// The floating toolbar above a text while it is edited in place: font family,
// size, the four styles, character spacing, alignment, font and highlight
// colour. It edits its own copy of the attributes and reports every change the
// user makes at once, as the one attribute the control changed: each run of
// the selection takes that and keeps the rest of its own formatting. The size
// and spacing arrows report a step, so runs of different sizes keep their
// difference. A value its owner hands in (the caret moved into other
// formatting, the same formatting under a new id) is shown and never reported.
//
// An attribute that differs across the selection shows no one value: an empty
// family box, size or spacing, a swatch without colour, no alignment, and a
// style toggle that is off, so that it turns the style on for all.
class TextFormattingToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumSize = 6;
    static constexpr double maximumSize = 96;
    static constexpr double minimumSpacing = -2;
    static constexpr double maximumSpacing = 10;
    static constexpr double spacingStep = 0.5;

    explicit TextFormattingToolbar(const TextAttributes& attributes, QWidget* parent = nullptr);

    // The installed families, each once, sorted by code point; read once per
    // process.
    static const QStringList& fontFamilies();

    // The working copy the controls show.
    const TextAttributes& attributes() const { return m_attributes; }
    // What differs across the selection.
    TextAttributeSet mixed() const { return m_mixed; }
    // The owner's value and what differs across the selection: the controls
    // follow them, nothing is reported.
    void setAttributes(const TextAttributes& attributes, TextAttributeSet mixed = {});

    // The controls, for tests and the accessibility tree.
    QComboBox* familyBox() const { return m_family; }
    ToolbarStepper* sizeStepper() const { return m_size; }
    QLabel* sizeText() const { return m_sizeText; }
    ToolbarStepper* spacingStepper() const { return m_spacing; }
    QLabel* spacingText() const { return m_spacingText; }
    QAbstractButton* styleButton(const QString& name) const;
    QAbstractButton* alignmentButton(RichText::Alignment alignment) const;
    ToolbarColorWell* fontColorWell() const { return m_color; }
    ToolbarColorWell* highlightColorWell() const { return m_highlight; }

signals:
    // The user changed one attribute; `change.value` is the whole new working copy.
    void attributeChanged(const TextAttributeChange& change);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showAttributes();
    void userChanged(TextAttribute attribute, const std::function<void(TextAttributes&)>& change);
    void userStepped(TextAttribute attribute, double value, double step, double minimum, double maximum);

    TextAttributes m_attributes;
    TextAttributeSet m_mixed;
    bool m_showing = false;
    QComboBox* m_family;
    ToolbarStepper* m_size;
    QLabel* m_sizeText;
    QAbstractButton* m_bold;
    QAbstractButton* m_italic;
    QAbstractButton* m_underline;
    QAbstractButton* m_strikethrough;
    ToolbarStepper* m_spacing;
    QLabel* m_spacingText;
    QButtonGroup* m_alignment;
    QWidget* m_alignmentBox;
    ToolbarColorWell* m_color;
    ToolbarColorWell* m_highlight;
};
