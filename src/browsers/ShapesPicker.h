#pragma once

#include "document/QMRFFile.h"
#include "library/ContentCategory.h"
#include "library/ContentType.h"
#include "library/ThumbnailItem.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

class DataHelper;
class QThreadPool;

// What the shapes and frames pickers share with the tool that stands for
// them: the category each kind shows, how it is found in the Graphics
// catalogue, the search over its items and the insertion of one item.
// No widgets; any thread unless said.
namespace ShapesPicker {

using SiteType = QMRFFile::GreetingCard::Panel::Site::SiteType;

enum class Kind { shapes, frames };

// "Basic Shapes" or "_Photo Frames".
QString categoryName(Kind kind);
// The site type every insertion of the kind carries: shape or frame.
SiteType siteType(Kind kind);
// "shapes" or "frames", as the tool names them; none for another word.
std::optional<Kind> kindFromName(const QString& name);

// The direct child of the catalogue's root (the first top-level category)
// named exactly as the kind's category, letter case included; deeper
// categories and the other top-level ones are not looked at. Otherwise the
// text "Category 'NAME' not found".
std::variant<ContentCategory, QString> findCategory(const QList<ContentCategory>& roots, Kind kind);

// The log line of a failed load: "❌ Error loading content: " and the reason.
QString loadFailureLine(const QString& reason);

// The search: an empty text passes every item; otherwise the items whose file
// name or path contains the text, ignoring case.
bool matchesSearch(const ThumbnailItem& item, const QString& text);

// The items a grid of `category` lists, in its order, without images: every
// file of the category and its subcategories, each with the path of the
// category that holds it.
QList<ThumbnailItem> gridItems(const ContentCategory& category);

// The item found by file name among gridItems(); none when absent.
std::optional<ThumbnailItem> itemNamed(const ContentCategory& category, const QString& name);

// Starts DataHelper::insertContentFile for the item (its own category path,
// Graphics, the kind's site type) on `pool` and returns at once; the
// library file's path, none without one, or the helper's failure.
QFuture<std::optional<QString>> insert(DataHelper& helper, const ThumbnailItem& item, SiteType siteType,
                                       bool skipNotification, QThreadPool* pool);

} // namespace ShapesPicker
