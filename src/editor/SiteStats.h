#pragma once

#include "document/QMRFFile.h"

#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The position and size read-out of the editor's bottom bar: what is
// selected, where its pivot (centre) lies and how big it is, in the
// document's layout units, in the user's unit and in canvas points at 100 %.
struct SiteStatsModel {
    QUuid id;
    QString name;
    double pivotDocX = 0, pivotDocY = 0;
    double sizeDocLength = 0, sizeDocBreadth = 0;
    QString pivotLocalX, pivotLocalY;
    QString sizeLocalLength, sizeLocalBreadth;
    double pivotOsX = 0, pivotOsY = 0;
    double sizeOsLength = 0, sizeOsBreadth = 0;
    // "cm" or "in".
    QString unit;

    // The row as shown: the name, then the pivot and the size each in layout
    // units (QMRF), the user's unit (Doc) and canvas points (Screen).
    QString pivotDocText() const;
    QString pivotLocalText() const;
    QString pivotScreenText() const;
    QString sizeDocText() const;
    QString sizeLocalText() const;
    QString sizeScreenText() const;
    // The six value texts in the order above.
    QStringList valueTexts() const;
    // The short row the bottom bar shows: the pivot and the size in the
    // user's unit, every value followed by its unit ("Pivot X 4.00 in, Y 5.00 in").
    QString pivotShortText() const;
    QString sizeShortText() const;
    // The whole read-out, the name then the six value texts, one a line.
    QString toolTipText() const;
};

namespace SiteStats {

using Site = QMRFFile::GreetingCard::Panel::Site;

// "Graphic", "Text", "Shape", "Frame", "Group" or "Unknown".
QString kindName(const Site& site);

// One site. The unit is centimetres only for "Centimiters"; screen values
// scale by the document's first panel, whatever panel the site is on.
SiteStatsModel makeSiteStats(const Site& site, const QMRFFile& document, const QString& measurements,
                             QSizeF canvasSize);
// The box around the turned rectangles of all `sites` (skew left out), named
// "Group (N items)" when they are one group, "Selection (N items)" when they
// are not; none for an empty list.
std::optional<SiteStatsModel> makeGroupSiteStats(const QList<const Site*>& sites, const QMRFFile& document,
                                                 const QString& measurements, QSizeF canvasSize, bool grouped = true);
// The first site, panels and sites in order, whose siteUUID is `id`.
const Site* findSite(const QString& id, const QMRFFile& document);

// The read-out of a selection: none without a document or selection; one
// site's own when exactly one id is selected and found; otherwise the group
// of the ids found (`grouped`: whether they are one group), or none when none
// is found.
std::optional<SiteStatsModel> computeStats(const QMRFFile* document, const QSet<QString>& selectedSiteIDs,
                                           const QString& measurements, QSizeF canvasSize, bool grouped = true);

} // namespace SiteStats
