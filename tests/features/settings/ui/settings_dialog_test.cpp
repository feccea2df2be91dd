/*
 * Runs the settings dialog and the theme button inside a whole application window and checks what
 * the user sees, what the controllers hold and what survives a restart. ShellHarness supplies the
 * container and the recording window host, and its restart() stands for launching the program
 * again. Dialog widgets are found by object name, after the event loop has had time to settle. The
 * theme is global to the process, so the tests that change it put dark back at the end.
 */
#include "core/ui/app_dialog.h"
#include "features/ai/ui/account_menu_button.h"
#include "features/settings/app_settings_controller.h"
#include "features/settings/theme_mode_controller.h"
#include "features/settings/ui/settings_dialog.h"
#include "features/settings/ui/theme_toggle_button.h"
#include "features/window/ui/app_window.h"
#include "support/shell_harness.h"
#include "theme/ui/app_theme.h"

#include "support/qt_printers.h"

#include <QImage>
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
    // The menu is built for the caller, which owns it and has to delete it.
    std::unique_ptr<QMenu> menu(button->buildMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Configurações");
    menu->actions()[0]->trigger();
    // Lets the event loop run, so that the dialog opened by the menu item exists before it is
    // looked up.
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
    // Exactly one call: the host hears of the keep-awake switch and nothing of the auto-accept
    // one.
    EXPECT_EQ(harness.windowHost.keepAwakeCalls, QList<bool>{true});
    findIn<QPushButton>(dialog, "closeButton")->click();
    settle();
    EXPECT_EQ(openWindow("settingsDialog"), nullptr);

    // Cleared before the restart, so the single true expected below can come only from the new
    // launch.
    harness.windowHost.keepAwakeCalls.clear();
    harness.restart();
    Window::AppWindow restarted(*harness.container);
    restarted.show();
    // Start-up reads the settings; keep-awake is applied at once.
    harness.container->appSettingsProvider();
    EXPECT_EQ(harness.windowHost.keepAwakeCalls, QList<bool>{true});
    // Opens the dialog directly this time; the route through the menu has been covered above.
    AppDialog* again = showSettings(&restarted, harness.container->appSettingsProvider());
    EXPECT_TRUE(findIn<QAbstractButton>(again, "keepAwakeSwitch")->isChecked());
    EXPECT_TRUE(findIn<QAbstractButton>(again, "autoAcceptSwitch")->isChecked());
    findIn<QAbstractButton>(again, "keepAwakeSwitch")->click();
    EXPECT_EQ(harness.windowHost.keepAwakeCalls, (QList<bool>{true, false}));
    again->reject();
}

// The first and last rows of a label's picture that hold any ink, in dialog coordinates.
std::pair<int, int> inkRows(QLabel* label, QWidget* dialog)
{
    // Works on rendered pixels, so the padding a font leaves above and below its letters doesn't
    // count as text.
    const QImage image = label->grab().toImage();
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                // `first` is set once, at the first row with a visible pixel, while `last` moves
                // down with each further one. One such pixel settles a row, hence the break.
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    // Shifts rows counted inside the label to dialog rows, so that two labels can be compared.
    // With the label at 40 and ink in rows 3 to 12, the result is 43 and 52.
    const int top = label->mapTo(dialog, QPoint(0, 0)).y();
    return {top + first, top + last};
}

TEST(SettingsDialog, EverySubtitleSitsTheSameDistanceUnderItsTitle)
{
    ShellHarness harness;
    Window::AppWindow window(*harness.container);
    window.resize(1280, 800);
    window.show();
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        SCOPED_TRACE(mode == ThemeMode::dark ? "dark" : "light");
        // The theme is applied before the dialog is built, and each theme gets a dialog of its
        // own.
        Theme::AppTheme::instance().apply(mode);
        AppDialog* dialog = showSettings(&window, harness.container->appSettingsProvider());
        settle();
        QList<int> gaps;
        for (const char* row : {"keepAwake", "autoAccept"}) {
            auto* title = findIn<QLabel>(dialog, (QByteArray(row) + "Title").constData());
            auto* subtitle = findIn<QLabel>(dialog, (QByteArray(row) + "Subtitle").constData());
            const auto [titleTop, titleBottom] = inkRows(title, dialog);
            const auto [subtitleTop, subtitleBottom] = inkRows(subtitle, dialog);
            ASSERT_GE(titleTop, 0);
            ASSERT_GE(subtitleTop, 0);
            // The distance runs from the lowest ink of the title to the highest ink of the
            // subtitle: 52 and 60 give 8.
            gaps.append(subtitleTop - titleBottom);
        }
        EXPECT_EQ(gaps[0], gaps[1]);
        EXPECT_LE(gaps[0], 12);
        dialog->reject();
        settle();
    }
    // Later tests in the same process expect to start from dark.
    Theme::AppTheme::instance().apply(ThemeMode::dark);
}

TEST(ThemeToggleButton, SwitchesTheWholeThemeAndSurvivesARestart)
{
    ShellHarness harness;
    {
        Window::AppWindow window(*harness.container);
        window.show();
        auto* toggle = findIn<ThemeToggleButton>(&window, "themeToggle");
        // The tooltip names the theme a click leads to, not the current one: dark offers "Tema
        // claro".
        EXPECT_EQ(toggle->toolTip(), "Tema claro");
        EXPECT_EQ(Theme::AppTheme::instance().mode(), ThemeMode::dark);
        toggle->click();
        EXPECT_EQ(toggle->toolTip(), "Tema escuro");
        EXPECT_EQ(Theme::AppTheme::instance().mode(), ThemeMode::light);
        // The application's own colours and Qt's palette are separate, and a click has to change
        // both.
        EXPECT_EQ(Theme::tavrin().background, TavrinColors::light().background);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                  TavrinColors::light().background);
    }
    // Puts the global theme back to dark without touching the controller. If light returns after
    // the restart, it must have come from the stored mode.
    Theme::AppTheme::instance().apply(ThemeMode::dark);
    harness.restart();
    Window::AppWindow restarted(*harness.container);
    EXPECT_EQ(Theme::AppTheme::instance().mode(), ThemeMode::light);
    EXPECT_EQ(findIn<ThemeToggleButton>(&restarted, "themeToggle")->toolTip(), "Tema escuro");
    Theme::AppTheme::instance().apply(ThemeMode::dark);
}

} // namespace
} // namespace Tavrin::Settings
