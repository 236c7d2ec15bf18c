/*
 * Turns a RichText value into one JSON object that holds the plain text beside an array of its
 * runs, in the order runs() gives them. Each run becomes a flat object, and the two helpers turn
 * its optional attributes into JSON values. What is absent is written as null instead of being
 * left out, so every run carries the same thirteen keys.
 */
#include "RichTextJson.h"

#include <QJsonArray>

namespace {

// Alpha comes last, unlike QColor's own #AARRGGBB names. Each channel is padded to two hex digits:
// red 255, green 128, blue 0, alpha 255 gives "#FF8000FF".
QJsonValue colorValue(const std::optional<QColor>& color)
{
    if (!color)
        return QJsonValue::Null;
    return QStringLiteral("#%1%2%3%4")
        .arg(color->red(), 2, 16, QLatin1Char('0'))
        .arg(color->green(), 2, 16, QLatin1Char('0'))
        .arg(color->blue(), 2, 16, QLatin1Char('0'))
        .arg(color->alpha(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QJsonValue alignmentValue(const std::optional<RichText::Alignment>& alignment)
{
    if (!alignment)
        return QJsonValue::Null;
    switch (*alignment) {
    case RichText::Alignment::Left: return QStringLiteral("left");
    case RichText::Alignment::Right: return QStringLiteral("right");
    case RichText::Alignment::Center: return QStringLiteral("center");
    case RichText::Alignment::Justified: return QStringLiteral("justified");
    case RichText::Alignment::Natural: return QStringLiteral("natural");
    }
    // Reached only by a value outside the enumerators above.
    return QJsonValue::Null;
}

} // namespace

QJsonObject richTextJson(const RichText& text)
{
    QJsonArray runs;
    for (const RichText::Run& run : text.runs()) {
        const RichText::Attributes& a = run.attributes;
        QJsonObject object;
        object[QStringLiteral("start")] = run.start;
        object[QStringLiteral("length")] = run.length;
        object[QStringLiteral("font")] = a.fontName.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(a.fontName);
        object[QStringLiteral("family")] = a.family.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(a.family);
        object[QStringLiteral("size")] = a.size;
        object[QStringLiteral("bold")] = a.bold;
        object[QStringLiteral("italic")] = a.italic;
        object[QStringLiteral("underline")] = a.underline;
        object[QStringLiteral("strikethrough")] = a.strikethrough;
        object[QStringLiteral("color")] = colorValue(a.foreground);
        object[QStringLiteral("background")] = colorValue(a.background);
        // Tests for presence, not for the number: a kern of 0 is printed as 0, and only a missing
        // one as null.
        object[QStringLiteral("kern")] = a.kern ? QJsonValue(*a.kern) : QJsonValue(QJsonValue::Null);
        object[QStringLiteral("alignment")] = alignmentValue(a.alignment);
        runs.append(object);
    }
    QJsonObject root;
    root[QStringLiteral("text")] = text.plainText();
    root[QStringLiteral("runs")] = runs;
    return root;
}
