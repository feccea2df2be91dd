#pragma once

// The real window over a container whose cloud storage (the fake backend) publishes releases,
// signed with the test's own key, and whose OpenRouter account (the fake) keeps the agent busy
// when asked. The installer is never started: the launcher records its calls.

#include "container.h"
#include "features/agent/chat_controller.h"
#include "features/update/update_controller.h"
#include "features/update/update_test_support.h"
#include "features/window/ui/app_window.h"
#include "features/window/ui/tavrin_app.h"
#include "features/workspace/workspace_controller.h"
#include "support/fake_cloud.h"
#include "support/fake_openrouter.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"
#include "support/shell_harness.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace Tavrin::Update {

struct UpdateScreen
{
    Testing::FakeCloud cloud;
    Testing::FakeOpenRouter openRouter;
    ReleaseSigner signer;
    std::shared_ptr<LaunchLog> launches = std::make_shared<LaunchLog>();
    QTemporaryDir home;
    QString project;
    std::unique_ptr<Container> container;
    std::unique_ptr<Window::AppWindow> window;

    UpdateScreen()
    {
        project = home.filePath(QStringLiteral("loja-da-ana"));
        QDir().mkpath(project);
        openRouter.enqueue("GET", "/api/v1/key",
                           Testing::FakeReply::status(
                               200, R"({"data":{"limit":20,"usage":4.5,"limit_remaining":15.5}})"));
    }

    ~UpdateScreen()
    {
        window.reset();
        Testing::settle();
    }

    // A signed release 2.0.0 whose installer is `installer`, answered by `reply` (the whole
    // installer at once when not given).
    void publish(const QByteArray& installer, const QString& notes = {},
                 std::optional<Testing::FakeReply> reply = std::nullopt)
    {
        const QString digest = sha256Of(installer);
        cloud.setManifest(manifestJson("2.0.0", AppUpdater::installerFileName("2.0.0"), digest,
                                       signer.sign("2.0.0", digest), notes));
        cloud.server().enqueue(
            "GET", installerPath,
            reply.value_or(Testing::FakeReply::status(200, installer, "application/octet-stream")));
    }

    void open()
    {
        ContainerOverrides overrides;
        overrides.preferences = std::make_unique<Testing::InMemoryPreferences>();
        auto secrets = std::make_unique<Testing::InMemorySecureStore>();
        secrets->entries.insert(QStringLiteral("openrouter_api_key"),
                                QStringLiteral("sk-or-v1-test"));
        overrides.secureStore = std::move(secrets);
        overrides.appDataDirectory = [this] {
            return home.filePath(QStringLiteral("data"));
        };
        overrides.documentsDirectory = [this] {
            return home.path();
        };
        overrides.openRouterHost = openRouter.baseUrl();
        overrides.appVersion = QStringLiteral("1.4.0");
        overrides.cloudUrl = cloud.baseUrl();
        overrides.cloudKey = cloud.publishableKey();
        overrides.cloudClock = [this] {
            return cloud.now();
        };
        overrides.updatePublicKey = QString::fromLatin1(signer.publicKey().toHex());
        overrides.updateDirectory = home.filePath(QStringLiteral("updates"));
        overrides.installerLauncher = recordingLauncher(launches);
        container = std::make_unique<Container>(std::move(overrides));
        window = std::make_unique<Window::AppWindow>(*container);
        window->resize(1280, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        Testing::settle();
    }

    // Opened with nothing published, once the start-up check has found nothing.
    void openUpToDate()
    {
        open();
        waitUntil([this] { return !cloud.server().requests().isEmpty() && !updates().checking(); });
    }

    // Keeps the agent thinking: the model's answer starts and then stalls.
    void keepAgentBusy()
    {
        container->workspaceProvider().open(project);
        openRouter.enqueue("POST", "/api/v1/chat/completions",
                           Testing::FakeReply::stream().pause(60'000));
        [](Agent::ChatController& chat) -> QCoro::Task<> {
            try {
                co_await chat.send(QStringLiteral("crie uma página"));
            } catch (...) {
            }
        }(container->chatProvider());
    }

    static bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000)
    {
        return Testing::waitUntil(done, milliseconds);
    }

    UpdateController& updates() { return container->updateProvider(); }
    template<typename T = QWidget> T* in(const char* name) const
    {
        return Testing::findIn<T>(window.get(), name);
    }
    QString text(const char* name) const
    {
        QWidget* label = in(name);
        return label ? label->accessibleName() : QString();
    }
    bool shows(const char* name) const
    {
        QWidget* widget = in(name);
        return widget && widget->isVisible();
    }
};

} // namespace Tavrin::Update
