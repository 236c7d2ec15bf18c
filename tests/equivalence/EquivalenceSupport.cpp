// The equivalence suite's own ways of comparing: pictures by colour, and
// saved designs read by a plain XML reader rather than the document's own
// reader, so a fault of the reader or the writer cannot hide itself.
#include "EquivalenceSupport.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <vector>
#include <limits>

namespace equivalence {

QImage onPaper(const QImage& page)
{
    QImage image(page.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, page);
    return image;
}

namespace {

// Whether pixel (row, col) of `x` lies within `tolerance` of the range each
// channel takes in `y` around the same place (twice that on an edge).
bool explained(const QImage& x, const QImage& y, int row, int col, int tolerance)
{
    const QRgb p = reinterpret_cast<const QRgb*>(x.constScanLine(row))[col];
    int low[3] = {255, 255, 255};
    int high[3] = {0, 0, 0};
    for (int r = std::max(0, row - 1); r <= std::min(y.height() - 1, row + 1); ++r) {
        const auto* line = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = std::max(0, col - 1); c <= std::min(y.width() - 1, col + 1); ++c) {
            const int channels[3] = {qRed(line[c]), qGreen(line[c]), qBlue(line[c])};
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], channels[k]);
                high[k] = std::max(high[k], channels[k]);
            }
        }
    }
    // On an edge, where the other drawing's neighbourhood itself spans a
    // wide range, a thin line's anti-aliasing may differ more: twice the
    // tolerance there.
    int spread = 0;
    for (int k = 0; k < 3; ++k)
        spread = std::max(spread, high[k] - low[k]);
    const int allowed = spread >= 64 ? 2 * tolerance : tolerance;
    const int own[3] = {qRed(p), qGreen(p), qBlue(p)};
    for (int k = 0; k < 3; ++k) {
        if (own[k] < low[k] - allowed || own[k] > high[k] + allowed)
            return false;
    }
    return true;
}

} // namespace

double differingShare(const QImage& a, const QImage& b, int tolerance)
{
    if (a.isNull() || b.isNull())
        return 1.0;
    QImage other = b;
    if (b.size() != a.size()) {
        if (std::abs(b.width() - a.width()) > 2 || std::abs(b.height() - a.height()) > 2)
            return 1.0;
        other = b.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QImage x = onPaper(a);
    const QImage y = onPaper(other);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const QRgb u = p[col];
            const QRgb v = q[col];
            if (std::abs(qRed(u) - qRed(v)) <= tolerance && std::abs(qGreen(u) - qGreen(v)) <= tolerance
                && std::abs(qBlue(u) - qBlue(v)) <= tolerance)
                continue;
            differing += !explained(x, y, row, col, tolerance) || !explained(y, x, row, col, tolerance);
        }
    }
    return double(differing) / (qint64(x.width()) * x.height());
}

std::optional<Misplacement> misplaced(const QImage& a, const QImage& b, int tile)
{
    if (a.isNull() || b.isNull())
        return std::nullopt;
    // Drawn at one resolution, one may be a pixel or two larger where the
    // page's size rounds otherwise: their common part, scaled by nothing.
    if (std::abs(a.width() - b.width()) > 2 || std::abs(a.height() - b.height()) > 2)
        return Misplacement{QPoint(), QPoint()};
    const QImage x = onPaper(a);
    const QImage y = onPaper(b);
    const int width = std::min(x.width(), y.width());
    const int height = std::min(x.height(), y.height());
    // Grey levels: a move shows in the lightness of its edges.
    const auto greys = [width, height](const QImage& image) {
        std::vector<int> grey(std::size_t(width) * std::size_t(height));
        for (int row = 0; row < height; ++row) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            for (int col = 0; col < width; ++col)
                grey[std::size_t(row) * std::size_t(width) + std::size_t(col)] = qGray(line[col]);
        }
        return grey;
    };
    const std::vector<int> g = greys(x);
    const std::vector<int> h = greys(y);
    const auto at = [width](const std::vector<int>& v, int col, int row) {
        return v[std::size_t(row) * std::size_t(width) + std::size_t(col)];
    };
    constexpr int reach = 2;
    for (int top = reach; top + tile + reach <= height; top += tile) {
        for (int left = reach; left + tile + reach <= width; left += tile) {
            // How much the square of `a` holds edges: flat paper tells nothing.
            qint64 edges = 0;
            for (int row = top; row < top + tile; ++row) {
                for (int col = left; col < left + tile; ++col)
                    edges += std::abs(at(g, col, row) - at(g, col + 1, row)) + std::abs(at(g, col, row) - at(g, col, row + 1));
            }
            if (edges < qint64(tile) * tile * 4)
                continue;
            qint64 inPlace = 0;
            qint64 best = std::numeric_limits<qint64>::max();
            QPoint bestShift;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    qint64 sum = 0;
                    for (int row = top; row < top + tile; ++row) {
                        for (int col = left; col < left + tile; ++col)
                            sum += std::abs(at(g, col, row) - at(h, col + dx, row + dy));
                    }
                    if (dx == 0 && dy == 0)
                        inPlace = sum;
                    if (sum < best) {
                        best = sum;
                        bestShift = QPoint(dx, dy);
                    }
                }
            }
            // Moved: in place the square differs by its edges, moved hardly
            // (a quarter as much at most) and by more than compression does.
            if (!bestShift.isNull() && best * 4 < inPlace && inPlace > edges / 8)
                return Misplacement{QPoint(left, top), bestShift};
        }
    }
    return std::nullopt;
}

namespace {

// A saved design as a plain XML reader sees it: each element holding text,
// by its path ("GreetingCard/Panel[2]/Site[3]/Placement/Pivot/x", places
// from 1), with its text, in the order of the file.
struct Leaf {
    QString path;
    QString text;
};

std::optional<QList<Leaf>> leaves(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QList<Leaf> all;
    QStringList path;
    // How many elements of each name each open element holds so far.
    QList<QHash<QString, int>> seen(1);
    QString text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = reader.name().toString();
            const int place = ++seen.last()[name];
            path << (place > 1 || name == u"Panel" || name == u"Site" ? QStringLiteral("%1[%2]").arg(name).arg(place)
                                                                      : name);
            seen.append(QHash<QString, int>());
            text.clear();
            break;
        }
        case QXmlStreamReader::Characters: text += reader.text(); break;
        case QXmlStreamReader::EndElement:
            if (seen.last().isEmpty())
                all.append(Leaf{path.join(u'/'), text});
            seen.removeLast();
            path.removeLast();
            text.clear();
            break;
        default: break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return all;
}

// A leaf's path for a report: the id of the object it belongs to named.
std::string described(const QList<Leaf>& all, const QString& path)
{
    const qsizetype site = path.indexOf(QLatin1String("/Site["));
    QString shown = QString(path).replace(u'/', QLatin1String(" / ")).replace(u'[', u' ').remove(u']');
    if (site >= 0) {
        const QString owner = path.left(path.indexOf(u'/', site + 1));
        for (const Leaf& leaf : all) {
            if (leaf.path == owner + QLatin1String("/SiteUUID")) {
                shown += QStringLiteral(" (object %1)").arg(leaf.text);
                break;
            }
        }
    }
    return shown.toStdString();
}

std::string shortened(const QString& text)
{
    return (text.size() > 60 ? text.left(60) + QStringLiteral("…") : text).toStdString();
}

std::string lineDifference(const QByteArray& a, const QByteArray& b)
{
    const QList<QByteArray> x = a.split('\n');
    const QList<QByteArray> y = b.split('\n');
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        if (x.value(i) == y.value(i))
            continue;
        // From a little before where the lines part.
        qsizetype at = 0;
        while (at < x.value(i).size() && at < y.value(i).size() && x.value(i)[at] == y.value(i)[at])
            ++at;
        const qsizetype from = std::max<qsizetype>(0, at - 40);
        return "line " + std::to_string(i + 1) + ", character " + std::to_string(at + 1) + ": "
               + x.value(i).mid(from, 120).toStdString() + " | " + y.value(i).mid(from, 120).toStdString();
    }
    return {};
}

} // namespace

std::string firstDifference(const QByteArray& a, const QByteArray& b)
{
    if (a == b)
        return {};
    const auto x = leaves(a);
    const auto y = leaves(b);
    if (!x || !y)
        return lineDifference(a, b);
    for (qsizetype i = 0; i < std::min(x->size(), y->size()); ++i) {
        const Leaf& left = x->at(i);
        const Leaf& right = y->at(i);
        if (left.path != right.path)
            return described(*x, left.path) + " | " + described(*y, right.path) + ": a field present on one side only";
        if (left.text != right.text)
            return described(*x, left.path) + ": " + shortened(left.text) + " | " + shortened(right.text);
    }
    if (x->size() != y->size()) {
        const bool longer = x->size() > y->size();
        const Leaf& extra = longer ? x->at(y->size()) : y->at(x->size());
        return described(longer ? *x : *y, extra.path) + ": only on the " + (longer ? "left" : "right");
    }
    return lineDifference(a, b);
}

namespace {

using Site = QMRFFile::GreetingCard::Panel::Site;

// The stored text of an archive holds each line as text of its own kind:
// one byte a character, or two (big-endian) when any is beyond ASCII.
bool archiveHolds(const QByteArray& archive, const QString& line)
{
    if (line.isEmpty())
        return true;
    if (archive.contains(line.toUtf8()))
        return true;
    QByteArray wide;
    for (const QChar c : line) {
        wide.append(char(c.unicode() >> 8));
        wide.append(char(c.unicode() & 0xff));
    }
    return archive.contains(wide);
}

class Holder {
public:
    explicit Holder(const QList<Leaf>& all)
    {
        for (const Leaf& leaf : all)
            m_values.insert(leaf.path, leaf.text);
    }

    std::optional<std::string> failure;

    void number(const QString& path, double expected)
    {
        if (failure)
            return;
        const auto found = m_values.constFind(path);
        if (found == m_values.cend()) {
            failure = path.toStdString() + ": missing, the document holds " + std::to_string(expected);
            return;
        }
        bool ok = false;
        const double value = found->toDouble(&ok);
        if (!ok || std::abs(value - expected) > 1e-6 * std::max(1.0, std::abs(expected)))
            failure = path.toStdString() + ": saved " + found->toStdString() + ", the document holds "
                      + QString::number(expected, 'g', 12).toStdString();
    }
    void text(const QString& path, const std::optional<QString>& expected)
    {
        if (failure)
            return;
        const auto found = m_values.constFind(path);
        if (!expected) {
            if (found != m_values.cend())
                failure = path.toStdString() + ": saved " + shortened(*found) + ", the document holds none";
            return;
        }
        if (found == m_values.cend() || *found != *expected)
            failure = path.toStdString() + ": saved "
                      + (found == m_values.cend() ? std::string("nothing") : shortened(*found))
                      + ", the document holds " + shortened(*expected);
    }
    bool has(const QString& path) const { return m_values.contains(path); }
    QString value(const QString& path) const { return m_values.value(path); }
    void fail(const std::string& what)
    {
        if (!failure)
            failure = what;
    }

private:
    QHash<QString, QString> m_values;
};

template <typename Colour>
void holdColour(Holder& h, const QString& at, const SharedOptional<Colour>& colour)
{
    if (!colour) {
        if (h.has(at + QLatin1String("/RedComponent")))
            h.fail(at.toStdString() + ": saved, the document holds none");
        return;
    }
    h.number(at + QLatin1String("/RedComponent"), colour->redComponent);
    h.number(at + QLatin1String("/GreenComponent"), colour->greenComponent);
    h.number(at + QLatin1String("/BlueComponent"), colour->blueComponent);
    h.number(at + QLatin1String("/AlphaComponent"), colour->alphaComponent);
}

// What tells one stored picture from another: its bytes, but for a PDF's
// creation date. Two conversions of one photo differ in nothing else, so a
// photo stored twice is seen as such even when its conversions were made in
// different seconds.
QByteArray pictureKey(const QByteArray& base64)
{
    QByteArray bytes = QByteArray::fromBase64(base64);
    if (!bytes.startsWith("%PDF"))
        return base64;
    static const QByteArray date("/CreationDate (");
    for (qsizetype at = bytes.indexOf(date); at >= 0; at = bytes.indexOf(date, at + 1)) {
        const qsizetype end = bytes.indexOf(')', at + date.size());
        if (end < 0)
            break;
        bytes.remove(at + date.size(), end - at - date.size());
    }
    return bytes;
}

} // namespace

std::optional<SavedPictures> savedPictures(const QByteArray& xml)
{
    const auto all = leaves(xml);
    if (!all)
        return std::nullopt;
    SavedPictures pictures;
    // A picture's parts, in the order written: its id, then its bytes.
    QString id;
    static const QRegularExpression embedded(QStringLiteral("\\?ResID=([^&?#/]+)"));
    for (const Leaf& leaf : *all) {
        const qsizetype data = leaf.path.indexOf(QLatin1String("/GraphicData/Data"));
        if (data >= 0 && leaf.path.endsWith(QLatin1String("/ResID"))) {
            id = leaf.text;
        } else if (data >= 0 && leaf.path.endsWith(QLatin1String("/DataBase64"))) {
            pictures.idsOf[pictureKey(leaf.text.toLatin1())] << id;
        } else if (leaf.path.contains(QLatin1String("/Site["))) {
            if (leaf.path.endsWith(QLatin1String("/PhotoUUID")) && !leaf.text.isEmpty())
                pictures.inUse.insert(leaf.text);
            for (auto match = embedded.globalMatch(leaf.text); match.hasNext();)
                pictures.inUse.insert(match.next().captured(1));
        }
    }
    return pictures;
}

SavedPictures documentPictures(const QMRFFile& file)
{
    SavedPictures pictures;
    for (const auto& entry : file.zedocument.resource.graphicData.entries)
        pictures.idsOf[pictureKey(entry.dataBase64.toLatin1())] << entry.resID;
    for (const auto& panel : file.zedocument.greetingCard.panels) {
        for (const auto& site : panel.sites) {
            for (const QString& id : SiteClipboard::pictureIDs(site))
                pictures.inUse.insert(id);
        }
    }
    return pictures;
}

QSet<QString> SavedPictures::ids() const
{
    QSet<QString> all;
    for (const QStringList& stored : idsOf)
        all.unite(QSet<QString>(stored.cbegin(), stored.cend()));
    return all;
}

QString picturesStoredAmiss(const SavedPictures& now, const SavedPictures& start, const SavedPictures& last)
{
    const QSet<QString> storedBefore = last.ids();
    for (auto it = now.idsOf.cbegin(); it != now.idsOf.cend(); ++it) {
        const qsizetype allowed = std::max<qsizetype>(1, start.idsOf.value(it.key()).size());
        if (it.value().size() > allowed)
            return QStringLiteral("a picture of %1 bytes is stored under %2 ids (%3), %4 when opened")
                .arg(it.key().size())
                .arg(it.value().size())
                .arg(it.value().join(QLatin1String(", ")))
                .arg(start.idsOf.value(it.key()).size());
        for (const QString& id : it.value()) {
            if (!storedBefore.contains(id) && !now.inUse.contains(id))
                return QStringLiteral("picture %1 is stored anew and no object draws it").arg(id);
        }
    }
    return {};
}

std::optional<std::string> savedDisagreement(const QByteArray& xml, const QMRFFile& file)
{
    const auto all = leaves(xml);
    if (!all)
        return std::string("the saved file is no well-formed XML");
    Holder h(*all);
    const auto& card = file.zedocument.greetingCard;
    // The body is named after the kind of project.
    QString body;
    for (const Leaf& leaf : *all) {
        if (leaf.path.endsWith(QLatin1String("/LayoutInch"))) {
            body = leaf.path.section(u'/', 0, -2);
            break;
        }
    }
    if (body.isEmpty())
        return std::string("the saved file holds no page layout");
    h.number(body + QLatin1String("/LayoutInch"), card.layoutInch);
    int savedPanels = 0;
    while (h.has(body + QStringLiteral("/Panel[%1]/LayoutWidth").arg(savedPanels + 1)))
        ++savedPanels;
    if (savedPanels != card.panels.size())
        h.fail(std::to_string(savedPanels) + " pages saved, the document has " + std::to_string(card.panels.size()));
    for (qsizetype p = 0; p < card.panels.size() && !h.failure; ++p) {
        const auto& panel = card.panels[p];
        const QString at = body + QStringLiteral("/Panel[%1]").arg(p + 1);
        h.number(at + QLatin1String("/LayoutWidth"), panel.layoutWidth);
        h.number(at + QLatin1String("/LayoutHeight"), panel.layoutHeight);
        h.number(at + QLatin1String("/SiteCount"), double(panel.sites.size()));
        if (h.has(at + QStringLiteral("/Site[%1]/Type").arg(panel.sites.size() + 1)))
            h.fail(at.toStdString() + ": more objects saved than the page has");
        for (qsizetype s = 0; s < panel.sites.size() && !h.failure; ++s) {
            const Site& site = panel.sites[s];
            const QString o = at + QStringLiteral("/Site[%1]").arg(s + 1);
            h.number(o + QLatin1String("/Type"), double(site.type));
            h.number(o + QLatin1String("/Status"), double(site.status));
            h.text(o + QLatin1String("/SiteUUID"), site.siteUUID);
            const auto& pl = site.placement;
            h.number(o + QLatin1String("/Placement/Length"), pl.length);
            h.number(o + QLatin1String("/Placement/Breadth"), pl.breadth);
            h.number(o + QLatin1String("/Placement/Pivot/x"), pl.pivot.x);
            h.number(o + QLatin1String("/Placement/Pivot/y"), pl.pivot.y);
            h.number(o + QLatin1String("/Placement/BaselineAngle"), pl.baselineAngle);
            h.number(o + QLatin1String("/Placement/Skew"), pl.skew);
            h.number(o + QLatin1String("/Placement/AngleRange"), pl.angleRange);
            h.number(o + QLatin1String("/Placement/Type"), double(pl.type));
            h.number(o + QLatin1String("/Crop/Left"), site.crop.left);
            h.number(o + QLatin1String("/Crop/Right"), site.crop.right);
            h.number(o + QLatin1String("/Crop/Top"), site.crop.top);
            h.number(o + QLatin1String("/Crop/Bottom"), site.crop.bottom);
            h.text(o + QLatin1String("/MiscGraphicFile"), site.miscGraphicFile);
            h.text(o + QLatin1String("/PhotoUUID"), site.photoUUID);
            h.text(o + QLatin1String("/PhotoPath"), site.photoPath);
            h.text(o + QLatin1String("/OriginalPath"), site.originalPath);
            if (site.photoPlacement) {
                h.number(o + QLatin1String("/PhotoPlacement/Delta/x"), site.photoPlacement->delta.x);
                h.number(o + QLatin1String("/PhotoPlacement/Delta/y"), site.photoPlacement->delta.y);
                h.number(o + QLatin1String("/PhotoPlacement/scale"), site.photoPlacement->scale);
                h.number(o + QLatin1String("/PhotoPlacement/rotate"), site.photoPlacement->rotate);
            } else if (h.has(o + QLatin1String("/PhotoPlacement/scale"))) {
                h.fail(o.toStdString() + "/PhotoPlacement: saved, the document holds none");
            }
            if (site.outlineThickness)
                h.number(o + QLatin1String("/OutlineThickness"), *site.outlineThickness);
            holdColour(h, o + QLatin1String("/FillColor"), site.fillColor);
            holdColour(h, o + QLatin1String("/OutlineColor"), site.outlineColor);
            if (site.keyedData && !h.failure) {
                const QByteArray archive = QByteArray::fromBase64(h.value(o + QLatin1String("/KeyedData")).toLatin1());
                for (const QString& line : site.keyedData->plainText().split(u'\n')) {
                    if (!archiveHolds(archive, line)) {
                        h.fail(o.toStdString() + "/KeyedData: the saved text lacks the line \""
                               + shortened(line) + "\"");
                        break;
                    }
                }
            }
        }
    }
    return h.failure;
}

} // namespace equivalence
