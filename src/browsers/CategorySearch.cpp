#include "browsers/CategorySearch.h"

#include "library/ThumbnailKeys.h"

#include <QStringView>

#include <algorithm>
#include <utility>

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
            if (file.kindText)
                fileTexts << searchable(*file.kindText);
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
        if (!holdsWord(text, word))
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
        if (holdsWord(text, word))
            return true;
    }
    return false;
}

// A file holds the words when its name, path and search text hold one of
// them and, with its category's and the categories' above it, every one:
// "birthday card" finds a card whose text says "Happy Birthday!" in
// "Cards", while "birthday" alone does not bring every file below
// "Birthday" along. One answer per file of the category, in order.
QList<bool> matchingFiles(const ContentCategory& category, const QStringList& words, const QString& chain,
                          const LoweredTexts::Category* texts)
{
    const auto holds = [&](const QString& fileText) {
        return holdsAny(fileText, words) && holdsAll(fileText + QLatin1Char('\n') + chain, words);
    };
    QList<bool> held;
    held.reserve(category.contentFiles.size());
    if (texts && texts->files.size() == category.contentFiles.size()) {
        for (const QStringList& file : texts->files)
            held << holds(file.join(QLatin1Char('\n')));
        return held;
    }
    for (const ContentFile& file : category.contentFiles) {
        QString text = searchable(file.name) + QLatin1Char('\n') + searchable(file.path);
        if (file.searchText)
            text += QLatin1Char('\n') + searchable(*file.searchText);
        if (file.kindText)
            text += QLatin1Char('\n') + searchable(*file.kindText);
        held << holds(text);
    }
    return held;
}

// `inherited`: the names and paths of the categories above.
std::optional<ContentCategory> filterByWords(const ContentCategory& category, const QStringList& words,
                                             const QString& inherited, QSet<QUuid>& expand,
                                             const LoweredTexts* texts, QList<QUuid>* matched = nullptr)
{
    const LoweredTexts::Category* own = texts ? texts->find(category.id) : nullptr;
    const QString itself = ownText(category, own);
    const QString chain = inherited + QLatin1Char('\n') + itself;
    // A category whose own name matches keeps all its designs; one found
    // through its designs keeps those that match, and counts them.
    const bool matchesItself = holdsAny(itself, words) && holdsAll(chain, words);
    QList<ContentFile> files;
    if (matchesItself) {
        files = category.contentFiles;
    } else {
        const QList<bool> held = matchingFiles(category, words, chain, own);
        for (qsizetype i = 0; i < category.contentFiles.size(); ++i) {
            if (held[i])
                files << category.contentFiles[i];
        }
    }
    const bool matches = matchesItself || !files.isEmpty();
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
    copy.contentFiles = std::move(files);
    copy.xmlOrderIndex = category.xmlOrderIndex;
    copy.children = std::move(kept);
    expand.insert(category.id);
    return copy;
}

} // namespace

namespace {

// The singulars a plural may stand for: "hearts" "heart", "boxes" "box",
// "puppies" "puppy"; none for a word of three letters or fewer.
QStringList singularsOf(const QString& word)
{
    QStringList singulars;
    if (word.size() <= 3 || !word.endsWith(QLatin1Char('s')) || word.endsWith(QLatin1String("ss")))
        return singulars;
    if (word.endsWith(QLatin1String("ies")) && word.size() > 4)
        singulars << word.left(word.size() - 3) + QLatin1Char('y');
    if (word.endsWith(QLatin1String("es")))
        singulars << word.left(word.size() - 2);
    singulars << word.left(word.size() - 1);
    return singulars;
}

// At most one letter changed, left out, added, or two neighbours swapped.
bool withinOneEdit(QStringView a, QStringView b)
{
    if (a.size() > b.size())
        std::swap(a, b);
    if (b.size() - a.size() > 1)
        return false;
    qsizetype i = 0;
    while (i < a.size() && a[i] == b[i])
        ++i;
    if (i == a.size())
        return true; // equal, or one letter added at the end
    if (a.size() == b.size()) {
        if (a.mid(i + 1) == b.mid(i + 1))
            return true; // one letter changed
        return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.mid(i + 2) == b.mid(i + 2);
    }
    return a.mid(i) == b.mid(i + 1); // one letter added
}

constexpr qsizetype typoWordLength = 5;

} // namespace

bool holdsWord(const QString& text, const QString& word)
{
    if (text.contains(word))
        return true;
    for (const QString& singular : singularsOf(word)) {
        if (text.contains(singular))
            return true;
    }
    if (word.size() < typoWordLength)
        return false;
    // The text's words, each as a whole and by its start (a word being
    // typed is the start of the one meant: "ballon" of "balloons").
    const QStringView all(text);
    qsizetype start = 0;
    while (start < all.size()) {
        while (start < all.size() && !all[start].isLetterOrNumber())
            ++start;
        qsizetype end = start;
        while (end < all.size() && all[end].isLetterOrNumber())
            ++end;
        const QStringView token = all.mid(start, end - start);
        if (token.size() + 1 >= word.size()) {
            // Both of five letters or more: "kidss" is not taken for "kids".
            for (qsizetype length = std::max(word.size() - 1, typoWordLength);
                 length <= word.size() + 1 && length <= token.size(); ++length) {
                if (withinOneEdit(token.left(length), word))
                    return true;
            }
        }
        start = end;
    }
    return false;
}

QString searchable(const QString& text)
{
    // Letters are compared without their accents ("pärty" finds "Party"),
    // and an apostrophe of either kind counts for nothing ("mother’s" finds
    // "Mother's", and so does "mothers").
    const QString decomposed = lowered(text).normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing || c == QLatin1Char('\'') || c == QChar(0x2019)
            || c == QChar(0x2018) || c == QChar(0x02BC) || c == QChar(0x2032))
            continue;
        // Hyphens and dashes join words ("Quarter-Fold"): they count as
        // blanks, as every other white space does.
        if (c == QLatin1Char('_') || c.category() == QChar::Punctuation_Dash || c.isSpace())
            out += QLatin1Char(' ');
        else
            out += c;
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

QList<ContentCategory> withoutHeldBack(QList<ContentCategory> categories,
                                       const std::function<bool(const QString& designID)>& isHeldBack)
{
    // A category that held only what is held back (a design refused, one
    // that bends its text, a hidden name) would be listed empty: it goes too.
    QList<ContentCategory> listed;
    listed.reserve(categories.size());
    for (ContentCategory& category : categories) {
        const bool hadAny = !category.contentFiles.isEmpty() || !category.children.isEmpty();
        category.contentFiles.removeIf([&](const ContentFile& file) {
            return ThumbnailKeys::isSystemLitter(file.name)
                   || (isHeldBack && isHeldBack(ThumbnailKeys::designID(file.name)));
        });
        category.children = withoutHeldBack(std::move(category.children), isHeldBack);
        if (!hadAny || !category.contentFiles.isEmpty() || !category.children.isEmpty())
            listed.append(std::move(category));
    }
    return listed;
}

} // namespace CategorySearch
