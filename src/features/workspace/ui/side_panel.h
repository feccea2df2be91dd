#pragma once

// The right-hand panel of the workspace: the agent or the built-in browser, chosen by two
// tabs. The browser is created the first time it is shown and then kept, like the agent.

#include "features/agent/ui/chat_view.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QStackedWidget;
class QHBoxLayout;

namespace Tavrin {
class IconButton;
} // namespace Tavrin
namespace Tavrin::Agent {
class AgentPanel;
}

namespace Tavrin::Workspace {

// What the side panel reads. The chat and the browser are providers, read when the panel first
// needs them: the chat once an account connects, the browser after the agent panel is built.
struct SidePanelSources
{
    Ai::AiAccountController& account;
    std::function<Agent::ChatController&()> chat;
    std::function<Browser::BrowserController&()> browser;
    Agent::ChatServices chatServices;
};

class PanelTab : public QAbstractButton
{
    Q_OBJECT
public:
    PanelTab(const QString& label, QString iconName, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _iconName;
};

class SidePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int agentTab = 0;
    static constexpr int browserTab = 1;
    static constexpr int maxWideContent = 820;

    SidePanel(SidePanelSources sources, QWidget* parent = nullptr);

    int selectedTab() const { return _selected; }
    bool browserCreated() const { return _browserCreated; }
    bool wide() const { return _wide; }
    void selectTab(int tab);
    // Gives the keyboard to where the user will type in the tab that shows.
    void focusEntry();
    void setWide(bool wide);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Takes the provider: building the chat can fail too, and is caught with the rest.
    static QCoro::Task<> _newConversationTask(QPointer<SidePanel> self,
                                              std::function<Agent::ChatController&()> chat);
    void _centre();
    void _render();

    SidePanelSources _sources;
    PanelTab* _agentTabButton = nullptr;
    PanelTab* _browserTabButton = nullptr;
    IconButton* _newConversation = nullptr;
    QWidget* _strip = nullptr;
    QWidget* _stripContent = nullptr;
    QStackedWidget* _body = nullptr;
    QWidget* _agentHolder = nullptr;
    Agent::AgentPanel* _agentPanel = nullptr;
    QWidget* _browserHolder = nullptr;
    int _selected = agentTab;
    bool _browserCreated = false;
    bool _wide = true;
};

} // namespace Tavrin::Workspace
