#pragma once

#include "library/ContentCategory.h"
#include "library/ContentType.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <vector>

class QXmlStreamAttributes;

// Reads one "ContentTree.xml" catalogue into its tree of categories.
//
// `category` elements (name, path, optional hascontent "yes" in any case)
// nest at any depth; `contentfile` elements (name) belong to the innermost
// category that is open, when that category has content. Every end tag
// closes its own start: a category that is passed over (no name or path)
// leaves its parent open. Each open category keeps its own files, so files
// on both sides of a nested category stay with their parent. A category
// named twice among its siblings (name and path) is one category, and a file
// named twice in one category is one file.
class ContentTreeParser {
public:
    // Throws DomainError "ContentTreeParser" / "Failed to parse XML" when the
    // document is not well-formed; nothing read is returned then.
    static QList<ContentCategory> parse(const QByteArray& data, ContentType type);

    // The extension rule of catalogue files.
    static ContentFileType fileType(const QString& fileName);

    // Graphics names ending in .pdf, .png or .PNG end in .jpg instead.
    static QString entryName(const QString& name, ContentType type);
    // The entry name with every ".qmrf" replaced by ".jpg".
    static QString imageName(const QString& entryName);

    // Categories nested deeper than this are passed over with their files.
    static constexpr int maximumDepth = 128;

private:
    explicit ContentTreeParser(ContentType type) : type_(type) {}

    struct OpenCategory {
        ContentCategory category;
        bool hasContent = false;
    };

    void startCategory(const QXmlStreamAttributes& attributes);
    void endCategory();
    void startContentFile(const QXmlStreamAttributes& attributes);
    OpenCategory* innermostCategory();
    static void addCategory(QList<ContentCategory>& siblings, ContentCategory category);

    ContentType type_;
    QList<ContentCategory> categories_;
    // Open categories, innermost last; none marks a category passed over.
    std::vector<std::optional<OpenCategory>> stack_;
};
