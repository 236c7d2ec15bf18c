#include "browsers/CategorySearch.h"

namespace CategorySearch {

QString lowered(const QString& text)
{
    // QString::toLower applies the special casings too (full mapping).
    return text.toLower();
}

LoweredTexts::LoweredTexts(const QList<ContentCategory>& categories)
{
    add(categories);
}

void LoweredTexts::add(const QList<ContentCategory>& categories)
{
    for (const ContentCategory& category : categories) {
        Category texts{lowered(category.name), lowered(category.path), {}};
        texts.files.reserve(category.contentFiles.size());
        for (const ContentFile& file : category.contentFiles) {
            QStringList fileTexts{lowered(file.name), lowered(file.path)};
            if (file.searchText)
                fileTexts << lowered(*file.searchText);
            texts.files << fileTexts;
        }
        m_categories.insert(category.id, std::move(texts));
        add(category.children);
    }
}

const LoweredTexts::Category* LoweredTexts::find(const QUuid& id) const
{
    auto it = m_categories.constFind(id);
    return it == m_categories.cend() ? nullptr : &*it;
}

std::optional<ContentCategory> findCategory(const QUuid& id, const QList<ContentCategory>& categories)
{
    for (const ContentCategory& category : categories) {
        if (category.id == id)
            return category;
        if (auto found = findCategory(id, category.children))
            return found;
    }
    return std::nullopt;
}

std::optional<QList<QUuid>> pathToCategory(const QUuid& id, const QList<ContentCategory>& categories,
                                           const QList<QUuid>& prefix)
{
    for (const ContentCategory& category : categories) {
        QList<QUuid> path = prefix;
        path << category.id;
        if (category.id == id)
            return path;
        if (auto found = pathToCategory(id, category.children, path))
            return found;
    }
    return std::nullopt;
}

namespace {

bool matchesItself(const ContentCategory& category, const QString& query, const LoweredTexts::Category* texts)
{
    if (texts)
        return texts->name.contains(query) || texts->path.contains(query);
    return lowered(category.name).contains(query) || lowered(category.path).contains(query);
}

bool matchesThroughFiles(const ContentCategory& category, const QString& query,
                         const LoweredTexts::Category* texts)
{
    if (texts && texts->files.size() == category.contentFiles.size()) {
        for (const QStringList& file : texts->files) {
            for (const QString& text : file) {
                if (text.contains(query))
                    return true;
            }
        }
        return false;
    }
    for (const ContentFile& file : category.contentFiles) {
        if (lowered(file.name).contains(query) || lowered(file.path).contains(query)
            || (file.searchText && lowered(*file.searchText).contains(query)))
            return true;
    }
    return false;
}

} // namespace

std::optional<ContentCategory> filterCategory(const ContentCategory& category, const QString& query,
                                              QSet<QUuid>& expand, const LoweredTexts* texts)
{
    const LoweredTexts::Category* own = texts ? texts->find(category.id) : nullptr;
    const bool matches = matchesItself(category, query, own) || matchesThroughFiles(category, query, own);
    QList<ContentCategory> kept;
    for (const ContentCategory& child : category.children) {
        if (auto narrowed = filterCategory(child, query, expand, texts))
            kept << std::move(*narrowed);
    }
    if (!matches && kept.isEmpty())
        return std::nullopt;
    ContentCategory copy;
    copy.id = category.id;
    copy.name = category.name;
    copy.path = category.path;
    copy.contentFiles = category.contentFiles;
    copy.xmlOrderIndex = category.xmlOrderIndex;
    copy.children = std::move(kept);
    expand.insert(category.id);
    return copy;
}

Filtered filteredCategories(const QList<ContentCategory>& categories, const QString& searchText,
                            const LoweredTexts* texts)
{
    if (searchText.isEmpty())
        return {categories, {}};
    const QString query = lowered(searchText);
    Filtered result;
    for (const ContentCategory& category : categories) {
        if (auto narrowed = filterCategory(category, query, result.expanded, texts))
            result.categories << std::move(*narrowed);
    }
    return result;
}

const ContentCategory* findCategoryByPath(const QList<ContentCategory>& categories, const QString& path)
{
    for (const ContentCategory& category : categories) {
        if (category.path == path)
            return &category;
        if (const ContentCategory* found = findCategoryByPath(category.children, path))
            return found;
    }
    return nullptr;
}

} // namespace CategorySearch
