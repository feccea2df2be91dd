/*
 * Drives the cloud client through sign-in, stored sessions, token refresh, sign-out and data calls
 * against a fake backend, a fake browser and an in-memory store. Sign-in opens the browser,
 * receives the answer on a loopback address and exchanges it for a session, which the client keeps
 * in the store. Time comes from the fake's clock, so expiry is reached by advancing it. Replies
 * queued on the fake's server take the place of its own answer for one request, and tests use them
 * to inject failures.
 */
#include "core/wait_for.h"
#include "features/ai/ai_exception.h"
#include "features/cloud/cloud_client.h"
#include "features/cloud/google_sign_in.h"
#include "support/fake_cloud.h"
#include "support/in_memory_secure_store.h"

#include "features/cloud/cloud_test_support.h"
#include "support/qt_printers.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace Tavrin::Cloud {
namespace {

using namespace std::chrono_literals;
using Testing::FakeCloud;
using Testing::FakeReply;
using Testing::InMemorySecureStore;

class CloudClientTest : public testing::Test
{
protected:
    // Builds each client on the same backend, store and clock. Replacing the fixture's client
    // therefore acts as a restart: what was in memory is gone and what was stored remains.
    std::unique_ptr<CloudClient> newClient()
    {
        return std::make_unique<CloudClient>(CloudConfig{fake.baseUrl(), fake.publishableKey()},
                                             store, [this] { return fake.now(); });
    }

    // Completes a whole sign-in through the fake browser. A failure surfaces as an exception in
    // the calling test.
    void signIn()
    {
        CancelSignal cancel;
        waitForTask(signInWithGoogle(*client, {browser.opener(), {}}, &cancel, "falhou", "ok"));
    }

    // Reads the balance column as text and keeps two results apart: "null" is a row whose value is
    // JSON null, while "no row" means that nothing matched. Without a session it still makes the
    // call, with a placeholder id, so that the client itself has to reject it.
    QString profileCents()
    {
        const std::optional<CloudSession> session = waitForTask(client->currentSession());
        const QString id = session ? session->user.id : QStringLiteral("nobody");
        const std::optional<Json> value =
            waitForTask(client->selectOne("profiles", "saldo_centavos", id));
        return value ? QString::fromStdString(value->dump()) : QStringLiteral("no row");
    }

    FakeCloud fake;
    InMemorySecureStore store;
    GoogleBrowser browser;
    // Declared last because its initialiser uses the fake and the store. Members are destroyed in
    // reverse order, so the client also goes before them.
    std::unique_ptr<CloudClient> client = newClient();
};

TEST_F(CloudClientTest, GoogleSignInKeepsTheSessionOnlyInTheSecureStore)
{
    fake.addUser("ana@example.com", 1234);
    // The spy has to exist before the sign-in, or the signal would be missed.
    QSignalSpy signedIn(client.get(), &CloudClient::signedIn);
    signIn();

    const QUrlQuery authorize(fake.lastAuthorizeQuery());
    EXPECT_EQ(authorize.queryItemValue("provider"), "google");
    EXPECT_EQ(authorize.queryItemValue("prompt"), "select_account");
    EXPECT_EQ(authorize.queryItemValue("code_challenge_method"), "s256");
    ASSERT_TRUE(browser.landed());
    EXPECT_EQ(browser.landed()->body, "ok");

    EXPECT_EQ(signedIn.size(), 1);
    EXPECT_TRUE(store.entries.contains("supabase_session"));
    EXPECT_FALSE(store.entries.contains("supabase_pkce_supabase.auth.token-code-verifier"))
        << "a verifier serves one exchange";
    const auto session = waitForTask(client->currentSession());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->user.email, "ana@example.com");
    EXPECT_EQ(profileCents(), "1234");

    // A restart finds the session in the store.
    client = newClient();
    EXPECT_EQ(waitForTask(client->currentSession()), session);
}

TEST_F(CloudClientTest, SignInFailures)
{
    // One signal serves all the attempts below and is not triggered, so each failure comes from
    // the backend or the browser.
    CancelSignal cancel;
    fake.refuseNextSignIn();
    EXPECT_THROW(waitForTask(signInWithGoogle(*client, {browser.opener(), {}}, &cancel, "f", "s")),
                 Ai::OAuthCancelled)
        << "refused at Google";
    ASSERT_TRUE(browser.landed());
    EXPECT_EQ(browser.landed()->body, "f");
    browser.shared().landed.reset();

    fake.setSessionWithoutUser(true);
    EXPECT_THROW(waitForTask(signInWithGoogle(*client, {browser.opener(), {}}, &cancel, "f", "s")),
                 CloudAuthException)
        << "a session without a user";
    fake.setSessionWithoutUser(false);

    browser.shared().refuses = true;
    try {
        waitForTask(signInWithGoogle(*client, {browser.opener(), {}}, &cancel, "f", "s"));
        FAIL() << "no browser";
    } catch (const Ai::AiNetworkException& error) {
        EXPECT_EQ(error.message(), "navegador não abriu");
    }
    browser.shared().refuses = false;

    // The status is 200, so the body alone makes this answer unusable. It must count as an HTTP
    // failure and not as a refused sign-in.
    fake.server().enqueue("POST", "/auth/v1/token",
                          FakeReply::status(200, "<html>proxy</html>", "text/html"));
    EXPECT_THROW(waitForTask(signInWithGoogle(*client, {browser.opener(), {}}, &cancel, "f", "s")),
                 CloudHttpException)
        << "a page that is not the backend's";
    // Checked once after all four failed attempts: none of them may leave a session in memory or
    // in the store.
    EXPECT_FALSE(waitForTask(client->currentSession()));
    EXPECT_FALSE(store.entries.contains("supabase_session"));
}

// The verifier serves one exchange; a sign-in that never reaches it must not leave it behind.
TEST_F(CloudClientTest, EverySignInThatEndsLeavesNoVerifier)
{
    // Matches on the prefix, so a verifier stored under another suffix is noticed too.
    const auto holdsVerifier = [this] {
        const auto keys = store.entries.keys();
        return std::any_of(keys.begin(), keys.end(),
                           [](const QString& key) { return key.startsWith("supabase_pkce_"); });
    };
    const struct
    {
        const char* label;
        bool refusedAtGoogle;
        bool refusedAtExchange;
        bool noBrowser;
        bool walksAway;
        bool cancels;
        const char* outcome;
    } cases[] = {
        {"refused at Google", true, false, false, false, false, "cancelled"},
        {"refused at the exchange", false, true, false, false, false, "refused"},
        {"no browser", false, false, true, false, false, "no browser"},
        {"cancelled while the page is open", false, false, false, true, true, "cancelled"},
        {"no answer in time", false, false, false, true, false, "cancelled"},
    };
    for (const auto& c : cases) {
        // A refusal at Google is armed for the next sign-in only, so it is set just where the case
        // needs it. The other switches keep their value and are assigned on every pass, which
        // stops one case from leaking into the next.
        if (c.refusedAtGoogle)
            fake.refuseNextSignIn();
        fake.setSessionWithoutUser(c.refusedAtExchange);
        browser.shared().refuses = c.noBrowser;
        browser.shared().walksAway = c.walksAway;
        browser.shared().landed.reset();

        CancelSignal cancel;
        bool heldWhileOpen = false;
        // Wraps the real opener to look into the store at the moment the browser is asked to open.
        // Without this check, a client that stored no verifier at all would also pass the final
        // check that none is left.
        const auto open = [&, opener = browser.opener()](const QUrl& address) {
            heldWhileOpen = holdsVerifier();
            // A zero timer cancels on a later turn of the event loop, once the opener has returned
            // and the sign-in is waiting. The signal is also the timer's context, so the timer
            // dies with it.
            if (c.cancels)
                QTimer::singleShot(0, &cancel, [&cancel] { cancel.cancel(); });
            return opener(address);
        };
        LoopbackCallback::Options loopback;
        // Only the case with no answer gets the short wait. The cancelled case keeps the default
        // limit, so the cancellation is what ends it. Both surface as the same exception type.
        if (c.walksAway && !c.cancels)
            loopback.waitLimit = 50ms;

        // Stays in place if nothing is thrown. No case expects this text, so an unexpected success
        // fails the comparison.
        QString outcome = "signed in";
        try {
            waitForTask(signInWithGoogle(*client, {open, loopback}, &cancel, "f", "s"));
        } catch (const Ai::OAuthCancelled&) {
            outcome = "cancelled";
        } catch (const Ai::AiNetworkException&) {
            outcome = "no browser";
        } catch (const CloudAuthException&) {
            outcome = "refused";
        }
        EXPECT_EQ(outcome, c.outcome) << c.label;
        EXPECT_TRUE(heldWhileOpen) << c.label;
        EXPECT_FALSE(holdsVerifier()) << c.label;
        if (c.refusedAtGoogle || c.refusedAtExchange)
            browser.landed();
    }
}

TEST_F(CloudClientTest, AStoredSessionOnlyServesTheProjectThatIssuedIt)
{
    const CloudSession stored{"at", "rt", 1'900'000'000, {"u-1", "ana@example.com"}, {}};
    // Varies the project address alone and keeps tokens, expiry and user equal, so a different
    // result can only come from the project.
    const auto textOf = [&stored](const QString& projectUrl) {
        CloudSession session = stored;
        session.projectUrl = projectUrl;
        return session.toText();
    };
    const struct
    {
        const char* label;
        QString text;
        bool served;
    } cases[] = {
        {"not JSON", "{\"access_token\":", false},
        {"JSON of another shape", R"({"access_token":"at","user":{}})", false},
        {"another project's session", textOf("https://other.supabase.co"), false},
        {"the same host on another port", textOf("http://127.0.0.1:1"), false},
        {"an earlier version's session, which names no project", textOf({}), true},
        {"this project's session", textOf(fake.baseUrl()), true},
    };
    for (const auto& c : cases) {
        // Each case gets a store with a single entry and a new client, so nothing read for an
        // earlier case can answer for this one.
        store.entries = {{"supabase_session", c.text}};
        client = newClient();
        const std::optional<CloudSession> session = waitForTask(client->currentSession());
        if (c.served) {
            // A served session reports this project's address even if its text named none. The
            // stored text must stay exactly as it was: reading adopts the project in memory
            // without rewriting the entry.
            CloudSession expected = stored;
            expected.projectUrl = fake.baseUrl();
            EXPECT_EQ(session, expected) << c.label;
            EXPECT_EQ(store.entries.value("supabase_session"), c.text) << c.label;
        } else {
            // A session that is not served is also removed from the store, so it is not found
            // again at the next start.
            EXPECT_FALSE(session) << c.label;
            EXPECT_FALSE(store.entries.contains("supabase_session")) << c.label;
        }
    }

    // The cases above wrote the store by hand. This checks that a real sign-in records the
    // project's address itself.
    signIn();
    const auto kept = CloudSession::fromText(store.entries.value("supabase_session"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->projectUrl, fake.baseUrl());
}

// Refreshed shortly before expiry, once more on a 401 and never in a loop; calls that need a
// refresh at the same time share one, since the backend rotates the refresh token.
TEST_F(CloudClientTest, RefreshBeforeExpiryAndOnceOnA401)
{
    signIn();
    const CloudSession first = *waitForTask(client->currentSession());

    // Moves the clock 3570 seconds on, half a minute short of an hour. No 401 was queued, so the
    // one refresh counted below comes from the expiry check made before the request.
    fake.advance(3600s - 30s);
    EXPECT_EQ(profileCents(), "0");
    EXPECT_EQ(fake.refreshCount(), 1);
    const CloudSession second = *waitForTask(client->currentSession());
    EXPECT_NE(second.accessToken, first.accessToken);
    EXPECT_NE(second.refreshToken, first.refreshToken);
    // The rotated tokens have to reach the store as well, or a restart would present a refresh
    // token that has already been replaced.
    EXPECT_EQ(CloudSession::fromText(store.entries.value("supabase_session")), second);

    // The clock is not moved here, so the 401 alone causes the refresh. The repeated request finds
    // no queued reply and gets the fake's own answer, "0".
    fake.server().enqueue("GET", "/rest/v1/profiles", FakeReply::status(401, R"({"message":"JWT expired"})"));
    EXPECT_EQ(profileCents(), "0");
    EXPECT_EQ(fake.refreshCount(), 2);

    // The first 401 triggers a refresh and the second answers the repeated request. That one goes
    // to the caller, and the count rises from 2 to 3, not to 4.
    fake.server().enqueue("GET", "/rest/v1/profiles", FakeReply::status(401, "{}"));
    fake.server().enqueue("GET", "/rest/v1/profiles", FakeReply::status(401, "{}"));
    try {
        profileCents();
        FAIL() << "a second 401 must fail";
    } catch (const CloudHttpException& error) {
        EXPECT_EQ(error.status(), 401);
    }
    EXPECT_EQ(fake.refreshCount(), 3);

    fake.advance(3600s);
    const QString id = first.user.id;
    // QCoro tasks start running when called, so both calls are under way before either is awaited.
    // Both find the token expired, yet the count goes from 3 to 4: the second waits for the
    // refresh of the first.
    auto one = client->selectOne("profiles", "saldo_centavos", id);
    auto two = client->invoke("bonus-boas-vindas", Json{{"dispositivo", std::string(64, 'a')}});
    EXPECT_TRUE(waitForTask(std::move(one)));
    EXPECT_TRUE(waitForTask(std::move(two)).is_object());
    EXPECT_EQ(fake.refreshCount(), 4);
}

TEST_F(CloudClientTest, ARefusedRefreshEndsTheSession)
{
    signIn();
    const CloudSession session = *waitForTask(client->currentSession());
    QSignalSpy signedOut(client.get(), &CloudClient::signedOut);
    // Revoked before the clock moves, so the next call needs a refresh and the backend refuses it.
    fake.revokeSessions(session.user.id);
    fake.advance(3600s);
    try {
        profileCents();
        FAIL() << "no session any more";
    } catch (const CloudAuthException& error) {
        // Error texts may end up in logs or on screen, so the refresh token must not appear in
        // them.
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(session.refreshToken));
    }
    // The session ends with one signal and is gone from memory and store. Asking for a fresh
    // session afterwards gives nothing instead of throwing.
    EXPECT_EQ(signedOut.size(), 1);
    EXPECT_FALSE(waitForTask(client->currentSession()));
    EXPECT_FALSE(store.entries.contains("supabase_session"));
    EXPECT_FALSE(waitForTask(client->freshSession()));
}

TEST_F(CloudClientTest, SignOutEndsTheSessionHereAndAtTheBackend)
{
    signIn();
    // Copied before signing out, because the client no longer has the token when the logout
    // request is checked.
    const CloudSession session = *waitForTask(client->currentSession());
    QSignalSpy signedOut(client.get(), &CloudClient::signedOut);
    waitForTask(client->signOut());
    EXPECT_EQ(signedOut.size(), 1);
    EXPECT_FALSE(store.entries.contains("supabase_session"));
    const auto& requests = fake.server().requests();
    const auto logout = std::find_if(requests.begin(), requests.end(), [](const auto& request) {
        return request.path.startsWith("/auth/v1/logout");
    });
    ASSERT_NE(logout, requests.end());
    EXPECT_EQ(logout->header("Authorization"), "Bearer " + session.accessToken.toUtf8());
    // Only the failure matters here, not its type: without a session, the read must not go
    // through.
    EXPECT_THROW(profileCents(), std::exception);

    // Signing out without a backend still signs out here.
    signIn();
    // The logout answer is dropped, and the wait must still return without an exception and leave
    // no session.
    fake.server().enqueue("POST", "/auth/v1/logout", FakeReply::status(200).drop());
    waitForTask(client->signOut());
    EXPECT_FALSE(waitForTask(client->currentSession()));
}

TEST_F(CloudClientTest, SelectsAndFunctionsReadOnlyWhatTheyExpect)
{
    // The user is added first and then chosen for the sign-in, so this id belongs to the session
    // and has a row. The filter check further down relies on that: if the text appended to the id
    // were read as more of the query, the row would be found.
    const QString id = fake.addUser("ana@example.com", 500);
    fake.setSignInUser("ana@example.com");
    signIn();
    // A select accepts an array of at most one row. Two rows are an error instead of a silent
    // choice of the first, and so is a bare object, even with the right column. A null value is a
    // result, distinct from finding no row.
    const struct
    {
        const char* label;
        FakeReply reply;
        bool fails;
        const char* result;
    } selects[] = {
        {"one row", FakeReply::status(200, R"([{"saldo_centavos":500}])"), false, "500"},
        {"no row", FakeReply::status(200, "[]"), false, "no row"},
        {"null value", FakeReply::status(200, R"([{"saldo_centavos":null}])"), false, "null"},
        {"two rows", FakeReply::status(200, R"([{"saldo_centavos":1},{"saldo_centavos":2}])"), true, ""},
        {"an object", FakeReply::status(200, R"({"saldo_centavos":1})"), true, ""},
        {"html", FakeReply::status(200, "<html></html>", "text/html"), true, ""},
        {"server error", FakeReply::status(503, "{}"), true, ""},
    };
    for (const auto& c : selects) {
        // The queued reply serves one request. If a failed read were repeated, the fake's own row
        // would answer and the expected exception would not come.
        fake.server().enqueue("GET", "/rest/v1/profiles", c.reply);
        if (c.fails) {
            EXPECT_THROW(profileCents(), CloudHttpException) << c.label;
        } else {
            EXPECT_EQ(profileCents(), c.result) << c.label;
        }
    }
    // The id goes into the filter as a value, never as more of the query.
    EXPECT_FALSE(waitForTask(client->selectOne("profiles", "saldo_centavos", id + "&select=*")));

    // Only the first call fails. The second, with the same arguments, gets the fake's own answer,
    // which shows that a failed call does not affect the next.
    fake.server().enqueue("POST", "/functions/v1/checkout-criar", FakeReply::status(500, "{}"));
    try {
        waitForTask(client->invoke("checkout-criar", Json{{"pacote", "p20"}}));
        FAIL() << "a failing function";
    } catch (const CloudHttpException& error) {
        EXPECT_EQ(error.status(), 500);
    }
    const Json checkout = waitForTask(client->invoke("checkout-criar", Json{{"pacote", "p20"}}));
    EXPECT_TRUE(checkout.contains("url")) << checkout.dump();
    // Looks at the latest recorded call, the one that succeeded.
    const auto calls = fake.functionCalls("checkout-criar");
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last().header("apikey"), fake.publishableKey().toUtf8());
}

} // namespace
} // namespace Tavrin::Cloud
