/*
 * Checks how the stored text selects the start-up theme and how toggling writes it back. A new
 * controller on the same in-memory store stands for a restart. Only the exact text "light" gives
 * the light theme; a missing or different value gives dark.
 */
#include "features/settings/theme_mode_controller.h"
#include "support/in_memory_preferences.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Settings {
namespace {

using Testing::InMemoryPreferences;

TEST(ThemeModeController, OnlyAStoredLightStartsLight)
{
    struct Case
    {
        const char* name;
        QVariant stored;
        ThemeMode expected;
    } const cases[] = {
        {"absent", QVariant(), ThemeMode::dark},
        {"light", QStringLiteral("light"), ThemeMode::light},
        {"dark", QStringLiteral("dark"), ThemeMode::dark},
        {"upper case", QStringLiteral("LIGHT"), ThemeMode::dark},
        {"system", QStringLiteral("system"), ThemeMode::dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryPreferences preferences;
        // An invalid QVariant stands for "absent", so the key is left out of the store instead of
        // being inserted without a value.
        if (c.stored.isValid())
            preferences.values.insert("theme_mode", c.stored);
        EXPECT_EQ(ThemeModeController(preferences).state(), c.expected);
    }
}

TEST(ThemeModeController, ToggleStoresTheModeAndSurvivesARestart)
{
    InMemoryPreferences preferences;
    {
        ThemeModeController themeMode(preferences);
        themeMode.toggle();
        EXPECT_EQ(themeMode.state(), ThemeMode::light);
        EXPECT_EQ(preferences.values.value("theme_mode"), QStringLiteral("light"));
    }
    ThemeModeController restarted(preferences);
    EXPECT_EQ(restarted.state(), ThemeMode::light);
    // Toggling from the loaded light, not from the default dark, shows that the next mode is
    // derived from the restored state.
    restarted.toggle();
    EXPECT_EQ(restarted.state(), ThemeMode::dark);
    EXPECT_EQ(preferences.values.value("theme_mode"), QStringLiteral("dark"));
}

} // namespace
} // namespace Tavrin::Settings
