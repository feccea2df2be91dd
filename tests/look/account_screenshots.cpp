// Draws the account screens in both themes and saves PNG files for a look by eye:
// account_screenshots <output folder>. The connect view with the advanced section open and a
// refused key, the wait for the browser, then a connected account: the welcome page's corner
// with a low balance and the account menu. Run under Xvfb with scripts/screenshots.sh.

#include "container.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/ui/account_menu_button.h"
#include "features/settings/theme_mode_controller.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "support/chat_harness.h"
#include "look/look.h"
#include "theme/ui/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <cstdio>

using namespace Tavrin;
using Testing::FakeReply;

namespace {

template<typename T = QWidget> T* find(QWidget* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (!Look::takeOutputDir(argc, argv, "account_screenshots"))
        return 2;
    Theme::loadFonts();

    Testing::ChatHarness harness(false);
    Container& container = *harness.container;
    Ai::AiAccountController& account = container.aiAccountProvider();
    Window::AppWindow window(container);
    window.resize(1280, 860);
    window.show();
    QApplication::setActiveWindow(&window);
    container.workspaceProvider().open(harness.project);
    if (!Look::waitFor([&] { return account.state().status == Ai::AccountStatus::disconnected; })) {
        std::fputs("account_screenshots: the account never settled\n", stderr);
        return 1;
    }

    // A key with little left: the harness's answer validates it, this one is its balance.
    harness.server.enqueue(
        "GET", "/api/v1/key",
        FakeReply::status(200, R"({"data":{"limit":5,"usage":4.6,"limit_remaining":0.4}})"));
    find<QPushButton>(&window, "advancedToggle")->click();
    auto* field = find<QLineEdit>(&window, "keyField");
    field->setText(QStringLiteral("sk-or-v1-boa"));
    QTest::keyClick(field, Qt::Key_Return);
    Look::waitFor([&] { return account.state().balance.has_value(); });

    // The welcome page's corner and the menu.
    container.workspaceProvider().close();
    Look::settle(20);
    for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        Look::save(&window, QStringLiteral("account_welcome_") + theme);
        auto* corner = find<Ai::AccountMenuButton>(&window, "accountMenuButton");
        std::unique_ptr<QMenu> menu(corner->buildMenu());
        menu->popup(corner->mapToGlobal(QPoint(0, corner->height() + 4)));
        Look::save(menu.get(), QStringLiteral("account_menu_") + theme);
        menu->close();
        Look::toggleTheme(container);
    }

    // Disconnected, a refused key in the connect view.
    account.disconnect();
    Look::waitFor([&] { return account.state().status == Ai::AccountStatus::disconnected; });
    container.workspaceProvider().open(harness.project);
    Look::settle(20);
    harness.server.enqueue("GET", "/api/v1/key", FakeReply::error(401, "User not found."));
    find<QPushButton>(&window, "advancedToggle")->click();
    field = find<QLineEdit>(&window, "keyField");
    field->setText(QStringLiteral("sk-or-v1-recusada"));
    QTest::keyClick(field, Qt::Key_Return);
    Look::waitFor([&] { return account.state().error.has_value(); });
    Look::bothThemes(&window, container, QStringLiteral("connect_refused"));

    // Waiting for the browser.
    find<QPushButton>(&window, "connectButton")->click();
    Look::bothThemes(&window, container, QStringLiteral("connect_waiting"));
    account.cancelConnect();
    Look::waitFor([&] { return account.state().status == Ai::AccountStatus::disconnected; });
    return 0;
}
