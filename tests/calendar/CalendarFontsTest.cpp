#include "calendar/CalendarConfig.h"
#include "calendar/CalendarFonts.h"
#include "calendar/CalendarTemplateStyle.h"

#include <QFontInfo>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString drawnFamily(const QString& name)
{
    QString family = QFontInfo(CalendarFonts::fontForName(name)).family();
    // "Nimbus Sans [UKWN]" when several foundries have it.
    return family.left(family.indexOf(QLatin1String(" [")));
}

// Every font the grids name is drawn with a family close to it, not with the
// font system's last resort.
TEST(CalendarFonts, EveryFontOfTheGridsHasItsSubstitute)
{
    const std::pair<const char*, const char*> expected[] = {
        {"HelveticaNeue-Light", "Nimbus Sans"},
        {"Garamond", "P052"},
        {"Symphony", "Z003"},
        {"Futura", "URW Gothic"},
        {"Wacky Action BTN", "URW Gothic"},
        {"Humanst531 BT", "DejaVu Sans"},
        {"Quillory Harvest Script", "Z003"},
        {"Quillory Harbour Serif", "C059"},
        {"Quillory Meadow Hand", "URW Bookman"},
        {"Quillory Carnival", "URW Gothic"},
        {"Quillory Orchard", "P052"},
        {"Quillory Orchard Caps", "URW Bookman"},
        // Installed families by their PostScript-style names.
        {"DejaVuSans-Bold", "DejaVu Sans"},
        {"dejavu serif", "DejaVu Serif"},
    };
    QSet<QString> named;
    for (const auto& [name, family] : expected) {
        EXPECT_EQ(drawnFamily(name), family) << name;
        named << name;
    }
    // The table above covers every font of the defaults and the templates.
    QStringList fonts{MonthlyCalendarConfig::defaults().monthAndYear.fontName};
    for (const CalendarTemplate& row : calendarTemplates())
        fonts << row.monthAndYear.fontName << row.weekDayNames.fontName << row.dayNumbers.fontName;
    for (const QString& font : fonts)
        EXPECT_TRUE(named.contains(font)) << font.toStdString();
}

TEST(CalendarFonts, StylesSpelledInTheName)
{
    EXPECT_EQ(CalendarFonts::fontForName("HelveticaNeue-Light").weight(), QFont::Light);
    EXPECT_EQ(CalendarFonts::fontForName("DejaVuSans-BoldOblique").weight(), QFont::Bold);
    EXPECT_TRUE(CalendarFonts::fontForName("DejaVuSans-BoldOblique").italic());
    // A template keeps an installed family under its own name, any other as written.
    EXPECT_EQ(CalendarFonts::installedName("dejavu sans"), "DejaVu Sans");
    EXPECT_EQ(CalendarFonts::installedName("Futura"), "Futura");
}

} // namespace
