#include "features/update/update_controller.h"

#include "core/wait_for.h"
#include "features/update/update_test_support.h"
#include "support/fake_openrouter.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace Tavrin::Update {
namespace {

using Testing::FakeOpenRouter;
using Testing::FakeReply;

bool settle(const std::function<bool()>& done, int timeoutMs = 10'000)
{
    return Testing::waitUntil(done, timeoutMs);
}

class UpdateControllerTest : public testing::Test
{
protected:
    UpdateControllerTest()
    {
        AppUpdater::Options options;
        options.downloadDirectory = folder.filePath("TavrinCode");
        options.publicKey = signer.publicKey();
        options.downloadSilenceMs = 500;
        options.launcher = [this](const QString&, const QStringList& arguments) {
            events.append(QStringLiteral("launch %1").arg(arguments.size()));
            return true;
        };
        updater = std::make_unique<AppUpdater>(std::move(options));
    }

    // A signed release 2.0.0 of `installer`, its manifest published.
    void publish(const QByteArray& installer = QByteArray(40'000, 'i'), const QString& notes = {})
    {
        const QString digest = sha256Of(installer);
        server.enqueue(
            "GET", manifestPath,
            FakeReply::status(200, manifestJson("2.0.0", AppUpdater::installerFileName("2.0.0"),
                                                digest, signer.sign("2.0.0", digest), notes)));
    }
    void serve(const FakeReply& reply) { server.enqueue("GET", installerPath, reply); }
    static FakeReply inThreeParts(const QByteArray& installer)
    {
        const qsizetype third = installer.size() / 3;
        return FakeReply::status(200, installer.left(third), "application/octet-stream")
            .pause(50)
            .send(installer.mid(third, third))
            .pause(50)
            .send(installer.mid(2 * third));
    }

    // Starts the controller the way the window does, and records every state it goes through.
    void start(bool withManifest = true)
    {
        std::optional<QUrl> manifest;
        if (withManifest)
            manifest = QUrl(server.baseUrl() + manifestPath);
        controller = std::make_unique<UpdateController>(*updater, manifest, "1.0.0");
        QObject::connect(controller.get(), &UpdateController::changed, controller.get(),
                         [this] { states.append(controller->state()); });
        controller->setBeforeInstall([this]() -> QCoro::Task<> {
            events.append(QStringLiteral("before"));
            if (refuseBeforeInstall)
                throw UpdateException(QStringLiteral("alterações não salvas"));
            co_return;
        });
        controller->setCloseApp([this]() -> QCoro::Task<> {
            events.append(QStringLiteral("close"));
            co_return;
        });
    }
    // Started with nothing published: the start-up check has found nothing.
    void startUpToDate()
    {
        start();
        ASSERT_TRUE(settle([this] { return manifestRequests() == 1 && !controller->checking(); }));
    }
    int manifestRequests() const
    {
        int count = 0;
        for (const Testing::RecordedRequest& request : server.requests())
            count += request.path.startsWith(manifestPath);
        return count;
    }
    UpdateStatus status() const { return controller->state().status; }

    FakeOpenRouter server;
    QTemporaryDir folder;
    ReleaseSigner signer;
    std::unique_ptr<AppUpdater> updater;
    std::unique_ptr<UpdateController> controller;
    QList<UpdateState> states;
    QStringList events;
    bool refuseBeforeInstall = false;
};

TEST_F(UpdateControllerTest, ANewerVersionAtStartUpIsInstalledAtOnce)
{
    const QByteArray installer(90'000, 'n');
    publish(installer);
    serve(inThreeParts(installer));
    start();
    ASSERT_TRUE(settle([this] { return events.contains("close"); }));
    EXPECT_EQ(events, QStringList({"before", "launch 4", "close"}));
    EXPECT_EQ(status(), UpdateStatus::installing);

    ASSERT_GE(states.size(), 3);
    EXPECT_EQ(states.constFirst().status, UpdateStatus::downloading);
    EXPECT_FALSE(states.constFirst().progress);
    std::optional<double> last;
    for (const UpdateState& state : std::as_const(states)) {
        EXPECT_TRUE(state.atStartup);
        ASSERT_TRUE(state.release);
        EXPECT_EQ(state.release->version, "2.0.0");
        if (state.status == UpdateStatus::downloading && state.progress) {
            if (last) {
                EXPECT_GT(*state.progress, *last);
            }
            last = state.progress;
        }
    }
    EXPECT_EQ(last, 1.0);
    EXPECT_EQ(states.constLast().status, UpdateStatus::installing);
    EXPECT_FALSE(states.constLast().progress);
}

TEST_F(UpdateControllerTest, AFailureAtStartUpCanOnlyBeRetried)
{
    const QByteArray installer(30'000, 'f');
    publish(installer);
    serve(FakeReply::status(200, installer.left(10'000)).drop().send(installer.mid(10'000)));
    start();
    ASSERT_TRUE(settle([this] { return status() == UpdateStatus::failed; }));
    EXPECT_TRUE(controller->state().atStartup);
    EXPECT_TRUE(controller->state().error->startsWith("falha no download: "));
    EXPECT_TRUE(events.isEmpty());

    controller->later();
    EXPECT_EQ(status(), UpdateStatus::failed) << "a start-up install cannot be put off";
    // The periodic check stays away while the failure shows.
    const int asked = manifestRequests();
    waitForTask(controller->check());
    EXPECT_EQ(manifestRequests(), asked);

    serve(FakeReply::status(200, installer));
    waitForTask(controller->install());
    EXPECT_EQ(events, QStringList({"before", "launch 4", "close"}));
}

TEST_F(UpdateControllerTest, AReleaseFoundLaterWaitsInTheBanner)
{
    startUpToDate();
    EXPECT_EQ(status(), UpdateStatus::upToDate);
    publish(QByteArray(1000, 'b'), "Novidades");
    waitForTask(controller->check());
    ASSERT_EQ(status(), UpdateStatus::available);
    EXPECT_FALSE(controller->state().atStartup);
    EXPECT_EQ(controller->state().release->notes, "Novidades");
    EXPECT_TRUE(events.isEmpty()) << "nothing is installed without the user";

    controller->dismiss();
    EXPECT_EQ(controller->state(), UpdateState());
    publish(QByteArray(1000, 'b'));
    waitForTask(controller->check());
    ASSERT_EQ(status(), UpdateStatus::available);

    // "Atualizar agora", a failure, "Agora não": back to the banner.
    serve(FakeReply::status(404, "{}"));
    waitForTask(controller->install());
    ASSERT_EQ(status(), UpdateStatus::failed);
    EXPECT_EQ(controller->state().error, "download HTTP 404");
    EXPECT_FALSE(controller->state().atStartup);
    controller->later();
    EXPECT_EQ(status(), UpdateStatus::available);
    EXPECT_EQ(controller->state().release->version, "2.0.0");
    controller->dismiss();
    controller->later();
    EXPECT_EQ(status(), UpdateStatus::upToDate) << "nothing to put off";
}

TEST_F(UpdateControllerTest, ChecksAgainEveryThirtyMinutes)
{
    startUpToDate();
    auto* timer = controller->findChild<QTimer*>("updateCheckTimer");
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 30 * 60 * 1000);
    publish(QByteArray(1000, 't'));
    timer->setInterval(20);
    ASSERT_TRUE(settle([this] { return status() == UpdateStatus::available; }));
    EXPECT_FALSE(controller->state().atStartup);
}

TEST_F(UpdateControllerTest, WithoutAManifestNothingIsChecked)
{
    start(false);
    QTest::qWait(50);
    waitForTask(controller->check(true));
    EXPECT_TRUE(server.requests().isEmpty());
    auto* timer = controller->findChild<QTimer*>("updateCheckTimer");
    EXPECT_TRUE(!timer || !timer->isActive());
}

TEST_F(UpdateControllerTest, AnInstallStoppedBeforeTheInstallerStartsIsAFailure)
{
    startUpToDate();
    publish(QByteArray(1000, 'r'));
    waitForTask(controller->check());
    refuseBeforeInstall = true;
    serve(FakeReply::status(200, QByteArray(1000, 'r')));
    waitForTask(controller->install());
    EXPECT_EQ(status(), UpdateStatus::failed);
    EXPECT_EQ(controller->state().error, "alterações não salvas");
    EXPECT_EQ(events, QStringList({"before"}));
}

TEST_F(UpdateControllerTest, AControllerGoneDuringTheDownloadStartsNothing)
{
    const QByteArray installer(30'000, 'g');
    publish(installer);
    serve(FakeReply::status(200, installer.left(100)).pause(300).send(installer.mid(100)));
    start();
    ASSERT_TRUE(settle([this] { return status() == UpdateStatus::downloading; }));
    controller.reset();
    QTest::qWait(600);
    EXPECT_TRUE(events.isEmpty());
}

} // namespace
} // namespace Tavrin::Update
