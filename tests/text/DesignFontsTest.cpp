#include "text/DesignFonts.h"

#include "text/FontLoader.h"

#include "RenamedFont.h"
#include "TestFiles.h"

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DesignFonts, PostScriptNamesResolveLikeTheirFamilies)
{
    const struct {
        QString designName;
        QString family;
    } cases[] = {
        {QStringLiteral("ArialMT"), QStringLiteral("Arial")},
        {QStringLiteral("TimesNewRomanPSMT"), QStringLiteral("Times New Roman")},
        {QStringLiteral("TimesNewRomanPS"), QStringLiteral("Times New Roman")},
        {QStringLiteral("CourierNewPSMT"), QStringLiteral("Courier New")},
        {QStringLiteral("HelveticaNeue"), QStringLiteral("Helvetica Neue")},
        {QStringLiteral("ZapfChancery"), QStringLiteral("Zapf Chancery")},
        {QStringLiteral("AmericanTypewriter"), QStringLiteral("American Typewriter")},
        {QString::fromLatin1(RichText::systemFontName), QStringLiteral("Helvetica")},
        {QStringLiteral("Times New Roman"), QStringLiteral("Times New Roman")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesignFonts::familyForDesignName(c.designName), c.family) << c.designName.toStdString();
        EXPECT_EQ(DesignFonts::resolvedFamily(c.designName), DesignFonts::resolvedFamily(c.family))
            << c.designName.toStdString();
    }
}

TEST(DesignFonts, EveryFamilyDesignsNameHasASpecificSubstitute)
{
    QStringList families = FontLoader::systemFamilies();
    families << QStringLiteral("Zapf Chancery") << QStringLiteral("Bookman") << QStringLiteral("Avant Garde");
    for (const QString& family : families)
        EXPECT_TRUE(DesignFonts::hasStandIn(family)) << family.toStdString() << " -> "
                                                     << DesignFonts::resolvedFamily(family).toStdString();
    EXPECT_FALSE(DesignFonts::hasStandIn(QStringLiteral("Quillory No Such Family")));
    // Serif families stay serif, script stays script.
    EXPECT_EQ(DesignFonts::resolvedFamily(QStringLiteral("Hoefler Text")), QStringLiteral("P052"));
    EXPECT_EQ(DesignFonts::resolvedFamily(QStringLiteral("Zapfino")), QStringLiteral("Z003"));
}

// A design name is looked up once, then remembered; the answer must follow
// the fonts when they change, or a text would keep a stand-in for a font the
// user has just installed (or a font that is gone).
TEST(DesignFonts, RememberedFamiliesFollowFontChanges)
{
    const QString userFamily = QStringLiteral("QuilloryUserSerf");
    const QString appFamily = QStringLiteral("QuilloryAppsSerf");
    // Not installed: spelt as a family, and remembered so.
    ASSERT_FALSE(QFontDatabase::hasFamily(userFamily));
    ASSERT_FALSE(QFontDatabase::hasFamily(appFamily));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(DesignFonts::familyForDesignName(userFamily), QStringLiteral("Quillory User Serf"));
        EXPECT_EQ(DesignFonts::familyForDesignName(appFamily), QStringLiteral("Quillory Apps Serf"));
    }

    // A user font registered by the font loader.
    QTemporaryDir user;
    const QString path = user.filePath(QStringLiteral("Mine.ttf"));
    writeFile(path, renamedFontBytes(userFamily));
    FontLoader loader(FontLoader::Environment{});
    loader.registerFont(path);
    ASSERT_TRUE(loader.loadedFonts.contains(QStringLiteral("Mine.ttf")));
    EXPECT_EQ(DesignFonts::familyForDesignName(userFamily), userFamily);

    // An application font added, then removed.
    const int id = QFontDatabase::addApplicationFontFromData(renamedFontBytes(appFamily));
    ASSERT_GE(id, 0);
    EXPECT_EQ(DesignFonts::familyForDesignName(appFamily), appFamily);
    ASSERT_TRUE(QFontDatabase::removeApplicationFont(id));
    EXPECT_EQ(DesignFonts::familyForDesignName(appFamily), QStringLiteral("Quillory Apps Serf"));
    EXPECT_EQ(DesignFonts::familyForDesignName(userFamily), userFamily);
}
