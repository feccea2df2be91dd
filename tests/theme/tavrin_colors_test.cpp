#include "theme/tavrin_colors.h"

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

} // namespace
} // namespace Tavrin
