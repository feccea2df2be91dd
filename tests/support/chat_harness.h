#pragma once

// A window-less container connected to the fake OpenRouter with a stored key, a project folder
// and its own application-data folder: for the chat's widget tests and screenshots.

#include "container.h"
#include "features/agent/chat_controller.h"
#include "support/fake_browser.h"
#include "support/fake_openrouter.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace Tavrin::Testing {

struct ChatHarness
{
    static constexpr const char* completions = "/api/v1/chat/completions";

    FakeOpenRouter server;
    FakeBrowser browser;
    QTemporaryDir home;
    QString project;
    QString appData;
    InMemorySecureStore* store = nullptr; // owned by the container
    std::unique_ptr<Container> container;

    explicit ChatHarness(bool withKey = true)
    {
        project = home.filePath(QStringLiteral("loja-da-ana"));
        appData = home.filePath(QStringLiteral("data"));
        QDir().mkpath(project);
        server.enqueue(
            "GET", "/api/v1/key",
            FakeReply::status(200, R"({"data":{"limit":20,"usage":4.5,"limit_remaining":15.5}})"));
        ContainerOverrides overrides;
        overrides.preferences = std::make_unique<InMemoryPreferences>();
        auto secrets = std::make_unique<InMemorySecureStore>();
        if (withKey)
            secrets->entries.insert(QStringLiteral("openrouter_api_key"),
                                    QStringLiteral("sk-or-v1-test"));
        store = secrets.get();
        overrides.secureStore = std::move(secrets);
        overrides.appDataDirectory = [this] {
            return appData;
        };
        overrides.documentsDirectory = [this] {
            return home.path();
        };
        overrides.openRouterHost = server.baseUrl();
        overrides.openExternalUrl = browser.opener();
        overrides.appVersion = QStringLiteral("1.3.0");
        container = std::make_unique<Container>(std::move(overrides));
    }

    Agent::ChatController& chat() { return container->chatProvider(); }

    // The triage's answer, then one streamed turn.
    void queueTurn(const QByteArray& body)
    {
        server.enqueue(
            "POST", completions,
            FakeReply::stream().send(sse::answer({QStringLiteral("{\"nivel\":\"medio\"}")})));
        server.enqueue("POST", completions, FakeReply::stream().send(body));
    }
    // Later turns of the same prompt (no triage).
    void queueNext(const QByteArray& body)
    {
        server.enqueue("POST", completions, FakeReply::stream().send(body));
    }

    static QByteArray editTurn(const QString& arguments, const QString& name = "edit_file")
    {
        return sse::toolCallStart(0, QStringLiteral("call_1"), name, arguments) +
               sse::usage(100, 20, 0.002) + sse::done();
    }

    // Runs the event loop until the condition holds or about five seconds have passed.
    static bool waitUntil(const std::function<bool()>& condition, int ms = 5000)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            if (condition())
                return true;
            QTest::qWait(10);
        }
        return condition();
    }
};

} // namespace Tavrin::Testing
