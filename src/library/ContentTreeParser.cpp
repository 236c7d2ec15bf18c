/*
 * Builds the category tree of a catalogue in one forward pass over its XML. A category's start tag
 * pushes a slot on stack_, file tags append to the slot on top, and the end tag pops the slot and
 * hands the finished category to its nearest open ancestor, or to categories_ when there is none.
 * A category therefore joins the tree when it closes, already holding its own files and children.
 * Duplicates are merged at that moment. Each parse works on an instance of its own, so parses on
 * several threads share nothing but the constant pattern in entryName.
 */
#include "library/ContentTreeParser.h"

#include "library/LibraryError.h"

#include <QRegularExpression>
#include <algorithm>
#include <QXmlStreamReader>

QList<ContentCategory> ContentTreeParser::parse(const QByteArray& data, ContentType type)
{
    ContentTreeParser parser(type);
    QXmlStreamReader xml(data);
    // On malformed or cut-off input the reader reports its error and atEnd() turns true, so the
    // loop ends by itself and the error is looked at once, after it.
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"category")
                parser.startCategory(xml.attributes());
            else if (xml.name() == u"contentfile")
                parser.startContentFile(xml.attributes());
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"category")
                parser.endCategory();
        }
    }
    if (xml.hasError())
        throw DomainError(QStringLiteral("ContentTreeParser"), QStringLiteral("Failed to parse XML"));
    return parser.categories_;
}

ContentFileType ContentTreeParser::fileType(const QString& fileName)
{
    return contentFileTypeForName(fileName);
}

QString ContentTreeParser::entryName(const QString& name, ContentType type)
{
    if (type != ContentType::graphics)
        return name;
    // Catalogues are parsed on worker threads: made once and never destroyed,
    // so a parse still running while the process exits finds it in place.
    static const QRegularExpression* const pattern = new QRegularExpression(QStringLiteral("\\.(?:pdf|png|PNG)$"));
    QString result = name;
    // The pattern is anchored at the end and matches case as written: "a.png.pdf" becomes
    // "a.png.jpg", while "a.PDF" stays as it is.
    result.replace(*pattern, QStringLiteral(".jpg"));
    return result;
}

QString ContentTreeParser::imageName(const QString& entryName)
{
    QString result = entryName;
    result.replace(QStringLiteral(".qmrf"), QStringLiteral(".jpg"));
    return result;
}

ContentTreeParser::OpenCategory* ContentTreeParser::innermostCategory()
{
    // Passes over the empty slots, so a category nested in one that was passed over joins the next
    // real ancestor. The pointer goes into stack_ and is void after the next push or pop.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (*it)
            return &**it;
    }
    return nullptr;
}

void ContentTreeParser::startCategory(const QXmlStreamAttributes& attributes)
{
    // The depth counts passed-over slots too: with 128 slots on the stack, the next start tag gets
    // an empty one. This bounds the recursion of the functions that walk the finished tree.
    if (!attributes.hasAttribute(QStringLiteral("name")) || !attributes.hasAttribute(QStringLiteral("path"))
        || stack_.size() >= size_t(maximumDepth)) {
        // The empty slot is needed for the matching end tag to pop; without it that tag would
        // close the parent.
        stack_.emplace_back(std::nullopt);
        return;
    }
    OpenCategory open;
    open.hasContent = attributes.hasAttribute(QStringLiteral("hascontent"))
        && attributes.value(QStringLiteral("hascontent")).toString().toLower() == u"yes";
    const OpenCategory* parent = innermostCategory();
    open.category.id = QUuid::createUuid();
    open.category.name = attributes.value(QStringLiteral("name")).toString();
    open.category.path = attributes.value(QStringLiteral("path")).toString();
    open.category.xmlOrderIndex = int(parent ? parent->category.children.size() : categories_.size());
    stack_.emplace_back(std::move(open));
}

void ContentTreeParser::endCategory()
{
    if (stack_.empty())
        return;
    std::optional<OpenCategory> closed = std::move(stack_.back());
    stack_.pop_back();
    if (!closed)
        return; // the end of a category that was passed over
    // Looked up after the pop, otherwise the closing category's own slot would be in the way of
    // its parent's.
    OpenCategory* parent = innermostCategory();
    addCategory(parent ? parent->category.children : categories_, std::move(closed->category));
}

// A catalogue that names one category twice among its siblings (the same
// name and folder) lists it once: the later one's files and subcategories
// join the first's, a file it names again (the same name) once.
void ContentTreeParser::addCategory(QList<ContentCategory>& siblings, ContentCategory category)
{
    const auto same = std::find_if(siblings.begin(), siblings.end(), [&category](const ContentCategory& sibling) {
        return sibling.name == category.name && sibling.path == category.path;
    });
    if (same == siblings.end()) {
        // Numbered by the list it joins, because a child taken over from a merged duplicate still
        // carries its position in the old list.
        category.xmlOrderIndex = int(siblings.size());
        siblings.append(std::move(category));
        return;
    }
    for (ContentFile& file : category.contentFiles) {
        // Compared by name, since == on ContentFile looks at the id and each file read has a fresh
        // one. Files a, b merged with b, c give a, b, c, with c at index 2.
        const bool named = std::any_of(same->contentFiles.cbegin(), same->contentFiles.cend(),
                                       [&file](const ContentFile& kept) { return kept.name == file.name; });
        if (!named) {
            file.xmlOrderIndex = int(same->contentFiles.size());
            same->contentFiles.append(std::move(file));
        }
    }
    for (ContentCategory& child : category.children)
        addCategory(same->children, std::move(child));
}

void ContentTreeParser::startContentFile(const QXmlStreamAttributes& attributes)
{
    // Asks the top slot itself and not innermostCategory(): files directly inside a passed-over
    // category are dropped, not given to an ancestor.
    if (stack_.empty() || !stack_.back() || !stack_.back()->hasContent)
        return;
    if (!attributes.hasAttribute(QStringLiteral("name")))
        return;
    ContentCategory& owner = stack_.back()->category;
    // The name is adjusted before the duplicate check, so in Graphics "a.pdf" and "a.png" both
    // become "a.jpg" and the second is dropped.
    const QString name = entryName(attributes.value(QStringLiteral("name")).toString(), type_);
    // A file the category names twice is one design.
    if (std::any_of(owner.contentFiles.cbegin(), owner.contentFiles.cend(),
                    [&name](const ContentFile& file) { return file.name == name; }))
        return;
    owner.contentFiles.append(ContentFile(QUuid::createUuid(), name, imageName(name), fileType(name), owner.path,
                                          int(owner.contentFiles.size())));
}
