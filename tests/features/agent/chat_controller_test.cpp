// Whole prompts through the real controller, toolbox and OpenRouter client, against the fake
// OpenRouter scripted as a model.

#include "core/wait_for.h"
#include "features/agent/chat_controller.h"
#include "features/agent/conversation_store.h"
#include "features/agent/error_log.h"
#include "features/ai/openrouter/openrouter_provider.h"
#include "support/fake_openrouter.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

using namespace Ai;
using Testing::FakeOpenRouter;
using Testing::FakeReply;
namespace sse = Testing::sse;

// Triage and model turns both post to this path, and the fake hands out replies in the order they
// were queued. A test therefore has to script its replies in the order the controller asks: the
// triage first, then one reply per turn.
const QByteArray completions = "/api/v1/chat/completions";

// The triage model answers with a small JSON object as its text. Its cost of 0.0001 counts towards
// the chat's total, which the tool-turn test adds up.
QByteArray triage(const char* level)
{
    return sse::answer({QStringLiteral("{\"nivel\":\"%1\"}").arg(QLatin1String(level))}, 50, 5, 0.0001);
}

// Builds one streamed reply with optional text followed by tool calls. The index ties each piece
// of arguments to its call, and it is part of the id too, so two calls of the same tool stay
// apart, as in call_read_file_1 and call_read_file_2.
QByteArray toolTurn(const QList<std::pair<QString, QString>>& calls, const QString& text = {})
{
    QByteArray body;
    if (!text.isEmpty())
        body += sse::text(text);
    int index = 0;
    for (const auto& [name, arguments] : calls) {
        body += sse::toolCallStart(index, QStringLiteral("call_%1_%2").arg(name).arg(index), name);
        body += sse::toolCallArguments(index, arguments);
        ++index;
    }
    return body + sse::usage(100, 20, 0.002) + sse::done();
}

// Triage requests go to a model of their own, so the model id is enough to tell them from turns.
QString modelOf(const Testing::RecordedRequest& request)
{
    return QString::fromStdString(Json::parse(request.body.toStdString())["model"].get<std::string>());
}

// A complete chat with its own fake server, project folder and app data. It is kept apart from the
// fixture so a test can make a fresh one per case, with no replies, history or cards left from the
// case before. The callbacks capture `this`, so a harness must stay where it was built.
struct ChatHarness
{
    ChatHarness()
    {
        // The order matters: triage picks from this list, from the simplest level to the most
        // complex.
        catalogue.tiers = {ModelInfo{"m/cheap"}, ModelInfo{"m/mid"}, ModelInfo{"m/strong"}};
        catalogue.triage = ModelInfo{"t/triage"};
        catalogue.free = {ModelInfo{"f/one:free"}, ModelInfo{"f/two:free"}, ModelInfo{"f/three:free"}};
    }

    // Builds the controller on the first call, so a test can change settings and write files
    // before it exists. Opening the folder starts a restore, and settling lets that finish before
    // the first prompt is sent.
    ChatController& chat()
    {
        if (!_chat) {
            ChatEnvironment env;
            // The callbacks read the harness's fields each time they are called, so a test can
            // change the balance, the account type or the edit setting between two prompts.
            env.provider = [this]() -> std::shared_ptr<const AiProvider> { return provider; };
            env.isCloudAccount = [this] { return cloud; };
            env.balance = [this] { return balance; };
            env.refreshBalance = [this] { ++balanceRefreshes; };
            env.autoAcceptEdits = [this] { return autoAccept; };
            env.openInBrowser = [this](const QString& url) { opened << url; };
            env.agentConfig = [this]() -> const AgentConfig& { return config; };
            env.modelConfig = [this]() -> const ModelConfig& { return catalogue; };
            env.systemPrompt = [this]() -> const QString& { return systemPrompt; };
            env.conversations = &store;
            env.errorLog = &log;
            // Short, so the tests that go through a retry stay quick.
            env.retryDelay = std::chrono::milliseconds(20);
            env.commandDrain = std::chrono::milliseconds(200);
            _chat = std::make_unique<ChatController>(env);
            _chat->setFolder(project.path());
            settle();
        }
        return *_chat;
    }

    // Lets queued work (restores, resumed coroutines) run.
    void settle(int ms = 20)
    {
        // Runs the event loop for the whole time given, even when nothing is queued. It does not
        // wait for a particular result, so slower work needs a longer time or a polling loop
        // around it.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Returns when the whole prompt has ended. The event loop runs meanwhile, which is what lets
    // handlers and timers set up beforehand answer cards or stop the chat.
    void send(const QString& text) { waitForTask(chat().send(text)); }

    // Acts each time the chat starts waiting for an approval, outside the state change.
    void whenWaiting(std::function<void(ChatController&)> act)
    {
        // Held by a shared pointer because the connection lives on after this function returns.
        // The signal also fires for other changes, so the last status is kept to act only on the
        // step into waiting; otherwise one card could be answered twice.
        auto previous = std::make_shared<ChatStatus>(chat().state().status);
        // The connection lasts as long as the controller, so a second whenWaiting on the same chat
        // would add a handler, not replace the first.
        QObject::connect(&chat(), &ChatController::changed, &chat(), [this, act, previous] {
            const ChatStatus status = chat().state().status;
            if (status == ChatStatus::waiting && *previous != ChatStatus::waiting)
                QTimer::singleShot(0, &chat(), [this, act] { act(chat()); });
            *previous = status;
        });
    }

    // Searches backwards for the newest edit or command card, whatever its status. It reads _chat
    // directly, so chat() must have been called before.
    QString lastApprovalId() const
    {
        for (auto entry = _chat->state().entries.crbegin(); entry != _chat->state().entries.crend(); ++entry) {
            if (const auto* edit = std::get_if<EditEntry>(&*entry))
                return edit->id;
            if (const auto* command = std::get_if<CommandEntry>(&*entry))
                return command->id;
        }
        return {};
    }

    // Lists every request since the server started, triage included, so tests with several prompts
    // look at the tail of the list.
    QStringList models() const
    {
        QStringList ids;
        for (const auto& request : server.requests())
            ids << modelOf(request);
        return ids;
    }

    // Makes missing parent folders and replaces an existing file. The bytes are flushed when
    // `file` is destroyed on return, so they are on disk for the next step.
    void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(project.filePath(path)).absolutePath());
        QFile file(project.filePath(path));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    // The order of these members matters: provider takes its address from server while being
    // built, and the two stores look up appData through their callbacks.
    FakeOpenRouter server;
    QTemporaryDir project;
    QTemporaryDir appData;
    ConversationStore store{[this] { return appData.path(); }};
    ErrorLog log{[this] { return appData.path(); }};
    std::shared_ptr<OpenRouterProvider> provider =
        OpenRouterProvider::withKey(QStringLiteral("sk-or-chat-test"), server.baseUrl());
    ModelConfig catalogue;
    AgentConfig config;
    QString systemPrompt = QStringLiteral("Regras do agente.");
    std::optional<AiBalance> balance;
    bool cloud = false;
    bool autoAccept = false;
    int balanceRefreshes = 0;
    QStringList opened;

    // Declared last so it is destroyed first, while the server, the stores and the fields its
    // callbacks read are still alive.
    std::unique_ptr<ChatController> _chat;
};

class ChatControllerTest : public testing::Test, public ChatHarness
{};

TEST_F(ChatControllerTest, TriageChoosesTheTierOfTheModel)
{
    // A level the chat does not know falls back to the middle tier.
    const std::pair<const char*, const char*> cases[] = {
        {"simples", "m/cheap"}, {"medio", "m/mid"}, {"complexo", "m/strong"}, {"???", "m/mid"}};
    for (const auto& [level, model] : cases) {
        server.enqueue("POST", completions, FakeReply::stream().send(triage(level)));
        server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Feito."})));
        send(QStringLiteral("faça algo"));
        EXPECT_EQ(chat().state().status, ChatStatus::done) << level;
        // The same chat runs all four prompts, so requests pile up and only the last two belong to
        // this one.
        const QStringList ids = models();
        EXPECT_EQ(ids.mid(ids.size() - 2), (QStringList{"t/triage", model})) << level;
    }
    const auto requests = server.requests();
    // Requests 0 and 1 belong to the first prompt, so 2 is the triage of the second. For a later
    // prompt the triage message says that it continues a conversation.
    const Json second = Json::parse(requests[2].body.toStdString());
    EXPECT_EQ(second["messages"][1]["content"], "(continuação de uma conversa)\nfaça algo");
    // The turn itself gets the system prompt, the full set of tools and the default reply limit.
    const Json turn = Json::parse(requests.last().body.toStdString());
    EXPECT_EQ(turn["messages"][0]["content"], "Regras do agente.");
    EXPECT_EQ(turn["tools"].size(), 7u);
    EXPECT_EQ(turn["max_tokens"], 8192);
}

TEST_F(ChatControllerTest, ToolTurnsRunEveryCallAndFeedTheResultsBack)
{
    write("src/app.js", "console.log('oi')\n");
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    // The last of the three calls names a file that does not exist: its error must be returned
    // like any other result and must not end the prompt.
    server.enqueue("POST", completions,
                   FakeReply::stream().send(toolTurn({{"list_files", "{}"},
                                                      {"read_file", R"({"path":"src/app.js"})"},
                                                      {"read_file", R"({"path":"nada.js"})"}},
                                                     "Vou olhar.")));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"O app ", "imprime oi."}, 10, 5, 0.003)));
    // The spaces around the prompt are trimmed before it is stored, as the first entry shows
    // below.
    send(QStringLiteral("  o que o app faz?  "));

    const ChatState& state = chat().state();
    EXPECT_EQ(state.status, ChatStatus::done);
    EXPECT_TRUE(state.canRetry);
    // The triage, the tool turn and the final answer add up to 0.0051. The triage is paid for even
    // though it leaves no row in the chat.
    EXPECT_NEAR(state.cost, 0.0001 + 0.002 + 0.003, 1e-12);
    // One row each for the user, the text before the calls, the three tool calls and the final
    // answer.
    ASSERT_EQ(state.entries.size(), 6);
    EXPECT_EQ(std::get<UserEntry>(state.entries[0]).text, "o que o app faz?");
    EXPECT_EQ(std::get<AssistantEntry>(state.entries[1]).text, "Vou olhar.");
    EXPECT_EQ(std::get<ActivityEntry>(state.entries[2]).kind, ToolKind::list);
    EXPECT_EQ(std::get<ActivityEntry>(state.entries[3]).target, "app.js");
    EXPECT_TRUE(std::get<ActivityEntry>(state.entries[4]).error);
    EXPECT_EQ(std::get<AssistantEntry>(state.entries[5]).text, "O app imprime oi.");

    const QList<ChatMessage>& messages = chat().messages();
    // The model's view of the same prompt: the user message, one assistant message holding text
    // and calls, three tool results in call order, and the final answer. The triage exchange is
    // not part of it.
    ASSERT_EQ(messages.size(), 6);
    EXPECT_EQ(messages[1].toolCalls.size(), 3);
    // The closing newline starts a second, empty line, which is why one written line counts as
    // two.
    EXPECT_EQ(messages[3].content, "src/app.js (linhas 1-2 de 2)\nconsole.log('oi')\n");
    EXPECT_EQ(messages[4].content, "Erro: arquivo não existe: nada.js");
    // The balance is refreshed once per prompt, not once for each of the three requests.
    EXPECT_EQ(balanceRefreshes, 1);

    // Saved for the folder, and back after reopening it.
    chat().setFolder(std::nullopt);
    EXPECT_TRUE(chat().state().entries.isEmpty());
    chat().setFolder(project.path());
    settle();
    // Rows and model messages both come back, but the status is idle, not the done of the earlier
    // run.
    EXPECT_EQ(chat().state().entries.size(), 6);
    EXPECT_EQ(chat().state().status, ChatStatus::idle);
    EXPECT_EQ(chat().messages().size(), 6);
}

TEST_F(ChatControllerTest, EditsAskAndFollowTheAnswer)
{
    write("a.txt", "um\n");
    const auto editTurn = [](const char* to) {
        return FakeReply::stream().send(toolTurn(
            {{"edit_file", QStringLiteral(R"({"path":"a.txt","old_text":"um","new_text":"%1"})").arg(to)}}));
    };
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions, editTurn("dois"));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Ok."})));
    QStringList decisions{"reject"};
    // Takes one decision per card and accepts once the list is empty. The list is captured by
    // reference, so the next part of the test can refill it without connecting again.
    whenWaiting([&decisions, this](ChatController& c) {
        const QString id = lastApprovalId();
        const QString decision = decisions.isEmpty() ? "accept" : decisions.takeFirst();
        if (decision == "acceptAll")
            c.acceptAllEdits(id);
        else
            c.resolve(id, decision == "accept");
    });
    send("troque um por dois");
    EXPECT_EQ(std::get<EditEntry>(chat().state().entries[1]).status, ApprovalStatus::rejected);
    // A refusal is an ordinary tool result for the model, so the prompt goes on to its next turn
    // instead of failing.
    EXPECT_EQ(chat().messages()[2].content,
              "O usuário rejeitou a mudança em a.txt. Não insista; pergunte o que ele prefere.");
    QFile file(project.filePath("a.txt"));
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), "um\n");
    file.close();

    // Accept all: the first edit waits, the second of the same prompt is accepted in advance.
    decisions = {"acceptAll"};
    // The second edit looks for "dois", the text the first one writes, so it can succeed only if
    // the calls run one after the other and each sees the file as the last one left it.
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions, FakeReply::stream().send(toolTurn(
                                            {{"edit_file", R"({"path":"a.txt","old_text":"um","new_text":"dois"})"},
                                             {"edit_file", R"({"path":"a.txt","old_text":"dois","new_text":"três"})"}})));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Ok."})));
    int waits = 0;
    ChatStatus previous = chat().state().status;
    // Counts the steps into waiting, not the signals, because several changes can be told while
    // the same card waits.
    QObject::connect(&chat(), &ChatController::changed, &chat(), [this, &waits, &previous] {
        const ChatStatus status = chat().state().status;
        waits += status == ChatStatus::waiting && previous != ChatStatus::waiting;
        previous = status;
    });
    send("troque de novo");
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), "três\n");
    file.close();
    QList<ApprovalStatus> statuses;
    // The cards of both prompts are here: the rejected one of the first, then the two accepted
    // ones of the second.
    for (const ChatEntry& entry : chat().state().entries) {
        if (const auto* edit = std::get_if<EditEntry>(&entry))
            statuses << edit->status;
    }
    EXPECT_EQ(statuses, (QList<ApprovalStatus>{ApprovalStatus::rejected, ApprovalStatus::accepted,
                                               ApprovalStatus::accepted}));
    EXPECT_EQ(waits, 1);

    // With the setting on, nothing waits.
    autoAccept = true;
    waits = 0;
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions, FakeReply::stream().send(toolTurn(
                                            {{"create_file", R"({"path":"novo.txt","content":"x"})"}})));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Ok."})));
    send("crie um arquivo");
    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(QFile::exists(project.filePath("novo.txt")));
}

TEST_F(ChatControllerTest, CardsOfARestoredConversationKeepTheirIds)
{
    autoAccept = true;
    write("a.txt", "um\n");
    const auto editTurn = [](const char* from, const char* to) {
        return FakeReply::stream().send(toolTurn({{"edit_file", QStringLiteral(
            R"({"path":"a.txt","old_text":"%1","new_text":"%2"})").arg(from, to)}}));
    };
    // The first process makes card e0 and saves it with the conversation in appData.
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions, editTurn("um", "dois"));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Ok."})));
    send("primeira");

    // A new process: a fresh controller restores the conversation from the store.
    ChatHarness next;
    // Lends its server, its provider and a prepared file. The controller under test is `restored`,
    // built below on the first harness's folder and settings.
    next.autoAccept = true;
    next.write("a.txt", "dois\n");
    next.server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    next.server.enqueue("POST", completions, editTurn("dois", "três"));
    next.server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Ok."})));
    // A second store object over the same folder, so the conversation has to come from what the
    // first one saved.
    ConversationStore shared{[this] { return appData.path(); }};
    // The balance, browser, account and log members keep their defaults, so this prompt also shows
    // that a chat works without them.
    ChatEnvironment env;
    env.provider = [&next]() -> std::shared_ptr<const AiProvider> { return next.provider; };
    env.autoAcceptEdits = [] { return true; };
    env.agentConfig = [this]() -> const AgentConfig& { return config; };
    env.modelConfig = [this]() -> const ModelConfig& { return catalogue; };
    env.systemPrompt = [this]() -> const QString& { return systemPrompt; };
    env.conversations = &shared;
    ChatController restored(env);
    restored.setFolder(project.path());
    // Restoring is asynchronous. The old cards have to be back before the next prompt, or there
    // would be no ids to count on from.
    waitForTask(restored.whenRestored());
    ASSERT_FALSE(restored.state().entries.isEmpty());
    // QFile::copy does not overwrite an existing file, so the old one is removed first.
    QFile::remove(project.filePath("a.txt"));
    QFile::copy(next.project.filePath("a.txt"), project.filePath("a.txt"));
    waitForTask(restored.send("segunda"));
    QStringList ids;
    for (const ChatEntry& entry : restored.state().entries) {
        if (const auto* edit = std::get_if<EditEntry>(&entry))
            ids << edit->id;
    }
    // The new card goes on from the restored e0. A second e0 would make an answer or an undo
    // ambiguous.
    EXPECT_EQ(ids, (QStringList{"e0", "e1"}));
}

TEST_F(ChatControllerTest, CommandsAlwaysAsk)
{
    // The setting covers edits only, so both commands below still have to wait for an answer.
    autoAccept = true;
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions, FakeReply::stream().send(toolTurn({{"run_command", R"({"command":"echo recusado"})"}})));
    server.enqueue("POST", completions, FakeReply::stream().send(toolTurn({{"run_command", R"({"command":"echo rodou"})"}})));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Ok."})));
    // One answer per card: the first command is refused, the second allowed. The list being empty
    // at the end proves that both asked.
    QList<bool> answers{false, true};
    whenWaiting([&answers, this](ChatController& c) { c.resolve(lastApprovalId(), answers.takeFirst()); });
    send("rode");
    EXPECT_TRUE(answers.isEmpty());
    const QList<ChatMessage>& messages = chat().messages();
    EXPECT_EQ(messages[2].content, "O usuário não autorizou o comando.");
    // The model sees the exit code first, then the output without its closing newline.
    EXPECT_EQ(messages[4].content, "Código de saída: 0\nrodou");
    EXPECT_EQ(chat().state().status, ChatStatus::done);
}

TEST_F(ChatControllerTest, StopEndsThePromptWhereverItIs)
{
    write("a.txt", "um\n");
    struct Case
    {
        const char* label;
        std::function<void(ChatHarness&)> script;
        // The status in which the handler below calls stop().
        ChatStatus stopWhen;
    };
    const Case cases[] = {
        {"while thinking", [](ChatHarness& t) {
             t.server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
             // The reply is held back for five seconds, so the prompt is still thinking when the
             // stop arrives.
             t.server.enqueue("POST", completions, FakeReply::stream().pause(5000).send(sse::answer({"tarde"})));
         }, ChatStatus::thinking},
        {"while writing", [](ChatHarness& t) {
             t.server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
             // The text arrives at once but the end of the stream does not, which keeps the chat
             // in writing.
             t.server.enqueue("POST", completions, FakeReply::stream().send(sse::text("parcial")).pause(5000).send(sse::done()));
         }, ChatStatus::writing},
        {"while an edit waits", [](ChatHarness& t) {
             t.server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
             t.server.enqueue("POST", completions, FakeReply::stream().send(toolTurn(
                 {{"edit_file", R"({"path":"a.txt","old_text":"um","new_text":"dois"})"}})));
         }, ChatStatus::waiting},
        {"while a command runs", [](ChatHarness& t) {
             t.server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
             // The command would run far longer than the test should take, so the stop has to end
             // it, not wait for it.
             t.server.enqueue("POST", completions, FakeReply::stream().send(toolTurn({{"run_command", R"({"command":"sleep 30"})"}})));
         }, ChatStatus::working},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ChatHarness fresh;
        fresh.write("a.txt", "um\n");
        c.script(fresh);
        ChatController& chat = fresh.chat();
        bool commandAllowed = false;
        QObject::connect(&chat, &ChatController::changed, &chat, [&chat, &c, &commandAllowed, &fresh] {
            const ChatStatus status = chat.state().status;
            // A command runs only after its card is allowed, so this case has to accept the card
            // before it can stop. The flag is set before the timer is queued, so further signals
            // in the same status do not accept it again.
            if (status == ChatStatus::waiting && c.stopWhen == ChatStatus::working && !commandAllowed) {
                commandAllowed = true;
                QTimer::singleShot(0, &chat, [&chat, &fresh] { chat.resolve(fresh.lastApprovalId(), true); });
            } else if (status == c.stopWhen && (status != ChatStatus::working || commandAllowed)) {
                // Working counts only after the command was allowed, as the chat may pass through
                // that status earlier. The 300 ms give the command time to start, so the stop
                // meets a running process.
                QTimer::singleShot(c.stopWhen == ChatStatus::working ? 300 : 0, &chat, [&chat] { chat.stop(); });
            }
        });
        waitForTask(chat.send("vai"));
        EXPECT_EQ(chat.state().status, ChatStatus::stopped);
        EXPECT_TRUE(chat.state().canRetry);
        // Every tool call of the model conversation has an answer again.
        int calls = 0, answers = 0;
        for (const ChatMessage& message : chat.messages()) {
            calls += message.toolCalls.size();
            answers += message.role == ChatRole::tool;
        }
        EXPECT_EQ(calls, answers);
        // The model conversation ends with a user or tool message, also in the writing case: the
        // partial text is not kept there as if it were a full reply.
        EXPECT_EQ(chat.messages().last().role == ChatRole::assistant, false);
    }
}

TEST_F(ChatControllerTest, ServerErrorsAreRetriedOnceAndOthersEndThePrompt)
{
    struct Case
    {
        int status;
        // How many error replies are queued before the good one.
        int failures;
        ChatStatus end;
        int requests; // after the triage
    };
    const Case cases[] = {
        {408, 1, ChatStatus::done, 2},
        {503, 1, ChatStatus::done, 2},
        {503, 2, ChatStatus::failed, 2},
        {404, 1, ChatStatus::failed, 1},
    };
    for (const Case& c : cases) {
        ChatHarness fresh;
        fresh.server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
        for (int i = 0; i < c.failures; ++i)
            fresh.server.enqueue("POST", completions, FakeReply::error(c.status, "upstream m/cheap down"));
        // Queued in each case, but reached only if the chat asks once more after its errors.
        fresh.server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"ok"})));
        fresh.send("oi");
        const ChatState& state = fresh.chat().state();
        EXPECT_EQ(state.status, c.end) << c.status << "x" << c.failures;
        // The added one is the triage. With 503 twice there are three requests: the triage, the
        // turn and its single retry, so the good reply is never asked for. A 404 is not retried,
        // which leaves two.
        EXPECT_EQ(fresh.server.requests().size(), 1 + c.requests) << c.status << "x" << c.failures;
        if (c.end == ChatStatus::failed) {
            EXPECT_EQ(state.error, ChatError::other);
            // The model id in the server's message is replaced before it is shown: "upstream
            // m/cheap down" becomes "upstream modelo down".
            EXPECT_EQ(state.errorDetail, QStringLiteral("HTTP %1: upstream modelo down").arg(c.status));
        }
    }
}

TEST_F(ChatControllerTest, RunningOutOfCreditsMovesToTheFreeModels)
{
    server.enqueue("POST", completions, FakeReply::stream().send(triage("medio")));
    server.enqueue("POST", completions, FakeReply::error(402, "Insufficient credits"));
    // Answers the same turn again, now from the first free model. The triage is not repeated, as
    // the list of models shows.
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"grátis"})));
    send("oi");
    EXPECT_EQ(chat().state().status, ChatStatus::done);
    EXPECT_TRUE(chat().state().freeMode);
    EXPECT_EQ(models(), (QStringList{"t/triage", "m/mid", "f/one:free"}));

    // Every free model failing in a row ends the prompt.
    balance = AiBalance{BalanceSource::account, 0.0, 5, "USD"};
    // The chat stays in free mode with an empty balance, so this prompt has no triage. Each
    // failure moves on to the next free model, also for the 503, which a paid model would get a
    // retry for.
    server.enqueue("POST", completions, FakeReply::error(429, "rate limited"));
    server.enqueue("POST", completions, FakeReply::error(503, "down"));
    server.enqueue("POST", completions, FakeReply::error(429, "rate limited again"));
    send("de novo");
    EXPECT_EQ(chat().state().status, ChatStatus::failed);
    EXPECT_EQ(chat().state().error, ChatError::freeUnavailable);
    // Skips the three requests of the first prompt.
    EXPECT_EQ(models().mid(3), (QStringList{"f/one:free", "f/two:free", "f/three:free"}));

    // A cloud account has no free models: no credits ends the prompt without a retry offer.
    cloud = true;
    // The answer is the same 402 as before, but for a cloud account it ends the prompt instead of
    // changing models.
    server.enqueue("POST", completions, FakeReply::error(402, "sem saldo"));
    send("e agora");
    EXPECT_EQ(chat().state().error, ChatError::noCredits);
    EXPECT_FALSE(chat().state().canRetry);
}

TEST_F(ChatControllerTest, TurnsWhereEveryToolFailsMoveTheTierUp)
{
    server.enqueue("POST", completions, FakeReply::stream().send(triage("medio")));
    // Three turns in a row whose only call fails, since x does not exist.
    for (int i = 0; i < 3; ++i)
        server.enqueue("POST", completions, FakeReply::stream().send(toolTurn({{"read_file", R"({"path":"x"})"}})));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"desisto"})));
    send("leia x");
    // The tier moves up after the third failed turn, so m/mid is asked three times before
    // m/strong.
    EXPECT_EQ(models(), (QStringList{"t/triage", "m/mid", "m/mid", "m/mid", "m/strong"}));
}

TEST_F(ChatControllerTest, AModelThatNeverStopsEndsAfterTheStepLimit)
{
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    // Queued once but asked for at each step: the fake goes on giving its last reply for as long
    // as the model is asked.
    server.enqueue("POST", completions, FakeReply::stream().send(toolTurn({{"list_files", "{}"}})));
    send("liste para sempre");
    EXPECT_EQ(chat().state().status, ChatStatus::failed);
    EXPECT_EQ(chat().state().error, ChatError::tooManySteps);
    EXPECT_TRUE(chat().state().canRetry);
    // One triage and 30 turns, the default step limit.
    EXPECT_EQ(server.requests().size(), 31);
}

TEST_F(ChatControllerTest, OldToolOutputsAreCutInTheNextPrompt)
{
    write("long.txt", QByteArray(1000, 'x'));
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions, FakeReply::stream().send(toolTurn({{"read_file", R"({"path":"long.txt"})"}})));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"lido"})));
    send("leia");
    // Returns the first tool result in a request, or an empty string if the request has none.
    const auto toolContent = [](const QByteArray& body) {
        const Json request = Json::parse(body.toStdString());
        for (const Json& message : request["messages"]) {
            if (message["role"] == "tool")
                return QString::fromStdString(message["content"].get<std::string>());
        }
        return QString();
    };
    // The 27 characters are the heading "long.txt (linhas 1-1 de 1)" and its newline, placed
    // before the 1000 characters of the file.
    EXPECT_EQ(toolContent(server.requests().last().body).size(), 27 + 1000) << "whole during its prompt";

    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"ok"})));
    send("e agora?");
    const QString cut = toolContent(server.requests().last().body);
    // The default limit keeps the first 300 characters, heading included, and the mark "…
    // [cortado]" adds 11. Only the copy sent with a later prompt is cut, which saves tokens on
    // output the model has already used.
    EXPECT_EQ(cut.size(), 300 + 11);
    EXPECT_TRUE(cut.endsWith("… [cortado]"));
}

TEST_F(ChatControllerTest, FailedModelCallsAreLogged)
{
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions, FakeReply::error(404, "No endpoints found for m/cheap."));
    send("oi");
    // The prompt can end before the log line is on disk, so the write gets some time.
    settle(100);
    QFile file(appData.filePath("logs/tavrin.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Unlike the text shown in the chat, the log keeps the real model id, so a failure can be
    // traced to its model.
    EXPECT_TRUE(text.endsWith(" m/cheap AiHttpException: No endpoints found for m/cheap.\n")) << text.toStdString();
    // The provider's key must not reach the log file.
    EXPECT_FALSE(text.contains("sk-or-chat-test"));
}

TEST_F(ChatControllerTest, BlankPromptsAndFolderChangesDuringAPrompt)
{
    // Trimmed to nothing, the prompt is dropped before the triage, so no request goes out.
    send("   ");
    EXPECT_EQ(chat().state().status, ChatStatus::idle);
    EXPECT_TRUE(server.requests().isEmpty());

    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    // Keeps the reply open, so the folder changes in the middle of the stream.
    server.enqueue("POST", completions, FakeReply::stream().send(sse::text("meio")).pause(5000).send(sse::done()));
    QTemporaryDir other;
    QObject::connect(&chat(), &ChatController::changed, &chat(), [this, &other] {
        if (chat().state().status == ChatStatus::writing)
            QTimer::singleShot(0, &chat(), [this, &other] { chat().setFolder(other.path()); });
    });
    // The task has to finish even though its folder is gone from the chat; otherwise this wait
    // would not return. What the old prompt does while ending must not reach the new folder's
    // state, which stays idle and empty.
    waitForTask(chat().send("vai"));
    EXPECT_EQ(chat().folder(), other.path());
    EXPECT_EQ(chat().state().status, ChatStatus::idle);
    EXPECT_TRUE(chat().state().entries.isEmpty());
    EXPECT_TRUE(chat().messages().isEmpty());
}

// Nothing means the file could not be opened, which is different from an empty file. This lets a
// test compare "no file" before an edit with "no file" after its undo.
std::optional<QByteArray> contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Returns a copy, so the result stays valid when the chat changes its list afterwards.
std::optional<EditEntry> editOf(const QList<ChatEntry>& entries, const QString& id)
{
    for (const ChatEntry& entry : entries) {
        if (const auto* edit = std::get_if<EditEntry>(&entry); edit && edit->id == id)
            return *edit;
    }
    return std::nullopt;
}

// Notes about undone edits travel inside user messages, so these texts show what the model was
// told and when.
QStringList userMessages(const Testing::RecordedRequest& request)
{
    const Json body = Json::parse(request.body.toStdString());
    QStringList texts;
    for (const Json& message : body["messages"]) {
        if (message["role"] == "user")
            texts << QString::fromStdString(message["content"].get<std::string>());
    }
    return texts;
}

TEST_F(ChatControllerTest, UndoPutsTheFileBackAndTheModelHearsOfItOnce)
{
    struct Case
    {
        const char* label;
        std::optional<QByteArray> before; // nothing: the edit created the file
        std::pair<QString, QString> call;
        const char* note;
    };
    // The first file is restored byte for byte: an undo that wrote the text back with one kind of
    // line end, or without the mark, would fail here. The second case has to remove the file, as
    // it did not exist before.
    const Case cases[] = {
        {"edit of a file with a byte-order mark and mixed line ends",
         QByteArray("\xEF\xBB\xBFum\r\ndois\nfim"),
         {"edit_file", R"({"path":"a.txt","old_text":"dois","new_text":"três"})"},
         "desfez a sua mudança em a.txt"},
        {"created file",
         std::nullopt,
         {"create_file", R"({"path":"novo/a.txt","content":"x\n"})"},
         "desfez a criação de novo/a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ChatHarness t;
        t.autoAccept = true;
        const QString file = t.project.filePath(c.before ? "a.txt" : "novo/a.txt");
        if (c.before)
            t.write("a.txt", *c.before);
        t.server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
        t.server.enqueue("POST", completions, FakeReply::stream().send(toolTurn({c.call})));
        t.server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Feito."})));
        t.send("mude");
        const QString id = t.lastApprovalId();
        ASSERT_TRUE(t.chat().canUndo(id));
        // Shows that the edit really changed the file; without this, the comparison after the undo
        // could pass for an edit that did nothing.
        ASSERT_NE(contents(file), c.before);

        // An undo works once. The card then becomes undone, and a second call returns false and
        // leaves the file alone.
        EXPECT_TRUE(t.chat().undo(id));
        EXPECT_EQ(contents(file), c.before);
        EXPECT_EQ(editOf(t.chat().state().entries, id)->status, ApprovalStatus::undone);
        EXPECT_FALSE(t.chat().canUndo(id));
        EXPECT_FALSE(t.chat().undo(id));
        // The undone status is saved by the undo itself, with no new prompt needed.
        const SavedConversation saved = waitForTask(t.store.load(t.project.path()));
        ASSERT_TRUE(editOf(saved.entries, id));
        EXPECT_EQ(editOf(saved.entries, id)->status, ApprovalStatus::undone);

        // The next prompt carries the note before its text; the one after it only in history.
        for (const char* prompt : {"e agora?", "e depois?"}) {
            t.server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
            t.server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Ok."})));
            t.send(prompt);
        }
        // The last request holds all three prompts. The note stays with "e agora?" in the history,
        // and "e depois?" is sent bare, so the model is not told twice.
        const QStringList sent = userMessages(t.server.requests().last());
        ASSERT_EQ(sent.size(), 3);
        EXPECT_TRUE(sent[1].contains(c.note)) << sent[1].toStdString();
        EXPECT_TRUE(sent[1].endsWith("\n\ne agora?")) << sent[1].toStdString();
        EXPECT_EQ(sent[2], "e depois?");
    }
}

TEST_F(ChatControllerTest, UndoIsRefusedOnceTheFileChanged)
{
    struct Case
    {
        const char* label;
        std::function<void(const QString& path)> change;
        // When false, the event loop gets no turn between the change and the undo, so undo() has
        // to notice the change by looking at the file.
        bool waitForTheWatcher;
    };
    // ASSERT macros return from the function they are in, so a failure here leaves only this
    // lambda, which must return void.
    const auto inPlace = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("meu\n");
    };
    // QSaveFile writes a temporary file and renames it over the target, as many editors do. The
    // watched file is replaced rather than written to, which a watcher can see differently from a
    // write in place.
    const auto savedByRename = [](const QString& path) {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("meu\n");
        ASSERT_TRUE(file.commit());
    };
    const Case cases[] = {
        {"written in place, seen by the watcher", inPlace, true},
        {"saved by rename, seen by the watcher", savedByRename, true},
        {"written in place, found at undo time", inPlace, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ChatHarness t;
        t.autoAccept = true;
        t.write("a.txt", "um\n");
        t.server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
        t.server.enqueue(
            "POST", completions,
            FakeReply::stream().send(toolTurn(
                {{"edit_file", R"({"path":"a.txt","old_text":"um","new_text":"dois"})"}})));
        t.server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Ok."})));
        t.send("mude");
        const QString id = t.lastApprovalId();
        ASSERT_TRUE(t.chat().canUndo(id));
        QList<qsizetype> redrawn;
        QObject::connect(&t.chat(), &ChatController::entryReplaced, &t.chat(),
                         [&redrawn](qsizetype index) { redrawn << index; });

        c.change(t.project.filePath("a.txt"));
        if (c.waitForTheWatcher) {
            // Polls for up to five seconds (250 times 20 ms) and ends as soon as the undo is
            // withdrawn, since file notices arrive at no fixed time.
            for (int i = 0; i < 250 && t.chat().canUndo(id); ++i)
                t.settle(20);
            EXPECT_FALSE(t.chat().canUndo(id));
            // Row 0 is the prompt and row 1 the card, which is redrawn exactly once.
            EXPECT_EQ(redrawn, QList<qsizetype>{1}) << "the card loses its undo";
        }
        // The user's own text wins: the undo is refused, the file keeps "meu" and the card stays
        // accepted.
        EXPECT_FALSE(t.chat().undo(id));
        EXPECT_FALSE(t.chat().canUndo(id));
        EXPECT_EQ(contents(t.project.filePath("a.txt")), "meu\n");
        EXPECT_EQ(editOf(t.chat().state().entries, id)->status, ApprovalStatus::accepted);
    }
}

TEST_F(ChatControllerTest, AnUndoWhileThePromptRunsReachesItsNextTurn)
{
    autoAccept = true;
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    // The edit is accepted in advance and made at once, while the command has to wait. That wait
    // is the moment in the middle of the prompt when the edit can be undone.
    server.enqueue(
        "POST", completions,
        FakeReply::stream().send(toolTurn({{"create_file", R"({"path":"c.txt","content":"x\n"})"},
                                           {"run_command", R"({"command":"echo oi"})"}})));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Ok."})));
    whenWaiting([this](ChatController& c) {
        // Row 1 is the edit card. The newest card is the command's, so the two calls act on
        // different cards.
        EXPECT_TRUE(c.undo(std::get<EditEntry>(c.state().entries[1]).id));
        c.resolve(lastApprovalId(), false);
    });
    send("crie e rode");

    EXPECT_FALSE(QFile::exists(project.filePath("c.txt")));
    const QString id = std::get<EditEntry>(chat().state().entries[1]).id;
    EXPECT_EQ(editOf(chat().state().entries, id)->status, ApprovalStatus::undone)
        << "the prompt's end keeps the card as the undo left it";
    // With no new prompt to carry it, the note is sent as a user message of its own in the turn
    // that follows the refused command.
    const QStringList sent = userMessages(server.requests().last());
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], "crie e rode");
    EXPECT_TRUE(sent[1].contains("desfez a criação de c.txt")) << sent[1].toStdString();
    const SavedConversation saved = waitForTask(store.load(project.path()));
    EXPECT_EQ(editOf(saved.entries, id)->status, ApprovalStatus::undone);
}

TEST_F(ChatControllerTest, AStreamedReplyGrowsItsOwnRowInPlace)
{
    // A first exchange fills rows 0 and 1, so the rows of the streamed prompt have numbers that
    // cannot be mistaken for a start from zero.
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Olá."})));
    send("oi");
    ASSERT_EQ(chat().state().entries.size(), 2);

    const QStringList pieces{"Um", " dois", " três", " quatro", " cinco"};
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer(pieces)));
    QList<qsizetype> appended, replaced;
    int resets = 0;
    // A copy of the state at every step of the reply, and the text the reply had then.
    QList<std::pair<ChatState, QString>> snapshots;
    // Takes the copy inside the signal, which checks that the row already holds the new text when
    // listeners hear of it. Rows other than replies are skipped, so the user's row adds no
    // snapshot.
    const auto snapshot = [this, &snapshots](qsizetype index) {
        if (const auto* reply = std::get_if<AssistantEntry>(&chat().state().entries[index]))
            snapshots.append({chat().state(), reply->text});
    };
    QObject::connect(&chat(), &ChatController::entriesAppended, &chat(),
                     [&appended, &snapshot](qsizetype first) {
                         appended << first;
                         snapshot(first);
                     });
    QObject::connect(&chat(), &ChatController::entryReplaced, &chat(),
                     [&replaced, &snapshot](qsizetype index) {
                         replaced << index;
                         snapshot(index);
                     });
    QObject::connect(&chat(), &ChatController::entriesReset, &chat(), [&resets] { ++resets; });
    send("conte até cinco");

    // Row 2 is the prompt and row 3 the reply, each appended once.
    EXPECT_EQ(appended, (QList<qsizetype>{2, 3}));
    // The first of the five pieces creates row 3 and the other four replace it, so the list is 3,
    // 3, 3, 3.
    EXPECT_EQ(replaced, QList<qsizetype>(pieces.size() - 1, 3));
    EXPECT_EQ(resets, 0);
    ASSERT_EQ(snapshots.size(), pieces.size());
    QString expected;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        expected += pieces[i];
        EXPECT_EQ(snapshots[i].second, expected) << "the row had changed when it was told";
        // Qt lists share their data between copies. Growing the text in place must not reach a
        // state copied earlier, so each held copy still has to show its own step: "Um", then "Um
        // dois", and so on.
        const QList<ChatEntry>& held = snapshots[i].first.entries;
        ASSERT_EQ(held.size(), 4);
        EXPECT_EQ(std::get<AssistantEntry>(held[3]).text, expected) << "a held copy changed";
    }
    EXPECT_EQ(std::get<AssistantEntry>(chat().state().entries[3]).text, expected);
}

} // namespace
} // namespace Tavrin::Agent

namespace Tavrin::Agent {
namespace {

// Turns each row into a short text, so a whole conversation can be compared in one check that
// shows the differing row.
QList<QString> kindsOf(const QList<ChatEntry>& entries)
{
    QList<QString> kinds;
    for (const ChatEntry& entry : entries) {
        if (const auto* user = std::get_if<UserEntry>(&entry))
            kinds << "user:" + user->text;
        else if (const auto* edit = std::get_if<EditEntry>(&entry))
            kinds << "edit:" + toString(edit->status);
        else if (const auto* reply = std::get_if<AssistantEntry>(&entry))
            kinds << "assistant:" + reply->text;
        else
            kinds << "other";
    }
    return kinds;
}

TEST_F(ChatControllerTest, AFolderChangeMidPromptKeepsThatPromptsRecord)
{
    autoAccept = true;
    write("a.txt", "um\n");
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions,
                   FakeReply::stream().send(toolTurn(
                       {{"edit_file", R"({"path":"a.txt","old_text":"um","new_text":"dois"})"}})));
    // The reply stops halfway, so the folder changes after the edit was made but before the turn
    // is complete.
    server.enqueue("POST", completions,
                   FakeReply::stream().send(sse::text("Troquei e agora")).pause(5000).send(sse::done()));
    QTemporaryDir other;
    QObject::connect(&chat(), &ChatController::changed, &chat(), [this, &other] {
        // The folder check keeps the handler from acting again once the chat has moved to the
        // other folder.
        if (chat().state().status == ChatStatus::writing && chat().folder() == project.path())
            QTimer::singleShot(0, &chat(), [this, &other] { chat().setFolder(other.path()); });
    });
    waitForTask(chat().send("troque um por dois"));
    ASSERT_EQ(chat().folder(), other.path());
    EXPECT_TRUE(chat().state().entries.isEmpty());
    EXPECT_EQ(contents(project.filePath("a.txt")), "dois\n");

    // Going back restores the record from the store. It must hold the prompt, the edit that really
    // changed the file, and the text received up to the change.
    chat().setFolder(project.path());
    waitForTask(chat().whenRestored());
    EXPECT_EQ(kindsOf(chat().state().entries),
              (QList<QString>{"user:troque um por dois", "edit:accepted",
                              "assistant:Troquei e agora"}));
    // The model conversation can go on: every call has its answer.
    const QList<ChatMessage>& messages = chat().messages();
    // User message, assistant message with the call, and tool result. The unfinished text is kept
    // as a row for the user but not as a message for the model.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[2].role, ChatRole::tool);
    EXPECT_EQ(messages[2].content, "Arquivo a.txt alterado.");
}

TEST_F(ChatControllerTest, AnAcceptedEditThatCannotBeMadeMarksItsCardFailed)
{
    write("a.txt", "um\n");
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions,
                   FakeReply::stream().send(toolTurn(
                       {{"edit_file", R"({"path":"a.txt","old_text":"um","new_text":"dois"})"}})));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Vou ler de novo."})));
    // The user changes the file while the card waits, then accepts it.
    whenWaiting([this](ChatController& c) {
        // The new text still contains "um" exactly once, so searching again for the old text would
        // succeed. The edit has to fail because the file is no longer the one the card was made
        // from.
        write("a.txt", "um, mudado à mão\n");
        c.resolve(lastApprovalId(), true);
    });
    send("troque um por dois");
    EXPECT_EQ(contents(project.filePath("a.txt")), "um, mudado à mão\n");
    EXPECT_EQ(kindsOf(chat().state().entries),
              (QList<QString>{"user:troque um por dois", "edit:failed",
                              "assistant:Vou ler de novo."}));
    // The model must not hear that the change was made, or it would go on from a file that does
    // not exist in that form.
    EXPECT_NE(chat().messages()[2].content, "Arquivo a.txt alterado.");
    EXPECT_EQ(chat().state().status, ChatStatus::done);
}

TEST_F(ChatControllerTest, AToolFailingOutsideItsAnswersTellsTheModelWhatHappened)
{
    write("a.txt", "um\n");
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions,
                   FakeReply::stream().send(toolTurn(
                       {{"read_file", R"({"path":"a.txt","start_line":"primeira"})"},
                        {"list_files", R"({})"}})));
    send("leia");
    EXPECT_EQ(chat().state().status, ChatStatus::failed);
    const QList<ChatMessage>& messages = chat().messages();
    // The second call never ran but still gets an answer, so the conversation keeps one result per
    // call and can be continued.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[2].content, "Falhou: \"start_line\" deve ser um número");
    EXPECT_EQ(messages[3].content, "Não executado: a ferramenta anterior falhou.");
}

TEST_F(ChatControllerTest, SilentOrEndlessTurnsEndAsNetworkFailures)
{
    // Both limits are set before the first prompt and are far shorter than the scripted replies.
    config.turnSilenceLimit = std::chrono::milliseconds(300);
    config.turnTimeLimit = std::chrono::milliseconds(1500);
    struct Case
    {
        const char* label;
        FakeReply reply;
        const char* detail;
    };
    FakeReply keepAlive = FakeReply::stream();
    FakeReply trickle = FakeReply::stream();
    // Each reply lasts about four seconds (40 times 100 ms), longer than either limit. Keep-alive
    // comments do not count as content, so the first breaks the 300 ms silence limit. The second
    // sends text every 100 ms, is never silent for that long, and can only break the 1500 ms
    // limit.
    for (int i = 0; i < 40; ++i) {
        keepAlive.send(sse::keepAlive()).pause(100);
        trickle.send(sse::text(".")).pause(100);
    }
    const Case cases[] = {
        {"only keep-alive comments", keepAlive, "o modelo parou de responder"},
        {"content that never ends", trickle, "a resposta passou do tempo limite"},
    };
    for (const Case& c : cases) {
        server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
        // The failure is retried once, like any network failure.
        server.enqueue("POST", completions, c.reply);
        // Queued twice because the retry has to fail as well; with one copy the result would
        // depend on what came next.
        server.enqueue("POST", completions, c.reply);
        send("oi");
        EXPECT_EQ(chat().state().status, ChatStatus::failed) << c.label;
        EXPECT_EQ(chat().state().error, ChatError::network) << c.label;
        EXPECT_TRUE(chat().state().errorDetail.value_or("").contains(c.detail))
            << c.label << ": " << chat().state().errorDetail.value_or("").toStdString();
    }
}

TEST_F(ChatControllerTest, AFailedSaveIsLoggedShownAndTriedAgainWithTheNextChange)
{
    // Builds the controller and opens the folder first, so the blocked path below affects only
    // saving.
    chat();
    // The conversations folder cannot be made: a file stands where it should be.
    QDir(appData.filePath("conversations")).removeRecursively();
    // A plain file cannot be created where a folder stands, which is why the folder is removed
    // first.
    QFile blocker(appData.filePath("conversations"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Oi."})));
    send("oi");
    // The save is finished apart from the prompt, so its failure needs a moment to reach the state
    // and the log.
    settle(50);
    // A failed save does not fail the prompt: the answer is still there, and saveError alone
    // carries the warning.
    EXPECT_EQ(chat().state().status, ChatStatus::done);
    ASSERT_TRUE(chat().state().saveError);
    QFile logFile(appData.filePath("logs/tavrin.log"));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(logFile.readAll().contains("conversa não salva"));

    // Once the folder can be written, the next change saves it and the warning goes.
    ASSERT_TRUE(QFile::remove(appData.filePath("conversations")));
    server.enqueue("POST", completions, FakeReply::stream().send(triage("simples")));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"De novo."})));
    send("de novo");
    settle(50);
    EXPECT_FALSE(chat().state().saveError);
    const SavedConversation saved = waitForTask(store.load(project.path()));
    // Both prompts are in the saved file, two rows each, so what the failed save could not write
    // was not lost.
    EXPECT_EQ(saved.entries.size(), 4);
}

} // namespace
} // namespace Tavrin::Agent
