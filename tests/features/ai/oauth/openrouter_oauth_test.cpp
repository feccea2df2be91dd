/*
 * Drives the browser sign-in from address building to the exchange of the returned code for a key,
 * with a scripted browser and a local server in place of the real ones. A flow test first scripts
 * the browser's answer and queues the server's reply, then runs connect() to its end and looks at
 * what both sides recorded. The browser's redirect decides the path: a usable code is posted to
 * the key endpoint, while a bad answer, a cancel or a timeout ends as OAuthCancelled with no
 * request sent. Failures of the exchange keep their own exception kinds.
 */
#include "core/wait_for.h"
#include "features/ai/ai_exception.h"
#include "features/ai/oauth/openrouter_oauth.h"
#include "features/ai/oauth/pkce.h"
#include "support/fake_browser.h"
#include "support/fake_openrouter.h"

#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Tavrin::Ai {
namespace {

using Testing::FakeBrowser;
using Testing::FakeOpenRouter;
using Testing::FakeReply;

// Both pages are plain byte arrays passed side by side to connect(), failure page first, so a swap
// would still compile. Their different bodies let a test tell which one the browser received.
const QByteArray failurePage = "<p>falhou</p>";
const QByteArray successPage = "<p>pronto</p>";

TEST(OpenRouterOAuth, SignInAddressCarriesTheParametersInOrderFormEncoded)
{
    const QUrl address = OpenRouterOAuth::signInAddress(
        QStringLiteral("https://openrouter.ai"),
        QUrl(QStringLiteral("http://localhost:41234/callback")),
        QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"),
        QStringLiteral("abcdefghijklmnopqrstuv"));
    // The comparison is on the encoded bytes, so it fixes the order of the parameters as well as
    // the escaping: the callback's colons and slashes become %3A and %2F, and the space in the
    // label becomes +.
    EXPECT_EQ(address.toEncoded(), "https://openrouter.ai/auth"
                                   "?callback_url=http%3A%2F%2Flocalhost%3A41234%2Fcallback"
                                   "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
                                   "&code_challenge_method=S256"
                                   "&state=abcdefghijklmnopqrstuv"
                                   "&key_label=Tavrin+Code");
}

TEST(OpenRouterOAuth, FormEncodingFollowsTheBrowsersRules)
{
    EXPECT_EQ(formEncode(QStringLiteral("aZ09*-._")), "aZ09*-._");
    // A space turns into +, so a real + has to become %2B or the two could not be told apart. The
    // tilde is escaped too, unlike in ordinary URL encoding, where it stays as it is.
    EXPECT_EQ(formEncode(QStringLiteral("a b+c&d=e/f~")), "a+b%2Bc%26d%3De%2Ff%7E");
    // Escaping works on UTF-8 bytes: ç gives C3 A7, ã gives C3 A3, and o passes unchanged.
    EXPECT_EQ(formEncode(QStringLiteral("ção")), "%C3%A7%C3%A3o");
}

class OpenRouterOAuthFlow : public testing::Test
{
protected:
    // The default limit leaves ample time for a scripted answer; a test of the timeout passes a
    // much shorter one.
    OpenRouterOAuth::Options options(std::chrono::milliseconds waitLimit = std::chrono::seconds(10))
    {
        OpenRouterOAuth::Options result;
        result.host = server.baseUrl();
        result.openBrowser = browser.opener();
        result.loopback.waitLimit = waitLimit;
        return result;
    }

    // Blocks until the flow finishes and lets its exception out, which is what the EXPECT_THROW
    // checks and catch blocks below depend on.
    QString run(OpenRouterOAuth& flow)
    {
        return waitForTask(flow.connect(failurePage, successPage));
    }

    FakeOpenRouter server;
    FakeBrowser browser;
};

TEST_F(OpenRouterOAuthFlow, ApprovalInTheBrowserIsExchangedForANewKey)
{
    server.enqueue("POST", "/api/v1/auth/keys",
                   FakeReply::status(200, R"({"key":"sk-or-v1-new","user_id":"u1"})"));
    browser.shared->answer = FakeBrowser::approve(QStringLiteral("code-123"));
    OpenRouterOAuth flow(options());

    EXPECT_EQ(run(flow), "sk-or-v1-new");

    // Must stop the test here if nothing was opened, because front() on an empty list is
    // undefined.
    ASSERT_EQ(browser.shared->opened.size(), 1);
    const QUrl address = browser.shared->opened.front();
    EXPECT_EQ(address.toString(QUrl::RemoveQuery), server.baseUrl() + "/auth");
    const QUrlQuery signIn(address);
    const QString state = signIn.queryItemValue("state");
    // 16 random bytes are 128 bits, which take 22 base64url characters without padding.
    EXPECT_EQ(state.size(), 22);
    // QUrlQuery does not turn + into a space, so the form-encoded label is read back with its plus
    // sign.
    EXPECT_EQ(signIn.queryItemValue("key_label"), "Tavrin+Code");
    // Full decoding restores %3A and %2F, without which the value would not parse as a URL with a
    // host and a path.
    const QUrl callback(signIn.queryItemValue("callback_url", QUrl::FullyDecoded));
    EXPECT_EQ(callback.host(), "localhost");
    EXPECT_EQ(callback.path(), "/callback");
    ASSERT_TRUE(browser.landed());
    EXPECT_EQ(browser.landed()->status, 200);
    EXPECT_EQ(browser.landed()->body, successPage);

    ASSERT_EQ(server.requests().size(), 1);
    const Testing::RecordedRequest& exchange = server.requests().front();
    EXPECT_EQ(exchange.header("Content-Type"), "application/json");
    // The exchange is what obtains the key, so there is none to send yet.
    EXPECT_FALSE(exchange.hasHeader("Authorization"));
    EXPECT_FALSE(exchange.hasHeader("X-Title"));
    const auto body = nlohmann::json::parse(exchange.body.toStdString());
    EXPECT_EQ(body["code"], "code-123");
    EXPECT_EQ(body["code_challenge_method"], "S256");
    // The verifier sent is the one whose challenge the browser carried.
    const QString verifier = QString::fromStdString(body["code_verifier"].get<std::string>());
    EXPECT_EQ(verifier.size(), 64);
    EXPECT_EQ(Pkce::challenge(verifier), signIn.queryItemValue("code_challenge"));
}

TEST_F(OpenRouterOAuthFlow, RedirectsWithoutAUsableAnswerEndAsCancelled)
{
    // Each answer receives the query of the sign-in address and builds the query of the redirect
    // from it, so a case can echo the right state and be wrong in one other respect.
    const std::vector<FakeBrowser::Answer> answers = {
        // The user refused on OpenRouter's page.
        [](const QUrlQuery&) -> std::optional<QString> {
            return QStringLiteral("error=access_denied");
        },
        [](const QUrlQuery& s) -> std::optional<QString> {
            // The state matches but there is no code.
            return "state=" + s.queryItemValue("state");
        },
        [](const QUrlQuery&) -> std::optional<QString> {
            return QStringLiteral("code=c&state=not-ours");
        },
        [](const QUrlQuery& s) -> std::optional<QString> {
            // An empty code counts as a missing one, even with the right state.
            return "code=&state=" + s.queryItemValue("state");
        },
        // A page that repeats the parameters is not the one the application opened.
        [](const QUrlQuery& s) -> std::optional<QString> {
            return "code=c&state=" + s.queryItemValue("state") + "&state=other";
        },
        [](const QUrlQuery& s) -> std::optional<QString> {
            // A repeated code is refused as well, rather than taking the first or the last.
            return "code=c&code=d&state=" + s.queryItemValue("state");
        },
    };
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        // The browser is shared by all rounds; without this reset, the page left by the previous
        // round could satisfy the check on landed().
        browser.shared->landed.reset();
        browser.shared->answer = answers[i];
        OpenRouterOAuth flow(options());
        EXPECT_THROW(run(flow), OAuthCancelled);
        ASSERT_TRUE(browser.landed());
        EXPECT_EQ(browser.landed()->body, failurePage);
    }
    // Checked once after the loop: none of the answers may lead to an exchange.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(OpenRouterOAuthFlow, CancelAndTheTimeLimitEndTheWait)
{
    // Nobody comes back from the browser.
    OpenRouterOAuth cancelled(options());
    // The timer fires inside the event loop that run() keeps turning. Cancelling twice must still
    // end in a single OAuthCancelled.
    QTimer::singleShot(20, &cancelled, [&cancelled] {
        cancelled.cancel();
        cancelled.cancel();
    });
    EXPECT_THROW(run(cancelled), OAuthCancelled);

    // A timeout is reported with the same type as a cancel, so callers cannot tell them apart by
    // type.
    OpenRouterOAuth late(options(std::chrono::milliseconds(50)));
    EXPECT_THROW(run(late), OAuthCancelled);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(OpenRouterOAuthFlow, ABrowserThatCannotOpenIsANetworkFailure)
{
    browser.shared->refuses = true;
    OpenRouterOAuth flow(options());
    try {
        run(flow);
        FAIL() << "no failure";
    } catch (const AiNetworkException& error) {
        EXPECT_EQ(error.message(), "navegador não abriu");
    }
}

TEST_F(OpenRouterOAuthFlow, ExchangeFailuresKeepTheirKind)
{
    struct Case
    {
        const char* name;
        FakeReply reply;
        // Has to be called from within a catch block, since a bare throw with no exception in
        // flight terminates the program.
        std::function<void()> check; // rethrows and inspects the failure
    };
    // Builds a check for one status and message. An exception of another type is not caught here
    // and fails the test by leaving it.
    const auto expectHttp = [](int status, const QString& message) {
        return [status, message] {
            try {
                throw;
            } catch (const AiHttpException& error) {
                EXPECT_EQ(error.statusCode(), status);
                EXPECT_EQ(error.message(), message);
            }
        };
    };
    // A 200 answer without a usable key is reported as an HTTP failure with status 500, not with
    // the status received. This covers both an empty key and a body that is not JSON.
    const std::vector<Case> cases = {
        {"401", FakeReply::error(401, "Invalid code"),
         [] {
             try {
                 throw;
             } catch (const AiAuthException&) {
             }
         }},
        {"500", FakeReply::error(500, "boom"), expectHttp(500, "boom")},
        {"empty key", FakeReply::status(200, R"({"key":""})"),
         expectHttp(500, "resposta sem chave")},
        {"no JSON", FakeReply::status(200, "<html>", "text/html"),
         expectHttp(500, "resposta sem chave")},
    };
    browser.shared->answer = FakeBrowser::approve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue("POST", "/api/v1/auth/keys", c.reply);
        OpenRouterOAuth flow(options());
        try {
            run(flow);
            ADD_FAILURE() << "no failure";
        } catch (const AiException&) {
            c.check();
        }
    }
}

TEST_F(OpenRouterOAuthFlow, ExchangeThatCannotConnectIsANetworkFailure)
{
    browser.shared->answer = FakeBrowser::approve();
    OpenRouterOAuth::Options unreachable = options();
    // Only the exchange is pointed at a port that refuses connections. The browser step still
    // succeeds, so the failure comes from the request for the key.
    unreachable.host = QStringLiteral("http://127.0.0.1:1");
    OpenRouterOAuth flow(unreachable);
    EXPECT_THROW(run(flow), AiNetworkException);
}

} // namespace
} // namespace Tavrin::Ai
