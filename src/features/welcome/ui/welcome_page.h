#pragma once

// The page shown while no folder is open: a request box that starts a new project under
// Documents, the folder picker, and the recent folders.

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace Tavrin {
class PromptBox;
}
namespace Tavrin::Ai {
class AiAccountController;
struct ModelConfig;
} // namespace Tavrin::Ai
namespace Tavrin::Settings {
class ThemeModeController;
}
namespace Tavrin::Workspace {
class RecentFoldersController;
class WorkspaceController;
} // namespace Tavrin::Workspace

namespace Tavrin::Welcome {

class ChatProjects;
class PendingPromptController;

// What the welcome page reads. The project maker and the waiting request are providers: they
// are built only once a request is sent.
struct WelcomeSources
{
    Ai::AiAccountController& account;
    std::function<const Ai::ModelConfig&()> modelConfig;
    QString appVersion;
    Settings::ThemeModeController& themeMode;
    Workspace::RecentFoldersController& recentFolders;
    Workspace::WorkspaceController& workspace;
    std::function<ChatProjects&()> chatProjects;
    std::function<PendingPromptController&()> pendingPrompt;
};

// The request box: Enter starts, Shift+Enter breaks the line.
class StartChat : public QWidget
{
    Q_OBJECT
public:
    StartChat(const WelcomeSources& sources, QWidget* parent);

    bool starting() const { return _starting; }
    QPlainTextEdit* editor() const;
    QWidget* sendButton() const;
    void start();

private:
    void _setStarting(bool starting);

    Workspace::WorkspaceController& _workspace;
    std::function<ChatProjects&()> _chatProjects;
    std::function<PendingPromptController&()> _pendingPrompt;
    PromptBox* _box = nullptr;
    bool _starting = false;
};

class WelcomePage : public QWidget
{
    Q_OBJECT
public:
    WelcomePage(WelcomeSources sources, QWidget* parent = nullptr);

    StartChat* startChat() const { return _startChat; }
    void openRecent(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _pickFolder();
    void _renderRecent();
    void _placeCorner();
    void _orderTabs();

    WelcomeSources _sources;
    StartChat* _startChat = nullptr;
    QWidget* _corner = nullptr;
    QVBoxLayout* _recentArea = nullptr;
    QWidget* _recentContent = nullptr;
    QWidget* _pick = nullptr;
    QList<QWidget*> _tiles; // in list order
};

} // namespace Tavrin::Welcome
