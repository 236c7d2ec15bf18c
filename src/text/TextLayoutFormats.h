#pragma once

#include "platform/RichText.h"

#include <QTextCharFormat>
#include <QTextLayout>

#include <memory>

// Rich-text attributes as QTextLayout formats in point space.
namespace TextLayoutFormats {

// The character format of one run: its design font at its point size,
// colours, underline, strikethrough and kern.
QTextCharFormat charFormat(const RichText::Attributes& attributes);

// The formats of the runs over [start, start + length), positions relative to `start`.
QList<QTextLayout::FormatRange> formatRanges(const RichText& text, int start, int length);

// A layout of [start, start + length) of the text in point space, in the design
// font of its first character with the formats of its runs, using design
// metrics, wrapped as asked and aligned as its first character says; ready
// for beginLayout().
std::unique_ptr<QTextLayout> paragraphLayout(const RichText& text, int start, int length, QTextOption::WrapMode wrap);

// Qt's horizontal alignment for a paragraph alignment (natural reads left to right).
Qt::Alignment alignment(std::optional<RichText::Alignment> alignment);

} // namespace TextLayoutFormats
