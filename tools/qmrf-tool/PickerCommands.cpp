// qmrf-tool picker add|list: the graphics picker's Computer and Photos folders
// and its camera's photo store, as the picker's own sources fill and list them.
#include "Command.h"

#include "browsers/picker/PersistentPhotoManager.h"
#include "browsers/picker/PickerFileFilters.h"
#include "browsers/picker/PickerSourceFiles.h"
#include "canvas/InsertedPicture.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Stores files into a picker source or lists what a source holds, and reports both as JSON arrays
// of bare file names. The two commands share names(), which cuts full paths down just before
// printing; until then they work on whole paths. Folders, copying, importing and decoding are left
// to PickerSourceFiles, and the camera's list comes from PersistentPhotoManager. The camera can be
// listed but not added to.
QJsonArray names(const QStringList& paths)
{
    QJsonArray out;
    for (const QString& path : paths)
        out.append(PickerFileFilters::fileName(path));
    return out;
}

int add(const QStringList& args)
{
    const QString command = QStringLiteral("picker add");
    if (args.isEmpty())
        return usageError(command, QStringLiteral("needs SOURCE (computer or photos) and FILE…"));
    const QString source = args.first();
    // The comparison is exact, so "Photos" with a capital is refused. The source is checked before
    // the files, and its error is the one reported when both are wrong.
    if (source != u"computer" && source != u"photos")
        return usageError(command, QStringLiteral("unknown SOURCE \"%1\" (computer or photos)").arg(source));
    // Everything after the source counts as a file; there are no options here, so an argument
    // starting with "--" is treated as a path too.
    const QStringList files = args.mid(1);
    if (files.isEmpty())
        return usageError(command, QStringLiteral("needs at least one FILE"));

    QStringList stored;
    QStringList failed;
    if (source == u"computer") {
        const std::optional<QString> folder = PickerSourceFiles::computerFolder();
        if (!folder)
            return fail(QStringLiteral("there is no library folder"));
        // Computer files are copied as one batch, which returns its own lists of stored and failed
        // files.
        const PickerSourceFiles::CopyResult result = PickerSourceFiles::copyIntoFolder(*folder, files);
        stored = result.stored;
        failed = result.failed;
    } else {
        const std::optional<QString> folder = PickerSourceFiles::photosFolder();
        if (!folder)
            return fail(QStringLiteral("there is no library folder"));
        // As the Photos source brings a choice in: read as an insertion
        // reads it first, then kept under its own kind.
        for (const QString& file : files.mid(0, 100)) {
            // Photos are imported one by one, and a refusal does not stop the rest. The refusal
            // check is passed in as a function, and its reason is joined to the file as "FILE:
            // reason".
            const PickerSourceFiles::PhotoImport photo =
                PickerSourceFiles::importChosenPhoto(*folder, file, &InsertedPicture::refusal);
            if (photo.stored)
                stored << *photo.stored;
            else
                failed << QStringLiteral("%1: %2").arg(file, photo.refusal.value_or(QString()));
        }
    }
    // Printed even when some files failed. With three files and one failure, standard output names
    // two, standard error gets one line and the status is failureStatus.
    printLine(QJsonObject{{QStringLiteral("stored"), names(stored)}});
    for (const QString& failure : failed)
        std::fprintf(stderr, "qmrf-tool picker add: could not store %s\n", qPrintable(failure));
    return failed.isEmpty() ? 0 : failureStatus;
}

int list(const QStringList& args)
{
    const QString command = QStringLiteral("picker list");
    if (args.size() != 1)
        return usageError(command, QStringLiteral("needs SOURCE (computer, photos or camera)"));
    const QString source = args.first();
    // Stays empty when the library folder is missing, so listing then prints two empty arrays and
    // returns 0, where add fails.
    QStringList listed;
    if (source == u"computer") {
        if (const std::optional<QString> folder = PickerSourceFiles::computerFolder())
            listed = PickerSourceFiles::listComputerFiles(*folder);
    } else if (source == u"photos") {
        if (const std::optional<QString> folder = PickerSourceFiles::photosFolder())
            listed = PickerSourceFiles::listPhotos(*folder);
    } else if (source == u"camera") {
        // The camera branch asks the photo store for its photos and needs no folder from
        // PickerSourceFiles.
        const PersistentPhotoManager store;
        for (const PersistentPhotoManager::Photo& photo : store.photos())
            listed << photo.fileURL;
    } else {
        return usageError(command, QStringLiteral("unknown SOURCE \"%1\" (computer, photos or camera)").arg(source));
    }
    QStringList shown;
    for (const QString& path : listed) {
        // Decoding needs the full path, so it is tested before names() shortens it. The shown list
        // is thus a subset of listed, in the same order.
        if (PickerSourceFiles::decodes(path))
            shown << path;
    }
    printLine(QJsonObject{{QStringLiteral("listed"), names(listed)}, {QStringLiteral("shown"), names(shown)}});
    return 0;
}

// The usage text leaves camera out because add() refuses it.
const CommandRegistration addRegistration({
    QStringLiteral("picker add"),
    QStringLiteral("computer|photos FILE..."),
    QStringLiteral("stores files as the graphics picker's \"Browse Files...\" and photo import do; prints "
                   "{\"stored\": [names]}"),
    add,
});

// This source list has to keep step with the branches in list(), which reject other words.
const CommandRegistration listRegistration({
    QStringLiteral("picker list"),
    QStringLiteral("computer|photos|camera"),
    QStringLiteral("lists a graphics picker source's folder in the order it shows them; prints "
                   "{\"listed\": [names], \"shown\": [names that decode]}"),
    list,
});

} // namespace
