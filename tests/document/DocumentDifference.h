/*
 * Walks two documents side by side and reports the first field in which they differ, so that a
 * failed comparison in a test names the place. firstDifference goes through the fields in a fixed
 * order and hands each pair to a Walker, which keeps the first mismatch and passes over everything
 * after it. The overloads of shown turn values into short readable text for the report. At the end
 * the documents' own hasSameContent is asked as well, for differences the walk did not meet.
 */
#pragma once

#include "document/QMRFFile.h"
#include "document/QMRFValueText.h"

#include <QString>
#include <QStringList>

// Where two documents first differ, as a field path with both values
// ("greetingCard.panels[1].sites[0].placement.skew: 0.5 / 0.25"); empty when
// they have the same content. Failing round trips say what broke.
namespace documentdifference {

inline QString shown(const QString& s)
{
    QString out;
    for (QChar c : (s.size() > 60 ? s.left(60) : s)) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    // A shortened string is followed by its full length: one of 100 characters ends with … and
    // (100).
    return QLatin1Char('"') + out + (s.size() > 60 ? QStringLiteral("…\" (%1)").arg(s.size()) : QStringLiteral("\""));
}
inline QString shown(double v) { return QString::fromLatin1(QMRFValueText::formatDouble(v)); }
inline QString shown(qint64 v) { return QString::number(v); }
inline QString shown(int v) { return QString::number(v); }
// Going through the string overload keeps embedded data, which can be very long, down to 60
// characters.
inline QString shown(const Base64Text& v) { return shown(v.toString()); }
// Formatting is not shown beyond the number of runs, so two texts that differ in a font size alone
// can read the same on both sides of the report; the path still says where they differ.
inline QString shown(const RichText& v) { return shown(v.plainText()) + QStringLiteral(" in %1 runs").arg(v.runs().size()); }
// Takes the types that have no overload of their own. As an exact match it also wins over a
// conversion, so a bool is shown as (value) and not as a number.
template <typename T>
QString shown(const T&)
{
    return QStringLiteral("(value)");
}
// Chosen over the general template because it is the more specialised of the two. It calls shown
// on the content, and for built-in types that call finds just the overloads declared above it, so
// theirs must come first.
template <typename T>
QString shown(const std::optional<T>& v)
{
    return v ? shown(*v) : QStringLiteral("none");
}
template <typename T>
QString shown(const SharedOptional<T>& v)
{
    return v ? shown(*v) : QStringLiteral("none");
}

// Holds the result of one walk. Callers need no check between fields: once a difference is
// recorded, later calls leave it as it is, so the order of the calls decides which one is
// reported.
class Walker {
public:
    QString difference;

    // Both values must have the same type, as T is deduced from each of them.
    template <typename T>
    void field(const QString& path, const T& a, const T& b)
    {
        if (difference.isEmpty() && !same(a, b))
            difference = path + QStringLiteral(": ") + shown(a) + QStringLiteral(" / ") + shown(b);
    }

private:
    // Used for types other than the two below; for those the plain functions are preferred to the
    // template.
    template <typename T>
    static bool same(const T& a, const T& b)
    {
        return a == b;
    }
    // Doubles compare by value, so -0.0 and 0.0 are alike; NaN equals NaN.
    static bool same(const double& a, const double& b) { return a == b || (a != a && b != b); }
    // std::optional's own comparison would use == on the doubles and find two NaNs different. Two
    // empty values are equal, an empty one and 0.5 are not, and two filled ones are compared by
    // the rule for doubles.
    static bool same(const std::optional<double>& a, const std::optional<double>& b)
    {
        return a.has_value() == b.has_value() && (!a || same(*a, *b));
    }
};

// Compares the components one at a time, so that the report names the one that differs instead of
// showing a whole colour as (value).
template <typename Colour>
void colour(Walker& w, const QString& path, const SharedOptional<Colour>& a, const SharedOptional<Colour>& b)
{
    // Presence is compared as 1 or 0: a colour that just the first document has is reported as 1 /
    // 0.
    w.field(path, a.has_value() ? 1 : 0, b.has_value() ? 1 : 0);
    // Nothing is lost by returning here: if just one is missing, that has been noted above, and if
    // both are, there is nothing to compare.
    if (!a || !b)
        return;
    w.field(path + QStringLiteral(".red"), a->redComponent, b->redComponent);
    w.field(path + QStringLiteral(".green"), a->greenComponent, b->greenComponent);
    w.field(path + QStringLiteral(".blue"), a->blueComponent, b->blueComponent);
    w.field(path + QStringLiteral(".alpha"), a->alphaComponent, b->alphaComponent);
}

// Goes through the document's own fields first, then its resources, then the card with its panels
// and sites. The paths of the card's fields begin at the field itself, as in
// panels[1].sites[0].placement.skew.
inline QString firstDifference(const QMRFFile& x, const QMRFFile& y)
{
    Walker w;
    const auto& a = x.zedocument;
    const auto& b = y.zedocument;
    w.field(QStringLiteral("xmlns"), a.xmlns, b.xmlns);
    w.field(QStringLiteral("version"), a.version, b.version);
    // The raw value is compared because the model type itself has no overload of shown and would
    // be reported as (value).
    w.field(QStringLiteral("modelType"), ModelTypes::rawValue(a.modelType), ModelTypes::rawValue(b.modelType));
    w.field(QStringLiteral("exProps.key"), a.exProps.dict.key, b.exProps.dict.key);
    w.field(QStringLiteral("exProps.string"), a.exProps.dict.string, b.exProps.dict.string);

    const auto& ra = a.resource;
    const auto& rb = b.resource;
    // Sizes are compared before the items. With 3 and 2 thumbnails, 3 / 2 is recorded here; the
    // loop still runs over the two that both have, but can no longer change the result.
    w.field(QStringLiteral("resource.thumbnails.size"), int(ra.thumbnails.size()), int(rb.thumbnails.size()));
    for (qsizetype i = 0; i < std::min(ra.thumbnails.size(), rb.thumbnails.size()); ++i) {
        const QString at = QStringLiteral("resource.thumbnails[%1].").arg(i);
        w.field(at + QStringLiteral("id"), ra.thumbnails[i].id, rb.thumbnails[i].id);
        w.field(at + QStringLiteral("image.id"), ra.thumbnails[i].image.id, rb.thumbnails[i].image.id);
        w.field(at + QStringLiteral("image.text"), ra.thumbnails[i].image.text, rb.thumbnails[i].image.text);
    }
    w.field(QStringLiteral("resource.layoutThumbnail"), ra.layoutThumbnail.has_value() ? 1 : 0,
            rb.layoutThumbnail.has_value() ? 1 : 0);
    // Both must be there before either is read; a layout thumbnail in one document alone has been
    // recorded just above.
    if (ra.layoutThumbnail && rb.layoutThumbnail) {
        const auto& la = *ra.layoutThumbnail;
        const auto& lb = *rb.layoutThumbnail;
        w.field(QStringLiteral("resource.layoutThumbnail.thumbnailCount"), la.thumbnailCount, lb.thumbnailCount);
        w.field(QStringLiteral("resource.layoutThumbnail.data.size"), int(la.data.size()), int(lb.data.size()));
        for (qsizetype i = 0; i < std::min(la.data.size(), lb.data.size()); ++i) {
            const QString at = QStringLiteral("resource.layoutThumbnail.data[%1].").arg(i);
            w.field(at + QStringLiteral("id"), la.data[i].id, lb.data[i].id);
            w.field(at + QStringLiteral("size"), la.data[i].size, lb.data[i].size);
            w.field(at + QStringLiteral("dataBase64"), la.data[i].dataBase64, lb.data[i].dataBase64);
        }
    }
    const auto& ga = ra.graphicData;
    const auto& gb = rb.graphicData;
    // The stated count and the real number of entries are separate fields that need not agree, so
    // each is compared. The same goes for the panels and the sites.
    w.field(QStringLiteral("resource.graphicData.dataCount"), ga.dataCount, gb.dataCount);
    w.field(QStringLiteral("resource.graphicData.entries.size"), int(ga.entries.size()), int(gb.entries.size()));
    for (qsizetype i = 0; i < std::min(ga.entries.size(), gb.entries.size()); ++i) {
        const QString at = QStringLiteral("resource.graphicData.entries[%1].").arg(i);
        w.field(at + QStringLiteral("resID"), ga.entries[i].resID, gb.entries[i].resID);
        w.field(at + QStringLiteral("category"), ga.entries[i].category, gb.entries[i].category);
        w.field(at + QStringLiteral("dataBase64"), ga.entries[i].dataBase64, gb.entries[i].dataBase64);
        w.field(at + QStringLiteral("path"), ga.entries[i].path, gb.entries[i].path);
    }

    const auto& ca = a.greetingCard;
    const auto& cb = b.greetingCard;
    w.field(QStringLiteral("projectType"), ProjectTypes::rawValue(ca.projectType), ProjectTypes::rawValue(cb.projectType));
    w.field(QStringLiteral("cardType"), CardTypes::rawValue(ca.cardType), CardTypes::rawValue(cb.cardType));
    w.field(QStringLiteral("layoutInch"), ca.layoutInch, cb.layoutInch);
    w.field(QStringLiteral("dpi"), ca.dpi, cb.dpi);
    w.field(QStringLiteral("printFlags"), ca.printFlags, cb.printFlags);
    w.field(QStringLiteral("panelCount"), ca.panelCount, cb.panelCount);
    w.field(QStringLiteral("panels.size"), int(ca.panels.size()), int(cb.panels.size()));
    // The smaller of the two sizes is the bound, so neither list is read past its end when they
    // differ.
    for (qsizetype p = 0; p < std::min(ca.panels.size(), cb.panels.size()); ++p) {
        const auto& pa = ca.panels[p];
        const auto& pb = cb.panels[p];
        const QString panel = QStringLiteral("panels[%1].").arg(p);
        w.field(panel + QStringLiteral("layoutWidth"), pa.layoutWidth, pb.layoutWidth);
        w.field(panel + QStringLiteral("layoutHeight"), pa.layoutHeight, pb.layoutHeight);
        w.field(panel + QStringLiteral("siteCount"), pa.siteCount, pb.siteCount);
        w.field(panel + QStringLiteral("sites.size"), int(pa.sites.size()), int(pb.sites.size()));
        for (qsizetype s = 0; s < std::min(pa.sites.size(), pb.sites.size()); ++s) {
            const auto& sa = pa.sites[s];
            const auto& sb = pb.sites[s];
            // Built on the panel's prefix, giving paths such as panels[0].sites[2].crop.left.
            const QString at = panel + QStringLiteral("sites[%1].").arg(s);
            w.field(at + QStringLiteral("type"), sa.type, sb.type);
            w.field(at + QStringLiteral("status"), sa.status, sb.status);
            w.field(at + QStringLiteral("placement.length"), sa.placement.length, sb.placement.length);
            w.field(at + QStringLiteral("placement.breadth"), sa.placement.breadth, sb.placement.breadth);
            w.field(at + QStringLiteral("placement.pivot.x"), sa.placement.pivot.x, sb.placement.pivot.x);
            w.field(at + QStringLiteral("placement.pivot.y"), sa.placement.pivot.y, sb.placement.pivot.y);
            w.field(at + QStringLiteral("placement.baselineAngle"), sa.placement.baselineAngle, sb.placement.baselineAngle);
            w.field(at + QStringLiteral("placement.skew"), sa.placement.skew, sb.placement.skew);
            w.field(at + QStringLiteral("placement.angleRange"), sa.placement.angleRange, sb.placement.angleRange);
            w.field(at + QStringLiteral("placement.type"), sa.placement.type, sb.placement.type);
            w.field(at + QStringLiteral("placement.stretch"), sa.placement.stretch, sb.placement.stretch);
            w.field(at + QStringLiteral("crop.left"), sa.crop.left, sb.crop.left);
            w.field(at + QStringLiteral("crop.right"), sa.crop.right, sb.crop.right);
            w.field(at + QStringLiteral("crop.top"), sa.crop.top, sb.crop.top);
            w.field(at + QStringLiteral("crop.bottom"), sa.crop.bottom, sb.crop.bottom);
            w.field(at + QStringLiteral("alignment"), sa.alignment, sb.alignment);
            w.field(at + QStringLiteral("category"), sa.category, sb.category);
            w.field(at + QStringLiteral("miscGraphicName"), sa.miscGraphicName, sb.miscGraphicName);
            w.field(at + QStringLiteral("miscGraphicFile"), sa.miscGraphicFile, sb.miscGraphicFile);
            w.field(at + QStringLiteral("userGraphicFlag"), sa.userGraphicFlag, sb.userGraphicFlag);
            w.field(at + QStringLiteral("graphicCrc"), sa.graphicCrc, sb.graphicCrc);
            w.field(at + QStringLiteral("siteUUID"), sa.siteUUID, sb.siteUUID);
            w.field(at + QStringLiteral("originalPath"), sa.originalPath, sb.originalPath);
            w.field(at + QStringLiteral("refType"), sa.refType, sb.refType);
            // The text is compared as a whole with its formatting, while the report shows its
            // beginning: a difference after the 60th character gives two values that look alike.
            w.field(at + QStringLiteral("keyedData"), sa.keyedData, sb.keyedData);
            w.field(at + QStringLiteral("photoPath"), sa.photoPath, sb.photoPath);
            w.field(at + QStringLiteral("photoOriginalPath"), sa.photoOriginalPath, sb.photoOriginalPath);
            w.field(at + QStringLiteral("photoUUID"), sa.photoUUID, sb.photoUUID);
            w.field(at + QStringLiteral("photoCrc"), sa.photoCrc, sb.photoCrc);
            // As with the colours, presence comes first, so the placement's own fields are read
            // just when both sites have one.
            w.field(at + QStringLiteral("photoPlacement"), sa.photoPlacement.has_value() ? 1 : 0,
                    sb.photoPlacement.has_value() ? 1 : 0);
            if (sa.photoPlacement && sb.photoPlacement) {
                w.field(at + QStringLiteral("photoPlacement.delta.x"), sa.photoPlacement->delta.x, sb.photoPlacement->delta.x);
                w.field(at + QStringLiteral("photoPlacement.delta.y"), sa.photoPlacement->delta.y, sb.photoPlacement->delta.y);
                w.field(at + QStringLiteral("photoPlacement.scale"), sa.photoPlacement->scale, sb.photoPlacement->scale);
                w.field(at + QStringLiteral("photoPlacement.rotate"), sa.photoPlacement->rotate, sb.photoPlacement->rotate);
            }
            w.field(at + QStringLiteral("outlineThickness"), sa.outlineThickness, sb.outlineThickness);
            colour(w, at + QStringLiteral("fillColor"), sa.fillColor, sb.fillColor);
            colour(w, at + QStringLiteral("outlineColor"), sa.outlineColor, sb.outlineColor);
        }
    }
    // A field added to the documents but not to this walk still shows up here, without its name,
    // as long as hasSameContent takes it into account. An empty result therefore means that both
    // comparisons found nothing.
    if (w.difference.isEmpty() && !x.hasSameContent(y))
        w.difference = QStringLiteral("(a field the walk does not name)");
    return w.difference;
}

} // namespace documentdifference
