#pragma once

#include "document/QMRFFile.h"

#include <QByteArray>
#include <QList>
#include <QSet>

// The clipboard form of copied sites: the bottom site's own keyed record with
// the sites above it, the groups among them and the pictures they draw from
// the document's graphic data carried along, so a paste into another design
// (in this run or another) adds all of them, draws and saves them. What is
// carried sits under keys of the record that readers of one site alone skip,
// so the bottom site still pastes wherever only a site is read.
namespace SiteClipboard {

using Site = QMRFFile::GreetingCard::Panel::Site;
using Picture = QMRFFile::Resource::GraphicData::DataEntry;

// The keys the pictures, the further sites (each a site's keyed record, in
// stacking order above the first) and the groups (each a list of indices
// into the sites, the first site 0) are carried under.
inline constexpr const char* picturesKey = "carriedGraphics";
inline constexpr const char* sitesKey = "carriedSites";
inline constexpr const char* groupsKey = "carriedGroups";
// What the carried pictures may weigh together; a copy of more carries none.
inline constexpr qsizetype maxCarriedBytes = 48 * 1024 * 1024;

// The ids of the graphic data entries `site` draws from: the embedded
// graphic its paths name ("…?ResID=ID") and the picture of a frame.
QStringList pictureIDs(const Site& site);
// The entries of `document` that `site` (or any of `sites`) draws from.
QList<Picture> picturesOf(const Site& site, const QMRFFile& document);
QList<Picture> picturesOf(const QList<Site>& sites, const QMRFFile& document);
// The ids of every picture the sites of `document` draw from.
QSet<QString> usedPictureIDs(const QMRFFile& document);

// The id a path names its embedded picture by ("…?ResID=ID"); none without one.
std::optional<QString> embeddedPictureID(const std::optional<QString>& path);

QMRFResult<QByteArray> encode(const Site& site, const QList<Picture>& pictures);
// `sites` bottom first (none: an error); groups with fewer than two members
// or an index outside `sites` are left out.
QMRFResult<QByteArray> encode(const QList<Site>& sites, const QList<QList<int>>& groups,
                              const QList<Picture>& pictures);

struct Decoded {
    // The bottom site, then those above it.
    Site site;
    QList<Picture> pictures;
    QList<Site> more;
    // Indices into all(); each group two or more distinct members.
    QList<QList<int>> groups;

    QList<Site> all() const { return QList<Site>{site} + more; }
};
// Bytes from the clipboard, which any program may have put there: checked
// before they are parsed; malformed carried pictures, further sites and
// groups are dropped, a malformed first site is an error.
QMRFResult<Decoded> decode(const QByteArray& bytes);

} // namespace SiteClipboard
