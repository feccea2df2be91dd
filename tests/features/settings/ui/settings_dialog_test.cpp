#include "features/ai/ui/account_menu_button.h"
#include "features/settings/app_settings_controller.h"
#include "features/settings/theme_mode_controller.h"
#include "features/settings/ui/settings_dialog.h"
#include "features/settings/ui/theme_toggle_button.h"
#include "features/window/ui/app_dialog.h"
#include "features/window/ui/app_window.h"
#include "support/shell_harness.h"
#include "theme/ui/app_theme.h"

#include "support/qt_printers.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace Tavrin::Settings {
namespace {

using namespace Testing;

TEST(SettingsDialog, SwitchesChangeTheSettingsAndSurviveARestart)
{
    ShellHarness harness;
    Window::AppWindow window(*harness.container);
    window.show();

    // Reached from the account menu, whose one item without an account is "Configurações".
    auto* button = findIn<Ai::AccountMenuButton>(&window, "accountMenuButton");
    std::unique_ptr<QMenu> menu(button->buildMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Configurações");
    menu->actions()[0]->trigger();
    QTest::qWait(10);
    settle();
    QWidget* dialog = openWindow("settingsDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(findIn<QLabel>(dialog, "dialogTitle")->text(), "Configurações");
    EXPECT_EQ(findIn<QLabel>(dialog, "keepAwakeTitle")->text(),
              "Não deixar o computador suspender");
    EXPECT_EQ(findIn<QLabel>(dialog, "autoAcceptSubtitle")->accessibleName(),
              "As mudanças nos arquivos entram sem pedir sua aprovação. Comandos no PowerShell "
              "continuam pedindo.");
    auto* keepAwake = findIn<QAbstractButton>(dialog, "keepAwakeSwitch");
    auto* autoAccept = findIn<QAbstractButton>(dialog, "autoAcceptSwitch");
    EXPECT_FALSE(keepAwake->isChecked());
    EXPECT_FALSE(autoAccept->isChecked());

    keepAwake->click();
    autoAccept->click();
    EXPECT_TRUE(harness.container->appSettingsProvider().state().keepAwake);
    EXPECT_TRUE(harness.container->appSettingsProvider().state().autoAcceptEdits);
    EXPECT_EQ(harness.windowHost.keepAwakeCalls, QList<bool>{true});
    findIn<QPushButton>(dialog, "closeButton")->click();
    settle();
    EXPECT_EQ(openWindow("settingsDialog"), nullptr);

    harness.windowHost.keepAwakeCalls.clear();
    harness.restart();
    Window::AppWindow restarted(*harness.container);
    restarted.show();
    // Start-up reads the settings; keep-awake is applied at once.
    harness.container->appSettingsProvider();
    EXPECT_EQ(harness.windowHost.keepAwakeCalls, QList<bool>{true});
    Window::AppDialog* again = showSettings(&restarted, *harness.container);
    EXPECT_TRUE(findIn<QAbstractButton>(again, "keepAwakeSwitch")->isChecked());
    EXPECT_TRUE(findIn<QAbstractButton>(again, "autoAcceptSwitch")->isChecked());
    findIn<QAbstractButton>(again, "keepAwakeSwitch")->click();
    EXPECT_EQ(harness.windowHost.keepAwakeCalls, (QList<bool>{true, false}));
    again->reject();
}

TEST(ThemeToggleButton, SwitchesTheWholeThemeAndSurvivesARestart)
{
    ShellHarness harness;
    {
        Window::AppWindow window(*harness.container);
        window.show();
        auto* toggle = findIn<ThemeToggleButton>(&window, "themeToggle");
        EXPECT_EQ(toggle->toolTip(), "Tema claro");
        EXPECT_EQ(Theme::AppTheme::instance().mode(), ThemeMode::dark);
        toggle->click();
        EXPECT_EQ(toggle->toolTip(), "Tema escuro");
        EXPECT_EQ(Theme::AppTheme::instance().mode(), ThemeMode::light);
        EXPECT_EQ(Theme::tavrin().background, TavrinColors::light().background);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                  TavrinColors::light().background);
    }
    Theme::AppTheme::instance().apply(ThemeMode::dark);
    harness.restart();
    Window::AppWindow restarted(*harness.container);
    EXPECT_EQ(Theme::AppTheme::instance().mode(), ThemeMode::light);
    EXPECT_EQ(findIn<ThemeToggleButton>(&restarted, "themeToggle")->toolTip(), "Tema escuro");
    Theme::AppTheme::instance().apply(ThemeMode::dark);
}

} // namespace
} // namespace Tavrin::Settings
