#pragma once

// The "Agente" tab: a progress circle while the account is being read, the way to connect an
// account while none is connected, and the chat once one is.

#include "features/agent/ui/chat_view.h"

#include <QWidget>

#include <functional>

class QStackedWidget;

namespace Tavrin::Ai {
class ConnectView;
}

namespace Tavrin::Agent {

class AgentPanel : public QWidget
{
    Q_OBJECT
public:
    // The chat controller is a provider: it is built only once an account connects.
    AgentPanel(Ai::AiAccountController& account, std::function<ChatController&()> chat,
               ChatServices services, QWidget* parent = nullptr);

    ChatView* chatView() const { return _chat; }
    QWidget* current() const;
    // Gives the keyboard to where the user will type: the prompt, or the way to connect.
    void focusEntry();

private:
    void _render();

    Ai::AiAccountController& _account;
    std::function<ChatController&()> _chatController;
    ChatServices _services;
    QStackedWidget* _stack = nullptr;
    QWidget* _loading = nullptr;
    Ai::ConnectView* _connect = nullptr;
    ChatView* _chat = nullptr;
};

} // namespace Tavrin::Agent
