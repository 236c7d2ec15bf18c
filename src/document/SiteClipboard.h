#pragma once

#include "document/QMRFFile.h"

#include <QByteArray>
#include <QList>

// The clipboard form of a copied site: the site's own keyed record with the
// pictures it draws from the document's graphic data carried along, so a
// paste into another design (in this run or another) draws and saves them.
// The pictures sit under one key of the record that readers of the site
// alone skip, so the site still pastes, without them, wherever only the
// site is read.
namespace SiteClipboard {

using Site = QMRFFile::GreetingCard::Panel::Site;
using Picture = QMRFFile::Resource::GraphicData::DataEntry;

// The key the pictures are carried under.
inline constexpr const char* picturesKey = "carriedGraphics";
// What the carried pictures may weigh together; a copy of more carries none.
inline constexpr qsizetype maxCarriedBytes = 48 * 1024 * 1024;

// The ids of the graphic data entries `site` draws from: the embedded
// graphic its paths name ("…?ResID=ID") and the picture of a frame.
QStringList pictureIDs(const Site& site);
// The entries of `document` that `site` draws from.
QList<Picture> picturesOf(const Site& site, const QMRFFile& document);

QMRFResult<QByteArray> encode(const Site& site, const QList<Picture>& pictures);

struct Decoded {
    Site site;
    QList<Picture> pictures;
};
// Bytes from the clipboard, which any program may have put there: checked
// before they are parsed; malformed carried pictures are dropped, a
// malformed site is an error.
QMRFResult<Decoded> decode(const QByteArray& bytes);

} // namespace SiteClipboard
