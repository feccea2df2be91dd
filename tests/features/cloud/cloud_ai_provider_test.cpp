/*
 * Runs the cloud chat provider against a local fake HTTP server and checks both sides of the
 * exchange: what goes out on the wire and what the caller gets back. The fixture holds the token,
 * the balance and two counters, and the provider reaches them through callbacks, so a test changes
 * those fields and then makes a call. Chat streams are drained into a text and an optional
 * failure, which lets success and error cases share one path.
 */
#include "core/wait_for.h"
#include "features/ai/ai_exception.h"
#include "features/cloud/cloud_ai_provider.h"
#include "support/fake_openrouter.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Cloud {
namespace {

using namespace Tavrin::Ai;
using Testing::FakeOpenRouter;
using Testing::FakeReply;
namespace sse = Testing::sse;

struct Outcome
{
    QString text;
    std::exception_ptr failure;
};

// Takes the stream by value, so the coroutine frame owns it until the task ends. A failure is
// stored instead of thrown, and text received before it stays in the outcome.
QCoro::Task<Outcome> collect(std::unique_ptr<ChatStream> stream)
{
    Outcome outcome;
    ChatStreamReader reader(std::move(stream));
    try {
        // An empty event ends the stream. Events other than text deltas are skipped.
        while (const auto event = co_await reader.next()) {
            if (const auto* delta = std::get_if<TextDelta>(&*event))
                outcome.text += delta->text;
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

ChatRequest request()
{
    ChatRequest result;
    result.model = QStringLiteral("openai/gpt-test");
    result.messages = {ChatMessage::system("regras"), ChatMessage::user("oi")};
    return result;
}

class CloudAiProviderTest : public testing::Test
{
protected:
    // The callbacks capture the fixture and read its fields when they run, not when the provider
    // is built. A token set to nothing before the call therefore acts as a missing session.
    std::shared_ptr<CloudAiProvider> provider()
    {
        CloudAiProvider::Options options;
        options.endpoint = QUrl(server.baseUrl() + "/functions/v1/ia");
        options.publishableKey = QStringLiteral("sb_publishable_key");
        options.appVersion = QStringLiteral("1.2.3");
        options.tokenSource = [this]() -> QCoro::Task<std::optional<QString>> {
            ++tokenAsks;
            co_return token;
        };
        options.balanceSource = [this]() -> QCoro::Task<std::optional<qint64>> {
            co_return cents;
        };
        options.onUpgradeRequired = [this] { ++upgradeChecks; };
        return CloudAiProvider::create(std::move(options));
    }

    FakeOpenRouter server;
    std::optional<QString> token = QStringLiteral("access-1");
    std::optional<qint64> cents;
    int tokenAsks = 0;
    int upgradeChecks = 0;
};

TEST_F(CloudAiProviderTest, SendsOpenRoutersRequestToTheFunctionWithTheSessionsHeaders)
{
    server.enqueue("POST", "/functions/v1/ia", FakeReply::stream().send(sse::answer({"Olá", "!"})));
    const Outcome outcome = waitForTask(collect(provider()->chat(request())));
    EXPECT_EQ(outcome.text, "Olá!");
    EXPECT_FALSE(outcome.failure);

    ASSERT_EQ(server.requests().size(), 1);
    const Testing::RecordedRequest& sent = server.requests().front();
    QList<QByteArray> names;
    for (const auto& header : sent.headers)
        names << header.first.toLower();
    const QList<QByteArray> expected = {"authorization", "apikey", "x-tavrin-versao",
                                        "content-type", "x-title"};
    // Keeps just the headers named in the expected list, in the order they were sent, since the
    // HTTP stack adds its own. Comparing the lists then catches a missing header, a repeated one
    // and a changed order.
    QList<QByteArray> ours;
    for (const QByteArray& name : names) {
        if (expected.contains(name))
            ours << name;
    }
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(sent.header("Authorization"), "Bearer access-1");
    EXPECT_EQ(sent.header("apikey"), "sb_publishable_key");
    EXPECT_EQ(sent.header("x-tavrin-versao"), "1.2.3");
    EXPECT_EQ(sent.body, OpenRouterProvider::requestBody(request()));
    EXPECT_EQ(tokenAsks, 1);
}

TEST_F(CloudAiProviderTest, FailuresOfTheFunction)
{
    const struct
    {
        const char* label;
        bool withToken;
        int status; // 0: nothing is sent
        const char* failure;
        int upgradeChecks;
    } cases[] = {
        {"no session", false, 0, "AiAuthException: sem sessão", 0},
        {"token refused", true, 401, "AiAuthException", 0},
        {"balance used up", true, 402, "AiNoCreditsException", 0},
        {"version too old", true, 426, "AiHttpException", 1},
        {"server error", true, 500, "AiHttpException", 0},
    };
    // The cases share one server and one fixture, so the upgrade counter is reset and requests are
    // counted as a difference from the start of the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const qsizetype before = server.requests().size();
        upgradeChecks = 0;
        token = c.withToken ? std::optional<QString>(QStringLiteral("access-1")) : std::nullopt;
        // With status 0 no reply is queued, because the call must fail before it reaches the
        // server.
        if (c.status)
            server.enqueue("POST", "/functions/v1/ia", FakeReply::error(c.status, "falhou"));
        const Outcome outcome = waitForTask(collect(provider()->chat(request())));
        ASSERT_TRUE(outcome.failure);
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const AiException& error) {
            EXPECT_TRUE(error.text().startsWith(QString::fromUtf8(c.failure))) << error.text().toStdString();
            if (const auto* http = dynamic_cast<const AiHttpException*>(&error)) {
                EXPECT_EQ(http->statusCode(), c.status);
            }
        }
        // Lets a callback that was posted to the event loop run before its counter is read. Only
        // the 426 case expects one.
        QCoreApplication::processEvents();
        EXPECT_EQ(upgradeChecks, c.upgradeChecks);
        EXPECT_EQ(server.requests().size() - before, c.status ? 1 : 0);
    }
}

TEST_F(CloudAiProviderTest, BalanceIsTheProfilesCentsInReais)
{
    cents = 1234;
    const AiBalance balance = waitForTask(provider()->balance());
    EXPECT_EQ(balance.source, BalanceSource::account);
    EXPECT_EQ(balance.remaining, 12.34);
    EXPECT_EQ(balance.spent, 0);
    EXPECT_EQ(balance.currency, "BRL");
    EXPECT_FALSE(balance.freeRequestsLimit);

    // An empty balance stands for a missing profile and must raise an error, not read as zero.
    cents.reset();
    try {
        waitForTask(provider()->balance());
        FAIL() << "no profile must fail";
    } catch (const AiAuthException& error) {
        EXPECT_EQ(error.message(), "perfil não encontrado");
    }
}

} // namespace
} // namespace Tavrin::Cloud
