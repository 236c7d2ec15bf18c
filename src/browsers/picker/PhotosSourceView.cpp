#include "browsers/picker/PhotosSourceView.h"

#include "browsers/PlaceholderView.h"
#include "browsers/picker/PickerSourceButtons.h"
#include "browsers/picker/PickerSourceFiles.h"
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

std::optional<QString> importOne(const QString& folder, const QString& source)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        DiagnosticLog::warning(QStringLiteral("Graphics picker: could not read %1: %2").arg(source, file.errorString()));
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return std::nullopt;
    QString error;
    std::optional<QString> stored = PickerSourceFiles::importPhoto(folder, data, &error);
    if (!stored)
        DiagnosticLog::warning(QStringLiteral("Graphics picker: could not store %1: %2").arg(source, error));
    return stored;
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
    // Each import finishes on its own; the last one to finish stays highlighted.
    for (const QString& source : paths.mid(0, maximumSelection)) {
        startWork();
        whenFinished(QtConcurrent::run(pool(), &importOne, folder(), source), this,
                     [this](const QFuture<std::optional<QString>>& done) {
                         endWork();
                         const std::optional<QString> stored = done.isCanceled() ? std::nullopt : done.result();
                         if (!stored)
                             return;
                         setSelected(*stored);
                         emit filesStored({*stored});
                         reload();
                     });
    }
}

PickerFolderSourceView::Lister PhotosSourceView::lister() const
{
    return &listPhotos;
}

#include "moc_PhotosSourceView.cpp"
