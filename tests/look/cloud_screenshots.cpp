// Draws the cloud account's screens in both themes and saves PNG files for a look by eye:
// cloud_screenshots <output folder>. The login page (ready, after a cancelled attempt, then
// waiting for the browser), the connect view with the cloud and its advanced section, the account
// menu of a cloud account, the purchase dialog's packs, wait and paid phases, and the deletion
// dialog with a balance. Run under Xvfb with scripts/screenshots.sh.

#include "features/ai/ui/connect_view.h"
#include "features/cloud/ui/delete_account_dialog.h"
#include "features/workspace/workspace_controller.h"
#include "look/look.h"

#include "features/cloud/ui/cloud_screen.h"
#include "theme/ui/style_role.h"

#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

using namespace Tavrin;
using namespace std::chrono_literals;

namespace {

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (!Look::takeOutputDir(argc, argv, "cloud_screenshots"))
        return 2;
    Theme::loadFonts();

    Cloud::CloudScreen screen;
    Container& container = *screen.container;
    QWidget* window = screen.window.get();
    window->resize(1280, 860);
    Look::settle(20);

    // Login page, ready; then the wait for the browser after a cancelled attempt.
    QTest::keyClick(screen.in("googleButton"), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    Look::bothThemes(window, container, QStringLiteral("cloud_login"));
    screen.google.shared().walksAway = true;
    screen.in<QPushButton>("googleButton")->click();
    screen.account().cancelConnect();
    Look::waitFor([&] { return screen.status() == Ai::AccountStatus::disconnected; });
    Look::bothThemes(window, container, QStringLiteral("cloud_login_cancelled"));
    screen.in<QPushButton>("googleButton")->click();
    Look::bothThemes(window, container, QStringLiteral("cloud_login_waiting"));
    screen.account().cancelConnect();
    Look::waitFor([&] { return screen.status() == Ai::AccountStatus::disconnected; });
    screen.google.shared().walksAway = false;

    // The connect view as the agent panel would show it with the cloud.
    {
        QWidget frame;
        frame.setAttribute(Qt::WA_StyledBackground);
        setStyleRole(&frame, "role", QStringLiteral("surface"));
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new Ai::ConnectView(screen.account(), &frame);
        layout->addWidget(view);
        frame.resize(420, 720);
        frame.show();
        Look::settle(10);
        view->findChild<QPushButton*>(QStringLiteral("advancedToggle"))->click();
        Look::bothThemes(&frame, container, QStringLiteral("cloud_connect"));
    }

    if (!screen.signIn()) {
        std::fputs("cloud_screenshots: sign-in did not complete\n", stderr);
        return 1;
    }
    container.workspaceProvider().open(screen.project);
    Look::waitFor([&] { return screen.in("promptInput") != nullptr; });
    Look::settle(20);

    // The account menu of a cloud account.
    for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        Ai::AccountMenuButton* corner = screen.menuButton();
        std::unique_ptr<QMenu> menu(corner->buildMenu());
        menu->popup(corner->mapToGlobal(QPoint(0, corner->height() + 4)));
        Look::save(menu.get(), QStringLiteral("cloud_menu_") + theme);
        menu->close();
        Look::toggleTheme(container);
    }

    // The packs, with the keyboard on the recommended one.
    Cloud::BuyCreditsDialog::pollInterval = 3000ms;
    Cloud::BuyCreditsDialog* buy = screen.buyCredits();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    Look::bothThemes(window, container, QStringLiteral("cloud_buy_choose"));
    buy->findChild<QPushButton*>(QStringLiteral("buyButton_p50"))->click();
    Look::waitFor([&] { return buy->purchase().phase() == Cloud::PurchasePhase::waiting; });
    Look::bothThemes(window, container, QStringLiteral("cloud_buy_waiting"));
    buy->reject();
    Look::settle();

    Cloud::BuyCreditsDialog::pollInterval = 40ms;
    screen.fake.payOnPoll(QStringLiteral("pay_2"), 1);
    buy = screen.buyCredits();
    buy->findChild<QPushButton*>(QStringLiteral("buyButton_p20"))->click();
    Look::waitFor([&] { return buy->purchase().phase() == Cloud::PurchasePhase::paid; });
    Look::bothThemes(window, container, QStringLiteral("cloud_buy_paid"));
    buy->reject();
    Look::settle();

    // Deletion with a balance left, the word typed, after a failed attempt.
    Cloud::DeleteAccountDialog* deletion = Cloud::showDeleteAccount(window, screen.account());
    Look::bothThemes(window, container, QStringLiteral("cloud_delete"));
    screen.fake.failNextDeletion();
    auto* field = deletion->findChild<QLineEdit*>(QStringLiteral("confirmationField"));
    QTest::keyClicks(field, QStringLiteral("excluir"));
    QTest::keyClick(field, Qt::Key_Return);
    Look::waitFor([&] { return !deletion->deleting(); });
    QTest::keyClick(field, Qt::Key_Tab);
    Look::bothThemes(window, container, QStringLiteral("cloud_delete_failed"));
    deletion->reject();
    Look::settle();
    return 0;
}
