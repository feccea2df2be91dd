// Runs the built program's one-prompt mode as a process against the fake OpenRouter, with the
// key in a real Secret Service (the test runs inside with_keyring.sh); what a real process
// cannot be made to do on cue (a silent secure store, two interrupts in a row) is driven in
// this process below.

#include "container.h"
#include "core/platform/console.h"
#include "core/secure_store.h"
#include "core/wait_for.h"
#include "cli/headless_prompt.h"
#include "support/fake_openrouter.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"
#include "support/qt_printers.h"
#include "support/test_certificate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcoroprocess.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <signal.h>

#include <utility>

namespace Tavrin {
namespace {

using Testing::FakeOpenRouter;
using Testing::FakeReply;
namespace sse = Testing::sse;

const QByteArray completions = "/api/v1/chat/completions";

struct Finished
{
    // Set to -2 by run when the process did not end normally, so a crash or a deadly signal cannot
    // pass for an exit code.
    int exitCode = -1;
    QString out;
    QString err;
};

// Every run over plain HTTP and over TLS.
class HeadlessPromptEndToEnd : public testing::TestWithParam<Testing::Scheme>
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TAVRIN_PRIVATE_KEYRING"))
            GTEST_SKIP() << "needs the private keyring of with_keyring.sh";
    }

    // A coroutine that takes its arguments by value, because references could dangle once it is
    // suspended. It starts the program in the project folder, pointed at the fake server, and
    // collects both output streams after the end. whileRunning is called before the start, so
    // signal handlers connected there miss no output.
    QCoro::Task<Finished> run(QString program, QStringList arguments,
                              std::function<void(QProcess&)> whileRunning = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TAVRIN_OPENROUTER_URL", server.baseUrl());
        // Lets the program accept the fake server's certificate in the runs over TLS.
        environment.insert("TAVRIN_EXTRA_CA_CERTS", Testing::testCertificatePath());
        // A locale without UTF-8: what the program writes must not depend on it.
        environment.insert("LC_ALL", "C");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(project.path());
        if (whileRunning)
            whileRunning(process);
        process.start(program, arguments);
        // Awaited and not blocked on, so the event loop of the test keeps running and handlers on
        // the process can fire. Gives up waiting after a minute.
        co_await qCoro(process).waitForFinished(60'000);
        co_return Finished{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
                           QString::fromUtf8(process.readAllStandardOutput()),
                           QString::fromUtf8(process.readAllStandardError())};
    }

    // Runs the program to its end and checks on every run that the key shows up in neither stream.
    Finished tavrin(const QStringList& arguments, std::function<void(QProcess&)> whileRunning = {})
    {
        Finished finished = waitForTask(run(TAVRIN_CODE_BINARY, arguments, std::move(whileRunning)));
        EXPECT_FALSE(finished.err.contains(key)) << "the key leaked";
        EXPECT_FALSE(finished.out.contains(key)) << "the key leaked";
        return finished;
    }

    // Changes the key through a separate tool, so the program under test has to find it in the
    // secret service itself. Returns the tool's exit code, with 0 for success.
    int keystore(const QStringList& arguments)
    {
        return waitForTask(run(TAVRIN_KEYSTORE_TOOL, arguments)).exitCode;
    }

    // Shared by all runs within one test, which is what lets a second prompt find the file and
    // conversation of the first.
    QTemporaryDir project;
    FakeOpenRouter server{GetParam()};
    const QString key = QStringLiteral("sk-or-v1-headless-secret");
};

INSTANTIATE_TEST_SUITE_P(Schemes, HeadlessPromptEndToEnd,
                         testing::Values(Testing::Scheme::http, Testing::Scheme::https),
                         [](const testing::TestParamInfo<Testing::Scheme>& info) {
                             // Becomes the last part of the test name, for example
                             // RunsAPromptAndKeepsTheConversation/https.
                             return std::string(info.param == Testing::Scheme::https ? "https"
                                                                                     : "http");
                         });

TEST_P(HeadlessPromptEndToEnd, RunsAPromptAndKeepsTheConversation)
{
    // The keyring outlives a single test, so the key is removed before checking what happens
    // without one.
    ASSERT_EQ(keystore({"delete"}), 0);
    Finished finished = tavrin({"--pedido=oi"});
    EXPECT_EQ(finished.exitCode, 2);
    EXPECT_EQ(finished.err.trimmed(), "Nenhuma conta de IA conectada.");
    // Without a key the program must stop before it contacts the server.
    EXPECT_TRUE(server.requests().isEmpty());

    ASSERT_EQ(keystore({"write", key}), 0);
    // One prompt takes three completions here: the triage that rates the request, the turn that
    // calls create_file, and the turn that follows the tool's result.
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({R"({"nivel":"simples"})"})));
    server.enqueue("POST", completions,
                   FakeReply::stream()
                       .send(sse::text("Vou criar."))
                       .send(sse::toolCallStart(0, "call_1", "create_file"))
                       .send(sse::toolCallArguments(0, R"({"path":"novo.txt","content":"olá\n"})"))
                       .send(sse::usage(10, 5, 0.004))
                       .send(sse::done()));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Criei ", "o arquivo."}, 10, 5, 0.02)));
    finished = tavrin({"--pedido=crie um arquivo", "--pasta=" + project.path(), "--aceitar-edicoes"});
    EXPECT_EQ(finished.exitCode, 0) << finished.err.toStdString();
    // Standard output carries only the model's words, each turn ending with a line break. The
    // actions taken and the closing line go to standard error, so the answer can be piped on.
    EXPECT_EQ(finished.out, "Vou criar.\nCriei o arquivo.\n");
    EXPECT_TRUE(finished.err.contains("Criar novo.txt\n")) << finished.err.toStdString();
    // The two turns report 0.004 and 0.02, and their sum of 0.024 rounds to the 0,02 expected
    // here.
    EXPECT_TRUE(finished.err.trimmed().endsWith(QStringLiteral("Pronto · US$") + QChar(0x00A0) + "0,02"))
        << finished.err.toStdString();
    QFile created(project.filePath("novo.txt"));
    ASSERT_TRUE(created.open(QIODevice::ReadOnly));
    EXPECT_EQ(created.readAll(), "olá\n");

    // Second prompt in the same folder (the current directory): the conversation comes back,
    // and without the flag and without a terminal the edit is refused.
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({R"({"nivel":"simples"})"})));
    server.enqueue("POST", completions,
                   FakeReply::stream()
                       .send(sse::toolCallStart(0, "call_2", "edit_file",
                                                R"({"path":"novo.txt","old_text":"olá","new_text":"tchau"})"))
                       .send(sse::done()));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"Tudo bem."})));
    // Marks where the second run's requests begin, since the server keeps those of the first.
    const qsizetype before = server.requests().size();
    finished = tavrin({"--pedido=troque o texto"});
    // A refused edit does not make the run fail: the model is told, answers, and the program ends
    // with 0.
    EXPECT_EQ(finished.exitCode, 0) << finished.err.toStdString();
    EXPECT_TRUE(finished.err.contains("Editar novo.txt (recusado)\n")) << finished.err.toStdString();
    created.seek(0);
    EXPECT_EQ(created.readAll(), "olá\n");
    const auto requests = server.requests();
    QByteArray turn;
    for (qsizetype i = before; i < requests.size(); ++i) {
        // Only requests that offer tools count, which leaves out the triage. Later matches
        // overwrite earlier ones, so turn ends up as the last request of the conversation.
        if (requests[i].path == completions && requests[i].body.contains("\"tools\""))
            turn = requests[i].body;
    }
    EXPECT_TRUE(turn.contains("crie um arquivo")) << "the first prompt was restored";
    ASSERT_EQ(keystore({"delete"}), 0);
}

TEST_P(HeadlessPromptEndToEnd, InterruptStopsThePromptAndSavesIt)
{
    ASSERT_EQ(keystore({"write", key}), 0);
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({R"({"nivel":"simples"})"})));
    // The long pause after the first words holds the reply open, so the interrupt lands in the
    // middle of a running turn.
    server.enqueue("POST", completions,
                   FakeReply::stream().send(sse::text("começando")).pause(20'000).send(sse::done()));
    const Finished finished = tavrin({"--pedido=demore"}, [](QProcess& process) {
        // Once only: a second interrupt would end the program before it says how it ended.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [&process, sent = false]() mutable {
                             // Waiting for the first output makes sure the prompt is under way
                             // when the signal is sent. exchange returns the old value, so the
                             // signal goes out on the first call and not on later ones.
                             if (!std::exchange(sent, true))
                                 ::kill(pid_t(process.processId()), SIGINT);
                         });
    });
    // 130 is the shell's convention of 128 plus signal number 2. The program has to return it
    // itself: if SIGINT had killed it, run would report -2.
    EXPECT_EQ(finished.exitCode, 130) << finished.err.toStdString();
    EXPECT_TRUE(finished.err.trimmed().endsWith("Parado")) << finished.err.toStdString();
    ASSERT_EQ(keystore({"delete"}), 0);
}

TEST_P(HeadlessPromptEndToEnd, WaitsForTheBalanceBeforeChoosingFreeMode)
{
    ASSERT_EQ(keystore({"write", key}), 0);
    // A key whose limit is spent, answered late.
    server.enqueue("GET", "/api/v1/key",
                   FakeReply::chunked(200, "application/json")
                       .pause(1500)
                       .send(R"({"data":{"limit_remaining":0,"usage":5}})"));
    // The credits request is refused, so the spent limit of the key is the only balance the
    // program can learn.
    server.enqueue("GET", "/api/v1/credits", FakeReply::error(403, "Only management keys"));
    server.enqueue("POST", completions, FakeReply::stream().send(sse::answer({"oi"})));
    const Finished finished = tavrin({"--pedido=oi"});
    EXPECT_EQ(finished.exitCode, 0) << finished.err.toStdString();
    QList<QByteArray> models;
    // Keeps the text before the first comma of each request body, which is the model entry, as it
    // is written first.
    for (const auto& request : server.requests()) {
        if (request.path == completions)
            models << request.body.left(request.body.indexOf(','));
    }
    ASSERT_FALSE(models.isEmpty());
    // The first completion already names the free model. Had the program not waited the second and
    // a half for the balance, a triage request would have come first.
    EXPECT_EQ(models.first(), R"({"model":"qwen/qwen3-coder:free")") << "no triage in free mode";
    ASSERT_EQ(keystore({"delete"}), 0);
}

// Standard signals do not queue, so two interrupts sent to the program from outside may arrive
// as one; the console layer beneath its Ctrl+C is driven here in a child process instead, with
// each interrupt delivered before the next is raised.
TEST(InterruptDeathTest, ASecondInterruptOrOneWithNothingToStopEndsTheProcessAtOnce)
{
    // Starts the child by running the test binary again rather than carrying on from a bare fork,
    // which is unreliable if the process already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first interrupt must only call the handler, and the loop waits for it before raising
    // again. The second must kill the child at once; reaching _Exit(0) would mean it survived, and
    // the check for death by SIGINT would fail. The message on stderr proves that the child got
    // past the first interrupt.
    EXPECT_EXIT(
        {
            QObject prompt;
            bool stopped = false;
            onInterrupt(&prompt, [&stopped] { stopped = true; });
            ::raise(SIGINT);
            while (!stopped)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            std::fputs("the first interrupt stopped the prompt\n", stderr);
            ::raise(SIGINT);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGINT), "the first interrupt stopped the prompt");
    // The handler is tied to the life of prompt. Once that is destroyed there is nothing to stop,
    // so an interrupt must end the process instead of being swallowed.
    EXPECT_EXIT(
        {
            {
                QObject prompt;
                onInterrupt(&prompt, [] {});
            }
            ::raise(SIGINT);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGINT), "");
}

// The one-prompt mode in this process, where the secure store can be made to misbehave.
TEST(HeadlessPrompt, SaysWhyNoAccountIsThere)
{
    struct Case
    {
        const char* label;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*arrange)(Testing::InMemorySecureStore&);
        int code;
        QString line;
    };
    // A store that fails is reported like one without a key, with the same code and line. A store
    // that never answers gets its own code and message, because there a key may well exist.
    const Case cases[] = {
        {"no key", [](Testing::InMemorySecureStore& store) { store.entries.clear(); },
         Agent::headlessNoKey, "Nenhuma conta de IA conectada."},
        {"a store that fails",
         [](Testing::InMemorySecureStore& store) { store.unreachable = true; },
         Agent::headlessNoKey, "Nenhuma conta de IA conectada."},
        {"a store that does not answer",
         [](Testing::InMemorySecureStore& store) { store.silent = true; }, Agent::headlessFailed,
         "O cofre de senhas do sistema não respondeu."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeOpenRouter server;
        QTemporaryDir appData;
        Testing::InMemorySecureStore store;
        // A key is put in first and the row then spoils the store, so the failing and silent rows
        // fail although a key is there.
        store.entries.insert("openrouter_api_key", "sk-or-v1-x");
        c.arrange(store);
        ContainerOverrides overrides;
        overrides.preferences = std::make_unique<Testing::InMemoryPreferences>();
        // The time limit turns silence into an error. Ten milliseconds keeps the silent row short;
        // without a limit it would wait for an answer that never comes.
        overrides.secureStore =
            std::make_unique<TimeLimitedStore>(store, std::chrono::milliseconds(10));
        // Captures appData by reference, so the folder must be declared before the container and
        // outlive it.
        overrides.appDataDirectory = [&appData] { return appData.path(); };
        overrides.openRouterHost = server.baseUrl();
        Container container(std::move(overrides));

        QStringList lines;
        Agent::HeadlessIo io;
        io.out = [](const QString&) {};
        // Collects each line, so the check below also proves that the reason is the only thing
        // said.
        io.err = [&lines](const QString& line) { lines << line; };
        const int code = waitForTask(
            Agent::runHeadlessPrompt({QStringLiteral("oi"), appData.path()},
                                     Agent::headlessAppOf(container), io));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(lines, QStringList{c.line});
        // Whatever the reason, no request may go out without an account.
        EXPECT_TRUE(server.requests().isEmpty());
    }
}

} // namespace
} // namespace Tavrin
