/*
 * Shows one of three pages in a stack, chosen from the account's status. The loading and connect
 * pages are built at once, the chat only on the first connection. The account's changed signal
 * leads to _render(), which switches the page and carries the keyboard focus along if it was
 * inside the panel.
 */
#include "features/agent/ui/agent_panel.h"

#include "core/ui/prompt_box.h"
#include "core/ui/spinner.h"
#include "features/agent/chat_controller.h"
#include "features/agent/ui/chat_view.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/ui/connect_view.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Tavrin::Agent {

AgentPanel::AgentPanel(Ai::AiAccountController& account, std::function<ChatController&()> chat,
                       ChatServices services, QWidget* parent)
    : QWidget(parent)
    , _account(account)
    , _chatController(std::move(chat))
    , _services(std::move(services))
{
    setObjectName(QStringLiteral("agentPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    column->addWidget(_stack);

    _loading = new QWidget(_stack);
    _loading->setObjectName(QStringLiteral("agentLoading"));
    auto* loadingLayout = new QVBoxLayout(_loading);
    loadingLayout->addWidget(new Spinner(20, _loading), 0, Qt::AlignCenter);
    _stack->addWidget(_loading);

    _connect = new Ai::ConnectView(account, _stack);
    _stack->addWidget(_connect);

    connect(&account, &Ai::AiAccountController::changed, this, [this] { _render(); });
    _render();
}

QWidget* AgentPanel::current() const
{
    return _stack->currentWidget();
}

void AgentPanel::_render()
{
    QWidget* const before = _stack->currentWidget();
    // Read before the page switch, because hiding the old page takes the focus away from its
    // widgets.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    switch (_account.state().status) {
    case Ai::AccountStatus::loading:
        _stack->setCurrentWidget(_loading);
        break;
    case Ai::AccountStatus::disconnected:
    case Ai::AccountStatus::connecting:
        _stack->setCurrentWidget(_connect);
        break;
    case Ai::AccountStatus::connected:
        // The provider is called once, on the first connection. The view then stays in the stack,
        // so disconnecting and connecting again brings back the same chat.
        if (!_chat) {
            _chat = new ChatView(_chatController(), _account, _services, _stack);
            _stack->addWidget(_chat);
        }
        _stack->setCurrentWidget(_chat);
        break;
    }
    // A keyboard user who connected from this tab goes on typing in the chat, and the one
    // who left the account lands on the way back in.
    if (hadFocus && _stack->currentWidget() != before) {
        if (_stack->currentWidget() == _chat)
            _chat->promptBox()->editor()->setFocus(Qt::OtherFocusReason);
        else if (_stack->currentWidget() == _connect)
            _connect->focusFirstControl();
    }
}

void AgentPanel::focusEntry()
{
    // While the loading page shows, neither branch applies and the focus stays where it is. Before
    // the first connection _chat is null and cannot equal the current page.
    if (_stack->currentWidget() == _chat)
        _chat->promptBox()->editor()->setFocus(Qt::OtherFocusReason);
    else if (_stack->currentWidget() == _connect)
        _connect->focusFirstControl();
}

} // namespace Tavrin::Agent
