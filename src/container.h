#pragma once

// The process-wide container: creates each controller the first time it is read and keeps it
// for the life of the process. Accessors keep the entry names the rest of the code knows them
// by. Start-up passes the platform's stores and folders; tests pass fakes.

#include "core/editor_hooks.h"
#include "core/preferences.h"
#include "core/secure_store.h"
#include "core/window_host.h"

#include <QDateTime>
#include <QStringList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <memory>

namespace Tavrin {

namespace Agent {
class ChatController;
class ConversationStore;
class ErrorLog;
struct AgentConfig;
} // namespace Agent
namespace Cloud {
class CloudAccount;
class CloudClient;
} // namespace Cloud
namespace Ai {
class AiAccountController;
class AiProvider;
class KeyStore;
struct ModelConfig;
} // namespace Ai
namespace Browser {
class BrowserController;
}
namespace Files {
class FileTreeController;
}
namespace Editor {
class EditorController;
}
namespace Settings {
class AppSettingsController;
class ThemeModeController;
} // namespace Settings
namespace Welcome {
class ChatProjects;
class PendingPromptController;
} // namespace Welcome
namespace Update {
class AppUpdater;
class UpdateController;
} // namespace Update
namespace Workspace {
class RecentFoldersController;
class WorkspaceController;
class WorkspaceLayoutController;
} // namespace Workspace

struct ContainerOverrides
{
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<SecureStore> secureStore;
    std::unique_ptr<WindowHost> windowHost;
    // The per-user application-support folder (conversations, logs).
    std::function<QString()> appDataDirectory;
    // The user's documents folder, under which new projects are created.
    std::function<QString()> documentsDirectory;
    QString appVersion; // "0.0.0" when empty
    QString openRouterHost;
    // Builds the model provider for a stored key; the OpenRouter client when not given.
    std::function<std::shared_ptr<Ai::AiProvider>(const QString& key)> providerFactory;
    // Opens an address in the system browser; false when it could not. The desktop's handler
    // when not given.
    std::function<bool(const QUrl&)> openExternalUrl;
    // Replaces the stored "accept edits" setting for the agent (the headless mode decides by
    // its own flag).
    std::optional<bool> autoAcceptEdits;
    // Runs start-up work the first page can do without (reading the stored key) once the
    // window shows; right after the current task when not given.
    std::function<void(std::function<void()>)> afterFirstFrame;
    // The cloud backend; the application offers only OpenRouter when it is not configured.
    QString cloudUrl;
    QString cloudKey;
    // The cloud session's clock; the system's when not given.
    std::function<QDateTime()> cloudClock;
    // This computer's fingerprint for the welcome bonus; the machine's when not given.
    std::function<QCoro::Task<std::optional<QString>>()> deviceFingerprint;
    // The key release signatures are checked with, 64 hexadecimal digits (empty: releases are
    // not checked); the build's key when not given.
    std::optional<QString> updatePublicKey;
    // Where installers are downloaded; "TavrinCode" in the system's temporary folder when empty.
    QString updateDirectory;
    // Starts the installer detached; a new process when not given.
    std::function<bool(const QString& program, const QStringList& arguments)> installerLauncher;
};

class Container
{
public:
    explicit Container(ContainerOverrides overrides);
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    Preferences& sharedPreferencesProvider() { return *_overrides.preferences; }
    const QString& appVersionProvider() const { return _overrides.appVersion; }
    const QString& openRouterHostProvider() const { return _overrides.openRouterHost; }
    // An OpenRouter page for the user (path starts with "/"), on the configured host.
    QUrl openRouterPage(const QString& path) const;
    bool openExternalUrl(const QUrl& address) const;
    // The cloud backend's client; nothing when the cloud is not configured.
    Cloud::CloudClient* supabaseClientProvider();

    // The release manifest in the cloud's public storage; nothing without the cloud.
    std::optional<QUrl> updateManifestProvider();
    const Update::AppUpdater& appUpdaterProvider();
    // Created on first read, which starts its checks.
    Update::UpdateController& updateProvider();

    Ai::KeyStore& keyStoreProvider();
    Ai::AiAccountController& aiAccountProvider();
    Workspace::RecentFoldersController& recentFoldersProvider();
    Workspace::WorkspaceController& workspaceProvider();
    // The editor connects its "any tab open" to it when it lands.
    Workspace::WorkspaceLayoutController& workspaceLayoutProvider();
    // The file tree of the open folder; it reloads whenever the agent writes a file.
    Files::FileTreeController& fileTreeProvider();
    Browser::BrowserController& browserRequestProvider();
    Settings::AppSettingsController& appSettingsProvider();
    Settings::ThemeModeController& themeModeProvider();
    Welcome::ChatProjects& chatProjectsProvider();
    Welcome::PendingPromptController& pendingPromptProvider();
    EditorHooks& editorHooks() { return _editorHooks; }
    Editor::EditorController& editorProvider();
    Agent::ConversationStore& conversationStoreProvider();
    Agent::ErrorLog& errorLogProvider();
    Agent::ChatController& chatProvider();

    // Assets read once per process; they throw their load failure on every read.
    const Ai::ModelConfig& modelConfigProvider();
    const Agent::AgentConfig& agentConfigProvider();
    const QString& systemPromptProvider();

private:
    ContainerOverrides _overrides;
    std::unique_ptr<Ai::KeyStore> _keyStore;
    std::unique_ptr<Cloud::CloudClient> _cloud;
    bool _cloudChecked = false;
    std::unique_ptr<Cloud::CloudAccount> _cloudAccount;
    std::unique_ptr<Ai::AiAccountController> _aiAccount;
    std::unique_ptr<Workspace::RecentFoldersController> _recentFolders;
    std::unique_ptr<Workspace::WorkspaceController> _workspace;
    std::unique_ptr<Workspace::WorkspaceLayoutController> _workspaceLayout;
    std::unique_ptr<Files::FileTreeController> _fileTree;
    std::unique_ptr<Browser::BrowserController> _browser;
    std::unique_ptr<Settings::AppSettingsController> _appSettings;
    std::unique_ptr<Settings::ThemeModeController> _themeMode;
    std::unique_ptr<Welcome::ChatProjects> _chatProjects;
    std::unique_ptr<Welcome::PendingPromptController> _pendingPrompt;
    EditorHooks _editorHooks;
    std::unique_ptr<Editor::EditorController> _editor;
    std::unique_ptr<Agent::ConversationStore> _conversations;
    std::unique_ptr<Agent::ErrorLog> _errorLog;
    std::unique_ptr<Agent::ChatController> _chat;
    std::unique_ptr<Update::AppUpdater> _updater;
    std::unique_ptr<Update::UpdateController> _updates;
};

} // namespace Tavrin
