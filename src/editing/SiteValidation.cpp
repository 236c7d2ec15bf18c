/*
 * Decides what may enter or stay in a design, and words the reasons for the user. One function
 * judges a single incoming site, stopping at the first objection; the others deal with a whole
 * document, taking out impossible sites and then reporting pictures too large to draw. The limits
 * themselves come from DesignLimits, and an empty string means there is nothing to object to or
 * report.
 */
#include "editing/SiteValidation.h"

#include "document/DesignLimits.h"
#include "library/SiteArtwork.h"

#include <QSet>

#include <cmath>

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

} // namespace

QString unacceptableSiteReason(const Site& site)
{
    // site.type is a plain number that can hold values outside the enum, hence the casts and the
    // default branch.
    switch (site.type) {
    case qint64(Site::SiteType::text):
    case qint64(Site::SiteType::graphic):
    case qint64(Site::SiteType::shape):
    case qint64(Site::SiteType::group):
    case qint64(Site::SiteType::frame):
        break;
    default:
        return QStringLiteral("unknown site type %1").arg(site.type);
    }
    // What any document may hold, and beyond it a size above 0: a pasted
    // object of no size could not be seen or grabbed.
    if (const QString impossible = DesignLimits::impossibleSiteReason(site); !impossible.isEmpty())
        return QStringLiteral("its ") + impossible;
    const auto& p = site.placement;
    if (!(p.length > 0 && p.breadth > 0))
        return QStringLiteral("the size is not between 0 and %1").arg(maximumSiteExtent);
    return {};
}

QString oversizedPicturesNote(const QMRFFile& document)
{
    // Each embedded picture is asked its size once (its header alone), however
    // many sites show it.
    QSet<QString> asked;
    int count = 0;
    QSize largest;
    for (const auto& panel : document.zedocument.greetingCard.panels) {
        for (const Site& site : panel.sites) {
            for (const auto* path : {&site.miscGraphicFile, &site.photoPath}) {
                if (!*path || SiteArtwork::isPdfPath(**path))
                    continue;
                const std::optional<QString> id = SiteArtwork::embeddedID(**path);
                if (!id || asked.contains(*id))
                    continue;
                // Noted before the bytes are fetched, so a picture that is missing or small enough
                // is not looked up again either.
                asked.insert(*id);
                const std::optional<QByteArray> bytes = SiteArtwork::embeddedBytes(document, *id);
                if (!bytes)
                    continue;
                const QSize size = SiteArtwork::imageSize(*bytes);
                // Widened to 64 bits before multiplying: 50000 by 50000 is 2,500,000,000, which
                // overflows a 32-bit int. Exactly the maximum is still allowed.
                if (qint64(size.width()) * size.height() <= DesignLimits::maximumPicturePixels)
                    continue;
                ++count;
                if (qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
                    largest = size;
            }
        }
    }
    if (count == 0)
        return {};
    // Each arg call fills the lowest markers left, so the calls must stay in the order of %1 to
    // %6.
    return QStringLiteral("%1 %2 cannot be drawn: %3 %4 by %5 pixels, more than the %6 a picture may have.")
        .arg(count)
        .arg(QLatin1String(count == 1 ? "picture" : "pictures"),
             QLatin1String(count == 1 ? "it is" : "the largest is"))
        .arg(largest.width())
        .arg(largest.height())
        .arg(DesignLimits::maximumPicturePixels);
}

QString removeUndrawableSites(QMRFFile& document)
{
    // Comes first because it changes the document: the picture note then covers only the sites
    // that remain.
    const QString leftOut = DesignLimits::leaveOutImpossibleSites(document);
    const QString pictures = oversizedPicturesNote(document);
    // The space is added only between two notes; otherwise at least one is empty and plain joining
    // yields the other.
    return leftOut.isEmpty() || pictures.isEmpty() ? leftOut + pictures : leftOut + QLatin1Char(' ') + pictures;
}
