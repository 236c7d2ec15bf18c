// qmrf-tool library search: the categories a browser's sidebar keeps for a
// search text, with the ids it shows expanded, as one JSON line. The designs
// the browser holds back (known to bend their text, or unusable) are left
// out as there, unless --include-held-back. With --picker, the graphics
// picker's Library and its search instead (the picker expands nothing for a
// search).
#include "Command.h"

#include "app/AppServices.h"
#include "browsers/CategorySearch.h"
#include "browsers/GraphicsPickerLibrary.h"
#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/FutureSupport.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Walks the tree depth first, calling itself for the children; a leaf gets an empty array. "files"
// counts the category's own files and not those further down, so a parent holding 2 files with a
// child holding 5 prints 2.
QJsonArray describe(const QList<ContentCategory>& categories, const QSet<QUuid>& expanded)
{
    QJsonArray out;
    for (const ContentCategory& category : categories) {
        // QJsonObject keeps its keys sorted, so they are printed alphabetically, from "children"
        // to "path", and not in the order written here.
        out.append(QJsonObject{{QStringLiteral("name"), category.name},
                               {QStringLiteral("path"), category.path},
                               {QStringLiteral("expanded"), expanded.contains(category.id)},
                               {QStringLiteral("files"), int(category.contentFiles.size())},
                               {QStringLiteral("children"), describe(category.children, expanded)}});
    }
    return out;
}

// Works in three stages: the arguments are checked in full, the catalogue of the one type asked
// for is loaded with a wait at each step, and the loaded tree is narrowed either as the picker or
// as the browser sidebar does it. Both ways print a single JSON line through describe().
int search(const QStringList& args)
{
    const QString command = QStringLiteral("library search");
    LibraryServices& library = application().library();
    QStringList positional;
    bool picker = false;
    bool includeHeldBack = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--picker")) {
            picker = true;
        } else if (arg == QLatin1String("--include-held-back")) {
            includeHeldBack = true;
        } else if (arg == QLatin1String("--endpoint")) {
            if (i + 1 >= args.size())
                return usageError(command, QStringLiteral("--endpoint needs a value"));
            // Set while the arguments are still being read, so it is in place before the downloads
            // below.
            library.soap().setEndpoint(args[++i]);
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usageError(command, QStringLiteral("unknown option %1").arg(arg));
        } else {
            positional << arg;
        }
    }
    if (positional.size() < 2)
        return usageError(command, QStringLiteral("needs TYPE (Layouts, Blanks or Graphics) and TEXT"));
    if (positional.size() > 2)
        return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(positional[2]));
    // The type is looked up only once both positional arguments are known to be there, so a
    // missing TEXT is reported before an unknown TYPE.
    const auto type = contentTypeFromRawValue(positional[0]);
    if (!type)
        return usageError(command, QStringLiteral("unknown TYPE \"%1\"").arg(positional[0]));
    if (picker && *type != ContentType::graphics)
        return usageError(command, QStringLiteral("--picker searches the Graphics catalogue only"));

    // The order matters: the folder has to exist before files are downloaded into it, and the tree
    // is loaded only after the required files were found or fetched. An exception from any step
    // ends the command with one error line.
    try {
        BackupService& backup = library.backup();
        backup.createBackupFolderIfNeeded();
        if (!backup.checkRequiredFiles())
            awaitFuture(backup.downloadRequiredFiles());
        awaitFuture(library.contentTree().loadContentTree(*type));
    } catch (...) {
        // The service is shut down on the failing path as well as after a successful load.
        library.soap().shutdown();
        return fail(describeException(std::current_exception()));
    }
    library.soap().shutdown();
    const auto& tree = library.contentTree().tree(*type);
    if (picker) {
        // A catalogue that gave no tree is treated as an empty list, so the picker branch still
        // has a valid value to filter. The library categories are picked out first and the text is
        // applied to those.
        const QList<ContentCategory> shown = GraphicsPickerLibrary::filteredLibrary(
            GraphicsPickerLibrary::filterLibraryCategories(tree ? *tree : QList<ContentCategory>{}), positional[1]);
        // With the empty set passed here, "expanded" is false for each category.
        printLine(QJsonDocument(describe(shown, {})).toJson(QJsonDocument::Compact));
        return 0;
    }
    // The sidebar shows the children of the catalogue's root, without what
    // the browser holds back.
    const std::function<bool(const QString&)> heldBack =
        includeHeldBack ? std::function<bool(const QString&)>() : library.thumbnailEnvironment().isArcTextDesign;
    // The emptiness test guards first(). Only the first entry of the tree is taken as the root,
    // and without one the search runs over an empty list.
    const QList<ContentCategory> categories = CategorySearch::withoutHeldBack(
        tree && !tree->isEmpty() ? tree->first().children : QList<ContentCategory>{}, heldBack);
    // Built from the list already rid of held-back designs, the same one that is searched next. It
    // is handed over by address, so it has to stay alive through that call.
    const CategorySearch::LoweredTexts texts(categories);
    const CategorySearch::Filtered result = CategorySearch::filteredCategories(categories, positional[1], &texts);
    printLine(QJsonDocument(describe(result.categories, result.expanded)).toJson(QJsonDocument::Compact));
    return 0;
}

const CommandRegistration searchRegistration({
    QStringLiteral("library search"),
    QStringLiteral("TYPE TEXT [--picker] [--include-held-back] [--endpoint URL]"),
    QStringLiteral("narrow a catalogue's categories by TEXT as a browser's search does (with --picker: the Graphics "
                   "picker's Library and its search), fetching missing required files first; prints the kept tree "
                   "with its expanded categories as one JSON line; the designs a browser holds back (known to bend "
                   "their text) are left out as there, unless --include-held-back"),
    search});

} // namespace
