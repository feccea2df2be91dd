// The whole cloud journey in the real window, the backend being the fake: the login page, the
// Google sign-in played in the browser, the welcome bonus, a prompt through "ia", a pack bought
// and paid on the third check, and the account deleted.

#include "core/money.h"
#include "features/agent/chat_controller.h"
#include "features/ai/ui/login_page.h"
#include "features/cloud/ui/delete_account_dialog.h"
#include "features/update/update_controller.h"
#include "features/update/update_test_support.h"
#include "features/workspace/workspace_controller.h"

#include "features/cloud/ui/cloud_screen.h"
#include "support/qt_printers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace Tavrin::Cloud {
namespace {

// A single session runs through every step, so the order counts: the purchase and the deletion act
// on the user created by the sign-in, and a failed early step stops the test at its ASSERT.
TEST(CloudJourney, SignInBonusPromptPurchaseAndDeletion)
{
    CloudScreen screen;
    ASSERT_TRUE(screen.window->findChild<Ai::LoginPage*>());
    // Returns once the balance on the account equals the backend's, so the account state can be
    // read directly afterwards.
    ASSERT_TRUE(screen.signIn());
    EXPECT_EQ(screen.account().state().mode, Ai::AccountMode::cloud);
    // Polled, because signIn() waits on the account state and not on the message.
    QTRY_COMPARE_WITH_TIMEOUT(screen.snackBar(),
                              "Presente de boas-vindas: " + formatMoney("BRL", 5.0) +
                                  " de crédito para você testar o Tavrin Code.",
                              5000);
    // findChild also finds hidden widgets, so a null result means the page is gone from the
    // window, not merely hidden.
    EXPECT_EQ(screen.window->findChild<Ai::LoginPage*>(), nullptr);

    screen.container->workspaceProvider().open(screen.project);
    // The prompt field appears some time after the project is opened; looking it up without this
    // wait could give a null pointer.
    ASSERT_TRUE(CloudScreen::waitUntil([&] { return screen.in("promptInput") != nullptr; }));
    auto* input = screen.in<QPlainTextEdit>("promptInput");
    QTest::keyClicks(input, "diga oi");
    QTest::keyClick(input, Qt::Key_Return);
    Agent::ChatController& chat = screen.container->chatProvider();
    ASSERT_TRUE(
        CloudScreen::waitUntil([&] { return chat.state().status == Agent::ChatStatus::done; }));
    // A recorded call shows that the prompt went through the backend's function and not straight
    // to OpenRouter.
    EXPECT_FALSE(screen.fake.functionCalls("ia").isEmpty());
    bool answered = false;
    // The entries are variants of several kinds, so the answer is searched for among the
    // assistant's ones, wherever it stands in the list.
    for (const auto& entry : chat.state().entries) {
        if (const auto* assistant = std::get_if<Agent::AssistantEntry>(&entry))
            answered = answered || assistant->text.contains("Tudo certo.");
    }
    EXPECT_TRUE(answered);

    // Taken while the account exists, so that the last check asks about the same user after the
    // deletion.
    const QString id = screen.fake.userId("ana@example.com");
    // Has to be set before the purchase starts polling: checks one and two find the payment open
    // and the third finds it paid.
    screen.fake.payOnPoll("pay_1", 3);
    screen.trigger("Comprar créditos");
    QTRY_VERIFY_WITH_TIMEOUT(Testing::openWindow("buyCreditsDialog"), 2000);
    auto* dialog = static_cast<BuyCreditsDialog*>(Testing::openWindow("buyCreditsDialog"));
    dialog->findChild<QPushButton*>("buyButton_p50")->click();
    QTRY_COMPARE_WITH_TIMEOUT(dialog->purchase().phase(), PurchasePhase::paid, 5000);
    // Exactly three: the polling must stop at the check that finds the payment made.
    EXPECT_EQ(screen.fake.statusPolls("pay_1"), 3);
    // Read from the backend in cents instead of written out, so the text is compared with whatever
    // balance is left after the prompt; 5500 cents would give 55.0.
    const double paid = double(*screen.fake.balanceCents(id)) / 100;
    // The balance in the text may arrive after the phase has changed to paid, hence the second
    // wait.
    QTRY_COMPARE_WITH_TIMEOUT(
        dialog->findChild<QLabel*>("buyPaid")->accessibleName(),
        "Pagamento confirmado! Seu saldo agora é " + formatMoney("BRL", paid) + ".", 5000);
    dialog->findChild<QPushButton*>("closeButton")->click();
    // The first dialog must be gone before the menu is used again.
    QTRY_VERIFY_WITH_TIMEOUT(!Testing::openWindow("buyCreditsDialog"), 2000);

    screen.trigger("Excluir minha conta");
    QTRY_VERIFY_WITH_TIMEOUT(Testing::openWindow("deleteAccountDialog"), 2000);
    QWidget* deletion = Testing::openWindow("deleteAccountDialog");
    auto* field = deletion->findChild<QLineEdit*>("confirmationField");
    QTest::keyClicks(field, "EXCLUIR");
    // Return in the field confirms the deletion, with no click on the button.
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(screen.window->findChild<Ai::LoginPage*>(), 5000);
    // The login page shows as soon as the session ends here; the message comes once the backend
    // has confirmed the sign-out.
    QTRY_COMPARE_WITH_TIMEOUT(screen.snackBar(), QStringLiteral("Sua conta foi excluída."), 5000);
    EXPECT_FALSE(screen.fake.hasUser(id));
    EXPECT_TRUE(screen.in("googleButton")->isVisible());
}

// The backend refuses this version (426): the chat says so, and the newer version published in
// storage is offered in the banner.
TEST(CloudJourney, AnOutdatedVersionLooksForTheUpdate)
{
    CloudScreen screen;
    Update::UpdateController& updates = screen.container->updateProvider();
    ASSERT_TRUE(screen.signIn());
    // The first check has to end with nothing on offer; only then can a later "available" be put
    // down to the refused prompt.
    ASSERT_TRUE(CloudScreen::waitUntil([&] { return !updates.checking(); }));
    EXPECT_EQ(updates.state().status, Update::UpdateStatus::upToDate);

    // Raised after the sign-in, so that only the prompt meets the refusal: the screen runs as
    // 1.4.0, which is below 2.0.0.
    screen.fake.setMinimumVersion("2.0.0");
    screen.fake.setManifest(Update::manifestJson("2.0.0", "TavrinCode-Setup-2.0.0.exe",
                                                 Update::sha256Of("instalador")));
    screen.container->workspaceProvider().open(screen.project);
    ASSERT_TRUE(CloudScreen::waitUntil([&] { return screen.in("promptInput") != nullptr; }));
    auto* input = screen.in<QPlainTextEdit>("promptInput");
    QTest::keyClicks(input, "diga oi");
    QTest::keyClick(input, Qt::Key_Return);
    // Nothing here asks for an update check; the refused prompt alone has to start it.
    ASSERT_TRUE(CloudScreen::waitUntil([&] {
        return updates.state().status == Update::UpdateStatus::available;
    }));
    // Tells this offer apart from one found by the check made at startup.
    EXPECT_FALSE(updates.state().atStartup);
    ASSERT_TRUE(screen.in("updateBanner"));
    EXPECT_TRUE(screen.in("updateBanner")->isVisible());
}

} // namespace
} // namespace Tavrin::Cloud
