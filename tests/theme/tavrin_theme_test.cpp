#include "theme/tavrin_colors.h"
#include "theme/tavrin_theme.h"

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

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
