// The real program started as it ships: built with the cloud compiled in (as a deployment
// builds it, here for the fake cloud on 127.0.0.1), built without it, with the cloud given by
// the environment instead, with a folder argument, with and without a stored session. Each
// case reads which screen shows from the program's own report and drives the window with keys.

#include "core/money.h"
#include "features/ai/ai_account_controller.h"
#include "features/cloud/cloud_client.h"
#include "features/cloud/cloud_session.h"
#include "features/update/update_test_support.h"
#include "support/app_process.h"
#include "support/fake_cloud.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

using Testing::AppProcess;
using Testing::FakeCloud;

// The promise to the user: the sign-in button within 2 s of the start.
constexpr int buttonWithinMs = 2000;
// Bounds against hangs, not speed goals.
constexpr int patienceMs = 30'000;

const QString cloudUrl = QStringLiteral("http://127.0.0.1:%1").arg(TAVRIN_E2E_CLOUD_PORT);
const QString cloudKey = QStringLiteral(TAVRIN_E2E_CLOUD_KEY);
const QString sessionEntry = QString::fromLatin1(Cloud::CloudClient::sessionEntry);

QByteArray keystore(const QStringList& arguments)
{
    QProcess tool;
    tool.start(TAVRIN_KEYSTORE_TOOL, arguments);
    if (!tool.waitForFinished(patienceMs) || tool.exitCode() != 0)
        return "failed: " + tool.readAllStandardError();
    return tool.readAllStandardOutput().trimmed();
}

// The line the program reports for the balance its top bar shows.
QByteArray balanceLine(qint64 cents)
{
    return "saldo: Saldo " + formatMoney(QStringLiteral("BRL"), cents / 100.0).toUtf8();
}

// How the program learns where the cloud is.
enum class CloudSetting { compiledIn, environment, none };

struct Build
{
    const char* name;
    CloudSetting cloud;
};

const Build withCloud[] = {{"cloud compiled in", CloudSetting::compiledIn},
                           {"cloud from the environment", CloudSetting::environment}};

class StartEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each case starts with nothing stored.
        keystore({"remove", sessionEntry});
        keystore({"delete"});
        cloud.setNow(QDateTime::currentDateTimeUtc());
        anaId = cloud.addUser(QStringLiteral("ana@example.com"), 1234);
        cloud.setSignInUser(QStringLiteral("bia@example.com"));
    }

    std::unique_ptr<AppProcess> program(CloudSetting setting)
    {
        auto app = std::make_unique<AppProcess>(
            setting == CloudSetting::compiledIn ? TAVRIN_CODE_CLOUD_BINARY : TAVRIN_CODE_BINARY,
            TAVRIN_STAND_IN_BROWSER);
        if (setting == CloudSetting::environment) {
            app->environment().insert("TAVRIN_CLOUD_URL", cloudUrl);
            app->environment().insert("TAVRIN_CLOUD_KEY", cloudKey);
        }
        return app;
    }

    // A session stored as the program stores it after a sign-in, with `change` applied to
    // its text.
    void storeSession(const std::function<void(nlohmann::json&)>& change = {})
    {
        const Cloud::CloudSession session =
            Cloud::CloudSession::fromTokenAnswer(cloud.issueSession(anaId), cloud.now());
        nlohmann::json text = nlohmann::json::parse(session.toText().toStdString());
        text["project_url"] = cloudUrl.toStdString();
        if (change)
            change(text);
        ASSERT_EQ(keystore({"put", sessionEntry, QString::fromStdString(text.dump())}), "");
    }

    // Presses the focused "Continuar com Google" and lets the stand-in browser finish the
    // sign-in at the fake cloud.
    void signIn(AppProcess& app)
    {
        ASSERT_TRUE(app.sendKeys({"space"})) << app.log().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&app] { return !app.browserAddresses().isEmpty(); },
                                    patienceMs))
            << app.log().toStdString();
        EXPECT_TRUE(app.browserAddresses().first().startsWith(cloudUrl + "/auth/v1/authorize?"));
    }

    FakeCloud cloud{TAVRIN_E2E_CLOUD_PORT, cloudKey};
    QString anaId;
};

TEST_F(StartEndToEnd, NothingStoredOffersGoogleThenOneSignInReachesTheWelcomePage)
{
    for (const Build& build : withCloud) {
        SCOPED_TRACE(build.name);
        const int claimsBefore = cloud.bonusClaims();
        keystore({"remove", sessionEntry});
        auto app = program(build.cloud);
        ASSERT_TRUE(app->start());
        const std::optional<qint64> login = app->waitForLine("tela: login", patienceMs);
        ASSERT_TRUE(login) << app->log().toStdString();
        EXPECT_LT(*login, buttonWithinMs);
        std::printf("[ %s ] start to \"Continuar com Google\": %lld ms\n", build.name,
                    static_cast<long long>(*login));

        signIn(*app);
        ASSERT_TRUE(app->waitForLine("tela: welcome", patienceMs)) << app->log().toStdString();
        // The welcome credit of R$ 5,00 on an empty account, asked for once.
        EXPECT_TRUE(app->waitForLine(balanceLine(500), patienceMs))
            << app->lines().join('|').toStdString() << app->log().toStdString();
        QTest::qWait(1500);
        EXPECT_EQ(cloud.bonusClaims() - claimsBefore, 1);
        EXPECT_EQ(app->screens(), (QList<QByteArray>{"login", "welcome"}));
        EXPECT_EQ(keystore({"get", sessionEntry}), "present");
        EXPECT_EQ(keystore({"get", "supabase_pkce_supabase.auth.token-code-verifier"}), "absent");
        EXPECT_TRUE(app->stop());
    }
}

TEST_F(StartEndToEnd, AStoredSessionOpensTheWelcomePageWithoutTheLoginPage)
{
    for (const Build& build : withCloud) {
        SCOPED_TRACE(build.name);
        storeSession();
        const QByteArray balance = balanceLine(*cloud.balanceCents(anaId));
        const int claimsBefore = cloud.bonusClaims();
        auto app = program(build.cloud);
        ASSERT_TRUE(app->start());
        ASSERT_TRUE(app->waitForLine("tela: welcome", patienceMs)) << app->log().toStdString();
        EXPECT_TRUE(app->waitForLine(balance, patienceMs))
            << app->lines().join('|').toStdString() << app->log().toStdString();
        EXPECT_EQ(app->screens(), QList<QByteArray>{"welcome"});
        // Connected once, so the bonus is asked for once (this start's settings are new).
        EXPECT_TRUE(QTest::qWaitFor(
            [this, claimsBefore] { return cloud.bonusClaims() > claimsBefore; }, patienceMs));
        QTest::qWait(1000);
        EXPECT_EQ(cloud.bonusClaims() - claimsBefore, 1);
        EXPECT_TRUE(app->stop());
    }
}

TEST_F(StartEndToEnd, AFolderArgumentOpensItsWorkspaceOrTheLoginPageFirst)
{
    struct Case
    {
        const char* name;
        CloudSetting cloud;
        bool storedSession;
        QList<QByteArray> screens;
    } const cases[] = {
        {"no cloud", CloudSetting::none, false, {"workspace"}},
        {"cloud, signed in", CloudSetting::compiledIn, true, {"workspace"}},
        {"cloud, nobody signed in", CloudSetting::compiledIn, false, {"login", "workspace"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keystore({"remove", sessionEntry});
        if (c.storedSession)
            storeSession();
        auto app = program(c.cloud);
        const QString project = app->folder("projeto");
        ASSERT_TRUE(app->start({project}));
        const QByteArray first = "tela: " + c.screens.first();
        ASSERT_TRUE(app->waitForLine(first, patienceMs)) << app->log().toStdString();
        if (c.screens.size() > 1) {
            signIn(*app);
            ASSERT_TRUE(app->waitForLine("tela: workspace", patienceMs))
                << app->log().toStdString();
        }
        EXPECT_EQ(app->screens(), c.screens);
        EXPECT_TRUE(app->stop());
    }
}

TEST_F(StartEndToEnd, WithoutTheCloudTheWelcomePageShowsAtOnce)
{
    auto app = program(CloudSetting::none);
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForLine("tela: welcome", patienceMs)) << app->log().toStdString();
    ASSERT_TRUE(app->waitForLine("first-frame", patienceMs));
    EXPECT_EQ(app->screens(), QList<QByteArray>{"welcome"});
    EXPECT_TRUE(cloud.server().requests().isEmpty());
    EXPECT_TRUE(app->stop());
}

TEST_F(StartEndToEnd, AnUpdateFoundAtStartUpCoversTheScreen)
{
    // A newer release whose installer does not match its digest: it is never run, and the
    // update page stays over the screen with its failure.
    cloud.setManifest(Update::manifestJson("99.0.0", "TavrinCode-Setup-2.0.0.exe",
                                           Update::sha256Of("o instalador verdadeiro")));
    cloud.server().enqueue("GET", Update::installerPath,
                           Testing::FakeReply::status(200, "outro arquivo", "application/octet-stream"));
    storeSession();
    auto app = program(CloudSetting::compiledIn);
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForLine("tela: update", patienceMs)) << app->log().toStdString();
    EXPECT_FALSE(app->screens().contains("login"));
    EXPECT_TRUE(app->stop());
}

TEST_F(StartEndToEnd, AnUnusableStoredSessionIsRemovedAndTheLoginPageShows)
{
    struct Case
    {
        const char* name;
        const char* corruptText; // stored as it is, when given
        std::function<void(nlohmann::json&)> change;
    } const cases[] = {
        {"corrupt", "{\"access_token\": 12", {}},
        {"expired, refresh refused", nullptr,
         [](nlohmann::json& text) {
             text["expires_at"] = QDateTime::currentSecsSinceEpoch() - 3600;
             text["refresh_token"] = "rt-unknown";
         }},
        {"another project", nullptr,
         [](nlohmann::json& text) { text["project_url"] = "https://outro-projeto.supabase.co"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.corruptText)
            ASSERT_EQ(keystore({"put", sessionEntry, c.corruptText}), "");
        else
            storeSession(c.change);
        ASSERT_EQ(keystore({"get", sessionEntry}), "present");
        auto app = program(CloudSetting::compiledIn);
        ASSERT_TRUE(app->start());
        const std::optional<qint64> login = app->waitForLine("tela: login", patienceMs);
        ASSERT_TRUE(login) << app->log().toStdString();
        EXPECT_LT(*login, buttonWithinMs);
        EXPECT_EQ(app->screens(), QList<QByteArray>{"login"});
        EXPECT_EQ(keystore({"get", sessionEntry}), "absent");
        EXPECT_TRUE(app->stop());
    }
}

TEST_F(StartEndToEnd, ABackendThatNeverAnswersHoldsNoScreen)
{
    // Takes the connection and says nothing, as a backend behind a dead proxy.
    QTcpServer silent;
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&silent, &held] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held.append(socket);
    });
    const quint16 port = silent.listen(QHostAddress::LocalHost) ? silent.serverPort() : 0;
    ASSERT_NE(port, 0);
    struct Case
    {
        const char* name;
        bool expiredSession;
        QByteArray screen;
        int withinMs;
    } const cases[] = {
        {"nothing stored", false, "login", buttonWithinMs},
        // The stored session stands; its refresh is waited for a few seconds at most.
        {"expired session", true, "welcome",
         int(Ai::AiAccountController::restoreRefreshLimit.count()) + buttonWithinMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keystore({"remove", sessionEntry});
        if (c.expiredSession) {
            storeSession([port](nlohmann::json& text) {
                text["expires_at"] = QDateTime::currentSecsSinceEpoch() - 60;
                text["project_url"] = QStringLiteral("http://127.0.0.1:%1").arg(port).toStdString();
            });
        }
        auto app = program(CloudSetting::environment);
        app->environment().insert("TAVRIN_CLOUD_URL", QStringLiteral("http://127.0.0.1:%1").arg(port));
        ASSERT_TRUE(app->start());
        const std::optional<qint64> shown = app->waitForLine("tela: " + c.screen, patienceMs);
        ASSERT_TRUE(shown) << app->log().toStdString();
        EXPECT_LT(*shown, c.withinMs);
        EXPECT_TRUE(app->stop());
    }
}

} // namespace
} // namespace Tavrin
