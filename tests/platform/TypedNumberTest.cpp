/*
 * Checks how typed numbers are read and written by locale. Reading gives either a value or a
 * refusal in words, and both outcomes are checked for consistency. Writing must produce text that
 * the reader accepts in the same locale, so the second test feeds each result back.
 */
#include "platform/TypedNumber.h"

#include <gtest/gtest.h>

#include <cmath>

// One rule for the numbers typed in every field, in German, American English
// and French: the locale's decimal sign, the other of "." and "," as well where
// it cannot be a thousands grouping, and a refusal in words otherwise.
TEST(TypedNumberTest, TheLocalesDecimalSignAndTheOtherWhereItIsNotAGrouping)
{
    // A sign that groups thousands in the locale is refused before exactly three digits: "1.500"
    // in German and "1,500" in American English. French does not group with a point, so there
    // "1.500" is 1.5. Spaces around a number are ignored, but one inside it is refused.
    const struct {
        const char* locale;
        const char* typed;
        double value; // NAN: refused
    } cases[] = {
        {"de_DE", "11,5", 11.5},  {"de_DE", "13.5", 13.5},  {"de_DE", "5,5", 5.5},    {"de_DE", " 4.25 ", 4.25},
        {"de_DE", "1,500", 1.5},  {"de_DE", "1.500", NAN},  {"de_DE", "1.5.0", NAN},  {"de_DE", "1.000,5", NAN},
        {"en_US", "13.5", 13.5},  {"en_US", "5,5", 5.5},    {"en_US", "1.500", 1.5},  {"en_US", "1,500", NAN},
        {"en_US", "-2", -2},      {"en_US", ".5", 0.5},     {"en_US", "12", 12},      {"en_US", "", NAN},
        {"fr_FR", "11,5", 11.5},  {"fr_FR", "13.5", 13.5},  {"fr_FR", "1.500", 1.5},  {"fr_FR", "1 500", NAN},
        {"fr_FR", "twelve", NAN}, {"fr_FR", "1e3", NAN},    {"fr_FR", ",", NAN},      {"fr_FR", "+7", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.typed + "\"");
        const TypedNumber::Reading reading = TypedNumber::read(QString::fromUtf8(c.typed), QLocale(QString::fromLatin1(c.locale)));
        // NAN never equals itself, so the refused cases need isnan rather than a comparison.
        if (std::isnan(c.value)) {
            EXPECT_FALSE(reading.value) << *reading.value;
            EXPECT_FALSE(reading.refusal.isEmpty()) << "a refusal says why";
        } else {
            ASSERT_TRUE(reading.value) << reading.refusal.toStdString();
            EXPECT_DOUBLE_EQ(*reading.value, c.value);
            EXPECT_TRUE(reading.refusal.isEmpty());
        }
    }
    // An ambiguous text names both readings.
    EXPECT_EQ(TypedNumber::read(QStringLiteral("1.500"), QLocale(QStringLiteral("de_DE"))).refusal,
              QStringLiteral("\"1.500\" could be 1,5 or 1500: type it with \",\" as the decimal sign, and no grouping."));
}

TEST(TypedNumberTest, NumbersAreWrittenWithTheLocalesSignAndNoGrouping)
{
    // Decimals are filled up to the minimum, so 11 becomes "11,0", and none are added when it is
    // 0. A value that rounds to zero loses its minus sign. Grouping is left out because the reader
    // would refuse "1,500".
    const struct {
        const char* locale;
        double value;
        int maxDecimals, minDecimals;
        const char* written;
    } cases[] = {
        {"de_DE", 4.25, 3, 1, "4,25"}, {"de_DE", 11, 3, 1, "11,0"},     {"de_DE", 1500.5, 2, 0, "1500,5"},
        {"en_US", 4.25, 3, 1, "4.25"}, {"en_US", 1500, 2, 0, "1500"},   {"en_US", -0.0001, 3, 1, "0.0"},
        {"fr_FR", 0.333, 3, 1, "0,333"}, {"fr_FR", 12, 2, 0, "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.value));
        const QLocale locale(QString::fromLatin1(c.locale));
        const QString written = TypedNumber::write(c.value, c.maxDecimals, c.minDecimals, locale);
        EXPECT_EQ(written, QString::fromUtf8(c.written));
        const auto back = TypedNumber::read(written, locale).value;
        ASSERT_TRUE(back);
        // The tolerance allows for rounding: -0.0001 is written as "0.0" and reads back as 0.
        EXPECT_NEAR(*back, c.value, 0.001) << "what is written reads back";
    }
}
