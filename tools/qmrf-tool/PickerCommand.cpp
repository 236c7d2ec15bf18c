// qmrf-tool library picker: the shapes or frames picker's grid as one JSON
// line, found in the Graphics catalogue as the picker finds it; with
// --insert, one of its items brought into the library as Insert brings it.
#include "Command.h"

#include "app/AppServices.h"
#include "browsers/ShapesPicker.h"
#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/DataHelper.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Works in three stages: parse the arguments, load the Graphics tree and find the category of the
// chosen kind, then either insert one item or list the grid. ShapesPicker supplies the rules for
// finding, ordering, matching and inserting, so this function only sequences them and prints.
// Futures are awaited one after another, and what they throw becomes a one-line failure. Once the
// kind is known, every way out goes through finish, which shuts the SOAP service down.
int picker(const QStringList& args)
{
    const QString command = QStringLiteral("library picker");
    LibraryServices& library = application().library();
    QStringList positional;
    QString search;
    // Optional, so that a missing --insert differs from one given an empty name, which still takes
    // the insert branch.
    std::optional<QString> insertName;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--endpoint") || arg == QLatin1String("--search") || arg == QLatin1String("--insert")) {
            if (i + 1 >= args.size())
                return usageError(command, QStringLiteral("%1 needs a value").arg(arg));
            const QString value = args[++i];
            if (arg == QLatin1String("--endpoint"))
                library.soap().setEndpoint(value);
            else if (arg == QLatin1String("--search"))
                search = value;
            else
                insertName = value;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usageError(command, QStringLiteral("unknown option %1").arg(arg));
        } else {
            positional << arg;
        }
    }
    // One test covers too few and too many: positional[1] is read only when the list is neither
    // empty nor of size one, so it exists.
    if (positional.size() != 1)
        return usageError(command, positional.isEmpty()
                                       ? QStringLiteral("needs shapes or frames")
                                       : QStringLiteral("unexpected argument \"%1\"").arg(positional[1]));
    const std::optional<ShapesPicker::Kind> kind = ShapesPicker::kindFromName(positional[0]);
    if (!kind)
        return usageError(command, QStringLiteral("unknown picker \"%1\" (shapes or frames)").arg(positional[0]));

    // Failure paths call this for the shutdown alone and drop its result; their exit status comes
    // from fail().
    auto finish = [&library](int status) {
        library.soap().shutdown();
        return status;
    };
    try {
        BackupService& backup = library.backup();
        // The order matters: the folder is made first, the required files are checked and fetched
        // if absent, and only then is the tree loaded.
        backup.createBackupFolderIfNeeded();
        if (!backup.checkRequiredFiles())
            awaitFuture(backup.downloadRequiredFiles());
        awaitFuture(library.contentTree().loadContentTree(ContentType::graphics));
    } catch (...) {
        // std::current_exception() holds the exception only while it is being handled, so the
        // reason is taken inside the handler.
        const QString reason = describeException(std::current_exception());
        finish(0);
        return fail(ShapesPicker::loadFailureLine(reason));
    }
    const auto& tree = library.contentTree().tree(ContentType::graphics);
    // Without a loaded tree an empty list is searched. The result holds the category by value, so
    // it does not depend on that temporary list.
    const auto found = ShapesPicker::findCategory(tree ? *tree : QList<ContentCategory>{}, *kind);
    if (const auto* error = std::get_if<QString>(&found)) {
        finish(0);
        return fail(*error);
    }
    const ContentCategory& category = std::get<ContentCategory>(found);

    if (insertName) {
        // The item is looked up in the whole category; --search plays no part when --insert is
        // given.
        const std::optional<ThumbnailItem> item = ShapesPicker::itemNamed(category, *insertName);
        if (!item) {
            finish(0);
            return fail(QStringLiteral("Item '%1' not found in '%2'").arg(*insertName, category.name));
        }
        try {
            // The insertion has two ways to fail: an empty path, reported as an unavailable
            // library folder, and an exception, reported with its own description below.
            const std::optional<QString> path = awaitFuture(ShapesPicker::insert(
                library.dataHelper(), *item, ShapesPicker::siteType(*kind), true, &library.workers()));
            if (!path) {
                finish(0);
                return fail(QStringLiteral("The library folder is not available."));
            }
            printLine({{QStringLiteral("filePath"), *path}});
        } catch (...) {
            const QString reason = describeException(std::current_exception());
            finish(0);
            return fail(reason);
        }
        return finish(0);
    }

    QJsonArray items;
    // Filtering only leaves items out, so the names keep the grid's order. If nothing matches, the
    // line still goes out with an empty items array and the status is 0.
    for (const ThumbnailItem& item : ShapesPicker::gridItems(category)) {
        if (ShapesPicker::matchesSearch(item, search))
            items.append(item.contentFile.name);
    }
    printLine({{QStringLiteral("category"), category.name}, {QStringLiteral("items"), items}});
    return finish(0);
}

// Registered during static initialisation; the two-word name has to agree with the command string
// that picker() uses in its usage errors.
const CommandRegistration pickerRegistration({
    QStringLiteral("library picker"),
    QStringLiteral("shapes|frames [--search TEXT] [--insert NAME] [--endpoint URL]"),
    QStringLiteral("the shapes or frames picker's category as the picker finds it, its items in the grid's order "
                   "narrowed by TEXT, as one JSON line; --insert brings NAME into the library as Insert does and "
                   "prints its filePath"),
    picker});

} // namespace
