#include "browsers/picker/PhotosSourceView.h"

#include "browsers/PlaceholderView.h"
#include "browsers/picker/PickerSourceButtons.h"
#include "browsers/picker/PickerSourceFiles.h"
#include "canvas/InsertedPicture.h"
#include "library/FutureSupport.h"
#include "platform/DiagnosticLog.h"

#include <QFile>
#include <QImageReader>
#include <QPushButton>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The side a cell's image is decoded to cover: the cells' side at the
// largest usual scale and pixel ratio, decoded once per listing.
constexpr int cellImageSide = 200;

PickerFolderSourceView::Listing listPhotos(const QString& folder)
{
    PickerFolderSourceView::Listing listing;
    listing.listed = PickerSourceFiles::listPhotos(folder);
    const QList<QImage> images = PickerSourceFiles::decodeEach(
        listing.listed, [](const QString& path) { return PickerSourceFiles::decodeCovering(path, cellImageSide); });
    // Every listed photo has its cell; one that does not decode stays empty.
    for (qsizetype i = 0; i < listing.listed.size(); ++i)
        listing.shown.append({listing.listed[i], images[i]});
    return listing;
}

struct ChosenPhotos {
    QStringList stored;
    QStringList refused; // the user's own paths
    QStringList reasons;
};

// Each file read as an insertion reads it before anything of it is copied.
ChosenPhotos importChosenPhotos(const QString& folder, const QStringList& sources)
{
    ChosenPhotos imported;
    for (const QString& source : sources) {
        const PickerSourceFiles::PhotoImport photo =
            PickerSourceFiles::importChosenPhoto(folder, source, &InsertedPicture::refusal);
        if (photo.stored) {
            imported.stored << *photo.stored;
        } else {
            imported.refused << source;
            imported.reasons << photo.refusal.value_or(QString());
        }
    }
    return imported;
}

} // namespace

PhotosSourceView::PhotosSourceView(Environment environment, QWidget* parent)
    : PickerFolderSourceView(environment,
                             makePickerSourceButton(QStringLiteral("Select Photos..."),
                                                    QStringLiteral("photo.on.rectangle.angled"),
                                                    QStringLiteral("Select Photos..."),
                                                    QStringLiteral("Open the Photos library selector")),
                             new PlaceholderView(QStringLiteral("Select photos using the button above"),
                                                 QStringLiteral("photo.stack")),
                             defaultSingleClickDelay,
                             environment.folder ? *environment.folder
                                                : PickerSourceFiles::photosFolder().value_or(QString()),
                             parent)
{
}

QString PhotosSourceView::fileDialogFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString extension = QString::fromLatin1(format);
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    }
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

void PhotosSourceView::chooseFiles()
{
    importFiles(askForFiles(fileDialogFilter(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)));
}

void PhotosSourceView::importFiles(const QStringList& paths)
{
    const QStringList chosen = paths.mid(0, maximumSelection);
    if (chosen.isEmpty())
        return;
    // One pass over the choice: the files refused are told at once, in one
    // alert, by the names the user chose; the last one stored stays
    // highlighted.
    startWork();
    whenFinished(QtConcurrent::run(pool(), &importChosenPhotos, folder(), chosen), this,
                 [this, chosen](const QFuture<ChosenPhotos>& done) {
                     endWork();
                     const ChosenPhotos imported = done.isCanceled() ? ChosenPhotos{} : done.result();
                     if (!imported.refused.isEmpty())
                         emit filesRefused(imported.refused, imported.reasons);
                     if (imported.stored.isEmpty())
                         return;
                     setSelected(imported.stored.last());
                     emit filesStored(imported.stored);
                     reload();
                 });
}

PickerFolderSourceView::Lister PhotosSourceView::lister() const
{
    return &listPhotos;
}

#include "moc_PhotosSourceView.cpp"
