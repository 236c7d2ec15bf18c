#include "text/DesignFonts.h"
#include "text/FontFamilies.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

TEST(FontFamilies, EachFamilyIsOfferedOnceWithoutItsFoundry)
{
    EXPECT_EQ(FontFamilies::offered({"b", "Nimbus Sans [UKWN]", "A", "Nimbus Sans [urw]", "a", "A", "Nimbus Sans",
                                     "Odd [Name", ""}),
              (QStringList{"A", "Nimbus Sans", "Odd [Name", "a", "b"}));
    // The installed families: none twice, none with a foundry.
    const QStringList installed = FontFamilies::offered(QFontDatabase::families());
    ASSERT_FALSE(installed.isEmpty());
    for (const QString& family : installed)
        EXPECT_FALSE(family.endsWith(QLatin1Char(']'))) << family.toStdString();
}

TEST(FontFamilies, AFontBoxShowsTheFamilyTheTextIsDrawnWith)
{
    const struct {
        QString designName;
        QString shown;
    } cases[] = {
        // Installed, or with a stand-in of its own: as the design names it.
        {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("Helvetica"), QStringLiteral("Helvetica")},
        {QStringLiteral("TimesNewRomanPSMT"), QStringLiteral("Times New Roman")},
        // No name, or the system font's: Helvetica, as text without a font is drawn.
        {QString(), QStringLiteral("Helvetica")},
        {QString::fromLatin1(RichText::systemFontName), QStringLiteral("Helvetica")},
        // Unknown: the face it falls back to.
        {QStringLiteral("Quillory No Such Family"), DesignFonts::resolvedFamily(QStringLiteral("Quillory No Such Family"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FontFamilies::shown(c.designName), c.shown) << c.designName.toStdString();
    EXPECT_FALSE(FontFamilies::shown(QStringLiteral("Quillory No Such Family")).isEmpty());
}
