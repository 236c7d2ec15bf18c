/*
 * Keeps a list of the jpg photos in one folder, sorted by date when loaded. The folder is scanned
 * at construction; after that, appending and deleting amend the list without a new scan, and each
 * change emits photosChanged. Nothing is stored beside the pictures: ids come from file names and
 * dates from file times.
 */
#include "browsers/picker/PersistentPhotoManager.h"

#include "browsers/picker/PickerFileFilters.h"
#include "platform/PlatformPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Only the 36-character standard text counts, as in the file names we write.
QUuid uuidFromName(const QString& base)
{
    // 32 hex digits and four hyphens. QUuid::fromString also takes the 38-character form in
    // braces, which this check keeps out; text it can't parse gives a null id.
    if (base.size() != 36)
        return {};
    return QUuid::fromString(base);
}

} // namespace

QString PersistentPhotoManager::defaultStorageDirectory()
{
    return QDir(PlatformPaths::applicationSupportDirectory())
        .filePath(QLatin1String(PlatformPaths::bundleIdentifier) + QStringLiteral("/CameraPhotos"));
}

PersistentPhotoManager::PersistentPhotoManager(QObject* parent)
    : PersistentPhotoManager(defaultStorageDirectory(), parent)
{
}

PersistentPhotoManager::PersistentPhotoManager(const QString& storageDirectory, QObject* parent)
    : QObject(parent)
    , m_storageDirectory(storageDirectory)
{
    // Creates missing parent folders too. If that fails, list() finds no folder and the photo list
    // starts empty.
    QDir().mkpath(m_storageDirectory);
    loadPhotos();
}

QList<PersistentPhotoManager::Photo> PersistentPhotoManager::list(const QString& storageDirectory)
{
    QList<Photo> photos;
    if (!QFileInfo(storageDirectory).isDir())
        return photos;
    QDirIterator it(storageDirectory, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        if (PickerFileFilters::pathExtension(path).toLower() != QLatin1String("jpg"))
            continue;
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        QUuid id = uuidFromName(name.left(name.lastIndexOf(QLatin1Char('.'))));
        // A jpg with another kind of name is still listed, but under a random id that differs from
        // one scan to the next.
        if (id.isNull())
            id = QUuid::createUuid();
        // Not every file system records a creation time, hence the fallbacks.
        QDateTime date = info.birthTime();
        if (!date.isValid())
            date = info.lastModified();
        if (!date.isValid())
            date = QDateTime::currentDateTime();
        photos.append(Photo{id, path, date});
    }
    // The directory iterator promises no order; photos with equal dates stay as it delivered them.
    std::stable_sort(photos.begin(), photos.end(), [](const Photo& a, const Photo& b) { return a.date < b.date; });
    return photos;
}

void PersistentPhotoManager::loadPhotos()
{
    setPhotos(list(m_storageDirectory));
}

QString PersistentPhotoManager::filePathFor(const QUuid& id) const
{
    return QDir(m_storageDirectory).filePath(id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".jpg"));
}

void PersistentPhotoManager::appendPhoto(const Photo& photo)
{
    // Only records the photo, at the end and without sorting: the file is not written here.
    m_photos.append(photo);
    emit photosChanged();
}

bool PersistentPhotoManager::deletePhoto(const Photo& photo)
{
    // The file goes first, so a failed removal leaves the list as it was.
    if (!QFile::remove(photo.fileURL))
        return false;
    const qsizetype removed =
        m_photos.removeIf([&photo](const Photo& record) { return record.id == photo.id; });
    if (removed > 0)
        emit photosChanged();
    return true;
}

void PersistentPhotoManager::setPhotos(QList<Photo> photos)
{
    m_photos = std::move(photos);
    // The constructor's load emits this before anyone can connect, so a new owner has to read the
    // list itself.
    emit photosChanged();
}

#include "moc_PersistentPhotoManager.cpp"
