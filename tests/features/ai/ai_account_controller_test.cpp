/*
 * Drives the account controller through restoring, pasting a key, signing in by browser or cloud,
 * refreshing and disconnecting, and checks the state it publishes and the key it leaves stored.
 * The fixture joins the controller to a fake HTTP server, a fake browser and an in-memory store; a
 * fake backend stands in for the cloud account where a test needs one. A test queues the server's
 * replies first, then starts an action and runs the event loop until its task ends or the state
 * settles. Replies are queued per method and path, so their order has to match the order of the
 * controller's requests.
 */
#include "core/completer.h"
#include "core/wait_for.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/ai_exception.h"
#include "features/ai/key_store.h"
#include "features/ai/openrouter/openrouter_provider.h"
#include "support/fake_browser.h"
#include "support/fake_openrouter.h"
#include "support/in_memory_secure_store.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>

namespace Tavrin::Ai {

// GoogleTest finds PrintTo by argument-dependent lookup, which does not look inside an unnamed
// namespace, so these two stay outside the one below. With them a failed comparison prints the
// name of the status or error.
static void PrintTo(AccountStatus status, std::ostream* out)
{
    *out << toString(status).toStdString();
}

static void PrintTo(ConnectError error, std::ostream* out)
{
    *out << toString(error).toStdString();
}

namespace {

using Testing::FakeBrowser;
using Testing::FakeOpenRouter;
using Testing::FakeReply;
using Testing::InMemorySecureStore;

// Long enough for a whole second connection to finish on a loaded machine first.
constexpr int latePauseMs = 500;

QByteArray keyAnswer(double remaining)
{
    // keyAnswer(5) gives {"data":{"limit_remaining":5,"usage":0}}, the shape from which the tests
    // expect a remaining balance of 5.
    return QStringLiteral(R"({"data":{"limit_remaining":%1,"usage":0}})").arg(remaining).toUtf8();
}

FakeReply keyOk(double remaining)
{
    return FakeReply::status(200, keyAnswer(remaining));
}

// The connection closes before the body is complete (a short Content-Length body: an empty
// chunked one that closes can read as whole under Qt 6.4).
FakeReply dropped()
{
    return FakeReply::status(200, "{\"data\":").drop().send("{}}");
}

// Also true while a sign-in is under way, since connecting is not loading. Wait on the task
// returned by the sign-in to see its end, not on this.
bool idle(const AiAccountState& state)
{
    return state.status != AccountStatus::loading && !state.balanceLoading;
}

// A provider whose balance is always the same; the cloud account's, as the controller sees it.
class FixedBalance : public AiProvider
{
public:
    // There is no stream to give, so a test using this provider must not start a chat.
    std::unique_ptr<ChatStream> chat(ChatRequest) const override { return nullptr; }
    QCoro::Task<AiBalance> balance() const override
    {
        // Finishes without waiting for anything, so a cloud balance needs no reply queued on the
        // fake server.
        AiBalance balance;
        balance.remaining = 5.0;
        balance.currency = QStringLiteral("BRL");
        co_return balance;
    }
};

// The other way in, played by the test: what its restore and sign-in give is set beforehand,
// and each bonus claim waits until the test answers it.
class FakeBackend : public AccountBackend
{
public:
    // Empty by default, which makes restore report that there is no session to resume.
    std::optional<Connection> stored;
    std::exception_ptr signInFailure;
    // Signing in succeeds unless a test changes this. Setting it to nullopt plays a sign-in that
    // ends without a session and without an error.
    std::optional<Connection> signedIn = account();
    // One entry per claim made, oldest first, so its size tells how often the controller asked.
    QList<Completer<std::optional<WelcomeBonus>>> claims;

    static Connection account()
    {
        return {std::make_shared<FixedBalance>(), QStringLiteral("ana@example.com")};
    }

    QCoro::Task<std::optional<Connection>> restore(std::chrono::milliseconds) override
    {
        co_return stored;
    }
    QCoro::Task<std::optional<Connection>> signIn(CancelSignal*, QByteArray, QByteArray) override
    {
        // The failure is looked at before signedIn and wins over it; a null pointer counts as no
        // failure. Thrown inside a coroutine, the exception reaches the controller when it awaits
        // the task, not at the call.
        if (signInFailure)
            std::rethrow_exception(signInFailure);
        co_return signedIn;
    }
    QCoro::Task<> signOut() override { co_return; }
    QCoro::Task<> deleteAccount() override { co_return; }
    QCoro::Task<std::optional<WelcomeBonus>> claimWelcomeBonus() override
    {
        // The copy kept in the list and the one awaited here stand for the same answer: completing
        // the entry in claims resumes this coroutine with the value given.
        Completer<std::optional<WelcomeBonus>> answer;
        claims.append(answer);
        co_return co_await answer;
    }
    void whenSignedOut(QObject* context, std::function<void()> handler) override
    {
        // The context is held through a QPointer, which turns null when the object is destroyed,
        // so a handler does not outlive the controller that registered it.
        _handlers.append({context, std::move(handler)});
    }

    // The session ended without the controller asking.
    void endSession()
    {
        for (const auto& [context, handler] : _handlers) {
            if (context)
                handler();
        }
    }

private:
    QList<QPair<QPointer<QObject>, std::function<void()>>> _handlers;
};

// Owns the fakes and the controller under test, and the helpers that run the event loop. No
// controller exists until a test calls start, which leaves room to fill the store and queue
// replies before the restore.
class AiAccountControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Only management keys may read the account's credits, so the balance is the key's.
        server.enqueue("GET", "/api/v1/credits",
                       FakeReply::error(403, "Only management keys can fetch credits"));
    }

    // Calling it again replaces the controller while server, browser and store keep their
    // contents, which is how the table tests begin a new pass. The new controller is built before
    // the assignment destroys the old one, so for a moment both exist.
    AiAccountController& start(const AiAccountController::RestoreScheduler& scheduleRestore = {},
                               AccountBackend* cloud = nullptr)
    {
        OpenRouterOAuth::Options signIn;
        // The sign-in and the providers both get the fake server's address, so the code exchange
        // and the balance requests land in the same request list.
        signIn.host = server.baseUrl();
        signIn.openBrowser = browser.opener();
        controller = std::make_unique<AiAccountController>(
            store,
            [this](const QString& key) -> std::shared_ptr<AiProvider> {
                return OpenRouterProvider::withKey(key, server.baseUrl());
            },
            std::move(signIn), cloud, scheduleRestore);
        return *controller;
    }

    // Writes the entry directly, as if an earlier run had saved it, and so works whatever the
    // store's unreachable flag says.
    void storeKey(const QString& key) { store.entries.insert(entry(), key); }
    std::optional<QString> storedKey() const
    {
        // Looks for the entry first, because value() gives an empty string for a missing key too,
        // and a deleted key must be told apart from an empty one.
        if (!store.entries.contains(entry()))
            return std::nullopt;
        return store.entries.value(entry());
    }

    // Runs the event loop until the state satisfies done. The deadline only keeps a broken
    // controller from hanging the run.
    bool settle(const std::function<bool(const AiAccountState&)>& done)
    {
        // The condition is tested before the loop first runs, so a state that already satisfies it
        // returns at once. After that each change signal ends the loop once and the condition is
        // tested again.
        QEventLoop loop;
        QObject::connect(controller.get(), &AiAccountController::changed, &loop,
                         [&loop] { loop.quit(); });
        return runUntil(loop, [this, &done] { return done(controller->state()); });
    }

    bool waitForRequests(qsizetype count)
    {
        QEventLoop loop;
        QObject::connect(&server, &FakeOpenRouter::requestReceived, &loop,
                         [&loop] { loop.quit(); });
        // Counts requests since the server was created, so a caller interested in new ones adds to
        // the size it read earlier.
        return runUntil(loop, [this, count] { return server.requests().size() >= count; });
    }

    FakeOpenRouter server;
    FakeBrowser browser;
    InMemorySecureStore store;
    // Declared last, so it is destroyed before the store, browser and server that it was set up
    // with.
    std::unique_ptr<AiAccountController> controller;

private:
    static QString entry() { return QString::fromLatin1(KeyStore::entry); }

    static bool runUntil(QEventLoop& loop, const std::function<bool()>& done)
    {
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.quit(); });
        deadline.start(10'000);
        // A signal may end the loop before the condition holds, so the loop is entered again until
        // it does or the ten seconds are over. A single-shot timer is no longer active once it has
        // fired, which is what ends the waiting.
        while (!done() && deadline.isActive())
            loop.exec();
        // Asked once more after the deadline, so a condition met at the last moment still counts
        // as success.
        return done();
    }
};

TEST_F(AiAccountControllerTest, RestoresTheStoredKeyAndReadsItsBalance)
{
    storeKey("sk-or-stored");
    server.enqueue("GET", "/api/v1/key", keyOk(5));
    start();
    // The restore needs the event loop to finish, so directly after construction the state is
    // still loading.
    EXPECT_EQ(controller->state().status, AccountStatus::loading);

    ASSERT_TRUE(settle(idle));
    const AiAccountState& state = controller->state();
    EXPECT_EQ(state.status, AccountStatus::connected);
    EXPECT_EQ(state.mode, AccountMode::byok);
    ASSERT_TRUE(state.provider);
    ASSERT_TRUE(state.balance);
    EXPECT_EQ(state.balance->remaining, 5.0);
    EXPECT_EQ(state.error, std::nullopt);
    // Shows that the request carried the stored key and not just that some balance arrived.
    EXPECT_EQ(server.requests().front().header("Authorization"), "Bearer sk-or-stored");
}

// The window reads the key only once its first frame is up; until then nothing is read, and a
// controller gone by then reads nothing at all.
TEST_F(AiAccountControllerTest, RestoreWaitsForItsScheduler)
{
    storeKey("sk-or-stored");
    server.enqueue("GET", "/api/v1/key", keyOk(5));
    std::function<void()> restore;
    start([&restore](std::function<void()> work) { restore = std::move(work); });
    // The scheduler was called during construction and handed over the work, which the test now
    // holds back.
    ASSERT_TRUE(restore);
    // Gives work posted to the event loop by mistake a chance to run, so that the two checks below
    // would notice it.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->state().status, AccountStatus::loading);
    EXPECT_TRUE(server.requests().isEmpty());

    restore();
    ASSERT_TRUE(settle(idle));
    EXPECT_EQ(controller->state().status, AccountStatus::connected);

    // The variable now holds the second controller's work, which is run after that controller is
    // deleted.
    start([&restore](std::function<void()> work) { restore = std::move(work); });
    controller.reset();
    restore(); // must not touch the deleted controller
}

TEST_F(AiAccountControllerTest, RestoreWithoutAUsableKeyIsDisconnected)
{
    struct Case
    {
        const char* label;
        std::optional<QString> stored;
        bool unreachable;
    };
    // An entry holding an empty string is a different case from no entry at all, and the last case
    // has a good key that cannot be read. All three end disconnected without an error, since the
    // user has done nothing that failed.
    const Case cases[] = {
        {"nothing stored", std::nullopt, false},
        {"empty entry", QString(), false},
        {"store unreachable", QStringLiteral("sk-or-stored"), true},
    };
    for (const Case& c : cases) {
        store.entries.clear();
        if (c.stored)
            storeKey(*c.stored);
        store.unreachable = c.unreachable;
        start();
        EXPECT_EQ(controller->state().status, AccountStatus::loading) << c.label;

        ASSERT_TRUE(settle(idle)) << c.label;
        EXPECT_EQ(controller->state().status, AccountStatus::disconnected) << c.label;
        EXPECT_EQ(controller->state().error, std::nullopt) << c.label;
        EXPECT_FALSE(controller->state().provider) << c.label;
    }
    // Checked after the loop, so it covers all three passes: without a readable key the server is
    // not asked.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AiAccountControllerTest, StoresAPastedKeyTrimmedAndConnects)
{
    start();
    ASSERT_TRUE(settle(idle));
    server.enqueue("GET", "/api/v1/key", keyOk(7));

    // Tabs, spaces and the line break around a pasted key are cut off before use, so " \tsk-or-new
    // \n" is stored and sent as sk-or-new.
    EXPECT_TRUE(waitForTask(controller->saveManualKey(" \tsk-or-new \n")));
    EXPECT_EQ(storedKey(), "sk-or-new");
    // Covers the validation as well as the balance requests; an untrimmed key in any of them would
    // fail here.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.header("Authorization"), "Bearer sk-or-new")
            << request.path.toStdString();
    const AiAccountState& state = controller->state();
    EXPECT_EQ(state.status, AccountStatus::connected);
    EXPECT_EQ(state.mode, AccountMode::byok);
    ASSERT_TRUE(state.balance);
    EXPECT_EQ(state.balance->remaining, 7.0);
    EXPECT_FALSE(state.balanceLoading);
}

TEST_F(AiAccountControllerTest, BlankKeyIsRefusedWithoutAnyEffect)
{
    start();
    ASSERT_TRUE(settle(idle));
    int changes = 0;
    QObject::connect(controller.get(), &AiAccountController::changed, controller.get(),
                     [&changes] { ++changes; });
    // The restore has already used the store, so the count is taken now and compared with the one
    // after the attempts.
    const int storeCalls = store.calls;

    // Blank after trimming counts as blank: the refusal comes before the state changes, the store
    // is used or a request is sent.
    for (const char* blank : {"", "   ", "\t\n "}) {
        EXPECT_FALSE(waitForTask(controller->saveManualKey(QString::fromLatin1(blank))))
            << '"' << blank << '"';
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store.calls, storeCalls);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AiAccountControllerTest, RefusedKeySetsItsErrorAndStoresNothing)
{
    struct Case
    {
        const char* label;
        FakeReply answer;
        ConnectError error;
    };
    // A 401 means the key is wrong and a broken connection means the network. Anything else, be it
    // a 500 or a page that is not JSON, is unknown, so the user is not told that a good key is
    // bad.
    const Case cases[] = {
        {"rejected", FakeReply::error(401, "User not found."), ConnectError::invalidKey},
        {"network down", dropped(), ConnectError::network},
        {"server failure", FakeReply::error(500, "Internal Server Error"), ConnectError::unknown},
        {"answer not JSON", FakeReply::status(200, "<html>"), ConnectError::unknown},
    };
    for (const Case& c : cases) {
        start();
        ASSERT_TRUE(settle(idle)) << c.label;
        server.enqueue("GET", "/api/v1/key", c.answer);

        EXPECT_FALSE(waitForTask(controller->saveManualKey("sk-or-refused"))) << c.label;
        EXPECT_EQ(controller->state().status, AccountStatus::disconnected) << c.label;
        EXPECT_EQ(controller->state().error, c.error) << c.label;
        // The key is validated before it is saved, so a refused one does not appear in the store
        // even for a later start.
        EXPECT_EQ(storedKey(), std::nullopt) << c.label;
    }
}

TEST_F(AiAccountControllerTest, StoredKeyRejectedLaterIsDeletedAndDisconnects)
{
    storeKey("sk-or-revoked");
    server.enqueue("GET", "/api/v1/key", keyOk(5));
    // The first reply serves the restore and this one the refresh below, so the key is good at
    // first and rejected later.
    server.enqueue("GET", "/api/v1/key", FakeReply::error(401, "User not found."));
    start();
    ASSERT_TRUE(settle(idle));
    ASSERT_EQ(controller->state().status, AccountStatus::connected);

    waitForTask(controller->refreshBalance());
    // A rejection removes the stored key as well; left there, it would be tried again at the next
    // start.
    EXPECT_EQ(storedKey(), std::nullopt);
    const AiAccountState& state = controller->state();
    EXPECT_EQ(state.status, AccountStatus::disconnected);
    EXPECT_EQ(state.error, ConnectError::invalidKey);
    EXPECT_FALSE(state.provider);
    EXPECT_FALSE(state.balance);
    EXPECT_EQ(state.mode, std::nullopt);
}

TEST_F(AiAccountControllerTest, RefreshFailingOnTheNetworkKeepsThePreviousBalance)
{
    storeKey("sk-or-stored");
    server.enqueue("GET", "/api/v1/key", keyOk(5));
    start();
    ASSERT_TRUE(settle(idle));
    server.enqueue("GET", "/api/v1/key", dropped());
    bool sawLoading = false;
    // The flag is collected over all changes, because by the time the refresh ends balanceLoading
    // is false again and could not be checked.
    QObject::connect(controller.get(), &AiAccountController::changed, controller.get(),
                     [this, &sawLoading] { sawLoading |= controller->state().balanceLoading; });

    waitForTask(controller->refreshBalance());
    EXPECT_TRUE(sawLoading);
    const AiAccountState& state = controller->state();
    EXPECT_EQ(state.status, AccountStatus::connected);
    ASSERT_TRUE(state.balance);
    // A network failure says nothing about the key, so the old 5.0 and the stored key stay, unlike
    // after a 401.
    EXPECT_EQ(state.balance->remaining, 5.0);
    EXPECT_FALSE(state.balanceLoading);
    EXPECT_EQ(storedKey(), "sk-or-stored");
}

// The old key's last answer is held back until the new key is connected, so it arrives for
// a provider that has been replaced.
TEST_F(AiAccountControllerTest, LateAnswerForAReplacedKeyNeverReachesTheNewOne)
{
    struct Case
    {
        const char* label;
        FakeReply late;
    };
    // Both replies hold back their body for latePauseMs. The first would put 111 on the new key's
    // account, the second would delete the new key as rejected.
    const Case cases[] = {
        {"late balance",
         FakeReply::chunked(200, "application/json").pause(latePauseMs).send(keyAnswer(111))},
        {"late rejection", FakeReply::chunked(401, "application/json")
                               .pause(latePauseMs)
                               .send(R"({"error":{"code":401,"message":"User not found."}})")},
    };
    for (const Case& c : cases) {
        store.entries.clear();
        start();
        ASSERT_TRUE(settle(idle)) << c.label;
        server.enqueue("GET", "/api/v1/key", keyOk(111)); // old key: validation
        server.enqueue("GET", "/api/v1/key", keyOk(111)); // old key: first refresh
        server.enqueue("GET", "/api/v1/key", c.late);     // old key: the refresh overtaken
        server.enqueue("GET", "/api/v1/key", keyOk(222)); // new key: validation
        server.enqueue("GET", "/api/v1/key", keyOk(222)); // new key: first refresh
        ASSERT_TRUE(waitForTask(controller->saveManualKey("sk-or-old"))) << c.label;
        // Kept to tell the two connections apart: a balance of 111 is right while this provider is
        // current and wrong after it.
        const std::shared_ptr<AiProvider> oldProvider = controller->state().provider;

        QList<std::optional<double>> shownForNewKey;
        // Ends the connection with each pass. Declared after the list the lambda appends to, it is
        // destroyed before it.
        QObject scope;
        QObject::connect(controller.get(), &AiAccountController::changed, &scope,
                         [this, &oldProvider, &shownForNewKey] {
                             const AiAccountState& state = controller->state();
                             if (state.provider && state.provider != oldProvider && state.balance)
                                 shownForNewKey.append(state.balance->remaining);
                         });
        // With this count as the base, the wait below ends when the refresh has sent a request, so
        // the new key is saved while the old one's refresh is still open.
        const qsizetype asked = server.requests().size();
        auto oldRefresh = controller->refreshBalance();
        ASSERT_TRUE(waitForRequests(asked + 1)) << c.label;

        EXPECT_TRUE(waitForTask(controller->saveManualKey("sk-or-new"))) << c.label;
        // Waits for the overtaken refresh as well, so its late answer has been dealt with before
        // the state is checked.
        waitForTask(std::move(oldRefresh));
        // Looks at the balances shown on the way too, since a 111 that was soon replaced by 222
        // would not be seen in the final state.
        for (const std::optional<double>& remaining : shownForNewKey)
            EXPECT_EQ(remaining, 222.0) << c.label;
        const AiAccountState& state = controller->state();
        EXPECT_EQ(state.status, AccountStatus::connected) << c.label;
        ASSERT_TRUE(state.balance) << c.label;
        EXPECT_EQ(state.balance->remaining, 222.0) << c.label;
        EXPECT_FALSE(state.balanceLoading) << c.label;
        EXPECT_EQ(state.error, std::nullopt) << c.label;
        EXPECT_EQ(storedKey(), "sk-or-new") << c.label;
    }
}

TEST_F(AiAccountControllerTest, DisconnectDeletesTheKey)
{
    storeKey("sk-or-stored");
    server.enqueue("GET", "/api/v1/key", keyOk(5));
    start();
    ASSERT_TRUE(settle(idle));

    waitForTask(controller->disconnect());
    EXPECT_EQ(storedKey(), std::nullopt);
    EXPECT_EQ(controller->state().status, AccountStatus::disconnected);
    EXPECT_FALSE(controller->state().provider);
    EXPECT_FALSE(controller->state().balance);
}

TEST_F(AiAccountControllerTest, UnreachableStoreStillConnectsAndDisconnectsForTheSession)
{
    // Set before start, so the restore, the save and the delete all meet the failing store.
    store.unreachable = true;
    start();
    ASSERT_TRUE(settle(idle));
    server.enqueue("GET", "/api/v1/key", keyOk(3));

    // Succeeds although the key cannot be saved: the server accepted it, so it is good for as long
    // as the controller lives.
    EXPECT_TRUE(waitForTask(controller->saveManualKey("sk-or-session")));
    EXPECT_EQ(controller->state().status, AccountStatus::connected);
    ASSERT_TRUE(controller->state().balance);
    EXPECT_EQ(controller->state().balance->remaining, 3.0);

    waitForTask(controller->disconnect());
    EXPECT_EQ(controller->state().status, AccountStatus::disconnected);
}

TEST_F(AiAccountControllerTest, KeyAcceptedAfterTheControllerIsGoneIsStillStored)
{
    start();
    ASSERT_TRUE(settle(idle));
    server.enqueue("GET", "/api/v1/key", keyOk(1));

    auto saving = controller->saveManualKey("sk-or-late");
    // The controller goes while the validation is under way. The saving task has to carry what it
    // needs itself, because it goes on after this and still writes the key.
    controller.reset();
    EXPECT_TRUE(waitForTask(std::move(saving)));
    EXPECT_EQ(storedKey(), "sk-or-late");
}

TEST_F(AiAccountControllerTest, BrowserSignInStoresTheNewKeyAndConnectsLikeAPastedOne)
{
    start();
    ASSERT_TRUE(settle(idle));
    browser.shared->answer = FakeBrowser::approve();
    // The first reply exchanges the browser's code for a key, the second answers the requests made
    // with that key.
    server.enqueue("POST", "/api/v1/auth/keys", FakeReply::status(200, R"({"key":"sk-or-oauth"})"));
    server.enqueue("GET", "/api/v1/key", keyOk(9));

    auto connecting = controller->connect("fail", "ok");
    // The status has changed by the time connect returns, without the event loop having run, which
    // lets a second call see that a sign-in is in progress.
    EXPECT_EQ(controller->state().status, AccountStatus::connecting);
    // One sign-in at a time: a second press while the first waits opens nothing.
    waitForTask(controller->connect("fail", "ok"));
    waitForTask(std::move(connecting));

    EXPECT_EQ(browser.shared->opened.size(), 1);
    EXPECT_EQ(storedKey(), "sk-or-oauth");
    const AiAccountState& state = controller->state();
    EXPECT_EQ(state.status, AccountStatus::connected);
    EXPECT_EQ(state.mode, AccountMode::byok);
    ASSERT_TRUE(state.balance);
    EXPECT_EQ(state.balance->remaining, 9.0);
    // The last request uses the key from the exchange, as it would a pasted one.
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer sk-or-oauth");
}

TEST_F(AiAccountControllerTest, FailedSignInsDisconnectWithTheirError)
{
    struct Case
    {
        const char* label;
        bool browserOpens;
        std::optional<FakeReply> exchange; // nothing: the user cancels
        ConnectError error;
    };
    // A 401 from the code exchange is unknown and not invalidKey, because the user typed no key
    // that could be wrong. A reply without a key is unknown too, while a browser that does not
    // open counts as a network error.
    const Case cases[] = {
        {"cancelled", true, std::nullopt, ConnectError::cancelled},
        {"no browser", false, std::nullopt, ConnectError::network},
        {"code refused", true, FakeReply::error(401, "Invalid code"), ConnectError::unknown},
        {"exchange dropped", true, dropped(), ConnectError::network},
        {"no key", true, FakeReply::status(200, "{}"), ConnectError::unknown},
    };
    for (const Case& c : cases) {
        start();
        ASSERT_TRUE(settle(idle)) << c.label;
        browser.shared->refuses = !c.browserOpens;
        // Clears the approval left by an earlier pass. Without an answer the browser opens and the
        // sign-in stays waiting.
        browser.shared->answer = nullptr;
        if (c.exchange) {
            browser.shared->answer = FakeBrowser::approve();
            server.enqueue("POST", "/api/v1/auth/keys", *c.exchange);
        }
        auto connecting = controller->connect("fail", "ok");
        // True for the cancelled case alone: the browser opened and nothing will answer, so the
        // sign-in waits until it is cancelled.
        if (c.browserOpens && !c.exchange) {
            ASSERT_EQ(controller->state().status, AccountStatus::connecting) << c.label;
            // Cancels from the event loop while the task is being waited for, and twice, because
            // the second call must do no harm. With the controller as context the timer does
            // nothing if the controller is gone.
            QTimer::singleShot(20, controller.get(), [this] {
                controller->cancelConnect();
                controller->cancelConnect();
            });
        }
        waitForTask(std::move(connecting));
        EXPECT_EQ(controller->state().status, AccountStatus::disconnected) << c.label;
        EXPECT_EQ(controller->state().error, c.error) << c.label;
        EXPECT_EQ(storedKey(), std::nullopt) << c.label;
    }
    // Nothing in progress: harmless.
    controller->cancelConnect();
    // Still the error of the last case in the table: cancelling with no sign-in open does not turn
    // it into cancelled.
    EXPECT_EQ(controller->state().error, ConnectError::unknown);
}

TEST_F(AiAccountControllerTest, DisconnectWhileSigningInDropsTheAttempt)
{
    start();
    ASSERT_TRUE(settle(idle));
    // The browser has been given no answer, so the sign-in is still open when disconnect is
    // called.
    auto connecting = controller->connect("fail", "ok");
    ASSERT_EQ(controller->state().status, AccountStatus::connecting);
    waitForTask(controller->disconnect());
    waitForTask(std::move(connecting));
    // The ended attempt does not come back as a "cancelled" error over the new state.
    EXPECT_EQ(controller->state().status, AccountStatus::disconnected);
    EXPECT_EQ(controller->state().error, std::nullopt);

    // And the controller can sign in again.
    browser.shared->answer = FakeBrowser::approve();
    server.enqueue("POST", "/api/v1/auth/keys", FakeReply::status(200, R"({"key":"sk-or-2"})"));
    server.enqueue("GET", "/api/v1/key", keyOk(1));
    waitForTask(controller->connect("fail", "ok"));
    EXPECT_EQ(controller->state().status, AccountStatus::connected);
}

TEST_F(AiAccountControllerTest, AStoredCloudSessionWinsOverTheStoredKey)
{
    struct Case
    {
        const char* label;
        bool session;
        AccountMode mode;
        std::optional<QString> email;
    };
    const Case cases[] = {
        {"a cloud session", true, AccountMode::cloud, QStringLiteral("ana@example.com")},
        {"no cloud session", false, AccountMode::byok, std::nullopt},
    };
    for (const Case& c : cases) {
        // The key is stored in both passes, so what differs is whether the cloud has a session.
        storeKey("sk-or-stored");
        server.enqueue("GET", "/api/v1/key", keyOk(5));
        FakeBackend cloud;
        if (c.session)
            cloud.stored = FakeBackend::account();
        start({}, &cloud);
        ASSERT_TRUE(settle(idle)) << c.label;
        EXPECT_EQ(controller->state().status, AccountStatus::connected) << c.label;
        EXPECT_EQ(controller->state().mode, c.mode) << c.label;
        EXPECT_EQ(controller->state().email, c.email) << c.label;
        // The cloud session takes precedence but does not remove the key.
        EXPECT_EQ(storedKey(), "sk-or-stored") << c.label;
        // The backend is local to this pass, so the controller that was given its address is
        // destroyed first.
        controller.reset();
    }
}

TEST_F(AiAccountControllerTest, CloudSignInEndsByWhatItMet)
{
    struct Case
    {
        const char* label;
        std::exception_ptr failure;
        std::optional<ConnectError> error;
    };
    // The exception's type decides the error, not its text. The last case has a null failure, so
    // signIn returns nullopt, which ends disconnected with no error; since the controller is
    // reused, this also shows that the network error of the case before was cleared.
    const Case cases[] = {
        {"cancelled", std::make_exception_ptr(OAuthCancelled()), ConnectError::cancelled},
        {"refused by the backend", std::make_exception_ptr(AccountRefused("unknown code")),
         ConnectError::unknown},
        {"no browser", std::make_exception_ptr(AiNetworkException("navegador não abriu")),
         ConnectError::network},
        {"no loopback", std::make_exception_ptr(LoopbackException("port taken")),
         ConnectError::network},
        {"no session came of it", nullptr, std::nullopt},
    };
    FakeBackend cloud;
    start({}, &cloud);
    ASSERT_TRUE(settle(idle));
    for (const Case& c : cases) {
        cloud.signInFailure = c.failure;
        cloud.signedIn = std::nullopt;
        waitForTask(controller->signInWithGoogle("fail", "ok"));
        EXPECT_EQ(controller->state().status, AccountStatus::disconnected) << c.label;
        EXPECT_EQ(controller->state().error, c.error) << c.label;
        EXPECT_FALSE(controller->state().provider) << c.label;
    }
    EXPECT_TRUE(cloud.claims.isEmpty()) << "no bonus without an account";
}

TEST_F(AiAccountControllerTest, ASessionEndedElsewhereLeavesAPastedKeyConnected)
{
    storeKey("sk-or-stored");
    server.enqueue("GET", "/api/v1/key", keyOk(5));
    FakeBackend cloud;
    start({}, &cloud);
    ASSERT_TRUE(settle(idle));
    ASSERT_EQ(controller->state().mode, AccountMode::byok);
    // The backend reports the end of a session while a pasted key is in use, and the handler has
    // to check the mode before it disconnects.
    cloud.endSession();
    EXPECT_EQ(controller->state().status, AccountStatus::connected);

    // The fake's default sign-in succeeds and replaces the key's connection, so the same signal
    // now does concern the current account.
    waitForTask(controller->signInWithGoogle("fail", "ok"));
    ASSERT_TRUE(settle(idle));
    ASSERT_EQ(controller->state().mode, AccountMode::cloud);
    cloud.endSession();
    EXPECT_EQ(controller->state().status, AccountStatus::disconnected);
    // The session ending is not a failed connection, so no error is left behind.
    EXPECT_EQ(controller->state().error, std::nullopt);
}

TEST_F(AiAccountControllerTest, TheBonusIsAskedOnceAtATimeAndAgainAfterItsAnswer)
{
    FakeBackend cloud;
    start({}, &cloud);
    ASSERT_TRUE(settle(idle));
    // Returns once the balance is read. The bonus claim is still open then, because it waits for
    // the test, and the sign-in must not wait for it.
    const auto signIn = [this] {
        waitForTask(controller->signInWithGoogle("fail", "ok"));
        return settle(idle);
    };
    ASSERT_TRUE(signIn());
    ASSERT_EQ(cloud.claims.size(), 1);

    // Signed out and in again before the backend answered: still the one claim.
    waitForTask(controller->disconnect());
    ASSERT_TRUE(signIn());
    EXPECT_EQ(cloud.claims.size(), 1);

    // The claim began with the first sign-in and is answered during the second; the 500 cents
    // still reach the state.
    cloud.claims.front().complete(AccountBackend::WelcomeBonus{500});
    ASSERT_TRUE(
        settle([](const AiAccountState& state) { return state.welcomeBonusCents.has_value(); }));
    EXPECT_EQ(controller->state().welcomeBonusCents, 500);

    waitForTask(controller->disconnect());
    ASSERT_TRUE(signIn());
    // The first claim has been answered, so signing in again may ask a second time.
    EXPECT_EQ(cloud.claims.size(), 2);
    // Answers the second claim, so that no coroutine is left waiting when the test ends.
    cloud.claims.back().complete(std::nullopt);
}

} // namespace
} // namespace Tavrin::Ai
