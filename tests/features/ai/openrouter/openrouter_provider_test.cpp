/*
 * Runs the provider against a local server that replays scripted replies, down to cut, endless and
 * malformed ones. A chat test queues a reply, drains the stream through collect() into an Outcome,
 * and then compares the text, calls, usage and failure, or the requests the server recorded. What
 * arrived before a failure is kept, so partial text can be checked next to the error. The balance
 * tests follow the two requests behind a balance, and one group of stream endings is repeated over
 * HTTP and TLS.
 */
#include "core/http_text.h"
#include "core/wait_for.h"
#include "features/ai/ai_exception.h"
#include "features/ai/openrouter/openrouter_provider.h"
#include "support/fake_openrouter.h"
#include "support/test_certificate.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Ai {
namespace {

using Testing::FakeOpenRouter;
using Testing::FakeReply;
using Testing::Scheme;
namespace sse = Testing::sse;

// Everything one stream delivered. After collect(), either done is true or failure is set, never
// both.
struct Outcome
{
    QString text;
    QList<ToolCall> calls;
    QList<Usage> usages;
    bool done = false;
    std::exception_ptr failure;
    QStringList order; // kinds in arrival order
};

// Owns the stream until it is drained and never lets an exception out: a failure is stored beside
// the text that came before it, which a throw would have lost.
QCoro::Task<Outcome> collect(std::unique_ptr<ChatStream> stream)
{
    Outcome outcome;
    ChatStreamReader reader(std::move(stream));
    try {
        // An empty optional marks the normal end of the stream; a failure is thrown from next()
        // instead.
        while (const auto event = co_await reader.next()) {
            if (const auto* delta = std::get_if<TextDelta>(&*event)) {
                outcome.text += delta->text;
                outcome.order << "text";
            } else if (const auto* ready = std::get_if<ToolCallsReady>(&*event)) {
                // Assigned rather than appended, because one event carries the complete list of
                // calls. Usage reports are appended, so that a test can notice a second one.
                outcome.calls = ready->calls;
                outcome.order << "calls";
            } else if (const auto* usage = std::get_if<UsageReport>(&*event)) {
                outcome.usages << usage->usage;
                outcome.order << "usage";
            }
        }
        // Reached only when the loop ends without an exception.
        outcome.done = true;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Needs a failure that is set, since rethrowing a null pointer is undefined. Exceptions outside
// the provider's family get the prefix "other: ", so they cannot match an expected provider text.
QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AiException& error) {
        return error.text();
    } catch (const std::exception& error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
}

// The smallest request the tests need. Its messages and token limit appear literally in the
// expected bodies below, so a change here must be made there too.
ChatRequest request(QString model = QStringLiteral("openai/gpt-test"))
{
    ChatRequest result;
    result.model = std::move(model);
    result.messages = {ChatMessage::system("regras"), ChatMessage::user("oi")};
    result.maxTokens = 64;
    return result;
}

class OpenRouterProviderTest : public testing::Test
{
protected:
    Outcome run(ChatRequest chatRequest)
    {
        return Tavrin::waitForTask(collect(provider->chat(std::move(chatRequest))));
    }

    // Must stay above the provider: members are initialised in order of declaration, and the
    // provider's initialiser asks the server for its address.
    FakeOpenRouter server;
    std::shared_ptr<OpenRouterProvider> provider =
        OpenRouterProvider::withKey(QStringLiteral("sk-or-test-key"), server.baseUrl());
};

TEST_F(OpenRouterProviderTest, SendsTheDocumentedHeadersAndBody)
{
    server.enqueue("POST", "/api/v1/chat/completions", FakeReply::stream().send(sse::done()));
    ChatRequest plain = request();
    // The outcome is dropped because this test looks only at the requests the server recorded.
    run(plain);

    ChatRequest full = request(QStringLiteral("anthropic/claude-test"));
    OrderedJson schema = OrderedJson::object();
    schema["type"] = "object";
    full.tools = {ToolSpec{"list_files", "Lista.", schema}};
    // Zero is a real setting and has to be sent as 0.0, not treated as unset.
    full.temperature = 0.0;
    full.jsonMode = true;
    full.cachePrompt = true;
    run(full);

    // Still asks for prompt caching, but "anthropic" now stands after the slash. A search for the
    // word anywhere in the model name would wrongly add cache_control.
    ChatRequest notAnthropic = full;
    notAnthropic.model = QStringLiteral("openai/anthropic-like");
    run(notAnthropic);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    const auto& first = requests[0];
    EXPECT_EQ(first.header("Authorization"), "Bearer sk-or-test-key");
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_EQ(first.header("X-Title"), "Tavrin Code");
    // Compared as text, so the order of the keys matters too. Options that were not set are left
    // out entirely instead of being sent as null.
    EXPECT_EQ(first.body,
              R"({"model":"openai/gpt-test","messages":[{"role":"system","content":"regras"},)"
              R"({"role":"user","content":"oi"}],"stream":true,"max_tokens":64})");
    EXPECT_EQ(requests[1].body,
              R"({"model":"anthropic/claude-test","messages":[{"role":"system","content":"regras"},)"
              R"({"role":"user","content":"oi"}],"stream":true,"tools":[{"type":"function","function":)"
              R"({"name":"list_files","description":"Lista.","parameters":{"type":"object"}}}],)"
              R"("max_tokens":64,"temperature":0.0,"response_format":{"type":"json_object"},)"
              R"("cache_control":{"type":"ephemeral"}})");
    EXPECT_FALSE(requests[2].body.contains("cache_control"));
}

TEST_F(OpenRouterProviderTest, StreamsTextToolCallsAndUsageInOrder)
{
    // Sent byte by byte, so events, line breaks and the two-byte letters ç and ã can all arrive in
    // pieces. The arguments of the first call are also split in the middle of a key, "pa" and
    // "th", while the second call has none. Keep-alives stand before and between events and must
    // produce nothing.
    const QByteArray body = sse::keepAlive() + sse::text("Vou ") + sse::keepAlive()
                            + sse::text("ler ção") + sse::toolCallStart(0, "call_a", "read_file", "{\"pa")
                            + sse::toolCallArguments(0, "th\":\"a.txt\"}")
                            + sse::toolCallStart(1, "call_b", "list_files")
                            + sse::usage(100, 20, 0.0015, 40) + sse::done();
    server.enqueue("POST", "/api/v1/chat/completions", FakeReply::stream().sendBytewise(body));
    const Outcome outcome = run(request());
    // The message is built only when the assertion fails, so failureText() does not see a null
    // pointer here.
    ASSERT_FALSE(outcome.failure) << failureText(outcome.failure).toStdString();
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.text, QStringLiteral("Vou ler ção"));
    EXPECT_EQ(outcome.calls, (QList<ToolCall>{{"call_a", "read_file", R"({"path":"a.txt"})"},
                                              {"call_b", "list_files", "{}"}}));
    ASSERT_EQ(outcome.usages.size(), 1);
    // The order of the numbers differs from the helper above: cached tokens come third here, but
    // last in sse::usage().
    EXPECT_EQ(outcome.usages[0], (Usage{100, 20, 40, 0.0015, "USD"}));
    // The calls come last although their fragments preceded the usage, because more fragments
    // could still follow until the stream ends.
    EXPECT_EQ(outcome.order, (QStringList{"text", "text", "usage", "calls"}));
}

TEST_F(OpenRouterProviderTest, FailuresMapToTheProviderKinds)
{
    struct Case
    {
        const char* label;
        FakeReply reply;
        const char* text;
        // Text delivered before the failure; empty when the request failed as a whole.
        const char* partialText;
    };
    // The first four take their kind from the HTTP status. In the last one the answer has already
    // begun as a stream, so the 429 inside the event decides, and "meio " has already been
    // delivered.
    const Case cases[] = {
        {"401", FakeReply::status(401, ""), "AiAuthException: HTTP 401", ""},
        {"402 with message", FakeReply::error(402, "Insufficient credits"),
         "AiNoCreditsException: Insufficient credits", ""},
        {"429", FakeReply::error(429, "Rate limit exceeded"),
         "AiRateLimitException: Rate limit exceeded", ""},
        {"503 html", FakeReply::status(503, "<h1>down</h1>", "text/html"),
         "AiHttpException: HTTP 503", ""},
        {"error mid-stream",
         FakeReply::stream().send(sse::text("meio ")).send(sse::error(429, "Provider overloaded")),
         "AiRateLimitException: Provider overloaded", "meio "},
    };
    for (const Case& c : cases) {
        server.enqueue("POST", "/api/v1/chat/completions", c.reply);
        const Outcome outcome = run(request());
        // Has to stop the test, because failureText() below must not be given a null pointer.
        ASSERT_TRUE(outcome.failure) << c.label;
        EXPECT_FALSE(outcome.done) << c.label;
        EXPECT_EQ(failureText(outcome.failure), c.text) << c.label;
        EXPECT_EQ(outcome.text, c.partialText) << c.label;
    }
}

// Nothing is held without bound: an event that never ends and an error answer that never ends
// both fail the stream, and the request is closed at once.
TEST_F(OpenRouterProviderTest, OversizedAnswersFailAndStopReading)
{
    const QByteArray megabyte(1024 * 1024, 'a');
    // The event opens with "data: " and gets no line break while it grows, so the reader can only
    // buffer it. The complete event before it must still be delivered.
    FakeReply endlessEvent = FakeReply::stream().send(sse::text("antes")).send("data: ");
    // Counts from 0 to 16 inclusive, which is 17 pieces of 1 MiB and so more than the 16 MB limit.
    for (int i = 0; i <= 16; ++i)
        endlessEvent.send(megabyte);
    // The JSON is never closed within what is read, so no message can be taken from it and the
    // failure is just "HTTP 500".
    FakeReply endlessError = FakeReply::chunked(500, "application/json").send(R"({"error":)");
    for (int i = 0; i <= 1; ++i)
        endlessError.send(megabyte);
    // Each reply then holds the connection open for a minute before its end. A client that waited
    // for the end would stall there, so passing depends on the client giving up by itself.
    const struct
    {
        const char* label;
        FakeReply reply;
        const char* text;
        const char* partialText;
    } cases[] = {
        {"endless event", endlessEvent.pause(60'000).send(sse::done()),
         "AiHttpException: resposta do modelo grande demais: um evento do fluxo passou de 16 MB",
         "antes"},
        {"endless error answer", endlessError.pause(60'000).send("}"), "AiHttpException: HTTP 500",
         ""},
    };
    for (const auto& [label, reply, text, partialText] : cases) {
        // A server for each case, so that the count of aborts starts at zero.
        FakeOpenRouter local;
        local.enqueue("POST", "/api/v1/chat/completions", reply);
        const auto keyed = OpenRouterProvider::withKey("sk-1", local.baseUrl());
        const Outcome outcome = Tavrin::waitForTask(collect(keyed->chat(request())));
        EXPECT_EQ(failureText(outcome.failure), text) << label;
        EXPECT_EQ(outcome.text, partialText) << label;
        QEventLoop loop;
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit); // a guard against hanging only
        QObject::connect(&local, &FakeOpenRouter::clientAborted, &loop, &QEventLoop::quit);
        // The abort may have been noticed while the stream was being collected. Its signal would
        // then be gone, and the loop would wait the full ten seconds for nothing.
        if (local.clientAborts() == 0)
            loop.exec();
        EXPECT_EQ(local.clientAborts(), 1) << label;
    }
}

TEST_F(OpenRouterProviderTest, MalformedUtf8FailsOutsideTheProviderFamily)
{
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 is a plain parenthesis and cannot
    // continue it. The valid event before it is still delivered.
    server.enqueue("POST", "/api/v1/chat/completions",
                   FakeReply::stream().send(sse::text("ok")).send("data: \xC3\x28\n\n"));
    const Outcome outcome = run(request());
    ASSERT_TRUE(outcome.failure);
    EXPECT_THROW(std::rethrow_exception(outcome.failure), InvalidResponseException);
    EXPECT_EQ(outcome.text, "ok");
}

TEST_F(OpenRouterProviderTest, RefusedConnectionIsANetworkFailure)
{
    const auto nowhere = OpenRouterProvider::withKey("k", QStringLiteral("http://127.0.0.1:1"));
    const Outcome outcome = Tavrin::waitForTask(collect(nowhere->chat(request())));
    // Only the prefix is compared, since the rest of the text describes the connection error.
    EXPECT_TRUE(failureText(outcome.failure).startsWith("AiNetworkException: "));
}

TEST_F(OpenRouterProviderTest, CancellingAbortsTheRequestAndEmitsNothingMore)
{
    // The second text comes five seconds after the first. If cancelling did not end the stream,
    // the next read would wait for "dois" and report "more".
    server.enqueue("POST", "/api/v1/chat/completions",
                   FakeReply::stream().send(sse::text("um")).pause(5000).send(sse::text("dois")).send(sse::done()));
    // The provider is a parameter rather than a capture, because a coroutine copies its parameters
    // into its own frame, whereas captures live in the lambda object and vanish with it.
    auto task = [](std::shared_ptr<OpenRouterProvider> provider) -> QCoro::Task<QStringList> {
        ChatStreamReader reader(provider->chat(request()));
        QStringList seen;
        const auto first = co_await reader.next();
        seen << std::get<TextDelta>(*first).text;
        reader.cancel();
        // After a cancel, next() reports a normal end with an empty optional and does not throw.
        const auto after = co_await reader.next();
        seen << (after ? QStringLiteral("more") : QStringLiteral("end"));
        co_return seen;
    };
    EXPECT_EQ(Tavrin::waitForTask(task(provider)), (QStringList{"um", "end"}));
    QEventLoop loop;
    // Shorter than the five-second pause, so the abort has to be seen while the server is still
    // holding back the rest of the reply.
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    QObject::connect(&server, &FakeOpenRouter::clientAborted, &loop, &QEventLoop::quit);
    if (server.clientAborts() == 0)
        loop.exec();
    EXPECT_EQ(server.clientAborts(), 1);
}

TEST_F(OpenRouterProviderTest, DestroyingAnUnreadStreamSendsNothing)
{
    { auto stream = provider->chat(request()); }
    // Keeps the event loop turning for a moment, so that a request started by mistake would have
    // time to reach the server. Without it the check below would prove nothing. The request
    // belongs to the first read, not to chat().
    Tavrin::waitForTask(QCoro::sleepFor(std::chrono::milliseconds(50)));
    EXPECT_TRUE(server.requests().isEmpty());
}

// The same streams over plain HTTP and over TLS.
class OpenRouterProviderOver : public testing::TestWithParam<Scheme>
{
protected:
    // Declared first, so the certificate is trusted before the server and provider exist and stays
    // so until both are gone, as members are destroyed in reverse order. Over plain HTTP it stays
    // empty.
    std::optional<Testing::TrustTestCertificate> trust =
        GetParam() == Scheme::https ? std::make_optional<Testing::TrustTestCertificate>()
                                    : std::nullopt;
    FakeOpenRouter server{GetParam()};
    std::shared_ptr<OpenRouterProvider> provider =
        OpenRouterProvider::withKey(QStringLiteral("sk-or-test-key"), server.baseUrl());
};

INSTANTIATE_TEST_SUITE_P(Schemes, OpenRouterProviderOver,
                         testing::Values(Scheme::http, Scheme::https),
                         [](const testing::TestParamInfo<Scheme>& info) {
                             // Puts the scheme in the test's name in place of a bare number.
                             return std::string(info.param == Scheme::https ? "https" : "http");
                         });

// A stream ends with [DONE] in a whole body. A body cut in any way, or one that ends without
// [DONE] (the HTTP layer cannot always tell a chunked body cut by a close from a whole one), is
// a network failure that keeps what already arrived.
TEST_P(OpenRouterProviderOver, StreamEndsOnlyWithDoneInAWholeBody)
{
    // Has no line break or blank line after it, so the event is still open when the body ends. Its
    // text is delivered all the same, giving "ab", although the stream then fails for want of
    // [DONE].
    const QByteArray last = R"(data: {"choices":[{"delta":{"content":"b"}}]})";
    // The cuts fall at different depths. In the raw case the chunk header announces hexadecimal
    // 40, which is 64 bytes, but only seven follow before the connection closes.
    const struct
    {
        const char* label;
        FakeReply reply;
        bool done;
        std::optional<QString> text; // nothing: not checked (a reset may discard unread bytes)
    } cases[] = {
        {"whole, with [DONE]", FakeReply::stream().send(sse::text("a")).send(sse::done()), true,
         "a"},
        {"whole, without [DONE]", FakeReply::stream().send(sse::text("a")).send(last), false, "ab"},
        {"cut at a chunk boundary",
         FakeReply::stream().send(sse::text("a")).send(sse::text("b")).drop(), false, "ab"},
        {"whole, with a Content-Length",
         FakeReply::status(200, sse::text("a") + sse::done(), "text/event-stream"), true, "a"},
        {"closed in the middle of a chunk",
         FakeReply::stream().send(sse::text("quase")).sendRaw("40\r\ndata: {").drop(), false,
         "quase"},
        {"closed before the last chunk",
         FakeReply::stream().send(sse::text("quase")).pause(20).drop(), false, "quase"},
        {"closed before the Content-Length",
         FakeReply::status(200, sse::text("quase"), "text/event-stream").drop().send(sse::done()),
         false, "quase"},
        {"reset", FakeReply::stream().send(sse::text("quase")).pause(20).reset(), false,
         std::nullopt},
    };
    // All rounds share one server, and each queues its reply just before the request that uses it.
    for (const auto& [label, reply, done, text] : cases) {
        server.enqueue("POST", "/api/v1/chat/completions", reply);
        const Outcome outcome = Tavrin::waitForTask(collect(provider->chat(request())));
        EXPECT_EQ(outcome.done, done) << label;
        // A missing [DONE] and a broken connection have to give the same kind of failure,
        // whichever scheme carries them.
        if (!done) {
            const QString failure = failureText(outcome.failure);
            EXPECT_TRUE(failure.startsWith("AiNetworkException: "))
                << label << ": " << failure.toStdString();
        }
        if (text) {
            EXPECT_EQ(outcome.text, *text) << label;
        }
    }
}

struct BalanceCase
{
    const char* label;
    // Only the body, because the key request succeeds with 200 in each of these cases.
    QByteArray key;
    // A whole reply, because here the status matters: a 403 sends the balance back to the key's
    // own limit.
    FakeReply credits;
    AiBalance expected;
};

TEST_F(OpenRouterProviderTest, BalancePrefersAccountCreditsThenTheKeyLimit)
{
    // Account credits win when they can be read: 10 minus 2.5 leaves 7.5, and the key's limit of 1
    // is ignored. After a 403 the key's figures are used, with 4.8 daily requests cut to 4. A null
    // limit makes the source unknown but keeps the usage of 0.25. Without a data object the usage
    // is 0, not absent.
    const BalanceCase cases[] = {
        {"account credits", R"({"data":{"limit_remaining":1,"usage":9}})",
         FakeReply::status(200, R"({"data":{"total_credits":10,"total_usage":2.5}})"),
         {BalanceSource::account, 7.5, 2.5, "USD", {}, {}}},
        {"key limit", R"({"data":{"limit_remaining":3.5,"usage":1.2,"free_model_daily_requests":{"used":4.8,"limit":50}}})",
         FakeReply::error(403, "Only management keys can fetch credits"),
         {BalanceSource::keyLimit, 3.5, 1.2, "USD", 4, 50}},
        {"no limit", R"({"data":{"limit_remaining":null,"usage":0.25,"free_model_daily_requests":{"used":null}}})",
         FakeReply::error(403, "forbidden"),
         {BalanceSource::unknown, std::nullopt, 0.25, "USD", std::nullopt, std::nullopt}},
        {"no data", R"({"other":1})", FakeReply::error(403, "forbidden"),
         {BalanceSource::unknown, std::nullopt, 0, "USD", {}, {}}},
    };
    for (const BalanceCase& c : cases) {
        // With its own server, each case can expect exactly two recorded requests.
        FakeOpenRouter local;
        local.enqueue("GET", "/api/v1/key", FakeReply::status(200, c.key));
        local.enqueue("GET", "/api/v1/credits", c.credits);
        const auto keyed = OpenRouterProvider::withKey("sk-1", local.baseUrl());
        EXPECT_EQ(Tavrin::waitForTask(keyed->balance()), c.expected) << c.label;
        const auto requests = local.requests();
        ASSERT_EQ(requests.size(), 2) << c.label;
        // The order is fixed: the key is asked about first, and the credits only once that has
        // succeeded.
        EXPECT_EQ(requests[0].path, "/api/v1/key");
        EXPECT_EQ(requests[1].path, "/api/v1/credits");
        EXPECT_EQ(requests[1].header("Authorization"), "Bearer sk-1");
        EXPECT_EQ(requests[1].header("X-Title"), "Tavrin Code");
    }
}

TEST_F(OpenRouterProviderTest, RejectedKeyFailsWithoutAskingForCredits)
{
    // No reply is queued for the credits, since a rejected key ends the balance at once. A refusal
    // of the credits request itself is not a failure, as the 403 cases above show.
    server.enqueue("GET", "/api/v1/key", FakeReply::error(401, "User not found."));
    EXPECT_THROW(Tavrin::waitForTask(provider->balance()), AiAuthException);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(OpenRouterProviderTest, BalanceBodyThatIsNotJsonFailsOutsideTheProviderFamily)
{
    // The content type claims JSON, so it is the parsing of the body that has to fail.
    server.enqueue("GET", "/api/v1/key", FakeReply::status(200, "<html>", "application/json"));
    EXPECT_THROW(Tavrin::waitForTask(provider->balance()), InvalidResponseException);
}

TEST_F(OpenRouterProviderTest, BalanceWithoutKeyIsAProgrammingError)
{
    // Built from an address and a function that supplies headers, this provider has no key to ask
    // about. The logic_error sets a wrong call apart from anything a server could answer.
    const auto keyless = OpenRouterProvider::withEndpoint(
        QUrl(server.baseUrl() + "/x"), []() -> QCoro::Task<HeaderList> { co_return HeaderList{}; });
    EXPECT_THROW(Tavrin::waitForTask(keyless->balance()), std::logic_error);
}

} // namespace
} // namespace Tavrin::Ai
