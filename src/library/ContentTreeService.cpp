/*
 * Loads catalogues in three hops: loadContentTree checks on the service's thread what is needed, a
 * pool worker reads and parses the file, and a closure queued on the application object stores the
 * result. Every change of a tree goes through storeTree, which replaces it whole and then signals.
 * After a load the stored search and kind texts are fetched from the providers and laid over the
 * Layouts tree, which publishes that tree once more. The future finishes last on the successful
 * path, so whoever waits for it finds the tree in place with its texts.
 */
#include "library/ContentTreeService.h"

#include "library/ContentTreeParser.h"
#include "library/DesignClassifier.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryLocation.h"
#include "library/LibraryPath.h"
#include "library/ThumbnailKeys.h"
#include "platform/DiagnosticLog.h"
#include "platform/SharedWorkers.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <cstdio>

namespace {

QString designID(const QString& name)
{
    // Cuts at the last dot only: "Rose.v2.qmrf" gives "Rose.v2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

void walkFiles(const QList<ContentCategory>& categories,
               const std::function<void(const ContentCategory&, const ContentFile&)>& visit)
{
    // A category's own files come before those of its subcategories, which sets the order of
    // allDesignFiles.
    for (const ContentCategory& category : categories) {
        for (const ContentFile& file : category.contentFiles)
            visit(category, file);
        walkFiles(category.children, visit);
    }
}

// The member pointer chooses which text is set, so search words and kinds share one walk. A file
// whose key is not in `texts` keeps the text it has.
void applyTexts(QList<ContentCategory>& categories, const QHash<QString, QString>& texts,
                std::optional<QString> ContentFile::*field)
{
    for (ContentCategory& category : categories) {
        for (ContentFile& file : category.contentFiles) {
            // The key uses the category's own path, not the paths of its ancestors joined: path
            // "Cards/Rose" and file "a.qmrf" give "Cards/Rose/a.qmrf". allDesignFiles builds its
            // paths the same way, and the two must stay alike for the texts to find their files.
            auto it = texts.constFind(category.path + QLatin1Char('/') + file.name);
            if (it != texts.constEnd())
                file.*field = *it;
        }
        applyTexts(category.children, texts, field);
    }
}

// The empty formats have no synchronisation to read them: those already in
// the library say their own search words and kind. A few small files, read
// on the loading worker.
void classifyStoredBlanks(QList<ContentCategory>& categories, const QString& library)
{
    // Works on a tree that still belongs to the worker alone, so no locking is needed.
    for (ContentCategory& category : categories) {
        for (ContentFile& file : category.contentFiles) {
            if (!file.name.endsWith(QLatin1String(".qmrf"), Qt::CaseInsensitive))
                continue;
            QStringList pieces{contentTypeRawValue(ContentType::blanks)};
            // An empty path is left out so that the joined name has no empty segment:
            // "Blanks/a.qmrf", not "Blanks//a.qmrf".
            if (!category.path.isEmpty())
                pieces << category.path;
            pieces << file.name;
            const std::optional<QString> path = LibraryPath::resolve(library, pieces.join(QLatin1Char('/')));
            QFile stored(path.value_or(QString()));
            // `path` is tested first, so a name that did not resolve is never opened. A blank that
            // is not stored or cannot be read just stays without texts; it does not fail the load.
            if (!path || !stored.open(QIODevice::ReadOnly))
                continue;
            const DesignClassification said = DesignClassifier::classify(stored.readAll());
            if (said.searchText)
                file.searchText = said.searchText;
            file.kindText = said.kindText;
        }
        classifyStoredBlanks(category.children, library);
    }
}

} // namespace

ContentTreeService::ContentTreeService(QObject* parent) : QObject(parent) {}

const std::optional<ContentTreeService::Tree>& ContentTreeService::tree(ContentType type) const
{
    switch (type) {
    case ContentType::layouts: return categories_;
    case ContentType::graphics: return library_;
    case ContentType::blanks: return blanks_;
    }
    // Reached only by a value outside the enumeration.
    return categories_;
}

QFuture<void> ContentTreeService::loadContentTree(ContentType type)
{
    // Shared because a promise can be moved but not copied, while the worker and the closures
    // around it each need to hold it.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // Runs at once when the caller is on the service's thread and is queued otherwise, so the
    // trees, pool_ and the hook are read on that thread alone.
    QMetaObject::invokeMethod(
        this,
        [this, type, promise] {
            if (tree(type)) {
                promise->finish();
                return;
            }
            const auto library = LibraryLocation::backupFolder();
            if (!library) {
                promise->setException(std::make_exception_ptr(
                    DomainError(QStringLiteral("ContentTreeService"), QStringLiteral("Backup folder not found"))));
                promise->finish();
                return;
            }
            const QString path = *library + QLatin1Char('/') + contentTypeRawValue(type) + QStringLiteral("/ContentTree.xml");
            // The worker merely carries this pointer along; it is tested in the closure that runs
            // on the application object's thread.
            QPointer<ContentTreeService> self(this);
            // The worker keeps its own copy: the service may be gone when it runs.
            (pool_ ? pool_ : &SharedWorkers::pool())->start([self, type, path, promise, beforeParse = beforeParse_,
                                                                    libraryFolder = *library] {
                // No exception may leave a pool task, so each failure is caught here and travels
                // to the caller through the future.
                std::exception_ptr error;
                Tree parsed;
                try {
                    QFile file(path);
                    if (!file.open(QIODevice::ReadOnly))
                        throw FileError(FileError::Code::readFailed, path, file.errorString());
                    // The file is already open when the hook runs but its bytes are not yet read.
                    if (beforeParse)
                        beforeParse();
                    parsed = ContentTreeParser::parse(file.readAll(), type);
                    if (type == ContentType::blanks)
                        classifyStoredBlanks(parsed, libraryFolder);
                } catch (...) {
                    error = std::current_exception();
                }
                // A failed load stores nothing, so a later call for the same type tries again. The
                // future finishes here on the worker, without the hop back.
                if (error) {
                    DiagnosticLog::line(QStringLiteral("❌ Error loading/parsing ") + contentTypeCaseName(type) + QStringLiteral(": ")
                            + describeException(error));
                    promise->setException(error);
                    promise->finish();
                    return;
                }
                // Hand back through the application object: the service may be
                // destroyed meanwhile, and the future must finish all the same.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, type, promise, parsed = std::move(parsed)]() mutable {
                        // With the service gone the future finishes without an error and the
                        // parsed tree is dropped.
                        if (!self) {
                            promise->finish();
                            return;
                        }
                        // Stored before the providers are asked, because applySearchTexts works on
                        // the stored tree. Observers of Layouts hence see it first without the
                        // stored texts and then, if there are any, with them.
                        self->storeTree(type, std::move(parsed));
                        const auto texts =
                            self->searchTextsProvider_ ? self->searchTextsProvider_() : QHash<QString, QString>();
                        const auto kinds =
                            self->kindTextsProvider_ ? self->kindTextsProvider_() : QHash<QString, QString>();
                        if (!texts.isEmpty() || !kinds.isEmpty())
                            self->applySearchTexts(texts, kinds);
                        promise->finish();
                    },
                    Qt::QueuedConnection);
            });
        },
        Qt::AutoConnection);
    return future;
}

void ContentTreeService::storeTree(ContentType type, Tree tree)
{
    // Assigned before the signal, so a directly connected slot that reads the tree gets the new
    // one. The catalogue's own signal comes before the general treeChanged.
    switch (type) {
    case ContentType::layouts:
        categories_ = std::move(tree);
        emit categoriesChanged();
        break;
    case ContentType::graphics:
        library_ = std::move(tree);
        emit libraryChanged();
        break;
    case ContentType::blanks:
        blanks_ = std::move(tree);
        emit blanksChanged();
        break;
    }
    emit treeChanged(type);
}

QList<DesignReference> ContentTreeService::allDesignFiles() const
{
    QList<DesignReference> result;
    // An empty list can mean that Layouts is not loaded as well as that it has no files.
    if (!categories_)
        return result;
    walkFiles(*categories_, [&](const ContentCategory& category, const ContentFile& file) {
        // A hidden name is never listed by the browsers: not fetched either.
        if (ThumbnailKeys::isSystemLitter(file.name))
            return;
        result.append({designID(file.name), category.path + QLatin1Char('/') + file.name});
    });
    return result;
}

void ContentTreeService::applySearchTexts(const QHash<QString, QString>& searchTexts,
                                          const QHash<QString, QString>& kindTexts)
{
    // Texts that arrive before Layouts is loaded are not kept here; the load asks the providers
    // for them again.
    if (!categories_)
        return;
    // Edited as a copy: the lists detach when written to, so the published tree stays unchanged
    // until storeTree swaps in the new one.
    Tree tree = *categories_;
    // An empty table means nothing to apply, not that the texts are to be cleared.
    if (!searchTexts.isEmpty())
        applyTexts(tree, searchTexts, &ContentFile::searchText);
    if (!kindTexts.isEmpty())
        applyTexts(tree, kindTexts, &ContentFile::kindText);
    storeTree(ContentType::layouts, std::move(tree));
}

void ContentTreeService::setStoredKindTextsProvider(std::function<QHash<QString, QString>()> provider)
{
    kindTextsProvider_ = std::move(provider);
}

void ContentTreeService::setStoredSearchTextsProvider(std::function<QHash<QString, QString>()> provider)
{
    searchTextsProvider_ = std::move(provider);
}

void ContentTreeService::setBeforeParseHook(std::function<void()> hook)
{
    beforeParse_ = std::move(hook);
}

#include "moc_ContentTreeService.cpp"
