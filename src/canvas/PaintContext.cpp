/*
 * Formats a piece that could not be drawn with its panel and site indices and appends it to the
 * caller's lists, skipping null ones.
 */
#include "canvas/PaintContext.h"

void PaintContext::reportMissing(const QString& what) const
{
    if (missing)
        missing->append(QStringLiteral("panel %1, site %2: %3").arg(panelIndex).arg(siteIndex).arg(what));
}

void PaintContext::reportUndrawn(const QString& what) const
{
    const QString line = QStringLiteral("panel %1, site %2: %3").arg(panelIndex).arg(siteIndex).arg(what);
    if (missing)
        missing->append(line);
    if (undrawn)
        undrawn->append(line);
}
