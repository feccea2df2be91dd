/*
 * Checks that both switches persist and that keep-awake reaches the window host at the right
 * moments. The in-memory store outlives each controller, so building another controller on it
 * plays a restart. The host records its keep-awake calls in order, and tests clear that list
 * between launches.
 */
#include "features/settings/app_settings_controller.h"
#include "support/in_memory_preferences.h"
#include "support/recording_window_host.h"

#include <QList>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Settings {
namespace {

using Testing::InMemoryPreferences;
using Testing::RecordingWindowHost;

TEST(AppSettingsController, FirstRunHasBothSwitchesOffAndAsksNothingOfTheHost)
{
    InMemoryPreferences preferences;
    RecordingWindowHost host;
    AppSettingsController settings(preferences, host);
    EXPECT_FALSE(settings.state().keepAwake);
    EXPECT_FALSE(settings.state().autoAcceptEdits);
    EXPECT_TRUE(host.keepAwakeCalls.isEmpty());
}

TEST(AppSettingsController, SwitchesSurviveARestart)
{
    InMemoryPreferences preferences;
    RecordingWindowHost host;
    {
        // The scope destroys this controller before the next one reads the store.
        AppSettingsController settings(preferences, host);
        settings.setAutoAcceptEdits(true);
        settings.setKeepAwake(true);
        EXPECT_TRUE(settings.state().autoAcceptEdits);
        EXPECT_TRUE(settings.state().keepAwake);
    }
    AppSettingsController restarted(preferences, host);
    EXPECT_TRUE(restarted.state().autoAcceptEdits);
    EXPECT_TRUE(restarted.state().keepAwake);

    restarted.setAutoAcceptEdits(false);
    // Switching off must be stored too; otherwise this new controller would still read the earlier
    // true.
    EXPECT_FALSE(AppSettingsController(preferences, host).state().autoAcceptEdits);
}

TEST(AppSettingsController, KeepAwakeReachesTheHostAtLaunchOnlyWhileOn)
{
    InMemoryPreferences preferences;
    RecordingWindowHost host;
    {
        AppSettingsController settings(preferences, host);
        settings.setKeepAwake(true);
        EXPECT_EQ(host.keepAwakeCalls, QList<bool>({true}));
    }

    // Drops the call from the previous run, so that what follows counts only the launch.
    host.keepAwakeCalls.clear();
    {
        AppSettingsController launched(preferences, host);
        EXPECT_EQ(host.keepAwakeCalls, QList<bool>({true}));
        launched.setKeepAwake(false);
        EXPECT_EQ(host.keepAwakeCalls, QList<bool>({true, false}));
    }

    host.keepAwakeCalls.clear();
    // A stored "off" behaves like a first run: the host gets no call, not even one with false.
    AppSettingsController relaunched(preferences, host);
    EXPECT_FALSE(relaunched.state().keepAwake);
    EXPECT_TRUE(host.keepAwakeCalls.isEmpty());
}

} // namespace
} // namespace Tavrin::Settings
