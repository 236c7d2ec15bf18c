/*
 * Runs the font loader on temporary folders filled with real and broken fonts, then looks at what
 * it leaves in loadedFonts and fontRegistrationErrors, both keyed by file name. An Environment
 * made for the test supplies the folders, the fallback sources and the answer to whether a family
 * is installed, so the machine's own fonts do not decide the result. The tests go from listing
 * files through registering them to seeding the user folder and falling back to installed
 * families. Others measure the memory that resource fonts take and parse name tables built by
 * hand.
 */
#include "text/FontLoader.h"

#include "FontTestFiles.h"
#include "platform/ProcessMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace fonttest;

namespace {

// A real font of the application's resources.
QByteArray fontBytes(const QString& resource = QStringLiteral(":/fonts/Times New Roman.ttf"))
{
    // An ASSERT cannot be used in a function that returns a value, so a failed open is recorded
    // here and the test carries on.
    QFile file(resource);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << resource.toStdString();
    return file.readAll();
}

// A folder with a font whose name has an upper-case extension, a hidden
// font, a font in a subfolder, a file that is not a font and a note.
void fillMixedFolder(const QString& folder)
{
    // Of these five files only Serif.OTF and Broken.ttf are listed as fonts, and of those two only
    // Serif.OTF can be registered.
    writeFile(folder + QStringLiteral("/Serif.OTF"), fontBytes());
    writeFile(folder + QStringLiteral("/.x.ttf"), fontBytes());
    writeFile(folder + QStringLiteral("/sub/Sub.ttf"), fontBytes());
    writeFile(folder + QStringLiteral("/Broken.ttf"), QByteArray("this is not a font", 18));
    writeFile(folder + QStringLiteral("/notes.txt"), QByteArray("hello"));
}

FontLoader::Environment environment(const QString& resources, const QString& user, QStringList fallbacks = {})
{
    FontLoader::Environment e;
    e.resourceFontsFolder = resources;
    e.userFontsFolder = user;
    e.fallbackFontSources = std::move(fallbacks);
    // Just these two families count as installed, whatever the machine has. The test of the
    // fallback to installed families expects exactly this pair.
    e.hasFamily = [](const QString& family) {
        return family == QLatin1String("Helvetica") || family == QLatin1String("Georgia");
    };
    return e;
}

// A name without a recorded error gives nullopt, so comparing the result with an expected error
// fails the check instead of reading past the end of the map.
std::optional<FontLoaderError> errorOf(const FontLoader& loader, const QString& name)
{
    const auto it = loader.fontRegistrationErrors.constFind(name);
    if (it == loader.fontRegistrationErrors.cend())
        return std::nullopt;
    return *it;
}

} // namespace

TEST(FontLoader, FindsTopLevelFontFilesOfAnyCase)
{
    QTemporaryDir dir;
    fillMixedFolder(dir.path());
    QStringList names;
    for (const QString& file : FontLoader::fontFiles(dir.path()))
        names << QFileInfo(file).fileName();
    // The lists are compared in order, so the files must come sorted by name as well as filtered.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Broken.ttf"), QStringLiteral("Serif.OTF")}));
    EXPECT_TRUE(FontLoader::fontFiles(dir.path() + QStringLiteral("/missing")).isEmpty());
}

TEST(FontLoader, RegistersTheUserFolderAndRecordsFailures)
{
    QTemporaryDir resources, user;
    fillMixedFolder(user.path());
    FontLoader loader(environment(resources.path(), user.path()));
    loader.loadAllFonts();

    EXPECT_EQ(keys(loader.loadedFonts), QStringList{QStringLiteral("Serif.OTF")});
    // value() returns a copy, and the const reference keeps that copy alive until the end of the
    // test.
    const FontLoader::LoadedFont& serif = loader.loadedFonts.value(QStringLiteral("Serif.OTF"));
    // The names come from the font's data, not from its file: the bytes of Times New Roman.ttf,
    // stored as Serif.OTF, report Liberation Serif.
    EXPECT_EQ(serif.postScriptName, QStringLiteral("LiberationSerif"));
    EXPECT_EQ(serif.families, QStringList{QStringLiteral("Liberation Serif")});
    EXPECT_EQ(serif.font.pointSizeF(), 12.0);

    EXPECT_EQ(keys(loader.fontRegistrationErrors), QStringList{QStringLiteral("Broken.ttf")});
    // This file can be read but holds no font, so the error differs from the one for a file that
    // cannot be opened.
    EXPECT_EQ(errorOf(loader, QStringLiteral("Broken.ttf")), FontLoaderError::cgFontCreationFailed());
}

TEST(FontLoader, RegistersBothTheResourcesAndTheUserFolder)
{
    QTemporaryDir resources, user;
    // The two files need different names, because entries are keyed by file name without the
    // folder.
    writeFile(resources.path() + QStringLiteral("/Sans.ttf"), fontBytes(QStringLiteral(":/fonts/Arial.ttf")));
    writeFile(user.path() + QStringLiteral("/Mine.otf"), fontBytes(QStringLiteral(":/fonts/Helvetica.otf")));
    FontLoader loader(environment(resources.path(), user.path()));
    loader.loadAllFonts();
    EXPECT_EQ(keys(loader.loadedFonts), (QStringList{QStringLiteral("Mine.otf"), QStringLiteral("Sans.ttf")}));
    EXPECT_EQ(loader.loadedFonts.value(QStringLiteral("Mine.otf")).postScriptName, QStringLiteral("NimbusSans-Regular"));
    EXPECT_TRUE(loader.fontRegistrationErrors.isEmpty());
}

TEST(FontLoader, NeverLooksInTheWorkingDirectory)
{
    QTemporaryDir resources, user, working;
    writeFile(working.path() + QStringLiteral("/Fonts/Dropped.ttf"), fontBytes());
    writeFile(working.path() + QStringLiteral("/Resources/Fonts/Dropped2.ttf"), fontBytes());
    writeFile(working.path() + QStringLiteral("/Dropped3.ttf"), fontBytes());
    // One font that does register keeps the loader from falling back to installed families, which
    // would add entries of their own.
    writeFile(user.path() + QStringLiteral("/Mine.ttf"), fontBytes(QStringLiteral(":/fonts/Arial.ttf")));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    FontLoader loader(environment(resources.path(), user.path()));
    loader.loadAllFonts();
    // The working directory belongs to the whole process, so it is put back before the check and
    // before the temporary folder is removed.
    QDir::setCurrent(before);
    EXPECT_EQ(keys(loader.loadedFonts), QStringList{QStringLiteral("Mine.ttf")});
}

TEST(FontLoader, MakesAndSeedsAMissingUserFolder)
{
    QTemporaryDir resources, support, sources;
    writeFile(sources.path() + QStringLiteral("/Arial.ttf"), fontBytes(QStringLiteral(":/fonts/Arial.ttf")));
    writeFile(sources.path() + QStringLiteral("/Times New Roman.ttf"), fontBytes());
    // Neither com.example nor Fonts exists yet, so the loader has to make both levels.
    const QString user = support.path() + QStringLiteral("/com.example/Fonts");
    FontLoader loader(environment(resources.path(), user,
                                  {sources.path() + QStringLiteral("/Arial.ttf"),
                                   sources.path() + QStringLiteral("/Times New Roman.ttf"),
                                   sources.path() + QStringLiteral("/Helvetica.ttf")}));
    loader.loadAllFonts();
    EXPECT_EQ(QDir(user).entryList(QDir::Files),
              (QStringList{QStringLiteral("Arial.ttf"), QStringLiteral("Times New Roman.ttf")}))
        << "a missing fallback is skipped";
    // Seeding has to come before registering, so that the copied fonts are loaded by the same
    // call.
    EXPECT_EQ(keys(loader.loadedFonts), (QStringList{QStringLiteral("Arial.ttf"), QStringLiteral("Times New Roman.ttf")}));
}

TEST(FontLoader, SeedsAnEmptyUserFolderWithoutOverwriting)
{
    QTemporaryDir sources, user;
    writeFile(sources.path() + QStringLiteral("/Arial.ttf"), fontBytes(QStringLiteral(":/fonts/Arial.ttf")));
    writeFile(user.path() + QStringLiteral("/Arial.ttf"), QByteArray("mine"));
    FontLoader loader(environment(QString(), user.path(), {sources.path() + QStringLiteral("/Arial.ttf")}));
    // Only the copying step runs here, so it does not matter that the existing file is no font;
    // what counts is that its bytes stay.
    loader.prepareFallbackFonts(user.path());
    QFile kept(user.path() + QStringLiteral("/Arial.ttf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
}

TEST(FontLoader, FallsBackToInstalledFamiliesOnlyWhenNothingRegistered)
{
    QTemporaryDir resources, user;
    writeFile(user.path() + QStringLiteral("/Broken.ttf"), QByteArray(100, 'x'));
    FontLoader failing(environment(resources.path(), user.path()));
    failing.loadAllFonts();
    // No such files exist in either folder: the keys are made from the installed family names with
    // .ttf added.
    EXPECT_EQ(keys(failing.loadedFonts), (QStringList{QStringLiteral("Georgia.ttf"), QStringLiteral("Helvetica.ttf")}));
    EXPECT_EQ(failing.loadedFonts.value(QStringLiteral("Helvetica.ttf")).font.pointSizeF(), 12.0);

    // Without an application-support folder nothing is registered at all.
    FontLoader nowhere(environment(resources.path(), QString()));
    nowhere.loadAllFonts();
    EXPECT_TRUE(nowhere.loadedFonts.isEmpty());
}

// The fonts of the resources are drawn from the program's own pages: neither
// registering them nor drawing with them keeps a copy of their files.
TEST(FontLoader, ResourceFontsAreDrawnWithoutACopyOfTheirFiles)
{
    // A negative count means that memory use cannot be measured here.
    if (ProcessMemory::bytesInUse() < 0)
        GTEST_SKIP() << "the allocator does not say what is allocated";
    // The font database's own start is no part of this.
    ASSERT_FALSE(QFontDatabase::families().isEmpty());
    QTemporaryDir user;
    const QString resources = QStringLiteral(":/fonts");
    const QStringList files = FontLoader::fontFiles(resources);
    ASSERT_EQ(files.size(), 3);
    qint64 fileBytes = 0;
    for (const QString& file : files)
        fileBytes += QFileInfo(file).size();
    // Nor is that of the painter's first text.
    QImage canvas(300, 60, QImage::Format_ARGB32_Premultiplied);
    // The temporary painter ends with this statement, which leaves the canvas free for the second
    // painter below.
    QPainter(&canvas).drawText(10, 40, QStringLiteral("Happy Birthday"));
    // The baseline is taken after the warm-up above and before the loader is made, so that the
    // difference covers registering and drawing only.
    const std::int64_t before = ProcessMemory::bytesInUse();

    FontLoader loader(environment(resources, user.path()));
    loader.loadAllFonts();
    ASSERT_EQ(loader.loadedFonts.size(), files.size());
    QPainter painter(&canvas);
    for (const FontLoader::LoadedFont& font : std::as_const(loader.loadedFonts)) {
        painter.setFont(font.font);
        painter.drawText(10, 40, QStringLiteral("Happy Birthday"));
    }
    painter.end();
    // The loader is still alive, so what it holds is counted. A copy of every file would add at
    // least fileBytes; half of that leaves room for glyphs and bookkeeping yet still shows a full
    // copy.
    EXPECT_LT(ProcessMemory::bytesInUse() - before, fileBytes / 2) << fileBytes << " bytes of font files";
}

TEST(FontLoader, UnreadableFilesAreRecorded)
{
    QTemporaryDir dir;
    FontLoader loader(environment(QString(), dir.path()));
    loader.registerFont(dir.path() + QStringLiteral("/Gone.ttf"));
    EXPECT_EQ(errorOf(loader, QStringLiteral("Gone.ttf")), FontLoaderError::dataProviderCreationFailed());
}

TEST(FontLoader, ReadsThePostScriptNameOfAnUntrustedNameTable)
{
    // Builds a name table with a 6-byte header and one 12-byte record, so the string starts at
    // byte 18. Fields that are not set stay 0. offsetShift moves the string's offset and count
    // claims more records than there are, which gives tables whose numbers do not match their
    // size.
    auto table = [](quint16 platform, quint16 nameId, const QByteArray& string, qint16 offsetShift = 0, quint16 count = 1) {
        QByteArray t(6 + 12, '\0');
        // Numbers in font files are big-endian, whatever the machine uses.
        auto put = [&](int at, quint16 v) { qToBigEndian<quint16>(v, t.data() + at); };
        put(2, count);
        put(4, 6 + 12);
        put(6, platform);
        put(12, nameId);
        put(14, quint16(string.size()));
        put(16, quint16(offsetShift));
        return t + string;
    };
    // The length is given because the first byte is 0, where a plain C string would end.
    const QByteArray utf16be("\0N\0a\0m\0e", 8);
    // A table that contradicts itself gives an empty name. Shifted by 4, the string would end at
    // 18 + 4 + 8 = 30 in a table of 26 bytes; 40 records would need 6 + 480 bytes where 20 are
    // left.
    const struct {
        const char* what;
        QByteArray table;
        QString name;
    } cases[] = {
        {"Windows record", table(3, 6, utf16be), QStringLiteral("Name")},
        {"Macintosh record", table(1, 6, QByteArray("Mac-Name")), QStringLiteral("Mac-Name")},
        {"another name ID", table(3, 4, utf16be), QString()},
        {"string beyond the table", table(3, 6, utf16be, 4), QString()},
        {"more records than bytes", table(3, 6, utf16be, 0, 40).left(20), QString()},
        {"truncated header", QByteArray("\0\0\0", 3), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FontLoader::postScriptNameFromNameTable(c.table), c.name) << c.what;
}

TEST(FontLoaderError, Descriptions)
{
    // With a platform error its message follows the colon, while its domain and code stay out of
    // the text. Without one the reason is called unknown.
    const struct {
        FontLoaderError error;
        QString text;
    } cases[] = {
        {FontLoaderError::registrationFailed(), QStringLiteral("Font registration failed for unknown reason")},
        {FontLoaderError::registrationFailed(FontLoaderError::PlatformError{
             QStringLiteral("FontManagerErrorDomain"), 104, QStringLiteral("Font registration failed")}),
         QStringLiteral("Font registration failed: Font registration failed")},
        {FontLoaderError::dataProviderCreationFailed(), QStringLiteral("Failed to create data provider from font file")},
        {FontLoaderError::cgFontCreationFailed(), QStringLiteral("Failed to create CGFont from data provider")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.errorDescription(), c.text);
}
