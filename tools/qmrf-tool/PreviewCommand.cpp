// qmrf-tool library preview: the enlarged preview's panel pictures of one
// design or blank, made as the preview makes them, without a window: the item
// found as open-item finds it, stored or downloaded, every panel written as a
// PNG file.
#include "CatalogueItems.h"
#include "Command.h"

#include "app/AppServices.h"
#include "browsers/CatalogueOpener.h"
#include "browsers/PanelPreviewLoader.h"
#include "editing/EditingServices.h"
#include "library/BackupService.h"
#include "library/ContentTreeService.h"
#include "library/FutureSupport.h"
#include "library/LibraryError.h"
#include "library/LibraryLocation.h"
#include "library/LibraryServices.h"
#include "library/SOAPService.h"
#include "library/ThumbnailKeys.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

namespace {

// Finds the item, has a PanelPreviewLoader make its panel pictures, then writes them out and
// prints one JSON line describing them. The loader borrows its library folder, download function
// and workers from the CatalogueOpener environment, so both commands reach files the same way. A
// local event loop holds the function until the loader reports that it has finished. Files are
// written only after a load without an error, and the JSON line only after the last file is
// committed.
int preview(const QStringList& args)
{
    const QString command = QStringLiteral("library preview");
    LibraryServices& library = application().library();
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--endpoint")) {
            if (i + 1 >= args.size())
                return usageError(command, QStringLiteral("%1 needs a value").arg(arg));
            // Takes effect during parsing, ahead of the catalogue lookup and the loader's
            // downloads.
            library.soap().setEndpoint(args[++i]);
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usageError(command, QStringLiteral("unknown option %1").arg(arg));
        } else {
            positional << arg;
        }
    }
    // Counted after the loop, so --endpoint may stand before, between or after the four positional
    // arguments.
    if (positional.size() < 4)
        return usageError(command, QStringLiteral("needs TYPE (Layouts or Blanks), CATEGORY-PATH, NAME and OUT-DIR"));
    if (positional.size() > 4)
        return usageError(command, QStringLiteral("unexpected argument \"%1\"").arg(positional[4]));
    const auto type = contentTypeFromRawValue(positional[0]);
    // An unknown word gives no type, while Graphics gives one that has to be excluded separately.
    if (!type || *type == ContentType::graphics)
        return usageError(command, QStringLiteral("TYPE is Layouts or Blanks, not \"%1\"").arg(positional[0]));
    const QString& categoryPath = positional[1];
    const QString& name = positional[2];
    const QString outDir = positional[3];

    const auto found = CatalogueItems::find(library, *type, positional[0], categoryPath, name);
    if (const QString* failure = std::get_if<QString>(&found))
        return fail(*failure);
    const ThumbnailItem& item = std::get<ThumbnailItem>(found);
    // mkpath also makes parent folders and succeeds if the folder exists. Coming after the lookup,
    // it leaves no folder behind for an unknown item; coming before the load, it reports an
    // unusable path without waiting for pictures.
    if (!QDir().mkpath(outDir))
        return fail(QStringLiteral("the folder %1 cannot be made").arg(outDir));

    const CatalogueOpener::Environment opening = CatalogueOpener::fromLibrary(library);
    PanelPreviewLoader::Environment env;
    env.libraryFolder = opening.libraryFolder;
    env.download = opening.download;
    env.workers = opening.workers;
    PanelPreviewLoader loader(application().editing(), env);
    // The loader has to know its item before startLoading() is called.
    loader.setItem(*type, item);
    QEventLoop loop;
    QObject::connect(&loader, &PanelPreviewLoader::finished, &loop, &QEventLoop::quit);
    loader.startLoading();
    loop.exec();
    // The pictures are in memory by now and writing them needs no service, so the shutdown comes
    // ahead of both the error return and the writing.
    library.soap().shutdown();
    // The finished signal only ends the loop; a set errorMessage is what marks a failed load.
    if (loader.errorMessage())
        return fail(*loader.errorMessage());

    QJsonArray images;
    // A reference into the loader, which lives until the function returns.
    const auto& panels = loader.panelPreviews();
    for (int i = 0; i < panels.size(); ++i) {
        // Numbering starts at 0 and follows the panel order: three panels give panel-0.png to
        // panel-2.png, and entry i of the JSON array describes panel-i.png.
        const QString path = QDir(outDir).filePath(QStringLiteral("panel-%1.png").arg(i));
        QSaveFile file(path);
        // QSaveFile puts the new content in place only on commit(). A failed save skips the
        // commit, so an earlier file of that name stays as it was. Panels already committed remain
        // on disk, but no JSON line is printed.
        if (!file.open(QIODevice::WriteOnly) || !panels[i].image.save(&file, "PNG") || !file.commit())
            return fail(QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()));
        // The size is the picture's width and height in pixels, in that order.
        images.append(QJsonObject{{QStringLiteral("source"), PanelPreviewLoader::sourceName(panels[i].source)},
                                  {QStringLiteral("size"), QJsonArray{panels[i].image.width(),
                                                                      panels[i].image.height()}}});
    }
    const QJsonObject line{{QStringLiteral("images"), images}};
    printLine(line);
    return 0;
}

// The argument order shown in the usage text is the order in which preview() reads its positional
// arguments, so the two have to change together.
const CommandRegistration previewRegistration({
    QStringLiteral("library preview"),
    QStringLiteral("TYPE CATEGORY-PATH NAME OUT-DIR [--endpoint URL]"),
    QStringLiteral("make the enlarged preview's pictures of a design or blank, downloading it when missing; "
                   "writes panel-0.png… into OUT-DIR and prints each picture's source and size"),
    preview});

} // namespace
