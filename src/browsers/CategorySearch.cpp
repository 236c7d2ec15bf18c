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
        Category texts{searchable(category.name), searchable(category.path), {}};
        texts.files.reserve(category.contentFiles.size());
        for (const ContentFile& file : category.contentFiles) {
            QStringList fileTexts{searchable(file.name), searchable(file.path)};
            if (file.searchText)
                fileTexts << searchable(*file.searchText);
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

bool holdsAll(const QString& text, const QStringList& words)
{
    for (const QString& word : words) {
        if (!text.contains(word))
            return false;
    }
    return true;
}

// A category's own words: its name and path.
QString ownText(const ContentCategory& category, const LoweredTexts::Category* texts)
{
    if (texts)
        return texts->name + QLatin1Char('\n') + texts->path;
    return searchable(category.name) + QLatin1Char('\n') + searchable(category.path);
}

bool holdsAny(const QString& text, const QStringList& words)
{
    for (const QString& word : words) {
        if (text.contains(word))
            return true;
    }
    return false;
}

// A file holds the words when its name, path and search text hold one of
// them and, with its category's and the categories' above it, every one:
// "birthday card" finds a card whose text says "Happy Birthday!" in
// "Cards", while "birthday" alone does not bring every file below
// "Birthday" along.
bool matchesThroughFiles(const ContentCategory& category, const QStringList& words, const QString& chain,
                         const LoweredTexts::Category* texts)
{
    const auto holds = [&](const QString& fileText) {
        return holdsAny(fileText, words) && holdsAll(fileText + QLatin1Char('\n') + chain, words);
    };
    if (texts && texts->files.size() == category.contentFiles.size()) {
        for (const QStringList& file : texts->files) {
            if (holds(file.join(QLatin1Char('\n'))))
                return true;
        }
        return false;
    }
    for (const ContentFile& file : category.contentFiles) {
        QString text = searchable(file.name) + QLatin1Char('\n') + searchable(file.path);
        if (file.searchText)
            text += QLatin1Char('\n') + searchable(*file.searchText);
        if (holds(text))
            return true;
    }
    return false;
}

// `inherited`: the names and paths of the categories above.
std::optional<ContentCategory> filterByWords(const ContentCategory& category, const QStringList& words,
                                             const QString& inherited, QSet<QUuid>& expand,
                                             const LoweredTexts* texts, QList<QUuid>* matched = nullptr)
{
    const LoweredTexts::Category* own = texts ? texts->find(category.id) : nullptr;
    const QString itself = ownText(category, own);
    const QString chain = inherited + QLatin1Char('\n') + itself;
    const bool matches = (holdsAny(itself, words) && holdsAll(chain, words))
                         || matchesThroughFiles(category, words, chain, own);
    if (matches && matched)
        matched->append(category.id);
    QList<ContentCategory> kept;
    for (const ContentCategory& child : category.children) {
        if (auto narrowed = filterByWords(child, words, chain, expand, texts, matched))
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

} // namespace

QString searchable(const QString& text)
{
    QString out = lowered(text);
    // Hyphens and dashes join words ("Quarter-Fold"): they count as blanks,
    // as every other white space does.
    for (QChar& c : out) {
        if (c == QLatin1Char('_') || c.category() == QChar::Punctuation_Dash || c.isSpace())
            c = QLatin1Char(' ');
    }
    return out;
}

QStringList searchWords(const QString& text)
{
    return searchable(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

std::optional<ContentCategory> filterCategory(const ContentCategory& category, const QString& query,
                                              QSet<QUuid>& expand, const LoweredTexts* texts)
{
    return filterByWords(category, searchWords(query), QString(), expand, texts);
}

Filtered filteredCategories(const QList<ContentCategory>& categories, const QString& searchText,
                            const LoweredTexts* texts)
{
    const QStringList words = searchWords(searchText);
    // No word (nothing, or blanks alone) narrows nothing.
    if (words.isEmpty())
        return {categories, {}, {}};
    Filtered result;
    for (const ContentCategory& category : categories) {
        if (auto narrowed = filterByWords(category, words, QString(), result.expanded, texts, &result.matched))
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
