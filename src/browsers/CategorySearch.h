#pragma once

#include "library/ContentCategory.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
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
        // As searchable() gives them.
        QString name;
        QString path;
        // Per file, in order: name, path and (when it has them) search text
        // and kind text.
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
// `text` as the search compares it: lower-cased, without accents and
// apostrophes (of either kind), hyphens and dashes blanks.
QString searchable(const QString& text);
// The words of a search text, as compared: "Quarter-fold  CARD" gives
// "quarter", "fold", "card".
QStringList searchWords(const QString& text);

// Whether `text` (as searchable() gives it) holds `word` (one of
// searchWords()) as a user means it: the word itself; its singular for a
// plural ("stars" finds "Star", "puppies" "Puppy"); and, in a word of five
// letters or more, the word with one letter wrong, missing, extra or two
// letters swapped ("ballons" finds "Balloons"). Every search of the
// browsers, the graphics picker and the tool compares words through it.
bool holdsWord(const QString& text, const QString& word);

// Depth first, pre-order: the first category with `id` anywhere in the forest.
std::optional<ContentCategory> findCategory(const QUuid& id, const QList<ContentCategory>& categories);
// The category whose path is `path`, depth first; null when there is none.
const ContentCategory* findCategoryByPath(const QList<ContentCategory>& categories, const QString& path);

// The ids from a top-level category down to the one with `id`, after `prefix`.
std::optional<QList<QUuid>> pathToCategory(const QUuid& id, const QList<ContentCategory>& categories,
                                           const QList<QUuid>& prefix = {});

// `category` narrowed to what matches every word of `query`, in any order,
// case and hyphens aside, or none. A category matches when its name or path
// holds one of the words and, with the names and paths of the categories
// above it, every one; or when one of its files does so (name, path, search
// text, with its category's and those above). A category that matches by its
// own name keeps all its files, one kept through its files keeps only those
// that match; each keeps only its kept children;
// its id goes into `expand`. `texts`, when given, supplies the lower-cased texts of
// the categories it knows.
std::optional<ContentCategory> filterCategory(const ContentCategory& category, const QString& query,
                                              QSet<QUuid>& expand, const LoweredTexts* texts = nullptr);

// The categories as a browser shows them: without the files of system
// litter and of the designs `isHeldBack` names by their id (those known to
// bend their text, or that could not be used), and without the categories
// that held nothing else (never listed empty). Whatever lists or searches a
// catalogue as the browsers do starts from this.
QList<ContentCategory> withoutHeldBack(QList<ContentCategory> categories,
                                       const std::function<bool(const QString& designID)>& isHeldBack);

struct Filtered {
    QList<ContentCategory> categories;
    QSet<QUuid> expanded;
    // The categories that match by themselves or their files (not only
    // through a child), depth first, in order.
    QList<QUuid> matched;
};

// The top-level categories narrowed by the words of `searchText`. A text
// without words gives the list unchanged and no ids.
Filtered filteredCategories(const QList<ContentCategory>& categories, const QString& searchText,
                            const LoweredTexts* texts = nullptr);

} // namespace CategorySearch
