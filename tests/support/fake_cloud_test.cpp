#include "support/fake_cloud.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Tavrin::Testing;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// Only a guard against hangs; every answer ends the wait long before this.
constexpr int safetyMs = 10000;
// Nothing has to listen here: redirects are not followed, and the tests only read this address
// back from the Location header.
const QByteArray callback = "http://127.0.0.1:5555/callback";

// Copy of what the tests need from a reply, so that it outlives the QNetworkReply it came from.
struct Answer
{
    // Stays 0 when no HTTP status arrived, since an unset attribute converts to 0.
    int status = 0;
    QByteArray contentType;
    QByteArray location;
    QByteArray body;

    // Parses without exceptions: a body that is not JSON gives a discarded value, on which
    // contains() is false.
    Json json() const { return Json::parse(body.toStdString(), nullptr, false); }
};

// Snapshot of one sign-in. A later refresh does not update it, which lets tests present the old
// tokens on purpose.
struct Session
{
    QString userId;
    QByteArray access;
    QByteArray refresh;
};

// PKCE's S256 transform: the 32 raw digest bytes, not their hex text, become 43 base64url
// characters without padding. They need no further escaping in a query.
QByteArray challengeOf(const QByteArray& verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray authorizePath(const QByteArray& query)
{
    return "/auth/v1/authorize?" + query;
}

// The redirect address is percent-encoded because it may hold its own "?" and "&"; unescaped, an
// "&" in it would split the outer query. The challenge is already URL-safe.
QByteArray signInQuery(const QByteArray& challenge, const QByteArray& redirect = callback)
{
    return "provider=google&redirect_to=" + QUrl::toPercentEncoding(redirect) +
           "&code_challenge=" + challenge + "&code_challenge_method=s256&prompt=select_account";
}

// Empty when the address has no code, which is how a refused sign-in is recognised.
QString codeOf(const QByteArray& location)
{
    return QUrlQuery(QUrl::fromEncoded(location).query()).queryItemValue(QStringLiteral("code"));
}

// Callers may pass nested braces: nlohmann::json makes an object of a list whose items are all
// pairs starting with a string, so {{"a", 1}} becomes {"a":1}.
QByteArray json(const Json& value)
{
    return QByteArray::fromStdString(value.dump());
}

// GoogleTest builds a new fixture for each test, so users, clock, counters and payment ids start
// afresh, and "pay_1" can be named in more than one test.
class FakeCloudTest : public ::testing::Test
{
protected:
    // Which "apikey" header to send: the cloud's own, no header at all, or one that does not
    // match.
    enum class Key { publishable, none, wrong };

    // Sends one request and waits for its end. The path must already be percent-encoded; an empty
    // access token leaves out the Authorization header. HTTP error statuses are returned like
    // others, for the test to judge.
    Answer call(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                const QByteArray& access = {}, Key key = Key::publishable,
                const QList<QPair<QByteArray, QByteArray>>& headers = {})
    {
        // fromEncoded keeps the escapes already in the path, such as the encoded redirect address.
        QNetworkRequest request(QUrl::fromEncoded(cloud.baseUrl().toUtf8() + path));
        // The 302 itself is what the tests inspect. If it were followed, the request would go on
        // to the callback address and the Location header would be lost.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        if (key == Key::publishable)
            request.setRawHeader("apikey", cloud.publishableKey().toUtf8());
        else if (key == Key::wrong)
            request.setRawHeader("apikey", "sb_publishable_outro");
        if (!access.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + access);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Set last, so a caller's header replaces one of the same name set above.
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply* reply = network.sendCustomRequest(request, method, body);

        QEventLoop loop;
        // The loop is the timer's receiver, so when an early answer ends this call the pending
        // timer can no longer fire into a destroyed loop.
        QTimer::singleShot(safetyMs, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // quit() has no effect on a loop that is not running yet, so a reply already finished must
        // skip exec() or the wait would last the full safetyMs.
        if (!reply->isFinished())
            loop.exec();
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns an Answer.
        EXPECT_TRUE(reply->isFinished()) << path.constData();

        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.contentType = reply->rawHeader("Content-Type");
        answer.location = reply->rawHeader("Location");
        answer.body = reply->readAll();
        // The caller owns the reply; by now all that is needed has been copied into answer.
        reply->deleteLater();
        return answer;
    }

    // Presents the secret whose hash went out with authorize. An empty verifier is still sent, as
    // an empty string, not left out.
    Answer exchange(const QString& code, const QByteArray& verifier)
    {
        return call(
            "POST", "/auth/v1/token?grant_type=pkce",
            json({{"auth_code", code.toStdString()}, {"code_verifier", verifier.toStdString()}}));
    }

    // Sends no access token: the refresh token alone names the session, so this also works once
    // the access token has expired.
    Answer refresh(const QByteArray& token)
    {
        return call("POST", "/auth/v1/token?grant_type=refresh_token",
                    json({{"refresh_token", token.toStdString()}}));
    }

    Answer function(const QByteArray& name, const Json& body, const QByteArray& access,
                    const QList<QPair<QByteArray, QByteArray>>& headers = {})
    {
        return call("POST", "/functions/v1/" + name, json(body), access, Key::publishable, headers);
    }

    // The filter names the row, but the access token decides whether it is visible. A hidden or
    // absent row gives an empty array, not an error status.
    Answer balanceOf(const QString& userId, const QByteArray& access)
    {
        return call("GET",
                    "/rest/v1/profiles?select=saldo_centavos&id=eq." +
                        QUrl::toPercentEncoding(userId),
                    {}, access);
    }

    // Not a neutral read: each successful select counts as a poll and may trigger the status
    // planned with payOnPoll().
    Answer statusOf(const QString& paymentId, const QByteArray& access)
    {
        return call("GET",
                    "/rest/v1/pagamentos?select=status&id=eq." +
                        QUrl::toPercentEncoding(paymentId) + "&limit=1",
                    {}, access);
    }

    // Plays the browser and the application: authorize, follow the redirect, exchange.
    Session signIn(const QString& email)
    {
        // Creates the user with 0 cents if the e-mail is unknown, so tests need no addUser()
        // first.
        cloud.setSignInUser(email);
        // The counter gives each sign-in its own verifier, and so its own challenge. The first is
        // "verificador-1-" plus 36 characters, 50 in all, within PKCE's range of 43 to 128.
        const QByteArray verifier = "verificador-" + QByteArray::number(++_signIns) +
                                    "-0123456789abcdefghijklmnopqrstuvwxyz";
        const Answer redirect =
            call("GET", authorizePath(signInQuery(challengeOf(verifier))), {}, {}, Key::none);
        const Json session = exchange(codeOf(redirect.location), verifier).json();
        EXPECT_TRUE(session.contains("access_token")) << session.dump();
        // Fields missing from the session object become empty strings, so a session without its
        // user still returns its tokens.
        return Session{QString::fromStdString(session.value("/user/id"_json_pointer, "")),
                       QByteArray::fromStdString(session.value("access_token", "")),
                       QByteArray::fromStdString(session.value("refresh_token", ""))};
    }

    // Declared before the network manager, so it is destroyed after it and the server outlives the
    // client.
    FakeCloud cloud;
    QNetworkAccessManager network;

private:
    int _signIns = 0;
};

// Goes through the steps of signIn() by hand, to check what each of them answers.
TEST_F(FakeCloudTest, SignsInThroughAuthorizeAndTheCodeExchange)
{
    const QString id = cloud.addUser(QStringLiteral("bia@example.com"), 1234);
    cloud.setSignInUser(QStringLiteral("bia@example.com"));
    const QByteArray verifier = "um-verificador-longo-o-bastante-0123456789abcdef";

    const Answer redirect =
        call("GET", authorizePath(signInQuery(challengeOf(verifier))), {}, {}, Key::none);
    EXPECT_EQ(redirect.status, 302);
    EXPECT_TRUE(redirect.location.startsWith(callback + "?code=")) << redirect.location.constData();
    EXPECT_TRUE(cloud.lastAuthorizeQuery().contains(u"prompt=select_account"));

    const Answer answer = exchange(codeOf(redirect.location), verifier);
    ASSERT_EQ(answer.status, 200) << answer.body.constData();
    EXPECT_EQ(answer.contentType, "application/json");
    const Json session = answer.json();
    EXPECT_EQ(session["token_type"], "bearer");
    EXPECT_EQ(session["expires_in"], 3600);
    // Absolute Unix seconds on the scripted clock: issued at 12:00:00Z, the token expires at
    // 13:00:00Z whatever the real time is.
    EXPECT_EQ(session["expires_at"], cloud.now().toSecsSinceEpoch() + 3600);
    EXPECT_FALSE(session["access_token"].get<std::string>().empty());
    EXPECT_FALSE(session["refresh_token"].get<std::string>().empty());
    EXPECT_EQ(session["user"]["id"], id.toStdString());
    EXPECT_EQ(session["user"]["email"], "bia@example.com");
    EXPECT_EQ(session["user"]["aud"], "authenticated");

    // A code is good once.
    const Answer again = exchange(codeOf(redirect.location), verifier);
    // The verifier is the right one, so only the earlier use of the code can cause this refusal.
    EXPECT_EQ(again.status, 404);
    EXPECT_EQ(again.json()["error_code"], "flow_state_not_found");

    // A redirect address with a query of its own keeps it.
    const Answer withQuery =
        call("GET", authorizePath(signInQuery(challengeOf(verifier), callback + "?estado=x")), {},
             {}, Key::none);
    // The code is then joined with "&" instead of a second "?".
    EXPECT_TRUE(withQuery.location.startsWith(callback + "?estado=x&code="))
        << withQuery.location.constData();
}

// Each query lacks or changes one thing from a valid request, so the refusal can be put down to
// that. The answer is a 400 with a JSON body, not a redirect carrying an error.
TEST_F(FakeCloudTest, AuthorizeRefusesIncompleteRequests)
{
    const QByteArray challenge = challengeOf("v");
    const struct
    {
        const char* label;
        QByteArray query;
    } cases[] = {
        {"another provider", "provider=github&redirect_to=http%3A%2F%2Fx&code_challenge=" +
                                 challenge + "&code_challenge_method=s256"},
        {"no redirect",
         "provider=google&code_challenge=" + challenge + "&code_challenge_method=s256"},
        {"no challenge", "provider=google&redirect_to=http%3A%2F%2Fx&code_challenge_method=s256"},
        {"plain method", "provider=google&redirect_to=http%3A%2F%2Fx&code_challenge=" + challenge +
                             "&code_challenge_method=plain"},
    };
    for (const auto& [label, query] : cases) {
        SCOPED_TRACE(label);
        const Answer answer = call("GET", authorizePath(query), {}, {}, Key::none);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.json()["code"], 400);
    }
}

TEST_F(FakeCloudTest, ExchangeRefusesWrongVerifiersAndUnknownCodes)
{
    const QByteArray verifier = "o-verificador-certo-0123456789abcdefghijklmnop";
    const QByteArray path = authorizePath(signInQuery(challengeOf(verifier)));
    // No user was chosen, so the default Google account signs in. The same path is requested again
    // below, and each accepted authorize yields a code of its own.
    const QString code = codeOf(call("GET", path, {}, {}, Key::none).location);

    // Two of these attempts use the real code. They must run before the successful exchange, which
    // would use it up and turn their 400 into a 404.
    const struct
    {
        const char* label;
        QString code;
        QByteArray verifier;
        int status;
        const char* errorCode;
    } cases[] = {
        {"wrong verifier", code, "outro-verificador-0123456789abcdefghijklmnop", 400,
         "bad_code_verifier"},
        {"unknown code", QStringLiteral("0000"), verifier, 404, "flow_state_not_found"},
        {"no verifier", code, {}, 400, "validation_failed"},
    };
    for (const auto& [label, tried, triedVerifier, status, errorCode] : cases) {
        SCOPED_TRACE(label);
        const Answer answer = exchange(tried, triedVerifier);
        EXPECT_EQ(answer.status, status);
        EXPECT_EQ(answer.json()["error_code"], errorCode);
    }
    // The failed attempts left the code usable; the next session comes without its user.
    cloud.setSessionWithoutUser(true);
    const Json session = exchange(code, verifier).json();
    EXPECT_TRUE(session.contains("access_token"));
    EXPECT_FALSE(session.contains("user"));

    cloud.refuseNextSignIn();
    const Answer refused = call("GET", path, {}, {}, Key::none);
    EXPECT_EQ(refused.status, 302);
    // A refusal at the sign-in page still travels through the redirect, as an error parameter in
    // place of the code.
    EXPECT_TRUE(refused.location.startsWith(callback + "?error=access_denied&error_description="))
        << refused.location.constData();
    EXPECT_TRUE(codeOf(refused.location).isEmpty());
    // Only the next one is refused.
    EXPECT_FALSE(codeOf(call("GET", path, {}, {}, Key::none).location).isEmpty());
}

TEST_F(FakeCloudTest, RefreshRotatesBothTokensAndRefusesTheOldRefreshToken)
{
    const Session first = signIn(QStringLiteral("bia@example.com"));
    // Moves the clock so the new expiry differs from the first: 13:10:00Z instead of 13:00:00Z.
    cloud.advance(10min);

    const Answer answer = refresh(first.refresh);
    ASSERT_EQ(answer.status, 200) << answer.body.constData();
    const Json session = answer.json();
    const QByteArray access = QByteArray::fromStdString(session["access_token"]);
    const QByteArray rotated = QByteArray::fromStdString(session["refresh_token"]);
    EXPECT_NE(access, first.access);
    EXPECT_NE(rotated, first.refresh);
    EXPECT_EQ(session["expires_at"], cloud.now().toSecsSinceEpoch() + 3600);
    EXPECT_EQ(session["user"]["id"], first.userId.toStdString());

    // Reusing a spent token is refused but does not end the session, as the rotated token still
    // refreshes at the end of the test.
    const Answer reused = refresh(first.refresh);
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.json()["error_code"], "refresh_token_already_used");
    const Answer unknown = refresh("rt-desconhecido");
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.json()["error_code"], "refresh_token_not_found");
    // Counts attempts, not successes: the accepted refresh, the reused token and the unknown one.
    EXPECT_EQ(cloud.refreshCount(), 3);

    // The old access token lives on until its own expiry; the rotated refresh token works.
    EXPECT_EQ(balanceOf(first.userId, first.access).status, 200);
    EXPECT_EQ(balanceOf(first.userId, access).status, 200);
    EXPECT_EQ(refresh(rotated).status, 200);
}

TEST_F(FakeCloudTest, AccessTokensExpireByTheScriptedClock)
{
    cloud.setExpiresIn(600);
    const Session session = signIn(QStringLiteral("bia@example.com"));

    cloud.advance(599s);
    // One second before the end the token still works; at exactly 600 seconds it is expired, so
    // the expiry moment itself is excluded.
    EXPECT_EQ(balanceOf(session.userId, session.access).status, 200);
    cloud.advance(1s);
    const Answer table = balanceOf(session.userId, session.access);
    EXPECT_EQ(table.status, 401);
    // Tables and functions report the same expired token in different shapes, so a client has to
    // recognise both.
    EXPECT_EQ(table.json(), Json::parse(R"({"code":"PGRST301","details":null,"hint":null,
                                            "message":"JWT expired"})"));
    // this-> is needed because the variable being declared is also called function and hides the
    // member within its own initializer.
    const Answer function = this->function("ia", {{"messages", Json::array()}}, session.access);
    EXPECT_EQ(function.status, 401);
    EXPECT_EQ(function.json(), Json::parse(R"({"code":401,"message":"Invalid JWT"})"));

    // Refresh does not depend on the access token's life.
    const Json renewed = refresh(session.refresh).json();
    // The lifetime of 600 seconds applies to renewed tokens too, counted from the refresh and not
    // from the sign-in.
    EXPECT_EQ(renewed["expires_at"], cloud.now().toSecsSinceEpoch() + 600);
    EXPECT_EQ(balanceOf(session.userId, QByteArray::fromStdString(renewed["access_token"])).status,
              200);
}

TEST_F(FakeCloudTest, LogoutAndRevocationEndSessions)
{
    // Two sessions of one user, to show that a local sign-out ends one and leaves the other.
    const Session local = signIn(QStringLiteral("bia@example.com"));
    const Session other = signIn(QStringLiteral("bia@example.com"));

    EXPECT_EQ(call("POST", "/auth/v1/logout?scope=local", {}, local.access).status, 204);
    EXPECT_EQ(refresh(local.refresh).status, 400);
    // The access token has most of its hour left; it is refused because its session is gone, not
    // because of the clock.
    EXPECT_EQ(balanceOf(local.userId, local.access).status, 401);
    EXPECT_EQ(balanceOf(other.userId, other.access).status, 200);
    EXPECT_EQ(call("POST", "/auth/v1/logout", {}, "at-falso").status, 401);

    cloud.revokeSessions(other.userId);
    EXPECT_EQ(balanceOf(other.userId, other.access).status, 401);
    const Answer refused = refresh(other.refresh);
    EXPECT_EQ(refused.status, 400);
    // A revoked session's refresh token is still remembered, hence "already used". After an
    // account deletion the answer is "not found" instead.
    EXPECT_EQ(refused.json()["error_code"], "refresh_token_already_used");

    // Without a scope, sign-out ends every session of the user.
    const Session first = signIn(QStringLiteral("bia@example.com"));
    const Session second = signIn(QStringLiteral("bia@example.com"));
    EXPECT_EQ(call("POST", "/auth/v1/logout", {}, first.access).status, 204);
    EXPECT_EQ(refresh(second.refresh).status, 400);
}

TEST_F(FakeCloudTest, EveryApiCallButTheBrowsersNeedsThePublishableKey)
{
    EXPECT_EQ(cloud.publishableKey().size(), 46);
    const Session session = signIn(QStringLiteral("bia@example.com"));
    const struct
    {
        QByteArray method;
        QByteArray path;
    } calls[] = {
        {"POST", "/auth/v1/token?grant_type=refresh_token"},
        {"POST", "/auth/v1/logout"},
        {"GET", "/rest/v1/profiles?select=saldo_centavos"},
        {"POST", "/functions/v1/ia"},
        {"POST", "/functions/v1/nao-existe"},
    };
    // The access token is valid throughout, so the 401 comes from the key alone. The unknown
    // function gets it too, which shows the key is checked before the name.
    for (const Key key : {Key::none, Key::wrong}) {
        for (const auto& [method, path] : calls) {
            SCOPED_TRACE((method + ' ' + path).constData());
            const Answer answer = call(method, path, "{}", session.access, key);
            EXPECT_EQ(answer.status, 401);
            EXPECT_EQ(answer.json(), Json::parse(R"({"message":"Invalid API key"})"));
        }
    }
    EXPECT_EQ(refresh(session.refresh).status, 200);
    // The two refresh calls refused for their key were not counted, and the refused sign-outs did
    // not end the session.
    EXPECT_EQ(cloud.refreshCount(), 1);
}

TEST_F(FakeCloudTest, SelectsShowOnlyTheCallersRows)
{
    const Session bia = signIn(QStringLiteral("bia@example.com"));
    const Session caio = signIn(QStringLiteral("caio@example.com"));
    cloud.setProfileBalance(bia.userId, 1234);
    // Belongs to caio, so bia can serve as the stranger in the payment cases.
    const Json payment = function("checkout-criar", {{"pacote", "p20"}}, caio.access).json();
    const QString paymentId = QString::fromStdString(payment["id"]);

    const QByteArray biaId = QUrl::toPercentEncoding(bia.userId);
    const QByteArray caioId = QUrl::toPercentEncoding(caio.userId);
    const QByteArray payId = QUrl::toPercentEncoding(paymentId);
    // Row-level security hides rows instead of refusing: another user's row, or no token at all,
    // gives 200 with an empty array. Only a token that is sent but unknown gives 401.
    const struct
    {
        const char* label;
        QByteArray path;
        QByteArray access;
        int status;
        // Null for the error cases, where only the presence of a "code" field is checked.
        const char* body;
    } cases[] = {
        {"own profile", "/rest/v1/profiles?select=saldo_centavos&id=eq." + biaId, bia.access, 200,
         R"([{"saldo_centavos":1234}])"},
        {"someone else's profile", "/rest/v1/profiles?select=saldo_centavos&id=eq." + caioId,
         bia.access, 200, "[]"},
        {"no session", "/rest/v1/profiles?select=saldo_centavos&id=eq." + biaId, {}, 200, "[]"},
        {"own payment", "/rest/v1/pagamentos?select=status&id=eq." + payId, caio.access, 200,
         R"([{"status":"pendente"}])"},
        {"someone else's payment", "/rest/v1/pagamentos?select=status&id=eq." + payId, bia.access,
         200, "[]"},
        {"unknown token", "/rest/v1/profiles?select=saldo_centavos", "at-falso", 401, nullptr},
        {"unknown column", "/rest/v1/profiles?select=saldo", bia.access, 400, nullptr},
        {"unknown table", "/rest/v1/saldos?select=id", bia.access, 404, nullptr},
    };
    for (const auto& [label, path, access, status, body] : cases) {
        SCOPED_TRACE(label);
        const Answer answer = call("GET", path, {}, access);
        EXPECT_EQ(answer.status, status);
        EXPECT_EQ(answer.contentType, "application/json");
        if (body)
            EXPECT_EQ(answer.json(), Json::parse(body));
        else
            EXPECT_TRUE(answer.json().contains("code")) << answer.body.constData();
    }

    // What a test may store in the profile is answered as stored.
    const struct
    {
        const char* label;
        // nullopt removes the row, while Json(nullptr) keeps the row with a null in it. The two
        // must answer differently.
        std::optional<Json> value;
        const char* body;
    } profiles[] = {
        {"null", Json(nullptr), R"([{"saldo_centavos":null}])"},
        {"text", Json("muito"), R"([{"saldo_centavos":"muito"}])"},
        {"no row", std::nullopt, "[]"},
    };
    for (const auto& [label, value, body] : profiles) {
        SCOPED_TRACE(label);
        if (value)
            cloud.setProfileBalance(bia.userId, *value);
        else
            cloud.removeProfile(bia.userId);
        EXPECT_EQ(balanceOf(bia.userId, bia.access).json(), Json::parse(body));
        // Holds for all three: null and text are not whole numbers, and without a row there is
        // nothing to read.
        EXPECT_FALSE(cloud.balanceCents(bia.userId).has_value());
    }
}

TEST_F(FakeCloudTest, IaChecksVersionAndBalanceThenStreamsAndCharges)
{
    const Session session = signIn(QStringLiteral("bia@example.com"));
    cloud.setProfileBalance(session.userId, 10);
    cloud.setMinimumVersion(QStringLiteral("1.4.0"));
    cloud.setIaReply({QStringLiteral("Oi"), QStringLiteral(", mundo")});
    const Json request{{"model", "test/model"}, {"messages", Json::array()}, {"stream", true}};

    // The cases share one balance, at the default cost of 7 cents. "1.4" equals the minimum 1.4.0
    // and takes 10 to 3. "1.10.0" is newer, as parts compare as numbers, and takes 3 to -4: a
    // positive balance is enough to start, even below the cost. "2.0.0" then meets a negative
    // balance and gets 402.
    const struct
    {
        QByteArray version;
        int status;
        qint64 balanceAfter;
    } cases[] = {
        {"1.3.9", 426, 10}, {"", 426, 10}, {"1.4", 200, 3}, {"1.10.0", 200, -4}, {"2.0.0", 402, -4},
    };
    for (const auto& [version, status, balanceAfter] : cases) {
        SCOPED_TRACE(version.constData());
        const Answer answer =
            function("ia", request, session.access, {{"x-tavrin-versao", version}});
        EXPECT_EQ(answer.status, status);
        EXPECT_EQ(cloud.balanceCents(session.userId), balanceAfter);
        if (status == 200) {
            EXPECT_EQ(answer.contentType, "text/event-stream");
            // The usage event carries the charge in reais, so 7 cents appear as 0.07.
            EXPECT_EQ(answer.body,
                      sse::text(QStringLiteral("Oi")) + sse::text(QStringLiteral(", mundo")) +
                          sse::usage(10, 5, 0.07, 0, QStringLiteral("BRL")) + sse::done());
        } else {
            EXPECT_EQ(answer.json()["error"]["code"], status);
        }
    }
    // Refused calls are recorded as well, so the count equals the number of cases.
    EXPECT_EQ(cloud.functionCalls(QStringLiteral("ia")).size(), qsizetype(std::size(cases)));
    EXPECT_EQ(cloud.functionCalls(QStringLiteral("ia")).constLast().header("x-tavrin-versao"),
              "2.0.0");
}

TEST_F(FakeCloudTest, WelcomeBonusIsCreditedOncePerUserAndPerDevice)
{
    const Session bia = signIn(QStringLiteral("bia@example.com"));
    const Session caio = signIn(QStringLiteral("caio@example.com"));
    const Session duda = signIn(QStringLiteral("duda@example.com"));
    const std::string device(64, 'a');
    const std::string otherDevice(64, 'b');

    // Run in order on shared state. Bia's second claim is refused for the user and does not use up
    // otherDevice, so duda can still claim with it; caio is refused because bia's claim used the
    // first device.
    const struct
    {
        const char* label;
        const Session& who;
        Json body;
        int status;
        const char* answer;
        qint64 balance;
    } steps[] = {
        {"not a fingerprint", bia, {{"dispositivo", "ABC"}}, 400, nullptr, 0},
        {"upper-case hex", bia, {{"dispositivo", std::string(64, 'A')}}, 400, nullptr, 0},
        {"first claim",
         bia,
         {{"dispositivo", device}},
         200,
         R"({"creditado":true,"centavos":500})",
         500},
        {"same user again",
         bia,
         {{"dispositivo", otherDevice}},
         200,
         R"({"creditado":false})",
         500},
        {"same device, another user",
         caio,
         {{"dispositivo", device}},
         200,
         R"({"creditado":false})",
         0},
        {"another device and user",
         duda,
         {{"dispositivo", otherDevice}},
         200,
         R"({"creditado":true,"centavos":500})",
         500},
    };
    for (const auto& [label, who, body, status, answer, balance] : steps) {
        SCOPED_TRACE(label);
        const Answer reply = function("bonus-boas-vindas", body, who.access);
        EXPECT_EQ(reply.status, status);
        if (answer) {
            EXPECT_EQ(reply.json(), Json::parse(answer));
        }
        EXPECT_EQ(cloud.balanceCents(who.userId), balance);
    }
    // Malformed and refused claims count too, so this is all six steps, not the two credits.
    EXPECT_EQ(cloud.bonusClaims(), int(std::size(steps)));
}

TEST_F(FakeCloudTest, PaymentBecomesPaidOnTheNthPollAndCreditsOnce)
{
    const Session session = signIn(QStringLiteral("bia@example.com"));
    // An unknown pack, a missing field and a body that is not an object get the same answer. None
    // of them takes an id, so the first real payment below is still "pay_1".
    for (const Json& body : {Json{{"pacote", "p30"}}, Json::object(), Json::array()}) {
        SCOPED_TRACE(body.dump());
        const Answer refused = function("checkout-criar", body, session.access);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.json(), Json::parse(R"({"error":"pacote inválido"})"));
    }

    // Planned before the payment exists, which works because ids are predictable.
    cloud.payOnPoll(QStringLiteral("pay_1"), 3);
    const Answer created = function("checkout-criar", {{"pacote", "p50"}}, session.access);
    EXPECT_EQ(created.json(), Json::parse(R"({"id":"pay_1",
                                              "url":"https://checkout.stripe.test/pay_1"})"));
    // The third select both applies the payment and already shows it: "pago" with 5000 cents. The
    // fourth finds it paid and credits nothing more.
    const struct
    {
        const char* status;
        qint64 balance;
    } polls[] = {{"pendente", 0}, {"pendente", 0}, {"pago", 5000}, {"pago", 5000}};
    for (const auto& [status, balance] : polls) {
        SCOPED_TRACE(status);
        EXPECT_EQ(statusOf(QStringLiteral("pay_1"), session.access).json(),
                  Json::array({{{"status", status}}}));
        EXPECT_EQ(cloud.balanceCents(session.userId), balance);
    }
    EXPECT_EQ(cloud.statusPolls(QStringLiteral("pay_1")), 4);

    // Other outcomes change only the status.
    function("checkout-criar", {{"pacote", "p100"}}, session.access);
    cloud.payOnPoll(QStringLiteral("pay_2"), 1, QStringLiteral("expirado"));
    EXPECT_EQ(statusOf(QStringLiteral("pay_2"), session.access).json(),
              Json::parse(R"([{"status":"expirado"}])"));
    // Takes effect at once, without waiting for a poll.
    cloud.setPaymentStatus(QStringLiteral("pay_2"), QStringLiteral("em_analise"));
    EXPECT_EQ(statusOf(QStringLiteral("pay_2"), session.access).json(),
              Json::parse(R"([{"status":"em_analise"}])"));
    EXPECT_EQ(cloud.balanceCents(session.userId), 5000);
    // The pack's price is stored with the payment even though it was never paid or credited.
    EXPECT_EQ(cloud.payment(QStringLiteral("pay_2"))->cents, 10000);
}

TEST_F(FakeCloudTest, DeletionForgetsTheUserAndEverythingOfIt)
{
    const Session session = signIn(QStringLiteral("bia@example.com"));
    cloud.setProfileBalance(session.userId, 900);
    function("checkout-criar", {{"pacote", "p20"}}, session.access);

    // The body must be exactly {"confirmar":"EXCLUIR"}: a missing word, lower case and an extra
    // field are each refused.
    for (const Json& body : {Json::object(), Json{{"confirmar", "excluir"}},
                             Json{{"confirmar", "EXCLUIR"}, {"ja", true}}}) {
        SCOPED_TRACE(body.dump());
        EXPECT_EQ(function("excluir-conta", body, session.access).status, 400);
    }
    cloud.failNextDeletion();
    const Answer failed = function("excluir-conta", {{"confirmar", "EXCLUIR"}}, session.access);
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.json(), Json::parse(R"({"error":"falhou"})"));
    // A failed deletion changes nothing, so the same request can be repeated below and succeed.
    EXPECT_EQ(cloud.balanceCents(session.userId), 900);

    const Answer deleted = function("excluir-conta", {{"confirmar", "EXCLUIR"}}, session.access);
    EXPECT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.json(), Json::parse(R"({"ok":true})"));
    EXPECT_FALSE(cloud.hasUser(session.userId));
    EXPECT_FALSE(cloud.payment(QStringLiteral("pay_1")));
    EXPECT_EQ(balanceOf(session.userId, session.access).status, 401);
    // The token itself was forgotten along with the user, unlike one that was rotated or revoked.
    EXPECT_EQ(refresh(session.refresh).json()["error_code"], "refresh_token_not_found");

    // Signing in again with the same Google account makes a new, empty account.
    const Session again = signIn(QStringLiteral("bia@example.com"));
    // The id does not derive from the e-mail, so data of the deleted account cannot reappear under
    // the new one.
    EXPECT_NE(again.userId, session.userId);
    EXPECT_EQ(balanceOf(again.userId, again.access).json(),
              Json::parse(R"([{"saldo_centavos":0}])"));
}

TEST_F(FakeCloudTest, ServesTheManifestFromPublicStorage)
{
    const QByteArray path = "/storage/v1/object/public/versoes/versao.json";
    // Without a manifest set there is no file to serve. The request carries no key, as public
    // storage asks for none.
    EXPECT_EQ(call("GET", path, {}, {}, Key::none).status, 404);

    const QByteArray manifest = R"({"versao":"1.2.0","arquivo":"TavrinCode-Setup.exe"})";
    cloud.setManifest(manifest);
    const Answer answer = call("GET", path, {}, {}, Key::none);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/json");
    // Compared byte for byte, not as parsed JSON, so the manifest must be served without
    // reformatting.
    EXPECT_EQ(answer.body, manifest);
}

// A fault queued on a route answers instead of the state, which stays as it was.
TEST_F(FakeCloudTest, QueuedFaultsAnswerInsteadOfTheState)
{
    // Sign-in has to come before the fault is queued: its code exchange posts to the same route
    // and would receive the 502 itself.
    const Session session = signIn(QStringLiteral("bia@example.com"));
    cloud.server().enqueue("POST", "/auth/v1/token",
                           FakeReply::status(502, "<html>Bad gateway</html>", "text/html"));

    const Answer fault = refresh(session.refresh);
    EXPECT_EQ(fault.status, 502);
    EXPECT_EQ(fault.contentType, "text/html");
    // The queued answer bypassed the refresh logic, so nothing was counted and the token was not
    // rotated; the retry with the same token succeeds.
    EXPECT_EQ(cloud.refreshCount(), 0);
    EXPECT_EQ(refresh(session.refresh).status, 200);
}

} // namespace

// An own main so that the application object exists before the first fixture is built and outlives
// the last one.
int main(int argc, char** argv)
{
    // QNetworkAccessManager needs an application object and its event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
