// The graphics picker's file filters, the copies and listings of its Photos
// and Computer folders, its thumbnails and the camera's photo store.
#include "browsers/picker/PersistentPhotoManager.h"
#include "TestFiles.h"
#include "browsers/picker/PickerFileFilters.h"
#include "browsers/picker/PickerSourceFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

using PickerFileFilters::filterImageFiles;
using PickerFileFilters::filterPhotoFiles;

// Sorts the names so that comparisons do not depend on the order in which a folder is listed.
QStringList fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << PickerFileFilters::fileName(path);
    names.sort();
    return names;
}

// Sets both times of a file, so its date in the store is known.
void setTimes(const QString& path, qint64 secondsSinceEpoch)
{
    utimbuf times{time_t(secondsSinceEpoch), time_t(secondsSinceEpoch)};
    // The path is encoded to the file system's bytes for the C call. A fatal assertion returns
    // from this helper alone, so the calling test goes on after a failure here.
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST(PickerFileFilters, photoFilesAreThePhotoImportsNames)
{
    // The "photo-" prefix is case-sensitive and the extension is not: "photo-1.JPG" passes,
    // "Photo-1.jpg" does not. "picture.jpg" lacks the prefix and "photo-1" the extension.
    const QStringList in{"/f/photo-1.jpg", "/f/photo-1.JPG", "/f/photo-1.Png", "/f/Photo-1.jpg",
                         "/f/photo-1.gif", "/f/picture.jpg", "/f/photo-1",     "/f/photo-2.jpeg"};
    // A photo keeps its own kind: every kind the picker inserts is listed.
    EXPECT_EQ(filterPhotoFiles(in, PickerFileFilters::photoExtensions()),
              (QStringList{"/f/photo-1.jpg", "/f/photo-1.JPG", "/f/photo-1.Png", "/f/photo-1.gif", "/f/photo-2.jpeg"}));
}

TEST(PickerFileFilters, imageFilesGoByExtensionAloneInTheirOrder)
{
    // No name prefix is needed here, and the folder part plays no role. "pic.jpe" falls out
    // because its extension is not in the list, and the rest keep their input order instead of
    // being sorted.
    const QStringList in{"b/Scan.TIFF", "a/pic.webp", "pic.jpe",   "notes.txt", "noextension",
                         "Scan.tif",    "Photo.JPG",  "Logo.svg", "Card.PDF"};
    EXPECT_EQ(filterImageFiles(in, PickerFileFilters::computerImageExtensions()),
              (QStringList{"b/Scan.TIFF", "a/pic.webp", "Scan.tif", "Photo.JPG", "Logo.svg", "Card.PDF"}));
}

TEST(PickerFileFilters, emptyListsGiveNothing)
{
    EXPECT_TRUE(filterPhotoFiles({}, PickerFileFilters::photoExtensions()).isEmpty());
    // An empty extension list admits nothing; it does not mean "no filter".
    EXPECT_TRUE(filterPhotoFiles({"photo-1.jpg"}, {}).isEmpty());
    EXPECT_TRUE(filterImageFiles({}, PickerFileFilters::computerImageExtensions()).isEmpty());
    EXPECT_TRUE(filterImageFiles({"a.png"}, {}).isEmpty());
}

// Keeps the files to be copied and the destination in separate temporary folders, because a source
// already inside the destination is treated differently.
class PickerFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(outside.isValid());
        ASSERT_TRUE(library.isValid());
        computer = library.filePath("Computer");
        ASSERT_TRUE(QDir().mkpath(computer));
    }
    // Copies the named files from the outside folder and folds the result into one string, so a
    // single comparison checks both lists. Stored names are joined by commas, and a " failed: "
    // part appears only when something failed, so an expected value without it also proves that
    // nothing did.
    QString copy(const QStringList& names)
    {
        QStringList sources;
        for (const QString& name : names)
            sources << outside.filePath(name);
        const PickerSourceFiles::CopyResult result = PickerSourceFiles::copyIntoFolder(computer, sources);
        return result.stored.join(',') + (result.failed.isEmpty() ? QString() : " failed: " + result.failed.join(','));
    }
    QTemporaryDir outside;
    QTemporaryDir library;
    QString computer;
};

TEST_F(PickerFolders, copiesTakeACounterBeforeTheExtension)
{
    writeFile(outside.filePath("Sunset.jpg"), "sun");
    EXPECT_EQ(copy({"Sunset.jpg"}), "Sunset.jpg");
    EXPECT_EQ(copy({"Sunset.jpg"}), "Sunset-1.jpg");
    EXPECT_EQ(copy({"Sunset.jpg"}), "Sunset-2.jpg");
    // The last copy is read back to show that a renamed copy still has the source's bytes.
    QFile copied(QDir(computer).filePath("Sunset-2.jpg"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("sun"));
}

TEST_F(PickerFolders, aCounterNameCanItselfBeTaken)
{
    writeFile(outside.filePath("Sunset.jpg"), "a");
    writeFile(outside.filePath("Sunset-1.jpg"), "b");
    writeFile(QDir(computer).filePath("Sunset.jpg"), "c");
    // Sunset.jpg is taken, so the first source becomes Sunset-1.jpg. That takes the second
    // source's own name, and the counter goes after its whole base name: Sunset-1-1.jpg, not
    // Sunset-2.jpg.
    EXPECT_EQ(copy({"Sunset.jpg", "Sunset-1.jpg"}), "Sunset-1.jpg,Sunset-1-1.jpg");
}

TEST_F(PickerFolders, aNameWithoutExtensionKeepsTheDot)
{
    writeFile(outside.filePath("Notes"), "n");
    // The first copy keeps its name as it is. The second is built as base, counter, dot and
    // extension, and with an empty extension the dot remains: "Notes-1.".
    EXPECT_EQ(copy({"Notes", "Notes"}), "Notes,Notes-1.");
}

TEST_F(PickerFolders, aFileInsideTheFolderIsNotCopiedAndAMissingOneFails)
{
    writeFile(QDir(computer).filePath("Here.png"), "h");
    // The file already in the folder counts neither as stored nor as failed, while the missing one
    // is reported and does not stop the call.
    const auto result = PickerSourceFiles::copyIntoFolder(
        computer, {QDir(computer).filePath("Here.png"), outside.filePath("missing.png")});
    EXPECT_TRUE(result.stored.isEmpty());
    ASSERT_EQ(result.failed.size(), 1);
    EXPECT_TRUE(result.failed.first().contains("missing.png"));
    EXPECT_EQ(QDir(computer).entryList(QDir::Files), QStringList{"Here.png"});
}

TEST_F(PickerFolders, listingsKeepTheirSourcesFilesOnly)
{
    // ".hidden.png" has an accepted extension and is left out for being hidden; "notes.txt" is
    // left out for its extension.
    for (const char* name : {"Photo.JPG", "Scan.tif", "notes.txt", ".hidden.png"})
        writeFile(QDir(computer).filePath(name), "x");
    EXPECT_EQ(fileNames(PickerSourceFiles::listComputerFiles(computer)), (QStringList{"Photo.JPG", "Scan.tif"}));

    const QString photos = library.filePath("Photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    // Just one name passes: the others have a capital P, no prefix, no extension or a leading dot.
    for (const char* name : {"photo-1.Png", "Photo-1.jpg", "picture.jpg", "photo-1", ".photo-2.jpg"})
        writeFile(QDir(photos).filePath(name), "x");
    EXPECT_EQ(fileNames(PickerSourceFiles::listPhotos(photos)), QStringList{"photo-1.Png"});
    // A folder that does not exist lists as empty.
    EXPECT_TRUE(PickerSourceFiles::listPhotos(library.filePath("nowhere")).isEmpty());
}

TEST_F(PickerFolders, anImportKeepsTheBytesUnderAPhotoName)
{
    const QString photos = library.filePath("Photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    const QByteArray png = [] {
        QFile file(QStringLiteral(":/dummy"));
        QImage image(3, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // The image is written through an open device into the byte array, so the PNG is made in
        // memory and can be compared byte for byte with the stored file.
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    const std::optional<QString> stored = PickerSourceFiles::importPhoto(photos, png);
    ASSERT_TRUE(stored);
    const QString name = PickerFileFilters::fileName(*stored);
    ASSERT_TRUE(name.startsWith("photo-") && name.endsWith(".jpg")) << name.toStdString();
    // "photo-" takes 6 characters and a UUID without braces 36, so mid(6, 36) is the id alone.
    // fromString() gives a null UUID for text that is not one.
    EXPECT_FALSE(QUuid::fromString(name.mid(6, 36)).isNull());
    QFile file(*stored);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
    // Decoded by its content, not by its name.
    EXPECT_TRUE(PickerSourceFiles::decodes(*stored));
    // The 3 by 3 image is scaled up until it fills the 200 by 200 box.
    EXPECT_EQ(PickerSourceFiles::decodeThumbnail(*stored).size(), QSize(200, 200));
}

TEST_F(PickerFolders, thumbnailsFitTheBoxScalingSmallImagesUp)
{
    struct Case {
        QSize image;
        QSize thumbnail;
    };
    // The longer side becomes 200 and the other follows: 4000x3000 shrinks by 20 to 200x150, and
    // 50x25 grows by 4 to 200x100. For 1000x3 the height would be 0.6 of a pixel; the 0 in that
    // row marks it as the case that expects the image's own size.
    const Case cases[] = {{{4000, 3000}, {200, 150}}, {{50, 25}, {200, 100}}, {{100, 100}, {200, 200}},
                          {{3000, 4000}, {150, 200}}, {{1000, 3}, {200, 0}}};
    for (const Case& c : cases) {
        // A side that would round to nothing keeps the image's own size.
        const QSize expected = c.thumbnail.height() == 0 ? c.image : c.thumbnail;
        EXPECT_EQ(PickerSourceFiles::thumbnailSize(c.image), expected) << c.image.width() << "x" << c.image.height();
    }
    // The same sizes are now checked through real files, one shrunk and one enlarged, so decoding
    // and the size calculation are tested together.
    const QString jpeg = outside.filePath("big.jpg");
    writeImage(jpeg, {4000, 3000}, "JPEG");
    EXPECT_EQ(PickerSourceFiles::decodeThumbnail(jpeg).size(), QSize(200, 150));
    const QString small = outside.filePath("small.png");
    writeImage(small, {50, 25});
    EXPECT_EQ(PickerSourceFiles::decodeThumbnail(small).size(), QSize(200, 100));
    writeFile(outside.filePath("broken.png"), "not an image");
    // A file that cannot be decoded gives a null image and a false answer.
    EXPECT_TRUE(PickerSourceFiles::decodeThumbnail(outside.filePath("broken.png")).isNull());
    EXPECT_FALSE(PickerSourceFiles::decodes(outside.filePath("broken.png")));
}

// Points the camera store at a folder two levels below a temporary root. Neither level exists at
// first, so a test either lets the store create them or makes them itself.
class CameraStore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    QString folder() const { return root.filePath("bundle/CameraPhotos"); }
    QString file(const QString& name) const { return QDir(folder()).filePath(name); }
    QTemporaryDir root;
};

TEST_F(CameraStore, aMissingFolderIsMadeAndListsEmpty)
{
    PersistentPhotoManager store(folder());
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_TRUE(store.photos().isEmpty());
    EXPECT_EQ(store.storageDirectory(), folder());
}

TEST_F(CameraStore, theDefaultFolderIsInsideTheBundleFolder)
{
    // Only the end of the path is compared, since what comes before it depends on the user and the
    // machine.
    EXPECT_TRUE(PersistentPhotoManager::defaultStorageDirectory().endsWith("/com.tallowby.tqy2025mac/CameraPhotos"));
}

TEST_F(CameraStore, listsJpgFilesOldestFirstWhateverTheirNames)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QUuid older = QUuid::createUuid();
    const QUuid newer = QUuid::createUuid();
    // One UUID name is in upper case with ".JPG" and the other in lower case with ".jpg"; both
    // must be listed and give back their ids.
    const QString olderName = older.toString(QUuid::WithoutBraces).toUpper() + ".JPG";
    const QString newerName = newer.toString(QUuid::WithoutBraces) + ".jpg";
    // Names chosen so that the folder's order and the names' order both
    // disagree with the dates somewhere.
    for (const QString& name : {QString("zz-not-a-uuid.jpg"), newerName, olderName, QString("a.jpeg"),
                                QString("b.png"), QString("noextension"), QString(".hidden.jpg")})
        writeFile(file(name), "x");
    // Linux may record no birth time; the modification time stands in then.
    // Where a birth time is recorded, the files were born in the order written.
    setTimes(file("zz-not-a-uuid.jpg"), 1000);
    // The dates run zz-not-a-uuid 1000, older 2000, newer 3000 and hidden 4000, though the newer
    // file was written before the older one.
    setTimes(file(newerName), 3000);
    setTimes(file(olderName), 2000);
    setTimes(file(".hidden.jpg"), 4000);

    const QList<PersistentPhotoManager::Photo> photos = PersistentPhotoManager(folder()).photos();
    QStringList names;
    for (const auto& photo : photos)
        names << PickerFileFilters::fileName(photo.fileURL);
    ASSERT_EQ(names.size(), 4) << names.join(',').toStdString();
    // Only names ending in .jpg, in either case, are listed, so "a.jpeg" and "b.png" drop out.
    // Unlike the picker's folders, the store does list the hidden file. The comparison is by set
    // because the order depends on which dates the file system records.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
              (QSet<QString>{"zz-not-a-uuid.jpg", newerName, olderName, ".hidden.jpg"}));
    // Whichever date is used, the list must never step backwards; equal dates are allowed.
    for (qsizetype i = 1; i < photos.size(); ++i)
        EXPECT_LE(photos[i - 1].date, photos[i].date);
    // The exact order is known only when the times set above are the ones in use.
    if (!QFileInfo(file(olderName)).birthTime().isValid()) {
        EXPECT_EQ(names, (QStringList{"zz-not-a-uuid.jpg", olderName, newerName, ".hidden.jpg"}));
    }

    const auto byName = [&](const QString& name) {
        return *std::find_if(photos.begin(), photos.end(),
                             [&](const auto& p) { return PickerFileFilters::fileName(p.fileURL) == name; });
    };
    EXPECT_EQ(byName(olderName).id, older);
    EXPECT_EQ(byName(newerName).id, newer);
    // A name that is no UUID gets a random id, another at each listing.
    const QUuid random = byName("zz-not-a-uuid.jpg").id;
    EXPECT_FALSE(random.isNull());
    const auto again = PersistentPhotoManager::list(folder());
    const auto it = std::find_if(again.begin(), again.end(), [](const auto& p) {
        return p.fileURL.endsWith("zz-not-a-uuid.jpg");
    });
    // The iterator is checked before it is dereferenced below.
    ASSERT_NE(it, again.end());
    EXPECT_NE(it->id, random);
}

TEST_F(CameraStore, deletingRemovesTheFileAndExactlyItsRecords)
{
    PersistentPhotoManager store(folder());
    QList<PersistentPhotoManager::Photo> added;
    for (int i = 0; i < 3; ++i) {
        const QUuid id = QUuid::createUuid();
        writeFile(store.filePathFor(id), "x");
        added << PersistentPhotoManager::Photo{id, store.filePathFor(id), QDateTime::currentDateTime()};
        // Writing the file adds no record to a store that already exists; each photo is appended
        // by hand, as the exact list comparisons below rely on.
        store.appendPhoto(added.last());
    }
    // A second record of the middle photo goes with it.
    store.appendPhoto(added[1]);
    int changes = 0;
    // Connected after the appends, so that only changes made by deletions are counted.
    QObject::connect(&store, &PersistentPhotoManager::photosChanged, [&] { ++changes; });

    EXPECT_TRUE(store.deletePhoto(added[1]));
    EXPECT_FALSE(QFileInfo::exists(added[1].fileURL));
    // Both records of the middle photo go in one deletion, with a single signal, and the two
    // others keep their order.
    EXPECT_EQ(store.photos(), (QList<PersistentPhotoManager::Photo>{added[0], added[2]}));
    EXPECT_EQ(changes, 1);

    // Already gone by other means: the record stays.
    ASSERT_TRUE(QFile::remove(added[0].fileURL));
    // With no file left to remove, the call returns false, keeps the record and sends no signal,
    // so the change count stays at 1.
    EXPECT_FALSE(store.deletePhoto(added[0]));
    EXPECT_EQ(store.photos(), (QList<PersistentPhotoManager::Photo>{added[0], added[2]}));
    EXPECT_EQ(changes, 1);
}

TEST_F(CameraStore, aCaptureIsNamedByItsUuidAndListedAgainWithIt)
{
    PersistentPhotoManager store(folder());
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(PickerFileFilters::fileName(store.filePathFor(id)),
              id.toString(QUuid::WithoutBraces).toUpper() + ".jpg");
    writeFile(store.filePathFor(id), "x");
    // Reads the folder afresh without using the store object, so the id can come only from the
    // file name. The name is in upper case, and the parsed UUID still equals the original.
    const auto listed = PersistentPhotoManager::list(folder());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().id, id);
}

} // namespace
