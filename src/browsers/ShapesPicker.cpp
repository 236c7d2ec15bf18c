/*
 * Maps a kind of picker to its category and site type, lists and searches the items of that
 * category, and starts the insertion of one. findCategory() yields the category that gridItems()
 * then flattens into sorted items; itemNamed() searches that same list, and insert() takes one
 * item from it to the helper. Nothing is kept between calls, so each call to gridItems() or
 * itemNamed() collects and sorts afresh.
 */
#include "browsers/ShapesPicker.h"

#include "library/DataHelper.h"
#include "library/ThumbnailKeys.h"
#include "platform/SharedWorkers.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace ShapesPicker {

QString categoryName(Kind kind)
{
    return kind == Kind::frames ? QStringLiteral("_Photo Frames") : QStringLiteral("Basic Shapes");
}

SiteType siteType(Kind kind)
{
    return kind == Kind::frames ? SiteType::frame : SiteType::shape;
}

std::optional<Kind> kindFromName(const QString& name)
{
    if (name == QLatin1String("shapes"))
        return Kind::shapes;
    if (name == QLatin1String("frames"))
        return Kind::frames;
    return std::nullopt;
}

std::variant<ContentCategory, QString> findCategory(const QList<ContentCategory>& roots, Kind kind)
{
    const QString name = categoryName(kind);
    if (!roots.isEmpty()) {
        // Only the first root's direct children are compared. With no roots at all the result is
        // the same "not found" text as for a missing name.
        for (const ContentCategory& child : roots.first().children) {
            if (child.name == name)
                return child;
        }
    }
    return QStringLiteral("Category '%1' not found").arg(name);
}

QString loadFailureLine(const QString& reason)
{
    return QStringLiteral("❌ Error loading content: ") + reason;
}

bool matchesSearch(const ThumbnailItem& item, const QString& text)
{
    if (text.isEmpty())
        return true;
    return item.contentFile.name.contains(text, Qt::CaseInsensitive)
           || item.contentFile.path.contains(text, Qt::CaseInsensitive);
}

QList<ThumbnailItem> gridItems(const ContentCategory& category)
{
    // As the grid's manager lists them: litter left out, sorted by name.
    QList<ThumbnailItem> items;
    for (auto& [file, path] : ThumbnailKeys::collectItems(category, category.path)) {
        // The name is tested while the file is still in the pair; the moves below leave both parts
        // of the pair in an unspecified state.
        if (ThumbnailKeys::isSystemLitter(file.name))
            continue;
        ThumbnailItem item;
        item.contentFile = std::move(file);
        item.relativeCategoryPath = std::move(path);
        items.append(std::move(item));
    }
    ThumbnailKeys::sortThumbnails(items);
    return items;
}

std::optional<ThumbnailItem> itemNamed(const ContentCategory& category, const QString& name)
{
    // When files in different subcategories share a name, the first in the grid's order is
    // returned. The comparison is exact, unlike the search.
    for (const ThumbnailItem& item : gridItems(category)) {
        if (item.contentFile.name == name)
            return item;
    }
    return std::nullopt;
}

// The task copies the item's path and file, so the item may go once this returns, but it holds the
// helper by reference: the helper must outlive the task. A null pool means the shared workers. The
// helper returns a future of its own, and unwrap() joins the two, so the caller sees one future
// with the helper's result or exception.
QFuture<std::optional<QString>> insert(DataHelper& helper, const ThumbnailItem& item, SiteType siteType,
                                       bool skipNotification, QThreadPool* pool)
{
    // The helper looks at the disk before it asks the server: not on the
    // caller's (the interface's) thread. Its own answer comes back by future.
    return QtConcurrent::run(pool ? pool : &SharedWorkers::pool(),
                             [&helper, path = item.relativeCategoryPath, file = item.contentFile, siteType,
                              skipNotification] {
                                 return helper.insertContentFile(path, ContentType::graphics, file, siteType,
                                                                 skipNotification);
                             })
        .unwrap();
}

} // namespace ShapesPicker
