#pragma once

// The "Agente" tab: a progress circle while the account is being read, the way to connect an
// account while none is connected, and the chat once one is.

#include <QWidget>

class QStackedWidget;

namespace Tavrin::Ai {
class ConnectView;
}

namespace Tavrin {
class Container;
}

namespace Tavrin::Agent {

class ChatView;

class AgentPanel : public QWidget
{
    Q_OBJECT
public:
    AgentPanel(Container& container, QWidget* parent = nullptr);

    ChatView* chatView() const { return _chat; }
    QWidget* current() const;

private:
    void _render();

    Container& _container;
    QStackedWidget* _stack = nullptr;
    QWidget* _loading = nullptr;
    Ai::ConnectView* _connect = nullptr;
    ChatView* _chat = nullptr;
};

} // namespace Tavrin::Agent
