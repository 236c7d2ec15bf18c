#pragma once

// What the equivalence suite and the random edit sessions share: the sample
// designs, a library holding the sample content's pictures, images compared
// by the share of their pixels that differ, and the disagreements known to
// come from faults being mended elsewhere.

#include "document/SiteClipboard.h"
#include "QStringPrinter.h"

#include "document/QMRFFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace equivalence {

// A calendar is drawn with the grids of this month in every output.
inline bool isCalendar(const QString& design) { return design.contains(QLatin1String("Calendar")); }

inline QString sampleRoot() { return QStringLiteral(QUILLORY_BINARY_DIR "/sample-content"); }

// Every design of the built sample content, by its path under it, in a
// fixed order.
inline QStringList sampleDesigns()
{
    QStringList designs;
    const QString root = sampleRoot();
    QDirIterator it(root, {QStringLiteral("*.qmrf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        designs << QDir(root).relativeFilePath(path);
    }
    designs.sort();
    return designs;
}

// A design's name fit for a test's name: letters and digits only.
inline std::string testName(const QString& design)
{
    std::string name;
    const QString stem = QString(design).remove(QStringLiteral(".qmrf"));
    for (const QChar c : stem) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += char(c.unicode());
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    return name;
}

// The sample content's pictures copied into the library folder `library`,
// where the window and the tool look for them, so nothing is fetched (a link
// would lead outside the library, which the library refuses). The designs'
// folders are left to the copies of designs a test puts there.
inline bool copySampleContent(const QString& library)
{
    const QDir root(sampleRoot());
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = root.relativeFilePath(from);
        if (relative.startsWith(QLatin1String("Layouts/")) || relative.startsWith(QLatin1String("Blanks/")))
            continue;
        const QString to = library + QLatin1Char('/') + relative;
        if (QFileInfo::exists(to))
            continue;
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::copy(from, to))
            return false;
    }
    return true;
}

// The document without its page pictures, which are drawn again a while
// after each change and at each save: what a dump shows.
inline QByteArray dump(const QMRFFile& file)
{
    QMRFFile copy = file;
    copy.zedocument.resource.thumbnails.clear();
    copy.zedocument.resource.layoutThumbnail.reset();
    // As a save writes it: the pictures no site draws stay in memory only.
    const QSet<QString> used = SiteClipboard::usedPictureIDs(copy);
    auto& pictures = copy.zedocument.resource.graphicData;
    if (pictures.entries.removeIf([&](const auto& entry) { return !used.contains(entry.resID); }) > 0)
        pictures.dataCount = pictures.entries.size();
    const QMRFResult<QByteArray> bytes = copy.serialize();
    return bytes ? *bytes : QByteArray();
}

// Where two saved designs first differ, read as XML by a plain XML reader
// (not the document's own): the field's path ("Panel 2 / Site 3 (its id) /
// Placement / Pivot / x") and both values; the first differing line when
// either is no XML. Empty when they are the same.
std::string firstDifference(const QByteArray& a, const QByteArray& b);

// The saved design `xml`, read by a plain XML reader, held against the
// document `file` it was saved from, field by field: pages and their sizes,
// every object's kind, place, size, turn, arc, crop, photo placement,
// colours, outline, ids and pictures, and every line of its text among the
// strings its text archive stores. The first field that disagrees, or none.
std::optional<std::string> savedDisagreement(const QByteArray& xml, const QMRFFile& file);

// The stacking order a saved design keeps (its Arrangement's sites, bottom
// first), read by a plain XML reader; none when it keeps no arrangement or is
// no well-formed XML.
std::optional<QStringList> savedStackingOrder(const QByteArray& xml);

// The pictures a saved design stores, read by a plain XML reader: the ids
// each picture's bytes are stored under, and the ids its objects draw by.
struct SavedPictures {
    QHash<QByteArray, QStringList> idsOf; // the bytes (a PDF's without its creation date) to their ids
    QSet<QString> inUse;
    QSet<QString> ids() const;
};
std::optional<SavedPictures> savedPictures(const QByteArray& xml);
// The same of a document as held in memory.
SavedPictures documentPictures(const QMRFFile& file);

// What is wrong with the pictures `now` stores: a picture's bytes stored
// under more ids than in `start`, the design as it was opened (more than once,
// when it is new there), or a picture stored that `last`, the same design
// saved a step before, did not store and that no object draws. Empty when
// nothing is.
QString picturesStoredAmiss(const SavedPictures& now, const SavedPictures& start, const SavedPictures& last);

// How often each picture's bytes are stored in a document; without the
// photos of frames when `framePhotos` is false (a pasted frame gets a copy of
// its photo of its own, so that replacing one leaves the other alone).
inline QHash<QByteArray, int> storedPictures(const QMRFFile& file, bool framePhotos = true)
{
    QSet<QString> photos;
    if (!framePhotos) {
        for (const auto& panel : file.zedocument.greetingCard.panels) {
            for (const auto& site : panel.sites) {
                if (site.photoUUID)
                    photos.insert(*site.photoUUID);
            }
        }
    }
    QHash<QByteArray, int> stored;
    for (const auto& entry : file.zedocument.resource.graphicData.entries) {
        if (!photos.contains(entry.resID))
            ++stored[entry.dataBase64.bytes().value_or(entry.dataBase64.toLatin1())];
    }
    return stored;
}

// A picture `now` stores more often than `before` did (once, when it was not
// there): none when each is stored once, or as often as it was.
inline std::optional<QByteArray> storedTwice(const QHash<QByteArray, int>& now, const QHash<QByteArray, int>& before)
{
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (it.value() > std::max(1, before.value(it.key())))
            return it.key();
    }
    return std::nullopt;
}

// Drawn on white, as paper shows it.
QImage onPaper(const QImage& page);

// The share of pixels that differ in colour: a pixel counts when one of its
// channels lies further than `tolerance` (of 255) outside the range that
// channel takes in the other image around the same place (the pixel and its
// eight neighbours; twice that where those span an edge), either way; so
// edges two rasterisers place a pixel apart and their anti-aliasing pass,
// and a colour changed or a glyph moved by more than a pixel does not. An image of another size is first scaled
// to `a`'s when within two pixels of it, otherwise every pixel differs.
double differingShare(const QImage& a, const QImage& b, int tolerance = 48);

// A part of a page that `b` draws moved against `a`: the first square of
// `tile` pixels (its top left corner) whose drawing in `b` agrees clearly
// better with `a`'s moved by one or two pixels (`shift`, the way `b` is moved)
// than in place. Edges placed apart by less than a pixel, anti-aliased or
// compressed otherwise, agree about as well both ways and are no move; so the
// comparison can run at the full resolution of an output and see all its text
// a pixel lower. None when nothing moved; images whose sizes differ by more
// than two pixels are wholly misplaced (a null shift).
struct Misplacement {
    QPoint tile;
    QPoint shift;
};
std::optional<Misplacement> misplaced(const QImage& a, const QImage& b, int tile = 48);

// A disagreement the suite finds that comes from a fault being mended
// elsewhere: the check stays, the case is listed here until the mend arrives.
struct KnownDisagreement {
    const char* design; // the design's path under the sample content, whole
    const char* pair;   // the comparison's name, whole, as reported
    const char* fault;  // the fault, in plain words
};

// The known disagreements: one line each. Empty them as their mends arrive.
const std::vector<KnownDisagreement>& knownDisagreements();

// The line of `known` for the comparison `pair` of `design`, or null. Both
// are matched whole: a line silences one comparison of one design, never
// every design whose path holds its text or every comparison named after it.
inline const KnownDisagreement* knownIn(const std::vector<KnownDisagreement>& known, const QString& design,
                                        const std::string& pair)
{
    for (const KnownDisagreement& line : known) {
        if (design == QLatin1String(line.design) && pair == line.pair)
            return &line;
    }
    return nullptr;
}

// The fault a disagreement is known to come from, or null.
inline const KnownDisagreement* knownFor(const QString& design, const std::string& pair)
{
    return knownIn(knownDisagreements(), design, pair);
}

} // namespace equivalence
