/*
 * Runs sign-in, the welcome bonus, balances, account deletion and credit purchases against a fake
 * backend with its own clock. The account fixture builds a client, an account on top of it and a
 * controller on top of both, over stores that outlive them, so a test can restart the application
 * and see what was saved. Tests act through the controller, script the backend's answers and then
 * read the controller's state. Bonus claims and purchase polls run beside the calls that start
 * them, so their results are waited for. The purchase tests extend the same fixture and share its
 * signed-in account.
 */
#include "core/platform/machine_id.h"
#include "core/wait_for.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/ai_exception.h"
#include "features/cloud/cloud_account.h"
#include "features/cloud/cloud_client.h"
#include "features/cloud/credit_purchase.h"
#include "features/cloud/device_fingerprint.h"
#include "support/fake_cloud.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"

#include "features/cloud/cloud_test_support.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

#include <QTest>

#include <gtest/gtest.h>

namespace Tavrin::Cloud {
namespace {

using namespace std::chrono_literals;
using namespace Tavrin::Ai;
using Testing::FakeCloud;
using Testing::FakeReply;
using Testing::InMemoryPreferences;
using Testing::InMemorySecureStore;

// As long as a real fingerprint, which is 64 hex digits. The claim test expects to find it
// unchanged in the request body.
const QString fingerprint = QString(64, u'f');

TEST(DeviceFingerprint, ReadsTheGuidAndHashesItWithTheSalt)
{
    const QString lower = QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    // The first two inputs differ in spacing, line breaks and letter case yet give the same
    // lowercase guid. The value's own name is matched by case, so the last input gives nothing
    // although its guid is well formed.
    const struct
    {
        const char* output;
        std::optional<QString> guid;
    } cases[] = {
        {"\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n    MachineGuid    REG_SZ    "
         "1B4E28BA-2FA1-11D2-883F-0016D3CCA427\r\n\r\n",
         lower},
        {"MachineGuid\tREG_SZ\t1b4e28ba-2fa1-11d2-883f-0016d3cca427", lower},
        {"ERROR: The system was unable to find the specified registry key or value.", {}},
        {"MachineGuid    REG_SZ    not-a-guid", {}},
        {"machineguid    REG_SZ    1b4e28ba-2fa1-11d2-883f-0016d3cca427", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseMachineGuid(QString::fromUtf8(c.output)), c.guid) << c.output;
    // The machine id has no dashes and ends in a line break. Its 32 digits are cut into groups of
    // 8, 4, 4, 4 and 12: 1B4E28BA, 2FA1, 11D2, 883F and 0016D3CCA427.
    EXPECT_EQ(guidFromMachineId("1B4E28BA2FA111D2883F0016D3CCA427\n"), lower);
    EXPECT_FALSE(guidFromMachineId("1b4e28ba"));

    const QString digest = fingerprintFromGuid(lower);
    // Letter case is evened out before hashing, so one machine gets one fingerprint however its
    // guid was written.
    EXPECT_EQ(digest, fingerprintFromGuid(lower.toUpper()));
    EXPECT_EQ(digest.size(), 64);
    EXPECT_EQ(digest, digest.toLower());
    // Pins the exact recipe, prefix plus lowercase guid in UTF-8. Changing either would give the
    // same machine a different fingerprint.
    EXPECT_EQ(digest, QString::fromLatin1(QCryptographicHash::hash(
                                              "tavrin-code-dispositivo:" + lower.toUtf8(),
                                              QCryptographicHash::Sha256)
                                              .toHex()));
}

// Everything a test needs to play one installation of the application. Its first start happens in
// SetUp, over empty stores.
class CloudAccountTest : public testing::Test
{
protected:
    void SetUp() override { restart(); }

    // A new start of the application: a new client and controller over the same stores.
    void restart()
    {
        // The order matters: the controller holds a plain pointer to the account, and the account
        // was built on the client. Each goes before what it stands on, and the old client is
        // destroyed when the new one is assigned.
        controller.reset();
        account.reset();
        // The client reads the fake's clock, so advance() can age a session by hours without any
        // real waiting.
        client = std::make_unique<CloudClient>(CloudConfig{fake.baseUrl(), fake.publishableKey()},
                                               store, [this] { return fake.now(); });
        CloudAccount::Options cloud;
        cloud.appVersion = QStringLiteral("1.4.0");
        cloud.openBrowser = browser.opener();
        cloud.onUpgradeRequired = [this] { ++upgradeChecks; };
        cloud.fingerprint = [this]() -> QCoro::Task<std::optional<QString>> {
            // Counted so that a test can tell whether a start that claims nothing reads the device
            // at all.
            ++fingerprintReads;
            co_return fingerprint;
        };
        account = std::make_unique<CloudAccount>(*client, preferences, std::move(cloud));
        OpenRouterOAuth::Options signIn;
        signIn.openBrowser = browser.opener();
        // The provider factory given here returns null, so the provider the tests chat through is
        // the one that comes from the cloud account.
        controller = std::make_unique<AiAccountController>(
            store, [](const QString&) -> std::shared_ptr<AiProvider> { return nullptr; },
            std::move(signIn), account.get());
        // Waits until the saved session has been looked at, not until a connection is complete.
        // Tests that need the connection call settled() afterwards.
        settle([](const AiAccountState& state) { return state.status != AccountStatus::loading; });
    }

    // Waits until the predicate accepts the controller's state; false means that the limit of
    // 10000 ran out first.
    bool settle(const std::function<bool(const AiAccountState&)>& done)
    {
        return Testing::waitUntil([&] { return done(controller->state()); }, 10000);
    }

    // The balance can still be loading once the status has left connecting, so both have to be
    // over before remaining() means anything.
    bool settled()
    {
        return settle([](const AiAccountState& state) {
            return state.status != AccountStatus::connecting && !state.balanceLoading;
        });
    }

    // Waits for the sign-in to end, not for it to succeed, which lets the tests of failed sign-ins
    // use it too. The bonus claim may still be running on return. The assertion leaves this helper
    // alone, not the calling test.
    void signIn()
    {
        waitForTask(controller->signInWithGoogle("falhou", "ok"));
        ASSERT_TRUE(settled());
    }

    // Empty both when there is no balance and when the balance has no remaining amount.
    std::optional<double> remaining() const
    {
        const auto& balance = controller->state().balance;
        return balance ? balance->remaining : std::nullopt;
    }

    // The order of these members is also the teardown order, reversed: the controller goes before
    // the account, the account before the client, and the stores and the fake backend last.
    FakeCloud fake;
    InMemorySecureStore store;
    InMemoryPreferences preferences;
    GoogleBrowser browser;
    std::unique_ptr<CloudClient> client;
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<AiAccountController> controller;
    int upgradeChecks = 0;
    int fingerprintReads = 0;
};

TEST_F(CloudAccountTest, SignsInClaimsTheBonusOnceAndTalksThroughTheFunction)
{
    EXPECT_EQ(controller->state().status, AccountStatus::disconnected);
    fake.setSignInUser("ana@example.com");
    signIn();
    // The claim runs beside the connection, so its result is waited for even after signIn(). The
    // bonus is in cents and the balance in whole currency: 500 cents give 5.0.
    QTRY_COMPARE_WITH_TIMEOUT(controller->state().welcomeBonusCents, std::optional<int>(500), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(remaining(), std::optional<double>(5.0), 5000);
    const AiAccountState& state = controller->state();
    EXPECT_EQ(state.status, AccountStatus::connected);
    EXPECT_EQ(state.mode, AccountMode::cloud);
    EXPECT_EQ(state.email, "ana@example.com");
    EXPECT_EQ(state.balance->currency, "BRL");
    const QString id = fake.userId("ana@example.com");
    // The mark is kept per user id. It is what stops a later start from claiming again.
    EXPECT_TRUE(preferences.values.value(AiAccountController::bonusPreference(id)).toBool());
    ASSERT_EQ(fake.functionCalls("bonus-boas-vindas").size(), 1);
    EXPECT_EQ(fake.functionCalls("bonus-boas-vindas").front().body,
              R"({"dispositivo":")" + fingerprint.toUtf8() + R"("})");

    // A prompt through "ia", paid from the balance.
    ChatRequest request;
    request.model = QStringLiteral("m");
    request.messages = {ChatMessage::user("oi")};
    ChatStreamReader reader(state.provider->chat(request));
    QString text;
    // The coroutine uses the lambda's captures, so the lambda is kept in a named variable that
    // lives until waitForTask() returns. A temporary would be gone while the coroutine was still
    // suspended.
    const auto read = [&]() -> QCoro::Task<> {
        // An empty result marks the end of the stream. Events other than text are read and passed
        // over.
        while (const auto event = co_await reader.next()) {
            if (const auto* delta = std::get_if<TextDelta>(&*event))
                text += delta->text;
        }
    };
    waitForTask(read());
    EXPECT_EQ(text, "Olá! Tudo certo.");
    EXPECT_EQ(fake.functionCalls("ia").front().header("x-tavrin-versao"), "1.4.0");
    // The cost of the chat shows once the balance is read again: 5.00 less 0.07 leaves 4.93.
    waitForTask(controller->refreshBalance());
    EXPECT_EQ(remaining(), 4.93);

    // The next start connects from the saved session and claims nothing again.
    restart();
    ASSERT_TRUE(settled());
    EXPECT_EQ(controller->state().mode, AccountMode::cloud);
    // Gives a second claim time to reach the backend, so that the counts below would show it.
    QTest::qWait(50);
    EXPECT_EQ(fake.bonusClaims(), 1);
    EXPECT_EQ(fingerprintReads, 1);
    // The amount is news for the session that earned it. It is not saved, so the controller of the
    // new start has none.
    EXPECT_EQ(controller->state().welcomeBonusCents, std::nullopt);
}

TEST_F(CloudAccountTest, ARestoreThatComesAfterASignInLeavesTheAccountToIt)
{
    // The restore waits for the window's first frame; a sign-in may come first.
    controller.reset();
    account.reset();
    // Catches the restore that the controller hands to its scheduler, so the test decides when it
    // runs. Until then the status stays at loading.
    std::function<void()> restore;
    CloudAccount::Options cloud;
    cloud.openBrowser = browser.opener();
    cloud.fingerprint = [this]() -> QCoro::Task<std::optional<QString>> { co_return fingerprint; };
    account = std::make_unique<CloudAccount>(*client, preferences, std::move(cloud));
    OpenRouterOAuth::Options signInOptions;
    signInOptions.openBrowser = browser.opener();
    controller = std::make_unique<AiAccountController>(
        store, [](const QString&) -> std::shared_ptr<AiProvider> { return nullptr; },
        std::move(signInOptions), account.get(),
        [&restore](std::function<void()> work) { restore = std::move(work); });
    ASSERT_EQ(controller->state().status, AccountStatus::loading);

    signIn();
    ASSERT_EQ(controller->state().mode, AccountMode::cloud);
    QTRY_COMPARE_WITH_TIMEOUT(fake.bonusClaims(), 1, 5000);
    // Keeping this pointer also keeps the old provider alive, so a new one could not sit at the
    // same address and pass for it.
    const std::shared_ptr<AiProvider> connected = controller->state().provider;

    ASSERT_TRUE(restore);
    // The restore now runs late and finds a saved session, but must leave the connected account
    // alone. The wait after it gives a second connection or claim time to show.
    restore();
    QTest::qWait(200);
    EXPECT_EQ(controller->state().provider, connected) << "connected a second time";
    EXPECT_EQ(fake.bonusClaims(), 1);
    EXPECT_EQ(fake.functionCalls("bonus-boas-vindas").size(), 1);
}

TEST_F(CloudAccountTest, ABonusClaimThatFailsIsTriedAgainAtTheNextConnection)
{
    // The queued reply answers the next claim in place of the backend's usual one.
    fake.server().enqueue("POST", "/functions/v1/bonus-boas-vindas", FakeReply::status(500, "{}"));
    signIn();
    QTest::qWait(50);
    // Nothing is marked after the failure, which is what leaves the claim open for the next
    // connection.
    EXPECT_TRUE(preferences.values.isEmpty());
    EXPECT_EQ(controller->state().welcomeBonusCents, std::nullopt);

    fake.setBonusCents(0);
    fake.server().enqueue("POST", "/functions/v1/bonus-boas-vindas",
                          FakeReply::status(200, R"({"creditado":"true","centavos":500})"));
    restart();
    // A proper answer settles the claim, so the mark is written even though nothing was credited.
    // The flag came as the text "true" and not as a boolean, so the 500 beside it is ignored.
    QTRY_VERIFY_WITH_TIMEOUT(!preferences.values.isEmpty(), 5000);
    EXPECT_EQ(controller->state().welcomeBonusCents, std::nullopt)
        << "only a true credits anything";
}

TEST_F(CloudAccountTest, ABonusAmountNoIntHoldsCreditsNothingShown)
{
    // One amount is far too large, one is negative and one is 2 to the power of 32, which a
    // careless cut to 32 bits would turn into 0.
    for (const char* cents : {"1e300", "-500", "4294967296"}) {
        SCOPED_TRACE(cents);
        // Without the mark from the previous round the next connection claims again and receives
        // the new amount.
        preferences.values.clear();
        fake.server().enqueue("POST", "/functions/v1/bonus-boas-vindas",
                              FakeReply::status(200, QByteArray(R"({"creditado":true,"centavos":)") +
                                                         cents + "}"));
        restart();
        // The first round starts with no saved session and has to sign in; later rounds can
        // connect from the session the first one left.
        if (controller->state().mode != AccountMode::cloud)
            signIn();
        // Waiting for the mark shows that the answer was handled. Without it, a missing bonus
        // could just mean that the claim was still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(!preferences.values.isEmpty(), 5000);
        ASSERT_TRUE(settled());
        EXPECT_EQ(controller->state().welcomeBonusCents, std::nullopt);
    }
}

// One controller goes through four failed sign-ins in a row. Each setting that outlasts its
// attempt is undone, so that it does not decide the next result.
TEST_F(CloudAccountTest, SignInEndings)
{
    fake.refuseNextSignIn();
    signIn();
    EXPECT_EQ(controller->state().error, ConnectError::cancelled);

    fake.setSessionWithoutUser(true);
    signIn();
    EXPECT_EQ(controller->state().error, ConnectError::unknown);
    fake.setSessionWithoutUser(false);

    browser.shared().refuses = true;
    signIn();
    EXPECT_EQ(controller->state().error, ConnectError::network);
    browser.shared().refuses = false;

    browser.shared().walksAway = true;
    // signIn() would wait for an ending that does not come by itself, so the task is kept and
    // cancelled from outside. The connecting status is already set when the call returns.
    auto waiting = controller->signInWithGoogle("falhou", "ok");
    EXPECT_EQ(controller->state().status, AccountStatus::connecting);
    controller->cancelConnect();
    // The cancelled task still has to be run to its end before the state is checked. Tasks can be
    // moved but not copied.
    waitForTask(std::move(waiting));
    EXPECT_EQ(controller->state().status, AccountStatus::disconnected);
    EXPECT_EQ(controller->state().error, ConnectError::cancelled);
    // None of the endings above may leave a session behind, or the next start would try to connect
    // with it.
    EXPECT_FALSE(store.entries.contains("supabase_session"));
}

// A session the backend no longer refreshes ends in the login page's state; one whose
// profile is gone too. A balance that is not a number changes nothing.
TEST_F(CloudAccountTest, DeadSessionsAndProfilesDisconnect)
{
    signIn();
    const QString id = fake.userId("ana@example.com");
    // The bonus claim runs beside the connection; its own balance read must be over before the
    // profile changes under it.
    QTRY_COMPARE_WITH_TIMEOUT(controller->state().welcomeBonusCents, std::optional<int>(500), 5000);
    ASSERT_TRUE(settled());
    // The balance becomes a word instead of a number. The read fails quietly: the account stays
    // connected and keeps the balance it had.
    fake.setProfileBalance(id, "muito");
    waitForTask(controller->refreshBalance());
    EXPECT_EQ(controller->state().status, AccountStatus::connected);
    EXPECT_TRUE(controller->state().balance);

    // A missing profile is treated unlike an unreadable balance: it ends the connection and
    // reports the key as invalid.
    fake.removeProfile(id);
    waitForTask(controller->refreshBalance());
    EXPECT_EQ(controller->state().status, AccountStatus::disconnected);
    EXPECT_EQ(controller->state().error, ConnectError::invalidKey);

    fake.addUser("bia@example.com", 300);
    fake.setSignInUser("bia@example.com");
    signIn();
    EXPECT_EQ(remaining(), 3.0);
    // The new user's claim has to be over before the session is revoked, or it would run into the
    // dead session by itself.
    QTRY_VERIFY_WITH_TIMEOUT(preferences.values.contains(
                                 AiAccountController::bonusPreference(fake.userId("bia@example.com"))),
                             5000);
    fake.revokeSessions(fake.userId("bia@example.com"));
    // Revoking alone may go unnoticed while the current token is still accepted. Two hours later
    // the client has to refresh it, and that refresh is refused.
    fake.advance(2h);
    waitForTask(controller->refreshBalance());
    EXPECT_EQ(controller->state().status, AccountStatus::disconnected);
    EXPECT_FALSE(store.entries.contains("supabase_session"));
}

TEST_F(CloudAccountTest, AnOutdatedVersionStartsTheUpdateCheck)
{
    signIn();
    // Set above the 1.4.0 that the fixture sends, and after the sign-in, so the chat is the
    // request that gets turned away.
    fake.setMinimumVersion("2.0.0");
    ChatRequest request;
    request.model = QStringLiteral("m");
    request.messages = {ChatMessage::user("oi")};
    ChatStreamReader reader(controller->state().provider->chat(request));
    const auto read = [&]() -> QCoro::Task<> {
        // The events do not matter here. Reading on is what brings the error out of the stream.
        while (co_await reader.next()) {
        }
    };
    try {
        waitForTask(read());
        FAIL() << "426 must fail the chat";
    } catch (const AiHttpException& error) {
        EXPECT_EQ(error.statusCode(), 426);
    }
    // The callback may come after the error has reached the reader, hence the wait. One refused
    // chat starts one check.
    QTRY_COMPARE_WITH_TIMEOUT(upgradeChecks, 1, 5000);
}

TEST_F(CloudAccountTest, DeletionThatFailsLeavesTheAccountSignedIn)
{
    signIn();
    const QString id = fake.userId("ana@example.com");
    fake.failNextDeletion();
    EXPECT_FALSE(waitForTask(controller->deleteAccount()));
    // A failed deletion changes neither side: the application stays signed in and the backend
    // keeps the user.
    EXPECT_EQ(controller->state().mode, AccountMode::cloud);
    EXPECT_TRUE(fake.hasUser(id));

    EXPECT_TRUE(waitForTask(controller->deleteAccount()));
    EXPECT_EQ(controller->state().status, AccountStatus::disconnected);
    EXPECT_FALSE(fake.hasUser(id));
    EXPECT_FALSE(store.entries.contains("supabase_session"));
    // With no account left to delete, the call reports false instead of claiming success again.
    EXPECT_FALSE(waitForTask(controller->deleteAccount())) << "no cloud account any more";
}

// Adds a purchase flow on top of the signed-in account, with the pages it opens recorded in a
// list.
class CreditPurchaseTest : public CloudAccountTest
{
protected:
    std::unique_ptr<CreditPurchase> purchase()
    {
        CreditPurchase::Environment environment;
        // A plain pointer to the current client. A flow must therefore not outlive a restart(),
        // which replaces that client.
        environment.client = client.get();
        environment.openBrowser = [this](const QUrl& page) {
            // The page is recorded before the answer is given, so a refused page is in the list as
            // well.
            pages << page;
            return !browser.shared().refuses;
        };
        // Goes through the controller, so a paid pack shows up in the same state that remaining()
        // reads.
        environment.refreshBalance = [this] { return controller->refreshBalance(); };
        environment.now = [this] { return fake.now(); };
        environment.pollInterval = 5ms;
        return std::make_unique<CreditPurchase>(environment);
    }

    bool endsIn(CreditPurchase& flow, PurchasePhase phase)
    {
        return Testing::waitUntil([&] { return flow.phase() == phase; }, 10000);
    }

    QList<QUrl> pages;
};

TEST_F(CreditPurchaseTest, PacksAndWhatTheyPayFor)
{
    QStringList ids;
    // The star folds the highlight into the id, so one comparison checks the order of the packs
    // and which one stands out.
    for (const CreditPack& pack : creditPacks())
        ids << pack.id + (pack.highlighted ? "*" : "");
    EXPECT_EQ(ids, (QStringList{"p20", "p50*", "p100"}));
    // The counts tell what each use costs: 50 over 1000 is 0.05 for a tweak, 50 over 125 is 0.40
    // for a landing page, and 50 over 25 is 2.00 for a portfolio. Six systems mean at most about
    // 8.33 each.
    const PackUses uses = packUses(50);
    EXPECT_EQ(uses.tweaks, 1000);
    EXPECT_EQ(uses.landingPages, 125);
    EXPECT_EQ(uses.portfolios, 25);
    EXPECT_EQ(uses.systems, 6);
}

TEST_F(CreditPurchaseTest, APackPaidOnTheThirdPollRefreshesTheBalance)
{
    signIn();
    // The fake numbers its payments from pay_1, so the script can be set before the purchase
    // creates the payment.
    fake.payOnPoll("pay_1", 3);
    const auto flow = purchase();
    waitForTask(flow->buy("p50"));
    // buy() ends once the payment page has been opened. The polling goes on after it, so the final
    // phase has to be waited for.
    EXPECT_EQ(flow->phase(), PurchasePhase::waiting);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.front().scheme(), "https");
    ASSERT_TRUE(endsIn(*flow, PurchasePhase::paid));
    EXPECT_GE(fake.statusPolls("pay_1"), 3) << "ticks do not wait for one another";
    // The pack's 50 joins the 5.00 of the welcome bonus. It is read without a wait, so the balance
    // must be up to date by the time the phase turns to paid.
    EXPECT_EQ(remaining(), 55.0);
}

TEST_F(CreditPurchaseTest, EndingsOfAPurchase)
{
    signIn();
    // Each script runs just before buy() and gets the id that the payment will have if the backend
    // creates one.
    const struct
    {
        const char* label;
        std::function<void(const QString& payment)> script;
        PurchasePhase end;
    } cases[] = {
        {"expired", [this](const QString& p) { fake.payOnPoll(p, 2, "expirado"); }, PurchasePhase::failed},
        {"failed", [this](const QString& p) { fake.payOnPoll(p, 1, "falhou"); }, PurchasePhase::failed},
        {"no answer for 65 minutes",
         [this](const QString& p) {
             fake.payOnPoll(p, 2, "em análise");
             // Moves the clock once the flow is already waiting, since the 65 minutes count from
             // its start. The jump of 66 minutes passes that limit after a tenth of a second of
             // real time.
             QTimer::singleShot(100, [this] { fake.advance(66min); });
         },
         PurchasePhase::failed},
        {"checkout refused",
         [this](const QString&) {
             fake.server().enqueue("POST", "/functions/v1/checkout-criar", FakeReply::status(502, "<html/>", "text/html"));
         },
         PurchasePhase::error},
        {"checkout without a page",
         [this](const QString&) {
             // The checkout answers with success, but its address is not a web page, so this
             // counts as an error as well.
             fake.server().enqueue("POST", "/functions/v1/checkout-criar", FakeReply::status(200, R"({"id":"x","url":"file:///etc/passwd"})"));
         },
         PurchasePhase::error},
        {"no browser", [this](const QString&) { browser.shared().refuses = true; }, PurchasePhase::error},
    };
    int next = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        browser.shared().refuses = false;
        const QString payment = QStringLiteral("pay_%1").arg(next);
        c.script(payment);
        const auto flow = purchase();
        waitForTask(flow->buy("p20"));
        EXPECT_TRUE(endsIn(*flow, c.end));
        // A number is used up only when the backend really created the payment. The first three
        // cases take pay_1 to pay_3. The refused checkout creates none, so pay_4 is still the next
        // id for the case after it.
        if (fake.payment(payment))
            ++next;
    }

    // Closing the dialog stops every status read.
    const QString payment = QStringLiteral("pay_%1").arg(next);
    const auto flow = purchase();
    waitForTask(flow->buy("p20"));
    QTRY_VERIFY_WITH_TIMEOUT(fake.statusPolls(payment) >= 1, 5000);
    flow->stop();
    const int polls = fake.statusPolls(payment);
    // With a poll every 5 ms, this pause has room for about ten more, so an unchanged count means
    // that the polling has ended.
    QTest::qWait(50);
    EXPECT_EQ(fake.statusPolls(payment), polls);
    EXPECT_EQ(flow->phase(), PurchasePhase::waiting);
}

} // namespace
} // namespace Tavrin::Cloud
