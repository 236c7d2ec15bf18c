// The catalogue reader ("ContentTree.xml" from the web service): any bytes
// give a tree or its one parse error. The tree keeps its own order, no deeper
// than the reader's limit, and a file's thumbnail never lies outside the
// library's "Thumbnails" folder, whatever names the catalogue gives.
#include "FuzzPaths.h"
#include "FuzzTargets.h"

#include "library/ContentTreeParser.h"
#include "library/LibraryError.h"
#include "library/LibraryLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString g_thumbnails;

QString checkCategories(const QList<ContentCategory>& categories, ContentType type, int depth)
{
    if (!categories.isEmpty() && depth > ContentTreeParser::maximumDepth)
        return QStringLiteral("categories nested %1 deep").arg(depth);
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const ContentCategory& category = categories[i];
        if (category.xmlOrderIndex != i)
            return QStringLiteral("category %1 has order index %2").arg(i).arg(category.xmlOrderIndex);
        for (qsizetype j = 0; j < category.contentFiles.size(); ++j) {
            const ContentFile& file = category.contentFiles[j];
            if (file.xmlOrderIndex != j || file.sortKey != category.path)
                return QStringLiteral("file %1 of category %2 is out of place").arg(j).arg(category.path);
            if (type == ContentType::graphics
                && (file.name.endsWith(u".pdf") || file.name.endsWith(u".png") || file.name.endsWith(u".PNG")))
                return QStringLiteral("a graphics entry keeps its artwork suffix: ") + file.name;
            if (file.thumbnailURL && !fuzzpaths::leadsInside(g_thumbnails, *file.thumbnailURL))
                return QStringLiteral("a thumbnail lies outside the library: ") + *file.thumbnailURL;
        }
        if (auto fault = checkCategories(category.children, type, depth + 1); !fault.isEmpty())
            return fault;
    }
    return {};
}

} // namespace

void fuzz::setUpCatalogue()
{
    // A library folder of its own, with a way out inside "Thumbnails".
    static QTemporaryDir support(QDir::tempPath() + QStringLiteral("/quillory-fuzz-XXXXXX"));
    LibraryLocation::setApplicationSupportProvider([path = support.path()] { return path; });
    const QString library = *LibraryLocation::backupFolder();
    g_thumbnails = library + QStringLiteral("/Thumbnails");
    QDir().mkpath(g_thumbnails + QStringLiteral("/Cards"));
    QFile::link(support.path(), g_thumbnails + QStringLiteral("/out"));
    QFile::link(support.path() + QStringLiteral("/missing"), g_thumbnails + QStringLiteral("/gone"));
}

QString fuzz::checkCatalogue(QByteArrayView bytes)
{
    for (ContentType type : {ContentType::layouts, ContentType::graphics}) {
        QList<ContentCategory> tree;
        try {
            tree = ContentTreeParser::parse(rawBytes(bytes), type);
        } catch (const DomainError&) {
            continue;
        } catch (const std::exception& e) {
            return QStringLiteral("unexpected exception: ") + QString::fromUtf8(e.what());
        }
        if (auto fault = checkCategories(tree, type, 1); !fault.isEmpty())
            return fault;
    }
    return {};
}
