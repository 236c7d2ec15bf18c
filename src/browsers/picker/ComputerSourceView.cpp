/*
 * Offers a choice of image files, copies the usable ones into the computer folder and lists that
 * folder as thumbnails. A choice runs from chooseFiles through copyFiles to a worker, which checks
 * and copies; its outcome returns through a watcher of the view, is announced by signals and ends
 * in a reload. Copies are not put into the grid directly: they show up because the folder is
 * listed again.
 */
#include "browsers/picker/ComputerSourceView.h"

#include "browsers/PlaceholderView.h"
#include "browsers/picker/PickerSourceButtons.h"
#include "browsers/picker/PickerSourceFiles.h"
#include "canvas/InsertedPicture.h"
#include "library/FutureSupport.h"
#include "platform/DiagnosticLog.h"
#include "editing/PictureChoices.h"

#include <QImageReader>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace {

PickerFolderSourceView::Listing listComputer(const QString& folder)
{
    PickerFolderSourceView::Listing listing;
    listing.listed = PickerSourceFiles::listComputerFiles(folder);
    // The images are matched to the paths by index, so decodeEach has to give one per listed path,
    // in the same order, with a null image for a failure. If the second of three files is broken,
    // listed keeps three entries and shown gets the first and third.
    const QList<QImage> thumbnails = PickerSourceFiles::decodeEach(
        listing.listed, [](const QString& path) { return PickerSourceFiles::decodeThumbnail(path); });
    for (qsizetype i = 0; i < listing.listed.size(); ++i) {
        // A file that does not decode is left out of the grid, not reported.
        if (!thumbnails[i].isNull())
            listing.shown.append({listing.listed[i], thumbnails[i]});
    }
    return listing;
}

} // namespace

// A folder set in the environment wins over the default one. When neither exists, the base class
// gets a null string as its folder.
ComputerSourceView::ComputerSourceView(Environment environment, QWidget* parent)
    : PickerFolderSourceView(environment,
                             makePickerSourceButton(QStringLiteral("Browse Files..."), QStringLiteral("folder"),
                                                    QStringLiteral("Browse Files..."), {}),
                             new PlaceholderView(QStringLiteral("Browse for image files on your computer"),
                                                 QStringLiteral("folder.badge.plus")),
                             defaultSingleClickDelay,
                             environment.folder ? *environment.folder
                                                : PickerSourceFiles::computerFolder().value_or(QString()),
                             parent)
{
}

QString ComputerSourceView::fileDialogFilter()
{
    // Which formats can be read depends on the Qt image plugins present at run time, so the filter
    // is built on each call and not kept as a constant.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    struct Type {
        const char* format;
        QStringList extensions;
    };
    const Type types[] = {
        {"jpeg", {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {"png", {QStringLiteral("png")}},
        {"gif", {QStringLiteral("gif")}},
        {"tiff", {QStringLiteral("tiff"), QStringLiteral("tif")}},
        {"heic", {QStringLiteral("heic")}},
        {"bmp", {QStringLiteral("bmp")}},
        {"webp", {QStringLiteral("webp")}},
        {"svg", {QStringLiteral("svg")}},
    };
    QStringList patterns;
    for (const Type& type : types) {
        if (!readable.contains(QByteArray(type.format)))
            continue;
        // Both cases are listed for platforms that match patterns case-sensitively: the jpeg entry
        // yields "*.jpg *.JPG *.jpeg *.JPEG".
        for (const QString& extension : type.extensions)
            patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    }
    // PDFs are drawn by the program itself, whatever the image readers.
    patterns << QStringLiteral("*.pdf") << QStringLiteral("*.PDF");
    // Qt's file dialogs read the patterns between the parentheses, separated by spaces.
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

void ComputerSourceView::chooseFiles()
{
    QStringList chosen = askForFiles(fileDialogFilter(), PictureChoices::folder(environment().settings));
    // A file chosen from inside the folder is already there.
    chosen.removeIf([this](const QString& path) { return listedPaths().contains(path); });
    // The list may be empty because every chosen file was already listed; then no work starts and
    // no signal goes out.
    if (!chosen.isEmpty())
        copyFiles(chosen);
}

void ComputerSourceView::copyFiles(const QStringList& paths)
{
    // Paired with the endWork() at the top of the completion handler, which runs for cancelled
    // work too.
    startWork();
    struct Outcome {
        PickerSourceFiles::CopyResult copy;
        QStringList refused;
        QStringList reasons;
    };
    using Copied = QFuture<Outcome>;
    // Each file is read as an insertion reads it before anything is copied:
    // a file that would be refused then leaves nothing in the library.
    const Copied copied = QtConcurrent::run(pool(), [folder = folder(), paths] {
        Outcome outcome;
        QStringList usable;
        for (const QString& path : paths) {
            // A path and its reason are appended together, so refused[i] always belongs to
            // reasons[i]; receivers of filesRefused depend on that.
            if (const std::optional<QString> reason = InsertedPicture::refusal(path)) {
                outcome.refused << path;
                outcome.reasons << *reason;
            } else {
                usable << path;
            }
        }
        outcome.copy = PickerSourceFiles::copyIntoFolder(folder, usable);
        return outcome;
    });
    // Back through a watcher of this view: the worker never touches the view,
    // which goes with its picker window whenever that closes.
    whenFinished(copied, this, [this, paths](const Copied& done) {
        endWork();
        // A cancelled future holds no result to read, so an outcome built from the requested
        // paths, with no refusals, stands in for it.
        const Outcome outcome = done.isCanceled() ? Outcome{{{}, paths}, {}, {}} : done.result();
        const PickerSourceFiles::CopyResult& result = outcome.copy;
        if (!outcome.refused.isEmpty())
            emit filesRefused(outcome.refused, outcome.reasons);
        for (const QString& failure : result.failed)
            DiagnosticLog::warning(QStringLiteral("Graphics picker: could not copy %1").arg(failure));
        QStringList stored;
        // The copy reports bare file names, while filesStored carries full paths.
        for (const QString& name : result.stored)
            stored << folder() + QLatin1Char('/') + name;
        // Sent even when nothing was stored, and before reload() is called, so a receiver can't
        // count on the grid showing the new files yet.
        emit filesStored(stored);
        reload();
    });
}

PickerFolderSourceView::Lister ComputerSourceView::lister() const
{
    // A plain function that captures nothing: it gets the folder as its argument and holds no
    // pointer to the view.
    return &listComputer;
}

#include "moc_ComputerSourceView.cpp"
