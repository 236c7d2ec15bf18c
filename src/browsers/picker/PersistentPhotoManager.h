#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

// The photos taken with the picker's camera, kept as "<UUID>.jpg" files in a
// folder of their own, so they outlive the picker and the application. One
// store per opening of the picker: it lists its folder once, oldest first;
// after that the list changes only by the camera's appends and by deletePhoto.
//
// The folder is "CameraPhotos" in the application's own bundle-identifier
// folder of the application-support folder: that folder is shared by every
// program on this platform, and the uninstall removes the bundle-identifier
// folder, not loose folders beside it.
class PersistentPhotoManager : public QObject {
    Q_OBJECT
public:
    struct Photo {
        QUuid id;        // the UUID naming the file (a random one when the name is no UUID)
        QString fileURL; // the file's path inside the store's folder
        QDateTime date;  // when it was taken

        friend bool operator==(const Photo&, const Photo&) = default;
    };

    // The platform's folder for the store.
    static QString defaultStorageDirectory();

    // Makes the folder when missing (a failure shows as an empty list) and lists it.
    explicit PersistentPhotoManager(QObject* parent = nullptr);
    // The same over another folder (tests, tools).
    explicit PersistentPhotoManager(const QString& storageDirectory, QObject* parent = nullptr);

    const QList<Photo>& photos() const { return m_photos; }
    const QString& storageDirectory() const { return m_storageDirectory; }

    // The folder's photos: files whose extension is "jpg" in any case, hidden
    // ones included, oldest first (stable: equal dates keep the listing's
    // order). A photo's date is its file's birth time, or its modification
    // time where the file system records no birth. Empty when the folder
    // cannot be listed. Reads only names and dates: callable from any thread.
    static QList<Photo> list(const QString& storageDirectory);

    // Replaces the list with a fresh listing of the folder.
    void loadPhotos();

    // Where a capture with this id is written: the folder + UUID text + ".jpg".
    QString filePathFor(const QUuid& id) const;

    // Appends a record (the camera source, after it has written the file).
    void appendPhoto(const Photo& photo);

    // Removes the photo's file and, when that succeeded, every record with its
    // id. False, the list unchanged, when the file could not be removed (also
    // when it is already gone).
    bool deletePhoto(const Photo& photo);

signals:
    void photosChanged();

private:
    void setPhotos(QList<Photo> photos);

    QList<Photo> m_photos;
    QString m_storageDirectory;
};
