/*
 * Opens the account menu in two ways: from a real application window, to check its pixels in both
 * themes, and from a button in a bare widget, to check its items. The second test needs no full
 * window, since the button finds its entries through the widgets above it. Both run the event loop
 * between steps, because showing the menu and running an item's handler do not finish within the
 * call that starts them.
 */
#include "features/ai/ui/account_menu_button.h"

#include "features/ai/ai_account_controller.h"
#include "features/ai/model_config.h"
#include "features/ai/ui/account_menu_entries.h"
#include "features/window/ui/app_window.h"
#include "support/in_memory_secure_store.h"
#include "support/shell_harness.h"
#include "support/wait_until.h"
#include "theme/ui/app_theme.h"

#include "support/qt_printers.h"

#include <QAbstractButton>
#include <QMenu>

#include <gtest/gtest.h>

namespace Tavrin::Ai {
namespace {

using namespace Testing;

// The menu's rounded corners show what lies behind the popup, not a square of its own colour.
TEST(AccountMenu, RoundedCornersLeaveNoSquareBehindThem)
{
    for (const Theme::ThemeMode mode : {Theme::ThemeMode::dark, Theme::ThemeMode::light}) {
        SCOPED_TRACE(mode == Theme::ThemeMode::dark ? "dark" : "light");
        // The theme is set before the window is built, so the window and its menu start out in the
        // mode being tested.
        Theme::AppTheme::instance().apply(mode);
        ShellHarness harness;
        Window::AppWindow window(*harness.container);
        window.show();
        settle();
        findIn<QAbstractButton>(&window, "accountButton")->click();
        settle();
        auto* menu = qobject_cast<QMenu*>(openWindow("accountMenu"));
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_TRUE(menu->windowFlags() & Qt::FramelessWindowHint);
        const QImage shot = menu->grab().toImage();
        // The grabbed image is measured in device pixels and the widget in logical ones. At a
        // ratio of 2, x = 99 becomes 198 in the image, so unscaled points would miss the right and
        // bottom corners.
        const qreal ratio = shot.devicePixelRatio();
        const QPoint corners[] = {{0, 0},
                                  {menu->width() - 1, 0},
                                  {0, menu->height() - 1},
                                  {menu->width() - 1, menu->height() - 1}};
        for (const QPoint corner : corners)
            EXPECT_EQ(shot.pixelColor(corner * ratio).alpha(), 0)
                << corner.x() << "," << corner.y();
        // A menu that painted nothing would pass the corner check, so the middle must have the
        // menu's own colour.
        const QColor middle =
            shot.pixelColor(QPoint(menu->width() / 2, menu->height() / 2) * ratio);
        EXPECT_EQ(middle, Theme::tavrin().surfaceRaised) << middle.name().toStdString();
        menu->close();
        settle();
    }
    // The theme object is shared by the whole process, and the loop ends on light.
    Theme::AppTheme::instance().apply(Theme::ThemeMode::dark);
}

// The items that open another feature's screen take what the window's entries say, from
// however deep in the window the button sits, and run once the menu has gone.
TEST(AccountMenu, ItemsOfOtherFeaturesComeFromTheWindowsEntries)
{
    // Declared before the account, which uses it, so that it is destroyed after it.
    InMemorySecureStore store;
    // The factory gives no provider, so no connection can be made and the account settles as
    // disconnected.
    AiAccountController account(
        store, [](const QString&) -> std::shared_ptr<AiProvider> { return nullptr; });
    ASSERT_TRUE(
        waitUntil([&account] { return account.state().status == AccountStatus::disconnected; }));
    const auto catalogue = []() -> const ModelConfig& { return modelConfig(); };
    const auto menuTexts = [](AccountMenuButton& button) {
        // The caller owns the menu that buildMenu() returns, and a new one is built for each
        // reading of the texts.
        std::unique_ptr<QMenu> menu(button.buildMenu());
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        return texts;
    };

    QWidget window;
    auto* page = new QWidget(&window);
    auto* button = new AccountMenuButton(account, catalogue, page);
    EXPECT_EQ(menuTexts(*button), QStringList()) << "no entries: nothing that does nothing";

    // The entries hang on the window while the button sits one widget deeper, so they are found by
    // going up. They are added after the button was made, so the lookup can't happen just once in
    // its constructor.
    auto* entries = new AccountMenuEntries(&window);
    QList<QWidget*> openedOver;
    entries->set(AccountMenuItem::settings,
                 [&openedOver](QWidget* over) { openedOver.append(over); });
    ASSERT_EQ(menuTexts(*button), QStringList{"Configurações"});
    std::unique_ptr<QMenu> menu(button->buildMenu());
    menu->actions().front()->trigger();
    EXPECT_TRUE(openedOver.isEmpty()) << "opened inside the click, under the menu";
    ASSERT_TRUE(waitUntil([&openedOver] { return !openedOver.isEmpty(); }));
    // The handler receives the top window, neither the page nor the button.
    EXPECT_EQ(openedOver, QList<QWidget*>{&window});
}

} // namespace
} // namespace Tavrin::Ai
