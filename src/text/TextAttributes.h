#pragma once

#include "platform/RichText.h"

#include <QColor>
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
