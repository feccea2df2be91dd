// Connecting an account from the real window against the fake OpenRouter: the connect view,
// the pasted key, the browser sign-in (the test plays the browser), the balance and the
// account menu in both top bars, and "Desconectar".

#include "core/ui/icon_button.h"
#include "core/ui/prompt_box.h"
#include "features/agent/chat_controller.h"
#include "features/agent/ui/agent_panel.h"
#include "features/agent/ui/chat_view.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/ui/account_menu_button.h"
#include "features/ai/ui/connect_view.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "support/chat_harness.h"
#include "support/shell_harness.h"

#include "support/qt_printers.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace Tavrin::Ai {
namespace {

using Testing::ChatHarness;
using Testing::FakeBrowser;
using Testing::FakeReply;
using Testing::findIn;
namespace sse = Testing::sse;

// Only the remaining amount varies; limit and usage stay fixed, so the three numbers need not add
// up. With 0.4 the body holds "limit_remaining":0.4.
FakeReply keyAnswer(double remaining)
{
    return FakeReply::status(
        200, QStringLiteral(R"({"data":{"limit":20,"usage":1,"limit_remaining":%1}})")
                 .arg(remaining)
                 .toUtf8());
}

// The harness is the base class, so its container exists before the window is built from it. In
// destruction the window goes first, while the container is still alive.
struct Screen : ChatHarness
{
    Window::AppWindow window;

    // Without a stored key unless told, so the connect view shows.
    explicit Screen(bool withKey = false) : ChatHarness(withKey), window(*container)
    {
        window.resize(1280, 800);
        window.show();
        // Qt reports no focus widget while the application has no active window, so the hasFocus()
        // checks below depend on this.
        QApplication::setActiveWindow(&window);
        Testing::settle();
    }

    ConnectView* connectView() const { return window.findChild<ConnectView*>(); }
    Agent::AgentPanel* panel() const { return window.findChild<Agent::AgentPanel*>(); }
    // findIn() takes a non-const widget, hence the cast, which lets const helpers use it.
    template<typename T = QWidget> T* in(const char* name) const
    {
        return findIn<T>(const_cast<Window::AppWindow*>(&window), name);
    }
    AccountStatus status() { return container->aiAccountProvider().state().status; }
    // Both pointers are checked because waitUntil() may ask before the panel or its chat exists.
    bool showsChat() const
    {
        return panel() && panel()->chatView() && panel()->current() == panel()->chatView();
    }
    bool showsConnect() const { return panel() && panel()->current() == connectView(); }
    // A separator becomes "—", so that a comparison covers the grouping of the items as well as
    // their texts.
    QStringList menuTexts()
    {
        std::unique_ptr<QMenu> menu(in<AccountMenuButton>("accountMenuButton")->buildMenu());
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return texts;
    }
    // Does nothing when no item has this text, so callers check the effect afterwards. The menu is
    // destroyed on return, and work that an item has put off must manage without it.
    void trigger(const QString& text)
    {
        std::unique_ptr<QMenu> menu(in<AccountMenuButton>("accountMenuButton")->buildMenu());
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                action->trigger();
        }
    }
};

// One screen goes through the whole life of an account: connect, read the balance, chat,
// disconnect, have a key refused, connect again. The order matters, since each step queues the
// server answers it will use up and the last check compares with a count taken halfway.
TEST(ConnectView, PastedKeyConnectsDisconnectGoesBackAndTheChatIsKept)
{
    Screen screen;
    // The welcome page has no balance while nothing is connected, only "Configurações".
    ASSERT_TRUE(
        ChatHarness::waitUntil([&] { return screen.status() == AccountStatus::disconnected; }));
    EXPECT_FALSE(screen.in("balanceLabel")->isVisible());
    EXPECT_EQ(screen.menuTexts(), QStringList{"Configurações"});

    // Opening a folder leaves the welcome page; with no account connected, the panel shows the
    // connect view.
    screen.container->workspaceProvider().open(screen.project);
    Testing::settle();
    ASSERT_TRUE(screen.showsConnect());
    EXPECT_EQ(screen.in<QLabel>("connectTitle")->text(), "Conectar sua conta de IA");
    EXPECT_EQ(screen.in<QLabel>("connectSubtitle")->text(),
              "O Tavrin Code usa o OpenRouter para falar com a IA. Você entra com sua conta e "
              "paga só o que usar.");
    auto* advanced = screen.in<QPushButton>("advancedToggle");
    EXPECT_EQ(advanced->text(), "Opção avançada: colar chave");
    EXPECT_FALSE(screen.in("advancedSection")->isVisible());
    EXPECT_FALSE(screen.in("connectError")->isVisible());

    advanced->click();
    auto* field = screen.in<QLineEdit>("keyField");
    ASSERT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->placeholderText(), "sk-or-v1-…");

    // The harness's first key answer validates the key, the second is the balance.
    screen.server.enqueue("GET", "/api/v1/key", keyAnswer(0.4));
    // The blanks around the key are deliberate: the Authorization header checked below carries the
    // key without them.
    QTest::keyClicks(field, "  sk-or-v1-pasted ");
    QTest::keyClick(field, Qt::Key_Return);
    // The check runs in the background, so the view is still saving right after Return, and the
    // disabled button prevents a second save meanwhile.
    EXPECT_TRUE(screen.connectView()->saving());
    EXPECT_FALSE(screen.in("saveKeyButton")->isEnabled());
    ASSERT_TRUE(ChatHarness::waitUntil([&] { return screen.showsChat(); }));
    // The save ends once the first balance is read.
    ASSERT_TRUE(ChatHarness::waitUntil([&] { return !screen.connectView()->saving(); }));
    // After a success the key does not stay in the field. After a refusal, further down, it does,
    // so that it can be corrected.
    EXPECT_TRUE(field->text().isEmpty());
    // The keyboard goes on in the chat's field.
    EXPECT_TRUE(screen.panel()->chatView()->findChild<QPlainTextEdit*>()->hasFocus());
    // The save has ended, so the last request is the balance read, made with the pasted key.
    EXPECT_EQ(screen.server.requests().last().header("Authorization"), "Bearer sk-or-v1-pasted");

    // The balance: low below the catalogue's threshold, read again on a click.
    auto* balance = screen.in<QPushButton>("balanceLabel");
    ASSERT_TRUE(ChatHarness::waitUntil([&] { return balance->isVisible(); }));
    // The amount uses a decimal comma, two places and a non-breaking space after the currency: 0.4
    // gives 0,40.
    EXPECT_EQ(balance->text(), "Saldo US$\u00a00,40");
    EXPECT_EQ(balance->property("low").toString(), "true");
    EXPECT_EQ(balance->toolTip(), "Saldo desta conexão\nAtualizar saldo");
    // The answer is queued before the click that asks for it.
    screen.server.enqueue("GET", "/api/v1/key", keyAnswer(15.5));
    balance->click();
    // The label is already visible with the old amount, so the wait is on its text.
    ASSERT_TRUE(ChatHarness::waitUntil([&] { return balance->text() == "Saldo US$\u00a015,50"; }));
    EXPECT_EQ(balance->property("low").toString(), "false");
    EXPECT_EQ(screen.menuTexts(), (QStringList{"Adicionar créditos", "Atualizar saldo", "—",
                                               "Configurações", "Desconectar"}));
    screen.trigger("Adicionar créditos");
    // The credits page is built on the fake server's address, and the fake browser records it
    // without opening anything.
    EXPECT_EQ(screen.browser.shared->opened.last(),
              QUrl(screen.server.baseUrl() + "/settings/credits"));

    // A conversation, then "Desconectar": back to the connect view, the chat kept.
    screen.queueTurn(sse::answer({QStringLiteral("Feito.")}));
    QTest::keyClicks(screen.panel()->chatView()->findChild<QPlainTextEdit*>(), "ola");
    QTest::keyClick(screen.panel()->chatView()->findChild<QPlainTextEdit*>(), Qt::Key_Return);
    ASSERT_TRUE(ChatHarness::waitUntil(
        [&] { return screen.chat().state().status == Agent::ChatStatus::done; }));
    // Kept to compare at the end, once the account has been left and connected again.
    const auto entries = screen.chat().state().entries.size();
    screen.trigger("Desconectar");
    ASSERT_TRUE(ChatHarness::waitUntil([&] { return screen.showsConnect(); }));
    // The same label and key field are used after the disconnect, so the test relies on these
    // widgets being hidden and not rebuilt.
    EXPECT_FALSE(balance->isVisible());
    // The keyboard moves to the button that connects, as the chat's field is no longer on screen.
    EXPECT_TRUE(screen.in("connectButton")->hasFocus());
    EXPECT_EQ(screen.menuTexts(), QStringList{"Configurações"});
    // Leaving on purpose is not reported as an error.
    EXPECT_FALSE(screen.container->aiAccountProvider().state().error);

    // A refused key keeps its text and says why.
    screen.server.enqueue("GET", "/api/v1/key", FakeReply::error(401, "User not found."));
    field->setFocus();
    QTest::keyClicks(field, "sk-or-v1-wrong");
    screen.in<QPushButton>("saveKeyButton")->click();
    ASSERT_TRUE(ChatHarness::waitUntil([&] { return !screen.connectView()->saving(); }));
    EXPECT_EQ(field->text(), "sk-or-v1-wrong");
    EXPECT_TRUE(screen.in("connectError")->isVisible());
    EXPECT_EQ(screen.in<QLabel>("connectError")->text(),
              "Essa chave não funcionou. Confira e tente de novo.");

    // Connected again, the same folder's chat is still there.
    screen.server.enqueue("GET", "/api/v1/key", keyAnswer(5));
    screen.server.enqueue("GET", "/api/v1/key", keyAnswer(5));
    // The refused key is still in the field, and typing without clearing would join the two into
    // "sk-or-v1-wrongsk-or-v1-again".
    field->clear();
    QTest::keyClicks(field, "sk-or-v1-again");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(ChatHarness::waitUntil([&] { return screen.showsChat(); }));
    EXPECT_EQ(screen.chat().state().entries.size(), entries);
}

// Three sign-ins run on one screen: cancelled with the button, cancelled with Escape, then
// approved. Each cancel has to leave the view ready for the next try.
TEST(ConnectView, BrowserSignInFromTheWindow)
{
    Screen screen;
    screen.container->workspaceProvider().open(screen.project);
    ASSERT_TRUE(ChatHarness::waitUntil([&] { return screen.showsConnect(); }));
    auto* connect = screen.in<QPushButton>("connectButton");
    EXPECT_EQ(connect->text(), "Conectar");

    // First the user walks away from the browser and cancels in the application.
    connect->click();
    // The status changes within the click itself, so no wait is needed before looking at the row
    // that replaces the button.
    EXPECT_EQ(screen.status(), AccountStatus::connecting);
    EXPECT_FALSE(connect->isVisible());
    EXPECT_TRUE(screen.in("connectingRow")->isVisible());
    EXPECT_EQ(screen.in<QLabel>("finishInBrowser")->text(), "Termine o login no navegador…");
    EXPECT_FALSE(screen.in("advancedToggle")->isVisible());
    // Focus goes to the cancel button, because the connect button that had it is now hidden.
    EXPECT_TRUE(screen.in("cancelConnectButton")->hasFocus());
    screen.in<QPushButton>("cancelConnectButton")->click();
    ASSERT_TRUE(
        ChatHarness::waitUntil([&] { return screen.status() == AccountStatus::disconnected; }));
    EXPECT_EQ(screen.in<QLabel>("connectError")->text(), "Conexão cancelada.");
    EXPECT_TRUE(connect->isVisible());
    EXPECT_TRUE(connect->hasFocus());
    // The size is asserted before front() is called, and it also shows that one click opened one
    // page.
    ASSERT_EQ(screen.browser.shared->opened.size(), 1);
    const QUrl signIn = screen.browser.shared->opened.front();
    // The query is removed, so just the address of the sign-in page is compared.
    EXPECT_EQ(signIn.toString(QUrl::RemoveQuery), screen.server.baseUrl() + "/auth");

    // Then Escape cancels too.
    connect->click();
    ASSERT_EQ(screen.status(), AccountStatus::connecting);
    // Escape is sent to the cancel button, which takes the focus while connecting.
    QTest::keyClick(screen.in("cancelConnectButton"), Qt::Key_Escape);
    ASSERT_TRUE(
        ChatHarness::waitUntil([&] { return screen.status() == AccountStatus::disconnected; }));

    // Then the user approves: the browser comes back, the key is exchanged and the chat opens.
    screen.browser.shared->answer = FakeBrowser::approve(QStringLiteral("code-1"));
    screen.server.enqueue("POST", "/api/v1/auth/keys",
                          FakeReply::status(200, R"({"key":"sk-or-v1-from-browser"})"));
    connect->click();
    ASSERT_TRUE(ChatHarness::waitUntil([&] { return screen.showsChat(); }));
    // landed() is checked before it is dereferenced; it holds the page the browser received on
    // coming back to the application.
    ASSERT_TRUE(screen.browser.landed());
    const QString page = QString::fromUtf8(screen.browser.landed()->body);
    EXPECT_TRUE(page.contains("Pronto! Pode voltar para o Tavrin Code."));
    EXPECT_TRUE(page.contains("&infin;"));
    EXPECT_EQ(screen.container->aiAccountProvider().state().mode, AccountMode::byok);
    // The label appears after the balance has been read, so from here the last request is the one
    // that uses the new key.
    ASSERT_TRUE(ChatHarness::waitUntil([&] { return screen.in("balanceLabel")->isVisible(); }));
    EXPECT_EQ(screen.server.requests().last().header("Authorization"),
              "Bearer sk-or-v1-from-browser");
    // Stored like a pasted key: the next start connects with it.
    EXPECT_EQ(screen.store->entries.value("openrouter_api_key"), "sk-or-v1-from-browser");
}

// No window is needed for this: the container ties the chat to the account.
TEST(AccountAndChat, LeavingTheAccountStopsTheRunningPrompt)
{
    // The harness starts with a stored key here, unlike Screen, so the account connects without
    // any input.
    ChatHarness t;
    Agent::ChatController& chat = t.chat();
    AiAccountController& account = t.container->aiAccountProvider();
    t.container->workspaceProvider().open(t.project);
    ASSERT_TRUE(
        ChatHarness::waitUntil([&] { return account.state().status == AccountStatus::connected; }));
    // The prompt takes two completions: this one grades it as simple, and the next one writes the
    // reply.
    t.server.enqueue(
        "POST", "/api/v1/chat/completions",
        FakeReply::stream().send(sse::answer({QStringLiteral("{\"nivel\":\"simples\"}")})));
    // The pause of 5000 between the partial text and the end keeps the reply unfinished long
    // enough for the account to be left in the middle of it.
    t.server.enqueue("POST", "/api/v1/chat/completions",
                     FakeReply::stream().send(sse::text("parcial")).pause(5000).send(sse::done()));
    QObject::connect(&chat, &Agent::ChatController::changed, &chat, [&] {
        // The disconnect waits for the next turn of the event loop, so it does not run inside the
        // chat's own changed signal.
        if (chat.state().status == Agent::ChatStatus::writing)
            QTimer::singleShot(0, &account, [&account] { account.disconnect(); });
    });
    chat.send(QStringLiteral("vai"));
    ASSERT_TRUE(ChatHarness::waitUntil([&] { return !chat.state().isBusy(); }));
    // The prompt counts as stopped, neither done nor failed, although its connection went away
    // beneath it.
    EXPECT_EQ(chat.state().status, Agent::ChatStatus::stopped);
    EXPECT_EQ(account.state().status, AccountStatus::disconnected);
}

TEST(ConnectView, AFolderThatOpensPutsTheKeyboardWhereTheUserTypes)
{
    {
        // This screen lives in its own block, so its window is gone before the second one asks to
        // be the active window.
        SCOPED_TRACE("no account: the way to connect");
        Screen screen;
        ASSERT_TRUE(
            ChatHarness::waitUntil([&] { return screen.status() == AccountStatus::disconnected; }));
        screen.container->workspaceProvider().open(screen.project);
        // Any widget inside the connect view will do. The focus widget can be null while the view
        // is still settling, hence the check.
        EXPECT_TRUE(ChatHarness::waitUntil([&] {
            QWidget* focused = QApplication::focusWidget();
            return screen.connectView() && focused && screen.connectView()->isAncestorOf(focused);
        }));
    }
    SCOPED_TRACE("an account: the prompt, also after a new conversation");
    // True keeps the harness's stored key, so this screen connects on its own.
    Screen screen(true);
    ASSERT_TRUE(ChatHarness::waitUntil([&] {
        return screen.container->aiAccountProvider().state().status == AccountStatus::connected;
    }));
    screen.container->workspaceProvider().open(screen.project);
    // The panel and its chat view are looked up again on each poll, since a new conversation may
    // bring a different view.
    const auto inPrompt = [&screen] {
        auto* panel = screen.window.findChild<Agent::AgentPanel*>();
        return panel && panel->chatView() &&
               panel->chatView()->promptBox()->editor()->hasFocus();
    };
    ASSERT_TRUE(ChatHarness::waitUntil(inPrompt));
    auto* fresh = findIn<QAbstractButton>(&screen.window, "newConversation");
    ASSERT_NE(fresh, nullptr);
    // The focus is moved out of the prompt first; otherwise the final wait could succeed at once
    // without the new conversation having moved it.
    fresh->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fresh, Qt::Key_Return);
    EXPECT_TRUE(ChatHarness::waitUntil(inPrompt));
}

// Qt carries out the toggle action with toggle(), which emits toggled but not clicked. A section
// that opened on clicked alone would work with the mouse and stay shut for a screen reader.
TEST(ConnectView, TheKeyDisclosureFollowsItsAccessibilityToggleAsAClick)
{
    Screen screen;
    ASSERT_TRUE(
        ChatHarness::waitUntil([&] { return screen.status() == AccountStatus::disconnected; }));
    screen.container->workspaceProvider().open(screen.project);
    Testing::settle();
    ASSERT_TRUE(screen.showsConnect());
    QAccessibleInterface* disclosure =
        QAccessible::queryAccessibleInterface(screen.in("advancedToggle"));
    ASSERT_NE(disclosure, nullptr);
    ASSERT_NE(disclosure->actionInterface(), nullptr);
    disclosure->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(screen.in("keyField")->isVisible());
    // The same action a second time has to close the section again.
    disclosure->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(screen.in("advancedSection")->isVisible());
}

} // namespace
} // namespace Tavrin::Ai
