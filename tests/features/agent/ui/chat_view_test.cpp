// The agent panel and the chat view against the fake OpenRouter: keys, send and stop, the
// welcome page's request, long transcripts, scrolling, undo, the status line and what screen
// readers get.

#include "core/ui/icon_button.h"
#include "core/ui/prompt_box.h"
#include "core/ui/send_button.h"
#include "features/agent/conversation_store.h"
#include "features/agent/ui/agent_panel.h"
#include "features/agent/ui/approval_cards.h"
#include "features/agent/ui/chat_view.h"
#include "features/agent/ui/chat_widgets.h"
#include "features/agent/ui/status_line.h"
#include "features/agent/ui/transcript_items.h"
#include "features/agent/ui/transcript_model.h"
#include "features/agent/ui/transcript_view.h"
#include "features/browser/browser_controller.h"
#include "features/welcome/pending_prompt_controller.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "support/chat_harness.h"
#include "support/shell_harness.h"

#include "support/qt_printers.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

using Testing::ChatHarness;
using Testing::findIn;
namespace sse = Testing::sse;

// Runs the chat interface end to end, from key presses through the controller and the fake server
// to files on disk and the widgets on screen. ChatScreen adds an AgentPanel to the harness; a
// typical test queues the server's answers, shows the panel, types, waits for a ChatStatus and
// then reads the controller or the widgets. Answers have to be queued before the request that uses
// them, and the transcript is laid out with layoutNow() before its row widgets are read. Other
// tests need less or more than the panel: the status line gets made-up states, reply items stand
// alone, and one request starts in the full application window.
ChatLinks linksOf(Container& container)
{
    // The first two members are callbacks that keep a reference to the container, so it must
    // outlive the links; the credits address is worked out here, at once.
    return {[&container] { return container.supabaseClientProvider(); },
            [&container](const QUrl& page) { return container.openExternalUrl(page); },
            container.openRouterPage(QStringLiteral("/settings/credits"))};
}

// The chat, browser and pending prompt are passed as callbacks, so their providers run when the
// panel asks for them and not while it is being built. The callbacks refer to the container, which
// must outlive the panel.
std::unique_ptr<AgentPanel> agentPanelOf(Container& container)
{
    return std::make_unique<AgentPanel>(
        container.aiAccountProvider(),
        [&container]() -> ChatController& { return container.chatProvider(); },
        ChatServices{linksOf(container),
                     [&container]() -> Browser::BrowserController& {
                         return container.browserRequestProvider();
                     },
                     [&container]() -> Welcome::PendingPromptController& {
                         return container.pendingPromptProvider();
                     }});
}

// The panel belongs to the derived part, so it is destroyed before the harness and the container
// it refers to.
struct ChatScreen : ChatHarness
{
    std::unique_ptr<AgentPanel> panel;

    // Pass open = false when something must be in place before the project opens, such as a saved
    // conversation or a request from the welcome page.
    explicit ChatScreen(bool withKey = true, bool open = true) : ChatHarness(withKey)
    {
        if (open)
            container->workspaceProvider().open(project);
    }

    // Meant for screens with a key: without one the panel goes to the connect page and view()
    // stays null. The chat view appears some time after the panel is built, hence the wait of up
    // to 2000 ms.
    void show()
    {
        panel = agentPanelOf(*container);
        panel->resize(720, 800);
        panel->show();
        QApplication::setActiveWindow(panel.get());
        waitUntil([this] { return panel->chatView() != nullptr; }, 2000);
        Testing::settle();
    }
    // Valid after show(); before it there is no panel to ask.
    ChatView* view() const { return panel->chatView(); }
    QPlainTextEdit* field() const { return view()->promptBox()->editor(); }
    void type(const QString& text) { QTest::keyClicks(field(), text); }
    void enter(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(field(), Qt::Key_Return, modifiers);
    }
    ChatStatus status() { return chat().state().status; }
    // Counts the requests whose path starts with the completions path, so other calls to the fake
    // server do not disturb the total. Each comparison adds 0 or 1.
    int completionRequests() const
    {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.path.startsWith(completions);
        return count;
    }
};

// Cycles through five kinds of entry by i % 5, with ids and names made unique by the index. For
// 5000 entries, row 0 is the user's "pedido 0" and row 4999 (remainder 4) is an assistant reply,
// which the long transcript test relies on.
QList<ChatEntry> mixedEntries(int count)
{
    QList<ChatEntry> entries;
    for (int i = 0; i < count; ++i) {
        switch (i % 5) {
        case 0:
            entries.append(UserEntry{QStringLiteral("pedido %1").arg(i)});
            break;
        case 1:
            entries.append(ActivityEntry{ToolKind::read, QStringLiteral("a%1.js").arg(i)});
            break;
        case 2:
            entries.append(
                EditEntry{QStringLiteral("e%1").arg(i),
                          QStringLiteral("a%1.js").arg(i),
                          false,
                          {DiffLine{DiffOp::added, QStringLiteral("x"), std::nullopt, 1}},
                          ApprovalStatus::accepted});
            break;
        case 3:
            entries.append(
                CommandEntry{QStringLiteral("c%1").arg(i), "npm test", ApprovalStatus::accepted});
            break;
        default:
            entries.append(AssistantEntry{QStringLiteral("Resposta **%1** com `código`.").arg(i)});
        }
    }
    return entries;
}

TEST(AgentPanel, ShowsTheChatOnlyWithAConnectedAccount)
{
    ChatScreen without(false);
    // Built by hand instead of through show(), which would wait for a chat view and miss the
    // loading page that comes first.
    without.panel = agentPanelOf(*without.container);
    EXPECT_EQ(without.panel->current()->objectName(), "agentLoading");
    EXPECT_TRUE(ChatHarness::waitUntil(
        [&without] { return without.panel->current()->objectName() == "connectView"; }));
    EXPECT_EQ(without.panel->chatView(), nullptr);

    ChatScreen with;
    with.show();
    ASSERT_NE(with.view(), nullptr);
    EXPECT_EQ(with.panel->current(), with.view());
    EXPECT_EQ(findIn<QLabel>(with.view(), "chatHint")->text(),
              "Peça algo em português. Ex.: \"explique o que este projeto faz\".");
}

TEST(ChatView, EnterSendsShiftEnterBreaksAndABusyChatKeepsTheText)
{
    ChatScreen screen;
    screen.show();
    // Enter on an empty field and then on three spaces: neither sends, and the spaces are not
    // cleared.
    screen.enter();
    screen.type("   ");
    screen.enter();
    EXPECT_EQ(screen.field()->toPlainText(), "   ");
    EXPECT_EQ(screen.completionRequests(), 0);

    screen.field()->clear();
    screen.type("mude o botao");
    // Shift+Enter puts a line break in the field, so the two typed parts become one request of two
    // lines.
    screen.enter(Qt::ShiftModifier);
    screen.type("para azul");
    EXPECT_EQ(screen.field()->toPlainText(), "mude o botao\npara azul");

    // The queued edit replaces "a {}", so the file must exist with that text before the turn runs.
    QFile style(screen.project + "/style.css");
    style.open(QIODevice::WriteOnly);
    style.write("a {}\n");
    style.close();
    screen.queueTurn(ChatHarness::editTurn(
        R"({"path":"style.css","old_text":"a {}","new_text":"a { color: blue; }"})"));
    screen.enter();
    EXPECT_TRUE(screen.field()->toPlainText().isEmpty());
    // The edit needs a decision, so the turn halts in the waiting state and stays there for the
    // checks that follow.
    ASSERT_TRUE(
        ChatHarness::waitUntil([&screen] { return screen.status() == ChatStatus::waiting; }));
    EXPECT_EQ(std::get<UserEntry>(screen.chat().state().entries[0]).text,
              "mude o botao\npara azul");

    // While the card waits: the stop button stands in for the send button, and Enter does
    // nothing to the text.
    EXPECT_TRUE(screen.view()->stopButton()->isVisible());
    EXPECT_FALSE(screen.view()->promptBox()->sendButton()->isVisible());
    // Sending emptied the field, so the arriving card may have taken the focus to its accept
    // button; the field takes it back before more is typed.
    screen.field()->setFocus();
    screen.type("outra coisa");
    screen.enter();
    EXPECT_EQ(screen.field()->toPlainText(), "outra coisa");

    // Stopping ends the turn while the card is still undecided, and the send button returns.
    screen.view()->stopButton()->click();
    ASSERT_TRUE(
        ChatHarness::waitUntil([&screen] { return screen.status() == ChatStatus::stopped; }));
    EXPECT_EQ(screen.view()->statusLine()->sentence(), "Parado");
    EXPECT_TRUE(screen.view()->promptBox()->sendButton()->isVisible());
}

TEST(ChatView, SendsTheWelcomePagesRequestOnceAfterTheFirstFrame)
{
    // The project stays closed so that the request can be stored before opening it.
    ChatScreen screen(true, false);
    screen.queueTurn(sse::answer({QStringLiteral("Feito.")}));
    // Stored before the project opens and the panel is shown, since no key is pressed in this
    // test: the chat must find the request by itself.
    screen.container->pendingPromptProvider().set("crie uma página com um relógio");
    screen.container->workspaceProvider().open(screen.project);
    screen.show();
    ASSERT_TRUE(ChatHarness::waitUntil([&screen] { return screen.status() == ChatStatus::done; }));
    // Taking the request also clears it, which is what keeps it from being sent a second time.
    EXPECT_FALSE(screen.container->pendingPromptProvider().state().has_value());
    const auto& entries = screen.chat().state().entries;
    // Stops the test here if the request or the reply is missing, before entries 0 and 1 are read.
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(std::get<UserEntry>(entries[0]).text, "crie uma página com um relógio");
    EXPECT_EQ(std::get<AssistantEntry>(entries[1]).text, "Feito.");
    EXPECT_TRUE(screen.view()->statusLine()->sentence().startsWith("Pronto · "));
}

TEST(ChatView, ALongTranscriptBuildsOnlyWhatIsInSightAndFollowsOnlyAtTheEnd)
{
    ChatScreen screen(true, false);
    {
        // Writes the conversation to the harness's data folder before the project opens, so the
        // chat loads it as a saved one. waitFor() blocks until the save ends, and the store is
        // gone before the chat starts.
        ConversationStore store([&screen] { return screen.appData; });
        QCoro::waitFor(store.save(screen.project, SavedConversation{mixedEntries(5000), {}}));
    }
    screen.container->workspaceProvider().open(screen.project);
    screen.show();
    // Loading finishes after show() returns, so the count is awaited rather than read once.
    ASSERT_TRUE(
        ChatHarness::waitUntil([&screen] { return screen.chat().state().entries.size() == 5000; }));
    TranscriptView* transcript = screen.view()->transcript();
    transcript->layoutNow();
    // The range leaves room for different row heights but stays far below 5000: more than 5 shows
    // that the view was filled, and fewer than 80 that rows out of sight have no widget.
    EXPECT_GT(transcript->liveItemCount(), 5);
    EXPECT_LT(transcript->liveItemCount(), 80);
    QScrollBar* bar = transcript->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // A loaded conversation opens at its end, so the last row is among those with a widget.
    EXPECT_TRUE(transcript->itemAt(4999));
    EXPECT_EQ(screen.view()->model()->rowCount(), 5000);
    // Screen readers reach every row, with or without its widget.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(transcript);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // 5000 rows plus the jump button, which takes the index after the last row, 5000.
    EXPECT_EQ(list->childCount(), 5001);
    QAccessibleInterface* first = list->child(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    EXPECT_EQ(first->text(QAccessible::Name), "pedido 0");
    // Row 0 is far above the view, yet it still has a name, a role and a position in the list.
    EXPECT_TRUE(first->state().offscreen);
    EXPECT_EQ(list->indexOfChild(first), 0);
    // The name is the text without its Markdown: "Resposta **4999** com `código`." is read without
    // asterisks or backticks.
    EXPECT_EQ(list->child(4999)->text(QAccessible::Name).trimmed(), "Resposta 4999 com código.");
    EXPECT_EQ(list->child(5000)->text(QAccessible::Name), "Ir para o fim");

    // Scrolled up to read: new entries do not move the view, and the jump button shows.
    bar->setValue(bar->maximum() / 2);
    const int reading = bar->value();
    EXPECT_FALSE(transcript->following());
    screen.queueTurn(sse::answer({QStringLiteral("mais "), QStringLiteral("texto")}));
    // Adds two entries, the request and the reply, so the conversation grows from 5000 to 5002 and
    // its last index becomes 5001.
    QCoro::waitFor(screen.chat().send("continue"));
    transcript->layoutNow();
    EXPECT_EQ(bar->value(), reading);
    EXPECT_TRUE(transcript->jumpButton()->isVisible());
    EXPECT_LT(transcript->liveItemCount(), 80);

    // Jumping also turns following back on, so it does more than move the scroll bar once.
    transcript->jumpButton()->click();
    EXPECT_TRUE(transcript->following());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(transcript->jumpButton()->isVisible());
    EXPECT_TRUE(transcript->itemAt(5001));
}

TEST(ChatView, UndoOnTheCardPutsTheFileBack)
{
    ChatScreen screen;
    // A byte order mark and CRLF line ends, which a text round trip could easily drop or change;
    // undo has to bring back these exact bytes.
    const QByteArray before = "\xEF\xBB\xBFlinha um\r\nlinha dois\r\n";
    QFile file(screen.project + "/texto.txt");
    // Opened without the Text flag, so Qt writes the line ends as they stand.
    file.open(QIODevice::WriteOnly);
    file.write(before);
    file.close();
    screen.show();
    // Two answers are needed: the first asks for the edit, and the second closes the turn after
    // the edit has been accepted.
    screen.queueTurn(ChatHarness::editTurn(
        R"({"path":"texto.txt","old_text":"linha dois","new_text":"linha 2"})"));
    screen.queueNext(sse::answer({QStringLiteral("Pronto.")}));
    screen.type("troque");
    screen.enter();
    ASSERT_TRUE(
        ChatHarness::waitUntil([&screen] { return screen.status() == ChatStatus::waiting; }));
    // The card's widget exists once its row has been laid out, so this comes before the search for
    // it.
    screen.view()->transcript()->layoutNow();
    auto* card = screen.view()->findChild<DiffCard*>();
    ASSERT_NE(card, nullptr);
    // The field had the focus but is empty after sending, so the card may take it.
    EXPECT_EQ(QApplication::focusWidget(), findIn(card, "acceptEdit"));
    // Space presses the focused button, which accepts the edit without the mouse.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(ChatHarness::waitUntil([&screen] { return screen.status() == ChatStatus::done; }));
    // The same card pointer is used from here on: the row keeps its widget as its status changes
    // from pending to accepted to undone.
    screen.view()->transcript()->layoutNow();
    auto* undo = findIn<QPushButton>(card, "undoEdit");
    ASSERT_TRUE(undo->isVisible());
    EXPECT_EQ(undo->accessibleName(), "Desfazer");
    // The file is read straight after the click and one layout pass, with no wait in between, so
    // the undo must be finished by then.
    undo->click();
    screen.view()->transcript()->layoutNow();
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(findIn<StatusTag>(card, "statusTag")->label(), "Desfeito");
    EXPECT_FALSE(undo->isVisible());
}

// Feeds states straight to showState(), so combinations that are hard to reach through a real turn
// can be checked one by one. The harness is declared before the line because the line is built
// from its providers.
TEST(StatusLine, SentenceColourAndButtonsFollowTheState)
{
    ChatHarness harness;
    StatusLine line{harness.container->chatProvider(), harness.container->aiAccountProvider(),
                    linksOf(*harness.container)};
    // The fields from status to cloud are the input; retry, details and credits are the buttons
    // expected from it.
    struct Case
    {
        const char* name;
        ChatStatus status;
        std::optional<ChatError> error;
        bool canRetry;
        bool detail;
        bool cloud;
        bool retry;
        bool details;
        bool credits;
    };
    // Retry needs canRetry and a turn that is over: it is true in "busy hides retry", but the chat
    // is still writing, so the button stays hidden. Details goes with the error text, and credits
    // with noCredits or freeUnavailable, so "free busy" shows all three.
    const Case cases[] = {
        {"idle", ChatStatus::idle, {}, false, false, false, false, false, false},
        {"busy hides retry", ChatStatus::writing, {}, true, false, false, false, false, false},
        {"done", ChatStatus::done, {}, true, false, false, true, false, false},
        {"network", ChatStatus::failed, ChatError::network, true, true, false, true, true, false},
        {"no credits", ChatStatus::failed, ChatError::noCredits, false, true, false, false, true,
         true},
        {"free busy", ChatStatus::failed, ChatError::freeUnavailable, true, true, false, true, true,
         true},
        {"no credits, cloud", ChatStatus::failed, ChatError::noCredits, false, true, true, false,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case, so an error or detail from the one before cannot leak in.
        ChatState state;
        state.status = c.status;
        state.error = c.error;
        state.canRetry = c.canRetry;
        if (c.detail)
            state.errorDetail = QStringLiteral("HTTP 503: modelo sobrecarregado");
        line.showState(state, c.cloud);
        EXPECT_EQ(line.retryButton()->isVisibleTo(&line), c.retry);
        EXPECT_EQ(line.detailsButton()->isVisibleTo(&line), c.details);
        EXPECT_EQ(line.creditsButton()->isVisibleTo(&line), c.credits);
        // The label depends on who sells the credits: the cloud case buys them, the other adds
        // them to the user's own account.
        if (c.credits) {
            EXPECT_EQ(line.creditsButton()->text(),
                      c.cloud ? "Comprar créditos" : "Adicionar créditos");
        }
    }
    // A conversation that could not be saved is said, with its reason behind "Detalhes".
    ChatState unsaved;
    unsaved.status = ChatStatus::done;
    unsaved.canRetry = true;
    unsaved.saveError = QStringLiteral("não foi possível criar a pasta");
    line.showState(unsaved, false);
    EXPECT_EQ(line.sentence(), "A conversa não foi salva. Tento de novo na próxima mudança.");
    EXPECT_TRUE(line.detailsButton()->isVisibleTo(&line));
    // The same save error again with a turn in progress: what the chat is doing now takes
    // precedence over the failed save.
    unsaved.status = ChatStatus::writing;
    line.showState(unsaved, false);
    EXPECT_NE(line.sentence(), "A conversa não foi salva. Tento de novo na próxima mudança.");

    // The last state shown was a writing one with cloud off, so these texts are readable while the
    // buttons are hidden, and the credits label is back to the one without cloud.
    EXPECT_EQ(line.retryButton()->text(), "Tentar de novo");
    EXPECT_EQ(line.retryButton()->toolTip(),
              "Repete o último pedido com mais capacidade (pode custar mais).");
    EXPECT_EQ(line.creditsButton()->text(), "Adicionar créditos");
}

TEST(ChatView, ScreenReadersGetNamesAndItemTexts)
{
    ChatScreen screen;
    screen.show();
    EXPECT_EQ(screen.field()->accessibleName(), "O que você quer fazer?");
    EXPECT_EQ(screen.field()->placeholderText(), "O que você quer fazer?");
    EXPECT_EQ(screen.view()->promptBox()->sendButton()->accessibleName(), "Enviar");
    EXPECT_EQ(screen.view()->stopButton()->accessibleName(), "Parar");
    EXPECT_EQ(screen.view()->transcript()->jumpButton()->accessibleName(), "Ir para o fim");

    // The reply arrives in two parts and mixes a link with bold text, so the names below show that
    // parts are joined and Markdown is removed.
    screen.queueTurn(sse::answer({QStringLiteral("Veja [a página](http://localhost:5173/) "),
                                  QStringLiteral("e **pronto**.")}));
    screen.type("abra");
    screen.enter();
    ASSERT_TRUE(ChatHarness::waitUntil([&screen] { return screen.status() == ChatStatus::done; }));
    TranscriptView* transcript = screen.view()->transcript();
    transcript->layoutNow();
    EXPECT_EQ(transcript->itemAt(0)->accessibleName(), "abra");
    TranscriptModel* model = screen.view()->model();
    // The model gives the same text as the widget's accessible name, which is how rows without a
    // widget can still be read out.
    EXPECT_EQ(model->data(model->index(0)).toString(), "abra");
    EXPECT_EQ(model->data(model->index(1)).toString().trimmed(), "Veja a página e pronto.");

    // A link to a local address opens in the built-in browser.
    auto* reply = qobject_cast<AssistantText*>(transcript->itemAt(1));
    ASSERT_NE(reply, nullptr);
    // value(0) gives null for an empty list instead of failing, and the ASSERT below then reports
    // it.
    auto* prose = qobject_cast<TextBlock*>(reply->pieceWidgets().value(0));
    ASSERT_NE(prose, nullptr);
    // The signal is emitted directly, which saves finding the link's position on screen and
    // clicking there.
    emit prose->anchorClicked(QUrl("http://localhost:5173/"));
    // The address is left as a request on the browser controller, so the test needs no browser
    // window to see it.
    const auto request = screen.container->browserRequestProvider().state().request;
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "http://localhost:5173/");
}

} // namespace
} // namespace Tavrin::Agent

namespace Tavrin::Agent {
namespace {

// Gives replies with awkward text to a single item and checks that the expected part is still in
// what it shows, with no server or panel involved.
TEST(AssistantText, HostileRepliesLoseNothing)
{
    ChatController chat{ChatEnvironment{}};
    ItemContext context{chat, {}, {}};
    QWidget host;
    host.resize(600, 400);
    // Mixes right-to-left text, an emoji joined from several code points and a zero-width space,
    // then opens bold, italic and code marks that are never closed.
    const QString mixed =
        QStringLiteral("שלום עולם 👩‍💻 a\u200Bb **negrito sem fim _e `código");
    struct Case
    {
        const char* name;
        QString reply;
        QString expected; // in the shown text, whole
    };
    // The first case compares the part before the open marks, the second the code after a fence
    // that never ends, and the third an unbroken run of 2000 characters out of 200,000.
    const Case cases[] = {
        {"right-to-left, emoji, zero-width, unbalanced", mixed,
         QStringLiteral("שלום עולם 👩‍💻 a\u200Bb")},
        {"unclosed fence", QStringLiteral("Veja:\n```js\nlet x = 1;"),
         QStringLiteral("let x = 1;")},
        {"one long line", QString(200000, QLatin1Char('y')), QString(2000, QLatin1Char('y'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A local child of host: it is destroyed at the end of each round, before host, and so
        // removes itself from its parent and is not deleted twice.
        AssistantText item(context, &host);
        item.setEntry(AssistantEntry{c.reply});
        item.setGeometry(0, 0, 560, item.heightForWidth(560));
        QString shown;
        // Joins the pieces in order, taking prose from the text block and code from the box's own
        // code(), so the check does not depend on how the reply was split.
        for (QWidget* piece : item.pieceWidgets()) {
            if (auto* block = qobject_cast<TextBlock*>(piece))
                shown += block->toPlainText();
            else if (auto* code = qobject_cast<CodeBox*>(piece))
                shown += code->code();
        }
        EXPECT_TRUE(shown.contains(c.expected));
        EXPECT_GT(item.heightForWidth(560), 0);
    }
}

// Covers the whole way from the welcome page: no project is opened beforehand, so sending the text
// must create a folder, open its chat and run the request there.
TEST(ChatView, ARequestTypedOnTheWelcomePageRunsInTheNewFoldersChat)
{
    ChatHarness harness;
    harness.queueTurn(sse::answer({QStringLiteral("Relógio pronto.")}));
    Window::AppWindow window(*harness.container);
    window.resize(1280, 800);
    window.show();
    Testing::settle();
    // Found by object name through the full window, since the test has no direct access to the
    // welcome page.
    QWidget* input = window.findChild<QWidget*>(QStringLiteral("startInput"));
    ASSERT_NE(input, nullptr);
    QTest::keyClicks(input, "crie um relogio");
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(ChatHarness::waitUntil(
        [&harness] { return harness.chat().state().status == ChatStatus::done; }));
    // The new folder lies under the harness's temporary home, so the test does not write to the
    // real one.
    EXPECT_TRUE(harness.chat().folder()->startsWith(harness.home.path()));
    // Counts completion requests whose body holds the typed text, so a request sent twice would
    // raise the total above the expected 2.
    int asked = 0;
    for (const auto& request : harness.server.requests())
        asked += request.path.startsWith(ChatHarness::completions) &&
                 request.body.contains("crie um relogio");
    EXPECT_EQ(asked, 2); // the triage and the turn
    EXPECT_NE(window.findChild<ChatView*>(), nullptr);
}

} // namespace
} // namespace Tavrin::Agent
