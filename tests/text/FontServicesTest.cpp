// The fonts' start-up: files read on workers, registered on the main thread.
#include "RenamedFont.h"

#include "text/FontServices.h"

#include "FontTestFiles.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace fonttest;

namespace {

FontLoader::Environment userFolderOnly(const QString& user)
{
    FontLoader::Environment e;
    e.resourceFontsFolder = QString();
    e.userFontsFolder = user;
    e.hasFamily = [](const QString&) { return false; };
    return e;
}

} // namespace

TEST(FontServices, RegistersWhatTheWorkersReadBeforeTellingAnyoneTheFontsAreIn)
{
    QTemporaryDir user;
    const QByteArray font = renamedFontBytes('A');
    ASSERT_FALSE(font.isEmpty());
    writeFile(user.filePath("Mine.ttf"), font);
    writeFile(user.filePath("Copy of Mine.ttf"), font);
    writeFile(user.filePath("Broken.ttf"), QByteArray(2000, 'x'));
    ASSERT_FALSE(QFontDatabase::families().contains(renamedFontFamily('A')));

    FontServices fonts(userFolderOnly(user.path()));
    QObject context;
    bool calledAtOnce = false;
    fonts.whenRegistered(&context, [&] { calledAtOnce = true; });
    EXPECT_TRUE(calledAtOnce) << "no start under way: nothing to wait for";

    fonts.startInBackground();
    EXPECT_TRUE(fonts.isStarted());
    EXPECT_FALSE(fonts.isRegistered()) << "registered on the main thread, between its events";
    std::optional<QString> drawnWith;
    fonts.whenRegistered(&context, [&] { drawnWith = QFontInfo(QFont(renamedFontFamily('A'))).family(); });
    bool dropped = false;
    {
        QObject gone;
        fonts.whenRegistered(&gone, [&] { dropped = true; });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawnWith.has_value(); }, 30000));
    // A text drawn as soon as it is told is drawn in the user's font.
    EXPECT_EQ(*drawnWith, renamedFontFamily('A'));
    EXPECT_TRUE(fonts.isRegistered());
    EXPECT_FALSE(dropped);

    // The copy counts as registered: same bytes, registered once.
    const FontLoader& loader = fonts.fontLoader();
    EXPECT_EQ(keys(loader.loadedFonts), (QStringList{"Copy of Mine.ttf", "Mine.ttf"}));
    for (const QString& name : keys(loader.loadedFonts)) {
        EXPECT_EQ(loader.loadedFonts.value(name).postScriptName, renamedFontPostScriptName('A')) << name.toStdString();
        EXPECT_EQ(loader.loadedFonts.value(name).families, QStringList{renamedFontFamily('A')}) << name.toStdString();
    }
    EXPECT_EQ(keys(loader.fontRegistrationErrors), QStringList{"Broken.ttf"});
    EXPECT_EQ(loader.fontRegistrationErrors.first(), FontLoaderError::cgFontCreationFailed());
}

TEST(FontServices, AStartThatMustBeDoneReturnsWithEveryFontRegistered)
{
    // The command-line tool draws at once; so does a start that began in the
    // background and is then needed straight away.
    for (const bool backgroundFirst : {false, true}) {
        QTemporaryDir user;
        writeFile(user.filePath("Mine.ttf"), renamedFontBytes(backgroundFirst ? 'C' : 'B'));
        FontServices fonts(userFolderOnly(user.path()));
        // Each registration with the font database tells of it; the loader's
        // list, keyed by file, would hide a second one of the same file.
        QSignalSpy registrations(qGuiApp, &QGuiApplication::fontDatabaseChanged);
        if (backgroundFirst)
            fonts.startInBackground();
        fonts.start();
        EXPECT_TRUE(fonts.isRegistered()) << backgroundFirst;
        EXPECT_EQ(keys(fonts.fontLoader().loadedFonts), QStringList{"Mine.ttf"}) << backgroundFirst;
        EXPECT_EQ(registrations.count(), 1) << backgroundFirst;
        // Nothing registered twice once the background's own answer comes.
        QTest::qWait(50);
        EXPECT_EQ(registrations.count(), 1) << backgroundFirst;
    }
}
