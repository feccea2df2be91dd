#include "features/ai/ui/account_menu_button.h"

#include "features/window/ui/app_window.h"
#include "support/shell_harness.h"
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
        const qreal ratio = shot.devicePixelRatio();
        const QPoint corners[] = {{0, 0},
                                  {menu->width() - 1, 0},
                                  {0, menu->height() - 1},
                                  {menu->width() - 1, menu->height() - 1}};
        for (const QPoint corner : corners)
            EXPECT_EQ(shot.pixelColor(corner * ratio).alpha(), 0)
                << corner.x() << "," << corner.y();
        const QColor middle =
            shot.pixelColor(QPoint(menu->width() / 2, menu->height() / 2) * ratio);
        EXPECT_EQ(middle, Theme::tavrin().surfaceRaised) << middle.name().toStdString();
        menu->close();
        settle();
    }
    Theme::AppTheme::instance().apply(Theme::ThemeMode::dark);
}

} // namespace
} // namespace Tavrin::Ai
