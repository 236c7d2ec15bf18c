/*
 * Boils a design down to a few comparable marks, so that later comparisons need no file, and lists
 * the design files of a folder tree in a fixed order.
 */
#include "document/DesignMarks.h"

#include "document/SiteLookup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>

#include <algorithm>

DesignMarks DesignMarks::of(const QMRFFile& design)
{
    DesignMarks marks;
    const auto& card = design.zedocument.greetingCard;
    marks.projectType = card.projectType;
    for (const auto& panel : card.panels)
        marks.pageSizes << QSizeF(panel.layoutWidth, panel.layoutHeight);
    marks.words = design.zedocument.exProps.dict.string;
    // The digest is taken over the Base64 text, not the decoded picture, so only an identically
    // encoded picture matches.
    if (const std::optional<Base64Text> picture = design.zedocument.resource.thumbnailBase64(0);
        picture && !picture->isEmpty())
        marks.pictureDigest = QCryptographicHash::hash(picture->toLatin1(), QCryptographicHash::Sha256);
    // The leading :: reaches the free function, which the member of the same name hides here.
    marks.siteIDs = ::siteIDs(design);
    // An empty id names nothing of a design's own.
    marks.siteIDs.remove(QString());
    return marks;
}

bool DesignMarks::madeCopy(const DesignMarks& copy) const
{
    if (copy.projectType != projectType || copy.pageSizes != pageSizes)
        return false;
    // Two designs without words, or below without a picture, must not match on that emptiness.
    if (!words.isEmpty() && words == copy.words)
        return true;
    if (!pictureDigest.isEmpty() && pictureDigest == copy.pictureDigest)
        return true;
    return copy.siteIDs.intersects(siteIDs);
}

QStringList designFilesBelow(const QString& folder)
{
    QStringList paths;
    QDirIterator files(folder, {QStringLiteral("*.qmrf")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        paths << files.next();
    std::sort(paths.begin(), paths.end());
    return paths;
}
