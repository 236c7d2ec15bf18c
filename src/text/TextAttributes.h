#pragma once

#include "platform/RichText.h"

#include <QColor>
#include <QFlags>
#include <QMetaType>
#include <QString>
#include <QUuid>

// The formatting of a text site as one value, passed between the site's text
// operations, the text toolbar and the drawing of text. Never stored: documents
// keep the formatted text itself.
//
// `id` takes part in equality, so a newly made record always reads as a
// change, even when its formatting equals the old one; a copy keeps its id.
struct TextAttributes {
    QUuid id = QUuid::createUuid();
    QString fontName = QString::fromLatin1(RichText::systemFontName);
    double fontSize = 12.0; // points
    bool isBold = false;
    bool isItalic = false;
    bool isUnderline = false;
    bool isStrikethrough = false;
    RichText::Alignment alignment = RichText::Alignment::Left;
    QColor color = QColor(0, 0, 0);
    QColor highlightColor = QColor(Qt::transparent); // transparent: no highlight
    double kerning = 0.0; // points

    // Every field, the id first; floating-point fields without tolerance.
    bool operator==(const TextAttributes&) const = default;
};

// The formatting fields of TextAttributes one by one, as flags: which of them
// a control changes, which of them differ across a selection.
enum class TextAttribute : unsigned {
    fontName = 1u << 0,
    fontSize = 1u << 1,
    bold = 1u << 2,
    italic = 1u << 3,
    underline = 1u << 4,
    strikethrough = 1u << 5,
    alignment = 1u << 6,
    color = 1u << 7,
    highlightColor = 1u << 8,
    kerning = 1u << 9,
};
Q_DECLARE_FLAGS(TextAttributeSet, TextAttribute)
Q_DECLARE_OPERATORS_FOR_FLAGS(TextAttributeSet)

// What one formatting control changes: a single attribute, which every run of
// a selection takes on its own while keeping the rest of its formatting.
//
// `value` carries the new value in the field `attribute` names; its other
// fields are not read. A size or spacing step (`step` not 0) instead moves
// each run's own value by `step`, kept within [minimum, maximum], so runs of
// different sizes stay different.
struct TextAttributeChange {
    TextAttribute attribute = TextAttribute::fontName;
    TextAttributes value = {};
    double step = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;

    bool operator==(const TextAttributeChange&) const = default;
};
// Carried by the toolbar's signal and the requests it posts.
Q_DECLARE_METATYPE(TextAttributeChange)
