/*
 * Draws and measures one kind of grid text: glyphs are drawn with a font at the real size, while
 * widths and heights come from a large reference font scaled down.
 */
#include "calendar/CalendarText.h"

#include "calendar/CalendarFonts.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int referencePixels = 1000;

QFont referenceFont(const QString& name)
{
    QFont font = CalendarFonts::fontForName(name);
    font.setPixelSize(referencePixels);
    // Hinting would fit the outlines to whole pixels and bend the scaled measures.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

CalendarTextStyle::CalendarTextStyle(const CalendarFormatting& formatting, double unit, const QPaintDevice* device)
    : m_font(CalendarFonts::font(formatting.fontName, formatting.fontSize * unit, device))
    , m_reference(referenceFont(formatting.fontName))
{
    const double size = formatting.fontSize * unit;
    m_visible = size > 0 && std::isfinite(size);
    // A size of 12 gives 0.012, so a reference ascent of 900 counts as 10.8.
    m_scale = m_visible ? size / referencePixels : 0;
}

void CalendarTextStyle::draw(QPainter& painter, const QRectF& box, const QString& text, const QColor& color) const
{
    if (!m_visible || text.isEmpty())
        return;
    painter.setFont(m_font);
    painter.setPen(color);
    // Placed by the scaled measures, not by the small size's own rounding.
    const QPointF origin(box.center().x() - width(text) / 2,
                         box.center().y() - lineHeight() / 2 + m_reference.ascent() * m_scale);
    // The point is the left end of the baseline, hence the ascent added above.
    painter.drawText(origin, text);
}
