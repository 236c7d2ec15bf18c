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
// user makes, as the whole new value, at once. A value its owner hands in (the
// caret moved into other formatting, the same formatting under a new id) is
// shown and never reported: applying it back would spread the formatting of
// one place over the selection or the whole text.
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
    // The owner's value: the controls follow it, nothing is reported.
    void setAttributes(const TextAttributes& attributes);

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
    // The user changed the attributes to this whole value.
    void attributeChanged(const TextAttributes& attributes);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showAttributes();
    void userChanged(const std::function<void(TextAttributes&)>& change);

    TextAttributes m_attributes;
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
