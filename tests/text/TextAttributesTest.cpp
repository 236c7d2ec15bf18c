/*
 * Pins down what equality means for the TextAttributes record. A record gets an id when it is
 * made, a copy carries that id along, and two records are equal when both the id and the
 * formatting agree. The tests take the two parts in turn: one compares records with separate ids,
 * the other changes a single field of a copy that shares its id.
 */
#include "text/TextAttributes.h"

#include <gtest/gtest.h>

#include <functional>

TEST(TextAttributes, IdentityTakesPartInEquality)
{
    const TextAttributes a;
    const TextAttributes b;
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a == b) << "separately made records with the same formatting are different values";
    const TextAttributes copy = a;
    EXPECT_TRUE(copy == a);

    // Naming some fields leaves the rest, the id among them, to their defaults, so this record
    // must still come out with an id.
    const TextAttributes given{.fontName = QStringLiteral("Helvetica"), .fontSize = 24.0, .isBold = true};
    EXPECT_FALSE(given.id.isNull());
    EXPECT_EQ(given.fontName, QStringLiteral("Helvetica"));
    EXPECT_EQ(given.alignment, RichText::Alignment::Left);
    EXPECT_EQ(TextAttributes{}.fontName, QString::fromLatin1(RichText::systemFontName))
        << "the default is the system font's own name, not a family";
}

TEST(TextAttributes, EveryFormattingFieldCounts)
{
    // The size is a millionth above the default 12, so a comparison that rounded to five places
    // would fail here.
    const std::vector<std::pair<const char*, std::function<void(TextAttributes&)>>> changes = {
        {"fontName", [](TextAttributes& t) { t.fontName = QStringLiteral("Times"); }},
        {"fontSize", [](TextAttributes& t) { t.fontSize = 12.000001; }},
        {"isBold", [](TextAttributes& t) { t.isBold = true; }},
        {"isItalic", [](TextAttributes& t) { t.isItalic = true; }},
        {"isUnderline", [](TextAttributes& t) { t.isUnderline = true; }},
        {"isStrikethrough", [](TextAttributes& t) { t.isStrikethrough = true; }},
        {"alignment", [](TextAttributes& t) { t.alignment = RichText::Alignment::Center; }},
        {"color", [](TextAttributes& t) { t.color = QColor(255, 0, 0); }},
        {"highlightColor", [](TextAttributes& t) { t.highlightColor = QColor(255, 255, 0); }},
        {"kerning", [](TextAttributes& t) { t.kerning = 0.5; }},
    };
    const TextAttributes source;
    for (const auto& [field, change] : changes) {
        TextAttributes copy = source;
        change(copy);
        EXPECT_EQ(copy.id, source.id) << field;
        EXPECT_FALSE(copy == source) << field;
    }
}
