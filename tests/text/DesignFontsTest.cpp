#include "text/DesignFonts.h"

#include "text/FontLoader.h"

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
