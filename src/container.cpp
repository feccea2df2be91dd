/*
 * Builds the application's controllers and stores on demand and wires them to one another. An
 * accessor creates its object on the first call, pulling in what that object needs through other
 * accessors, and later calls return the same one. Links between features are signal connections or
 * callbacks made here, so the features need not know each other. Some callbacks look at a member
 * pointer instead of calling its accessor, so that an event does not create a feature nobody has
 * opened. Objects refer to each other by reference or raw pointer, which makes the order of
 * destruction matter.
 */
#include "container.h"

#include "features/agent/agent_config.h"
#include "features/agent/chat_controller.h"
#include "features/agent/conversation_store.h"
#include "features/agent/error_log.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/key_store.h"
#include "features/ai/model_config.h"
#include "features/ai/openrouter/openrouter_provider.h"
#include "features/browser/browser_controller.h"
#include "core/build_settings.h"
#include "features/cloud/cloud_account.h"
#include "features/cloud/cloud_client.h"
#include "features/cloud/cloud_config.h"
#include "features/editor/editor_controller.h"
#include "features/files/file_tree_controller.h"
#include "features/settings/app_settings_controller.h"
#include "features/settings/theme_mode_controller.h"
#include "features/update/app_updater.h"
#include "features/update/update_controller.h"
#include "features/welcome/chat_projects.h"
#include "features/welcome/pending_prompt_controller.h"
#include "features/workspace/recent_folders_controller.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_layout_controller.h"

#include <QDesktopServices>

namespace Tavrin {

// Fills in only the version and the window host. The preferences and the secure store have no
// default and are dereferenced unchecked by the accessors, so the caller must supply them.
Container::Container(ContainerOverrides overrides) : _overrides(std::move(overrides))
{
    if (_overrides.appVersion.isEmpty())
        _overrides.appVersion = QStringLiteral("0.0.0");
    if (!_overrides.windowHost)
        _overrides.windowHost = std::make_unique<NoWindowHost>();
    // Reads the member, not editorProvider(), so asking about unsaved work does not create an
    // editor; without one there is nothing unsaved.
    _editorHooks.hasUnsaved = [this] {
        return _editor && _editor->state().hasUnsaved();
    };
}

// Controllers go before the stores they hold references to.
Container::~Container()
{
    // Users go before what they use: the update controller before the updater, the AI account
    // before the cloud account it points to, and that before the cloud client. Members not reset
    // here follow in reverse order of declaration, and _overrides, declared first, goes last, so
    // the stores it owns outlive them all.
    _updates.reset();
    _chat.reset();
    _editor.reset();
    _aiAccount.reset();
    _cloudAccount.reset();
    _cloud.reset();
    _appSettings.reset();
    _themeMode.reset();
    _workspace.reset();
    _recentFolders.reset();
}

Ai::KeyStore& Container::keyStoreProvider()
{
    if (!_keyStore)
        _keyStore = std::make_unique<Ai::KeyStore>(*_overrides.secureStore);
    return *_keyStore;
}

Cloud::CloudClient* Container::supabaseClientProvider()
{
    // A null _cloud can mean either not tried or not configured; the flag tells them apart, so the
    // configuration is examined once.
    if (!_cloudChecked) {
        _cloudChecked = true;
        const Cloud::CloudConfig config{_overrides.cloudUrl, _overrides.cloudKey};
        if (config.configured()) {
            _cloud = std::make_unique<Cloud::CloudClient>(config, *_overrides.secureStore,
                                                          _overrides.cloudClock);
        }
    }
    return _cloud.get();
}

// Works from the configuration alone and does not create the cloud client.
std::optional<QUrl> Container::updateManifestProvider()
{
    const Cloud::CloudConfig config{_overrides.cloudUrl, _overrides.cloudKey};
    if (!config.configured())
        return std::nullopt;
    return config.address(QStringLiteral("/storage/v1/object/public/versoes/versao.json"));
}

const Update::AppUpdater& Container::appUpdaterProvider()
{
    if (!_updater) {
        Update::AppUpdater::Options options;
        options.downloadDirectory = _overrides.updateDirectory;
        options.launcher = _overrides.installerLauncher;
        // An override that is present but empty is kept and does not fall back to the build's key.
        const QString key = _overrides.updatePublicKey.value_or(updatePublicKey());
        // A key of only whitespace becomes a present but empty byte array and skips the
        // hexadecimal parser.
        options.publicKey = key.trimmed().isEmpty() ? std::optional<QByteArray>(QByteArray())
                                                    : Update::publicKeyFromHex(key);
        _updater = std::make_unique<Update::AppUpdater>(std::move(options));
    }
    return *_updater;
}

Update::UpdateController& Container::updateProvider()
{
    if (!_updates) {
        // The manifest address and version are taken once, at creation; the updater is held by the
        // container and must outlive this controller.
        _updates = std::make_unique<Update::UpdateController>(
            appUpdaterProvider(), updateManifestProvider(), _overrides.appVersion);
    }
    return *_updates;
}

Ai::AiAccountController& Container::aiAccountProvider()
{
    if (!_aiAccount) {
        const QString host = _overrides.openRouterHost;
        Ai::AiAccountController::ProviderFactory factory = _overrides.providerFactory;
        if (!factory) {
            // Captures a copy of the host, so the factory does not depend on the container.
            factory = [host](const QString& key) -> std::shared_ptr<Ai::AiProvider> {
                return Ai::OpenRouterProvider::withKey(key, host);
            };
        }
        Ai::OpenRouterOAuth::Options signIn;
        signIn.host = host;
        signIn.openBrowser = [this](const QUrl& address) {
            return openExternalUrl(address);
        };
        // Without a configured cloud this block is skipped and _cloudAccount stays null, which is
        // what the AI account then receives.
        if (Cloud::CloudClient* client = supabaseClientProvider()) {
            Cloud::CloudAccount::Options cloud;
            cloud.appVersion = _overrides.appVersion;
            // Must be copied before signIn is moved into the AI account below.
            cloud.openBrowser = signIn.openBrowser;
            cloud.fingerprint = _overrides.deviceFingerprint;
            // The backend refuses this version: see whether a newer one is out.
            cloud.onUpgradeRequired = [this] {
                // Goes through the accessor, so the update controller is created here if nothing
                // has read it yet.
                updateProvider().checkInBackground();
            };
            _cloudAccount = std::make_unique<Cloud::CloudAccount>(*client, *_overrides.preferences,
                                                                  std::move(cloud));
        }
        _aiAccount = std::make_unique<Ai::AiAccountController>(
            *_overrides.secureStore, std::move(factory), std::move(signIn), _cloudAccount.get(),
            _overrides.afterFirstFrame);
    }
    return *_aiAccount;
}

// Joins the two strings as they are: the host must not end with a slash, since the path brings its
// own.
QUrl Container::openRouterPage(const QString& path) const
{
    return QUrl(_overrides.openRouterHost + path);
}

bool Container::openExternalUrl(const QUrl& address) const
{
    if (_overrides.openExternalUrl)
        return _overrides.openExternalUrl(address);
    return QDesktopServices::openUrl(address);
}

Workspace::RecentFoldersController& Container::recentFoldersProvider()
{
    if (!_recentFolders)
        _recentFolders =
            std::make_unique<Workspace::RecentFoldersController>(sharedPreferencesProvider());
    return *_recentFolders;
}

Workspace::WorkspaceController& Container::workspaceProvider()
{
    if (!_workspace)
        _workspace = std::make_unique<Workspace::WorkspaceController>(recentFoldersProvider());
    return *_workspace;
}

Workspace::WorkspaceLayoutController& Container::workspaceLayoutProvider()
{
    if (!_workspaceLayout)
        _workspaceLayout = std::make_unique<Workspace::WorkspaceLayoutController>();
    return *_workspaceLayout;
}

Files::FileTreeController& Container::fileTreeProvider()
{
    if (_fileTree)
        return *_fileTree;
    _fileTree = std::make_unique<Files::FileTreeController>();
    Workspace::WorkspaceController& workspace = workspaceProvider();
    // The tree is the connection's context object, so the lambda, which uses _fileTree, is no
    // longer called once the tree is destroyed.
    QObject::connect(&workspace, &Workspace::WorkspaceController::changed, _fileTree.get(),
                     [this, &workspace] { _fileTree->setFolder(workspace.state().folder); });
    // The folder may have been opened before the tree existed, in which case no signal will come
    // for it.
    _fileTree->setFolder(workspace.state().folder);
    return *_fileTree;
}

Browser::BrowserController& Container::browserRequestProvider()
{
    if (!_browser)
        _browser = std::make_unique<Browser::BrowserController>();
    return *_browser;
}

Settings::AppSettingsController& Container::appSettingsProvider()
{
    // The window host is never null here, because the constructor puts in a NoWindowHost when none
    // was given.
    if (!_appSettings)
        _appSettings = std::make_unique<Settings::AppSettingsController>(
            sharedPreferencesProvider(), *_overrides.windowHost);
    return *_appSettings;
}

Settings::ThemeModeController& Container::themeModeProvider()
{
    if (!_themeMode)
        _themeMode = std::make_unique<Settings::ThemeModeController>(sharedPreferencesProvider());
    return *_themeMode;
}

Welcome::ChatProjects& Container::chatProjectsProvider()
{
    if (!_chatProjects) {
        std::function<QString()> documents = _overrides.documentsDirectory;
        // Without a documents folder the projects get a function that returns an empty path, so
        // they receive a callable one in either case.
        if (!documents)
            documents = [] {
                return QString();
            };
        _chatProjects = std::make_unique<Welcome::ChatProjects>(std::move(documents));
    }
    return *_chatProjects;
}

Welcome::PendingPromptController& Container::pendingPromptProvider()
{
    if (!_pendingPrompt)
        _pendingPrompt = std::make_unique<Welcome::PendingPromptController>();
    return *_pendingPrompt;
}

Agent::ConversationStore& Container::conversationStoreProvider()
{
    if (!_conversations)
        _conversations = std::make_unique<Agent::ConversationStore>(_overrides.appDataDirectory);
    return *_conversations;
}

Agent::ErrorLog& Container::errorLogProvider()
{
    if (!_errorLog)
        _errorLog = std::make_unique<Agent::ErrorLog>(_overrides.appDataDirectory);
    return *_errorLog;
}

Editor::EditorController& Container::editorProvider()
{
    if (_editor)
        return *_editor;
    _editor = std::make_unique<Editor::EditorController>(workspaceProvider());
    Workspace::WorkspaceLayoutController& layout = workspaceLayoutProvider();
    // Forwards later changes only; the layout is not told anything at creation. The lambda reads
    // _editor, which is already assigned by the time a signal can arrive.
    QObject::connect(_editor.get(), &Editor::EditorController::changed, &layout,
                     [this, &layout] { layout.setAnyTabOpen(!_editor->state().tabs.isEmpty()); });
    return *_editor;
}

// Builds the chat, then follows the workspace, the open views and the account. Everything it reads
// from the account, settings and assets goes through callbacks evaluated at the time of use, so a
// change of account or setting reaches an existing chat without rebuilding it.
Agent::ChatController& Container::chatProvider()
{
    if (_chat)
        return *_chat;
    Agent::ChatEnvironment env;
    // The returned shared pointer keeps the provider alive for its holder even if the account
    // replaces its own.
    env.provider = [this]() -> std::shared_ptr<const Ai::AiProvider> {
        return aiAccountProvider().state().provider;
    };
    env.isCloudAccount = [this] {
        return aiAccountProvider().state().mode == Ai::AccountMode::cloud;
    };
    env.balance = [this] {
        return aiAccountProvider().state().balance;
    };
    env.refreshBalance = [this] {
        aiAccountProvider().refreshBalance();
    };
    env.autoAcceptEdits = [this] {
        // The argument of value_or is evaluated even when the override is set, so this call
        // creates the settings controller in either case.
        return _overrides.autoAcceptEdits.value_or(appSettingsProvider().state().autoAcceptEdits);
    };
    env.openInBrowser = [this](const QString& url) {
        browserRequestProvider().open(url);
    };
    // Fetched on use because the asset accessors can throw; a load failure then surfaces where the
    // configuration is needed, not while the chat is being created.
    env.agentConfig = [this]() -> const Agent::AgentConfig& {
        return agentConfigProvider();
    };
    env.modelConfig = [this]() -> const Ai::ModelConfig& {
        return modelConfigProvider();
    };
    env.systemPrompt = [this]() -> const QString& {
        return systemPromptProvider();
    };
    // Passed as plain pointers: the container keeps ownership, and the destructor resets the chat
    // first so that both stores outlive it.
    env.conversations = &conversationStoreProvider();
    env.errorLog = &errorLogProvider();
    _chat = std::make_unique<Agent::ChatController>(std::move(env));

    Workspace::WorkspaceController& workspace = workspaceProvider();
    QObject::connect(&workspace, &Workspace::WorkspaceController::changed, _chat.get(),
                     [this, &workspace] { _chat->setFolder(workspace.state().folder); });
    // Hands over a folder opened earlier, as the headless prompt does before it asks for the chat;
    // the connection above covers only later changes.
    _chat->setFolder(workspace.state().folder);
    QObject::connect(_chat.get(), &Agent::ChatController::fileWritten, _chat.get(), [this] {
        // Refreshes an existing tree only; one created later is given the current folder by its
        // own accessor.
        if (_fileTree)
            _fileTree->refresh();
    });
    QObject::connect(_chat.get(), &Agent::ChatController::fileWritten, _chat.get(),
                     [this](const QString& path) {
                         // As with the tree, a written file does not bring an editor into being.
                         if (_editor)
                             _editor->reloadIfClean(path);
                     });

    // A prompt must not go on with an account the user left.
    Ai::AiAccountController& account = aiAccountProvider();
    QObject::connect(&account, &Ai::AiAccountController::changed, _chat.get(), [this, &account] {
        const Ai::AccountStatus status = account.state().status;
        // Loading is not treated as leaving, so the account's start-up does not stop a prompt;
        // connecting is, because a new sign-in has begun.
        const bool left =
            status == Ai::AccountStatus::disconnected || status == Ai::AccountStatus::connecting;
        // The account also signals for changes such as a new balance, so the chat is stopped only
        // when the user has left and a prompt is running.
        if (left && _chat->state().isBusy())
            _chat->stop();
    });
    return *_chat;
}

// This and the two accessors below hand out references to objects held outside the container, so
// nothing here is reset on destruction.
const Ai::ModelConfig& Container::modelConfigProvider()
{
    return Ai::modelConfig();
}

const Agent::AgentConfig& Container::agentConfigProvider()
{
    return Agent::agentConfig();
}

const QString& Container::systemPromptProvider()
{
    return Agent::systemPrompt();
}

} // namespace Tavrin
