#include "theme/tavrin_colors.h"
#include "theme/tavrin_theme.h"

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

TEST(TavrinColors, CarryTheDocumentedValuesInBothSets)
{
    struct Case
    {
        const char* name;
        QColor TavrinColors::*field;
        QRgb dark;
        QRgb light;
    } const cases[] = {
        {"background", &TavrinColors::background, 0xFF0A0B0E, 0xFFFBFBFC},
        {"surfaceRaised", &TavrinColors::surfaceRaised, 0xFF171A21, 0xFFFFFFFF},
        {"textFaint", &TavrinColors::textFaint, 0xFF7C8496, 0xFF5F6778},
        {"accent", &TavrinColors::accent, 0xFF2DD4BF, 0xFF0D7A70},
        {"onAccent", &TavrinColors::onAccent, 0xFF04201C, 0xFFFFFFFF},
        {"danger", &TavrinColors::danger, 0xFFF87171, 0xFFC2262E},
        {"removedBackground", &TavrinColors::removedBackground, 0xFF2F1317, 0xFFFCE6E7},
        {"syntaxFunction", &TavrinColors::syntaxFunction, 0xFF93B4FF, 0xFF1D4ED8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((TavrinColors::dark().*c.field).rgba(), c.dark);
        EXPECT_EQ((TavrinColors::light().*c.field).rgba(), c.light);
    }
}

TEST(TavrinColors, InterpolationRunsFromOneSetToTheOther)
{
    const TavrinColors& dark = TavrinColors::dark();
    const TavrinColors& light = TavrinColors::light();
    EXPECT_EQ(dark.lerp(&light, 0), dark);
    EXPECT_EQ(dark.lerp(&light, 1), light);
    EXPECT_EQ(dark.lerp(nullptr, 0.5), dark);
    // Halfway between 0A0B0E and FBFBFC; the last token moves too.
    const TavrinColors half = dark.lerp(&light, 0.5);
    EXPECT_EQ(half.background, QColor(0x83, 0x83, 0x85));
    EXPECT_EQ(half.syntaxFunction, QColor(0x58, 0x81, 0xEC));
}

TEST(TavrinTheme, SyntaxTableCoversTheHighlightClasses)
{
    const TavrinColors& c = TavrinColors::dark();
    const QHash<QString, TextStyle> table = TavrinTheme::syntax(c);
    EXPECT_EQ(table.size(), 37);
    EXPECT_EQ(table.value("root"), (TextStyle{.color = c.text, .background = c.surfaceRaised}));
    EXPECT_EQ(table.value("title.class.inherited").color, c.syntaxType);
    EXPECT_EQ(table.value("comment"), (TextStyle{.color = c.syntaxComment, .italic = true}));
    EXPECT_EQ(table.value("link"), (TextStyle{.color = c.syntaxString, .underline = true}));
    EXPECT_EQ(table.value("section"), (TextStyle{.color = c.syntaxFunction, .weight = 600}));
    EXPECT_EQ(table.value("deletion"),
              (TextStyle{.color = c.removedText, .background = c.removedBackground}));
    // Emphasis keeps the surrounding colour.
    EXPECT_EQ(table.value("strong"), (TextStyle{.weight = 700}));
}

TEST(TavrinTheme, CodeStyleIsTheMonospacedFamilyAtOneAndAHalfLines)
{
    const TextStyle code = TavrinTheme::code(TavrinColors::light(), 11);
    EXPECT_EQ(code.family, "JetBrainsMono");
    EXPECT_EQ(code.size, 11);
    EXPECT_EQ(code.lineHeight, 1.5);
    EXPECT_EQ(code.color, TavrinColors::light().text);
}

} // namespace
} // namespace Tavrin
