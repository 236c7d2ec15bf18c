/*
 * Checks the numbers that page drawing depends on and returns the first fault found as words for
 * the user, or nothing when all pass.
 */
#include "document/DrawablePages.h"

#include <cmath>

std::optional<QString> impossiblePagesReason(const QMRFFile::Pages& pages)
{
    if (!(std::isfinite(pages.dpi) && pages.dpi > 0))
        return QStringLiteral("its resolution (DPI %1) is not above 0").arg(pages.dpi);
    // Checked before the pages, because the message about too large a page divides by it.
    if (!(std::isfinite(pages.layoutInch) && pages.layoutInch > 0))
        return QStringLiteral("its layout scale (LayoutInch %1) is not above 0").arg(pages.layoutInch);
    // A document without pages passes.
    for (qsizetype i = 0; i < pages.sizes.size(); ++i) {
        const QMRFFile::Pages::Size& page = pages.sizes[i];
        const bool sane = std::isfinite(page.width) && std::isfinite(page.height) && page.width > 0 && page.height > 0;
        if (!sane)
            return QStringLiteral("page %1 is %2 by %3 layout units: a page's sides must be above 0")
                .arg(i + 1)
                .arg(page.width)
                .arg(page.height);
        // The limit is in layout units and is itself allowed: at 4096 units per inch, a side of
        // 4096000 is 1000 inches and passes.
        if (page.width > maximumSiteExtent || page.height > maximumSiteExtent)
            return QStringLiteral("page %1 is %2 by %3 inches, larger than any page can be")
                .arg(i + 1)
                .arg(page.width / pages.layoutInch)
                .arg(page.height / pages.layoutInch);
    }
    return std::nullopt;
}

std::optional<QString> impossiblePagesReason(const QMRFFile& document)
{
    return impossiblePagesReason(document.pages());
}
