#pragma once

#include "library/ContentCategory.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// The operations a browser's sidebar needs on a catalogue's category tree:
// finding a category by id, the chain of ids that leads to it, and narrowing
// the tree to what matches a search text together with the ids that must
// show expanded while the search is active. Pure functions over values.
namespace CategorySearch {

// The lower-cased texts a search compares, made once per catalogue load so
// that a keystroke does not lower-case the whole catalogue again.
class LoweredTexts {
public:
    LoweredTexts() = default;
    explicit LoweredTexts(const QList<ContentCategory>& categories);

    struct Category {
        QString name;
        QString path;
        // Per file, in order: name, path and (when it has one) search text.
        QList<QStringList> files;
    };
    const Category* find(const QUuid& id) const;
    qsizetype size() const { return m_categories.size(); }

private:
    void add(const QList<ContentCategory>& categories);
    QHash<QUuid, Category> m_categories;
};

// Full Unicode lower-case mapping, as the search compares.
QString lowered(const QString& text);

// Depth first, pre-order: the first category with `id` anywhere in the forest.
std::optional<ContentCategory> findCategory(const QUuid& id, const QList<ContentCategory>& categories);
// The category whose path is `path`, depth first; null when there is none.
const ContentCategory* findCategoryByPath(const QList<ContentCategory>& categories, const QString& path);

// The ids from a top-level category down to the one with `id`, after `prefix`.
std::optional<QList<QUuid>> pathToCategory(const QUuid& id, const QList<ContentCategory>& categories,
                                           const QList<QUuid>& prefix = {});

// `category` narrowed to what matches `query` (already lower case), or none.
// A kept category keeps all its own files and only its kept children; its id
// goes into `expand`. `texts`, when given, supplies the lower-cased texts of
// the categories it knows.
std::optional<ContentCategory> filterCategory(const ContentCategory& category, const QString& query,
                                              QSet<QUuid>& expand, const LoweredTexts* texts = nullptr);

struct Filtered {
    QList<ContentCategory> categories;
    QSet<QUuid> expanded;
};

// The top-level categories narrowed by `searchText` (not trimmed: blanks are
// searched as they stand). An empty text gives the list unchanged and no ids.
Filtered filteredCategories(const QList<ContentCategory>& categories, const QString& searchText,
                            const LoweredTexts* texts = nullptr);

} // namespace CategorySearch
