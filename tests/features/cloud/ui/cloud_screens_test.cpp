// The cloud account's screens in the real window, over the fake backend: the login page, the
// connect view with the cloud, the account menu's cloud items, the purchase dialog and the
// deletion dialog.

#include "core/money.h"
#include "features/agent/chat_controller.h"
#include "features/agent/ui/status_line.h"
#include "features/ai/ui/connect_view.h"
#include "features/ai/ui/login_page.h"
#include "features/cloud/ui/delete_account_dialog.h"
#include "features/workspace/workspace_controller.h"

#include "features/cloud/ui/cloud_screen.h"
#include "support/qt_printers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace Tavrin::Cloud {
namespace {

using Ai::AccountStatus;
using Ai::ConnectError;

// Label texts of visible labels, for phases whose labels carry rich text.
QString accessibleText(QWidget* widget)
{
    // A missing label gives an empty text, so the comparison fails instead of the test crashing.
    return widget ? widget->accessibleName() : QString();
}

// An invalid key and an unknown failure share one text, and no error gives an empty one, so the
// page has nothing to show.
TEST(LoginPage, ErrorTextsByFailure)
{
    const struct
    {
        std::optional<ConnectError> error;
        QString text;
    } cases[] = {
        {ConnectError::cancelled, "Conexão cancelada."},
        {ConnectError::network, "Sem internet ou o OpenRouter não respondeu. Tente de novo."},
        {ConnectError::invalidKey, "Algo deu errado ao conectar. Tente de novo."},
        {ConnectError::unknown, "Algo deu errado ao conectar. Tente de novo."},
        {std::nullopt, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ai::loginErrorText(c.error), c.text);
}

// One login page goes through three attempts: cancelled, refused by the browser, and successful.
// It is the same page until the last one, so the button pointer taken at the start stays usable.
TEST(LoginPage, SignInWaitsForTheBrowserCancelsAndShowsWhyItFailed)
{
    CloudScreen screen;
    auto* page = screen.window->findChild<Ai::LoginPage*>();
    // The labels and buttons below are dereferenced unchecked, so the test stops here if the page
    // is missing.
    ASSERT_TRUE(page && page->isVisible());
    EXPECT_EQ(screen.in<QLabel>("loginTitle")->text(), "Bem-vindo ao Tavrin Code");
    EXPECT_EQ(screen.in<QLabel>("loginTagline")->text(),
              "Diga o que você quer criar e a IA programa no seu computador. Você aprova cada "
              "mudança antes de ela acontecer.");
    EXPECT_EQ(screen.in<QLabel>("loginFooter")->text(),
              "Créditos em reais, por Pix ou cartão. Você paga só o que usar.");
    auto* google = screen.in<QPushButton>("googleButton");
    EXPECT_EQ(google->text(), "Continuar com Google");
    // With the focus already on the button, the keyboard alone can start the sign-in.
    EXPECT_TRUE(google->hasFocus());
    EXPECT_FALSE(screen.in("loginError")->isVisible());
    // Reading order: the action, then the corner's buttons.
    QTest::keyClick(google, Qt::Key_Tab);
    // The focused widget is asked for after each Tab, so the next key goes to wherever the focus
    // really went.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "aboutButton");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "themeToggle");

    // The browser opens and no redirect follows, which holds the account in its connecting state
    // until the test cancels.
    screen.google.shared().walksAway = true;
    google->click();
    // Read right after the click with no wait: the state must change within the click itself.
    EXPECT_EQ(screen.status(), AccountStatus::connecting);
    EXPECT_FALSE(google->isVisible());
    EXPECT_TRUE(screen.in("loginConnecting")->isVisible());
    EXPECT_EQ(screen.in<QLabel>("finishInBrowser")->text(), "Termine o login no navegador…");
    auto* cancel = screen.in<QPushButton>("cancelSignInButton");
    // The button that had the focus is now hidden, so the focus has to move to the one action
    // left, where Escape cancels.
    EXPECT_TRUE(cancel->hasFocus());
    QTest::keyClick(cancel, Qt::Key_Escape);
    ASSERT_TRUE(
        CloudScreen::waitUntil([&] { return screen.status() == AccountStatus::disconnected; }));
    EXPECT_EQ(screen.in<QLabel>("loginError")->text(), "Conexão cancelada.");
    EXPECT_TRUE(screen.in("loginError")->isVisible());
    // After the cancellation the focus returns to the button, ready for another try.
    EXPECT_TRUE(google->hasFocus());

    screen.google.shared().walksAway = false;
    // The opener now returns false without visiting the page. The account treats this like a
    // network failure, so the page shows the network text.
    screen.google.shared().refuses = true;
    google->click();
    ASSERT_TRUE(
        CloudScreen::waitUntil([&] { return screen.status() == AccountStatus::disconnected; }));
    EXPECT_EQ(screen.in<QLabel>("loginError")->text(),
              "Sem internet ou o OpenRouter não respondeu. Tente de novo.");

    screen.google.shared().refuses = false;
    // A full sign-in after two failed attempts shows that neither left anything behind that blocks
    // the next.
    ASSERT_TRUE(screen.signIn());
    EXPECT_EQ(screen.window->findChild<Ai::LoginPage*>(), nullptr);
    // landed() waits for the browser's page, which may come after the account is connected. The
    // body is bytes and is decoded as UTF-8 because the text has accents.
    const QString landed = QString::fromUtf8(screen.google.landed()->body);
    EXPECT_TRUE(landed.contains("Pronto! Você entrou. Pode voltar para o Tavrin Code."));
}

TEST(ConnectView, WithTheCloudGoogleLeadsAndOpenRouterWaitsInTheAdvancedSection)
{
    CloudScreen screen;
    // A view of its own, outside the window but on the same account controller, so signing in here
    // changes the screen's account. Declared after the screen, it is destroyed before the
    // controller it uses.
    Ai::ConnectView view(screen.account());
    view.resize(400, 700);
    view.show();
    // The view must be the active window for the focus check further down to work.
    QApplication::setActiveWindow(&view);
    Testing::settle();
    EXPECT_EQ(Testing::findIn<QLabel>(&view, "connectTitle")->text(), "Entrar no Tavrin Code");
    EXPECT_EQ(Testing::findIn<QLabel>(&view, "connectSubtitle")->text(),
              "Entre com sua conta Google. Você compra créditos em reais, por Pix ou cartão, e "
              "paga só o que usar.");
    auto* google = Testing::findIn<QPushButton>(&view, "googleButton");
    EXPECT_TRUE(google->isVisible());
    EXPECT_EQ(google->text(), "Continuar com Google");
    // The filled style marks the main action; the OpenRouter button below gets the outlined one.
    EXPECT_EQ(google->property("kind").toString(), "filled");
    auto* connect = Testing::findIn<QPushButton>(&view, "connectButton");
    // The button exists from the start and is only hidden, so the same pointer serves after the
    // section opens.
    EXPECT_FALSE(connect->isVisible());
    auto* toggle = Testing::findIn<QPushButton>(&view, "advancedToggle");
    EXPECT_EQ(toggle->text(), "Avançado: usar minha conta do OpenRouter");
    toggle->click();
    EXPECT_TRUE(connect->isVisible());
    EXPECT_EQ(connect->text(), "Conectar");
    EXPECT_EQ(connect->property("kind").toString(), "outlined");
    EXPECT_TRUE(Testing::findIn(&view, "keyField")->isVisible());
    // Opening the section also moves the focus to its action.
    EXPECT_TRUE(connect->hasFocus());

    // Pressed on the view's own button, as signIn() would use the one in the window. Only the
    // connection is waited for, not the balance.
    google->click();
    ASSERT_TRUE(
        CloudScreen::waitUntil([&] { return screen.status() == AccountStatus::connected; }));
    EXPECT_EQ(screen.account().state().mode, Ai::AccountMode::cloud);
}

TEST(AccountMenu, CloudItemsOpenTheirDialogsAndSairSignsOut)
{
    CloudScreen screen;
    ASSERT_TRUE(screen.signIn());
    // The comparison covers order and grouping: the address first, and the deletion last, behind
    // its own separator.
    EXPECT_EQ(screen.menuTexts(),
              (QStringList{"ana@example.com", "Comprar créditos", "Atualizar saldo", "—",
                           "Configurações", "Sair", "—", "Excluir minha conta"}));

    const struct
    {
        const char* item;
        const char* dialog;
    } cases[] = {
        {"Comprar créditos", "buyCreditsDialog"},
        {"Excluir minha conta", "deleteAccountDialog"},
    };
    // Both items go through the same round: opened from the menu, given the focus, closed with
    // Escape.
    for (const auto& c : cases) {
        screen.trigger(c.item);
        // It opens once the menu has gone, not inside the click.
        EXPECT_EQ(Testing::openWindow(c.dialog), nullptr) << c.item;
        QTRY_VERIFY_WITH_TIMEOUT(Testing::openWindow(c.dialog), 2000);
        QWidget* dialog = Testing::openWindow(c.dialog);
        // The focus has to be inside the dialog, which is also what makes the Escape sent to the
        // focused widget reach it.
        EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << c.item;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The dialog must be gone before the next item is triggered, or its window would still be
        // open during the next round.
        QTRY_VERIFY_WITH_TIMEOUT(!Testing::openWindow(c.dialog), 2000);
    }

    screen.trigger("Sair");
    ASSERT_TRUE(
        CloudScreen::waitUntil([&] { return screen.status() == AccountStatus::disconnected; }));
    // The login page may come back a little after the status changes, so it is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(screen.window->findChild<Ai::LoginPage*>(), 2000);
}

// Three dialogs in turn: one with no known balance, one that goes from the packs to the paid
// balance, and one whose checkout fails. Each is closed before the next opens.
TEST(BuyCreditsDialog, PacksThenTheWaitThenThePaidBalance)
{
    CloudScreen screen;
    // Before any sign-in the balance is not known: the title shows none.
    QPointer<BuyCreditsDialog> unknown = screen.buyCredits();
    EXPECT_FALSE(unknown->findChild<QLabel*>("currentBalance")->isVisible());
    unknown->reject();
    Testing::settle();

    ASSERT_TRUE(screen.signIn());
    // The dialog deletes itself once closed; the QPointer then turns null, which is what the test
    // checks at the end of the purchase.
    QPointer<BuyCreditsDialog> dialog = screen.buyCredits();
    auto* balance = dialog->findChild<QLabel*>("currentBalance");
    EXPECT_TRUE(balance->isVisible());
    // 5.0 is the welcome bonus, the only credit the account has at this point.
    EXPECT_EQ(balance->text(), "Saldo atual: " + formatMoney("BRL", 5.0));
    EXPECT_EQ(accessibleText(dialog->findChild<QLabel*>("buyIntro")),
              "Sem mensalidade: você paga só o que usar. Escolha um pacote e pague com Pix ou "
              "cartão.");

    // The three packs share one rate of 20 quick tweaks per real: 20 gives 400, 50 gives 1.000 and
    // 100 gives 2.000. Only the recommended pack has the filled button.
    const struct
    {
        const char* id;
        const char* label;
        const char* price;
        const char* tweaks;
        const char* kind;
    } packs[] = {
        {"p20", "PARA EXPERIMENTAR", "R$ 20",
         "400 ajustes rápidos (trocar texto, cor, corrigir um erro)", "outlined"},
        {"p50", "RECOMENDADO", "R$ 50",
         "1.000 ajustes rápidos (trocar texto, cor, corrigir um erro)", "filled"},
        {"p100", "PARA PROJETOS GRANDES", "R$ 100",
         "2.000 ajustes rápidos (trocar texto, cor, corrigir um erro)", "outlined"},
    };
    for (const auto& pack : packs) {
        // Labels and button are looked up inside the card, since their names repeat from pack to
        // pack.
        QWidget* card = dialog->findChild<QWidget*>(QStringLiteral("pack_") + pack.id);
        ASSERT_TRUE(card) << pack.id;
        EXPECT_EQ(card->findChild<QLabel*>("packLabel")->text(), pack.label);
        EXPECT_EQ(card->findChild<QLabel*>("packPrice")->text(), pack.price);
        EXPECT_EQ(accessibleText(card->findChild<QLabel*>("packUse")), pack.tweaks);
        auto* buy = card->findChild<QPushButton*>();
        EXPECT_EQ(buy->text(), "Comprar");
        EXPECT_EQ(buy->property("kind").toString(), pack.kind) << pack.id;
    }
    auto* recommended = dialog->findChild<QPushButton*>("buyButton_p50");
    // The recommended pack has the focus, so Return buys it straight away.
    EXPECT_TRUE(recommended->hasFocus());
    auto* close = dialog->findChild<QPushButton*>("closeButton");
    EXPECT_EQ(close->text(), "Cancelar");
    EXPECT_EQ(recommended->accessibleName(), "Comprar R$ 50");
    // Tab goes round the dialog's own buttons in reading order.
    QStringList order;
    // Four steps make a full circle: from the 50 pack to the 100, the close button, the 20, and
    // back to the 50.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order,
              (QStringList{"buyButton_p100", "closeButton", "buyButton_p20", "buyButton_p50"}));

    const QString id = screen.fake.userId("ana@example.com");
    // Set before the purchase starts. The two unpaid checks give the waiting phase time to be
    // seen.
    screen.fake.payOnPoll("pay_1", 3);
    QTest::keyClick(recommended, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->purchase().phase(), PurchasePhase::waiting, 5000);
    // The checks up to the next wait do not return to the event loop, so no poll can move the
    // purchase on between them.
    EXPECT_TRUE(dialog->findChild<QWidget*>("waitingPhase")->isVisible());
    EXPECT_FALSE(dialog->findChild<QWidget*>("choosePhase")->isVisible());
    EXPECT_FALSE(balance->isVisible());
    EXPECT_EQ(accessibleText(dialog->findChild<QLabel*>("buyWaiting")),
              "Termine o pagamento no navegador. O saldo atualiza aqui sozinho.");
    EXPECT_EQ(accessibleText(dialog->findChild<QLabel*>("buyPixNote")),
              "No Pix, a confirmação pode levar alguns segundos.");
    // One purchase opens one page. It is recorded and not visited; the payment comes from the
    // fake's third check.
    ASSERT_EQ(screen.paymentPages->size(), 1);
    // The pack buttons are hidden now, so the focus moves to the button that is left.
    EXPECT_TRUE(close->hasFocus());

    QTRY_COMPARE_WITH_TIMEOUT(dialog->purchase().phase(), PurchasePhase::paid, 5000);
    EXPECT_GE(screen.fake.statusPolls("pay_1"), 3);
    // The bonus of 5 plus the pack of 50 makes 55. The text may follow the phase a little later,
    // so it is polled too.
    QTRY_COMPARE_WITH_TIMEOUT(
        accessibleText(dialog->findChild<QLabel*>("buyPaid")),
        "Pagamento confirmado! Seu saldo agora é " + formatMoney("BRL", 55.0) + ".", 5000);
    // The same button said "Cancelar" earlier; with the payment made there is nothing left to
    // cancel.
    EXPECT_EQ(close->text(), "Fechar");
    close->click();
    Testing::settle();
    EXPECT_TRUE(dialog.isNull());

    // A payment page that cannot be opened ends in the error line.
    screen.fake.server().enqueue("POST", "/functions/v1/checkout-criar",
                                 Testing::FakeReply::status(502, "<html/>", "text/html"));
    // This dialog's checkout meets the 502 queued above, so the purchase ends in an error without
    // ever waiting for a payment.
    dialog = screen.buyCredits();
    dialog->findChild<QPushButton*>("buyButton_p20")->click();
    QTRY_COMPARE_WITH_TIMEOUT(dialog->purchase().phase(), PurchasePhase::error, 5000);
    EXPECT_EQ(accessibleText(dialog->findChild<QLabel*>("buyError")),
              "Não foi possível abrir o pagamento. Tente de novo.");
    // The failed purchase leaves the dialog open, so the test has to close it.
    dialog->reject();
    Testing::settle();
    EXPECT_TRUE(dialog.isNull());
}

TEST(BuyCreditsDialog, ClosingWhileWaitingEndsTheWatch)
{
    CloudScreen screen;
    ASSERT_TRUE(screen.signIn());
    QPointer<BuyCreditsDialog> dialog = screen.buyCredits();
    dialog->findChild<QPushButton*>("buyButton_p20")->click();
    // At least one status check shows that the watch is running before the dialog is closed;
    // otherwise the test could pass with nothing to stop.
    QTRY_VERIFY_WITH_TIMEOUT(screen.fake.statusPolls("pay_1") >= 1, 5000);
    // Watches the purchase apart from the dialog, because one outliving the other would keep
    // polling.
    QPointer<CreditPurchase> purchase = &dialog->purchase();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    Testing::settle();
    // The purchase, and its timer, went with the dialog.
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(purchase.isNull());
}

// Case and surrounding spaces do not count, but the word must be whole with nothing added: "
// excluir " passes, while "EXCLUI" and "EXCLUIR!" do not.
TEST(DeleteAccountDialog, TheWordMustBeTyped)
{
    const struct
    {
        const char* typed;
        bool confirmed;
    } cases[] = {
        {"EXCLUI", false},   {"EXCLUIR!", false}, {"", false},
        {" excluir ", true}, {"Excluir", true},   {"EXCLUIR", true},
    };
    CloudScreen screen;
    ASSERT_TRUE(screen.signIn());
    DeleteAccountDialog* dialog = showDeleteAccount(screen.window.get(), screen.account());
    auto* field = dialog->findChild<QLineEdit*>("confirmationField");
    auto* remove = dialog->findChild<QPushButton*>("deleteButton");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->placeholderText(), "Digite EXCLUIR para confirmar");
    // Each text goes to the rule itself and to the open dialog's field, so the button is shown to
    // follow the same rule.
    for (const auto& c : cases) {
        EXPECT_EQ(deletionConfirmed(c.typed), c.confirmed) << c.typed;
        field->setText(c.typed);
        EXPECT_EQ(remove->isEnabled(), c.confirmed) << c.typed;
    }
    // Leaves without deleting, although the last text has enabled the button.
    dialog->reject();
}

// The first attempt fails and the second succeeds in the same dialog, which must stay usable in
// between.
TEST(DeleteAccountDialog, FailureKeepsTheAccountThenDeletionLeadsToTheLoginPage)
{
    CloudScreen screen;
    ASSERT_TRUE(screen.signIn());
    DeleteAccountDialog* dialog = showDeleteAccount(screen.window.get(), screen.account());
    EXPECT_EQ(dialog->findChild<QLabel*>("dialogTitle")->text(), "Excluir sua conta?");
    // The amount is the welcome bonus, the only credit this account has.
    EXPECT_EQ(accessibleText(dialog->findChild<QLabel*>("deleteAccountBalance")),
              "Você ainda tem " + formatMoney("BRL", 5.0) +
                  " de saldo, que será perdido. Se comprou há menos de 7 dias, peça o "
                  "reembolso antes.");
    EXPECT_EQ(accessibleText(dialog->findChild<QLabel*>("deleteAccountKeepsFiles")),
              "Seus projetos e arquivos neste computador não são apagados.");
    EXPECT_FALSE(dialog->findChild<QWidget*>("deleteAccountFailed")->isVisible());

    // Only the next deletion fails, so the second attempt below goes through with no further
    // setup.
    screen.fake.failNextDeletion();
    auto* field = dialog->findChild<QLineEdit*>("confirmationField");
    QTest::keyClicks(field, "excluir");
    QTest::keyClick(field, Qt::Key_Return);
    // From here to the wait for the failure the test does not wait for the reply, so it sees the
    // dialog while the deletion is still running.
    EXPECT_TRUE(dialog->deleting());
    auto* remove = dialog->findChild<QPushButton*>("deleteButton");
    EXPECT_TRUE(remove->text().isEmpty()) << "the spinner takes the label's place";
    EXPECT_TRUE(dialog->findChild<QWidget*>("deletingSpinner")->isVisible());
    EXPECT_FALSE(remove->isEnabled());
    // The visible label is empty while the spinner runs, so the accessible name has to go on
    // saying what the button does.
    EXPECT_EQ(remove->accessibleName(), "Excluir conta");
    // Escape would normally close a dialog; here it must be ignored until the deletion has an
    // outcome.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible()) << "nothing leaves the dialog while deleting";
    EXPECT_FALSE(field->isEnabled());
    EXPECT_FALSE(dialog->findChild<QPushButton*>("cancelButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<QWidget*>("deleteAccountFailed")->isVisible(), 5000);
    EXPECT_EQ(accessibleText(dialog->findChild<QLabel*>("deleteAccountFailed")),
              "Não deu para excluir a conta. Confira a internet e tente de novo.");
    // A failed deletion must not sign the user out.
    EXPECT_EQ(screen.status(), AccountStatus::connected);
    EXPECT_TRUE(field->isEnabled());

    // Set before the second attempt, because success destroys the dialog. The plain pointers to it
    // and to its widgets must not be used after that.
    QPointer<DeleteAccountDialog> watched = dialog;
    EXPECT_EQ(remove->text(), "Excluir conta");
    // The word typed for the first attempt is still in the field, so the button works again
    // without retyping.
    remove->click();
    ASSERT_TRUE(CloudScreen::waitUntil([&] { return watched.isNull(); }));
    EXPECT_EQ(screen.status(), AccountStatus::disconnected);
    EXPECT_EQ(screen.snackBar(), "Sua conta foi excluída.");
    QTRY_VERIFY_WITH_TIMEOUT(screen.window->findChild<Ai::LoginPage*>(), 2000);
    EXPECT_FALSE(screen.fake.hasUser(screen.fake.userId("ana@example.com")));
}

TEST(DeleteAccountDialog, NoBalanceNoWarning)
{
    CloudScreen screen;
    // Set before the sign-in, which is when the bonus is granted. signIn() still succeeds, since a
    // balance of zero is known and equals the backend's.
    screen.fake.setBonusCents(0);
    ASSERT_TRUE(screen.signIn());
    DeleteAccountDialog* dialog = showDeleteAccount(screen.window.get(), screen.account());
    // With nothing to lose the warning is not created at all, rather than hidden.
    EXPECT_EQ(dialog->findChild<QLabel*>("deleteAccountBalance"), nullptr);
    dialog->reject();
}

TEST(StatusLine, ACloudAccountOutOfCreditsIsOfferedThePacks)
{
    CloudScreen screen;
    // The account starts with no credit, so the first prompt is the one that gets refused.
    screen.fake.setBonusCents(0);
    ASSERT_TRUE(screen.signIn());
    screen.container->workspaceProvider().open(screen.project);
    Agent::ChatController& chat = screen.container->chatProvider();
    ASSERT_TRUE(CloudScreen::waitUntil([&] { return screen.in("promptInput") != nullptr; }));
    auto* input = screen.in<QPlainTextEdit>("promptInput");
    QTest::keyClicks(input, "crie um relogio");
    QTest::keyClick(input, Qt::Key_Return);
    // Waits for the failure first; the reason is read only once the chat has settled on it.
    ASSERT_TRUE(
        CloudScreen::waitUntil([&] { return chat.state().status == Agent::ChatStatus::failed; }));
    EXPECT_EQ(chat.state().error, Agent::ChatError::noCredits);
    auto* line = screen.window->findChild<Agent::StatusLine*>();
    EXPECT_EQ(line->sentence(), "Seu saldo acabou. Compre créditos para continuar.");
    QPushButton* credits = line->creditsButton();
    EXPECT_TRUE(credits->isVisible());
    EXPECT_EQ(credits->text(), "Comprar créditos");
    // The button leads to the packs in the application, where the user still has to pick one
    // before a payment page opens.
    credits->click();
    QTRY_VERIFY_WITH_TIMEOUT(Testing::openWindow("buyCreditsDialog"), 2000);
    EXPECT_TRUE(screen.paymentPages->isEmpty()) << "nothing opens in the browser by itself";
}

// With the cloud settings empty nothing of the cloud shows: no login page, the OpenRouter
// connect view.
TEST(CloudScreens, AbsentWithoutTheCloudSettings)
{
    // The fake still runs, but its address and key are not given to the container.
    CloudScreen screen(false);
    EXPECT_EQ(screen.container->supabaseClientProvider(), nullptr);
    EXPECT_EQ(screen.window->findChild<Ai::LoginPage*>(), nullptr);
    // No address, credits, sign-out or deletion: only the settings item is left without an
    // account.
    EXPECT_EQ(screen.menuTexts(), QStringList{"Configurações"});
    screen.container->workspaceProvider().open(screen.project);
    // The connect view takes the place the prompt field has when an account is connected.
    ASSERT_TRUE(CloudScreen::waitUntil([&] { return screen.in("connectView") != nullptr; }));
    EXPECT_EQ(screen.in<QLabel>("connectTitle")->text(), "Conectar sua conta de IA");
    // Null and not just hidden: the Google button is never created without the cloud.
    EXPECT_EQ(screen.in("googleButton"), nullptr);
}

} // namespace
} // namespace Tavrin::Cloud
