#include "library/ContentTreeParser.h"

#include "library/LibraryError.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

QList<ContentCategory> ContentTreeParser::parse(const QByteArray& data, ContentType type)
{
    ContentTreeParser parser(type);
    QXmlStreamReader xml(data);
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
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (*it)
            return &**it;
    }
    return nullptr;
}

void ContentTreeParser::startCategory(const QXmlStreamAttributes& attributes)
{
    if (!attributes.hasAttribute(QStringLiteral("name")) || !attributes.hasAttribute(QStringLiteral("path"))
        || stack_.size() >= size_t(maximumDepth)) {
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
    if (OpenCategory* parent = innermostCategory())
        parent->category.children.append(std::move(closed->category));
    else
        categories_.append(std::move(closed->category));
}

void ContentTreeParser::startContentFile(const QXmlStreamAttributes& attributes)
{
    if (stack_.empty() || !stack_.back() || !stack_.back()->hasContent)
        return;
    if (!attributes.hasAttribute(QStringLiteral("name")))
        return;
    ContentCategory& owner = stack_.back()->category;
    const QString name = entryName(attributes.value(QStringLiteral("name")).toString(), type_);
    owner.contentFiles.append(ContentFile(QUuid::createUuid(), name, imageName(name), fileType(name), owner.path,
                                          int(owner.contentFiles.size())));
}
