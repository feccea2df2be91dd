#pragma once

// The agent's conversation: the transcript (or a hint while it is empty), the status line and
// the prompt box, whose button is "Enviar" or, while a prompt runs, "Parar". After its first
// frame it sends the request left waiting by the welcome page.

#include "features/agent/ui/status_line.h"
#include "features/agent/ui/transcript_item.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;

namespace Tavrin {
class IconButton;
class PromptBox;
} // namespace Tavrin

namespace Tavrin::Browser {
class BrowserController;
}
namespace Tavrin::Welcome {
class PendingPromptController;
}

namespace Tavrin::Agent {

class TranscriptModel;
class TranscriptView;

// What the chat reads besides its controller and the account. The browser is built only when
// a reply's local link opens, and the welcome page's request is read after the first frame.
struct ChatServices
{
    ChatLinks links;
    std::function<Browser::BrowserController&()> browser;
    std::function<Welcome::PendingPromptController&()> pendingPrompt;
};

class ChatView : public QWidget
{
    Q_OBJECT
public:
    ChatView(ChatController& chat, Ai::AiAccountController& account, ChatServices services,
             QWidget* parent = nullptr);
    ~ChatView() override;

    TranscriptView* transcript() const { return _transcript; }
    TranscriptModel* model() const { return _model; }
    PromptBox* promptBox() const { return _prompt; }
    StatusLine* statusLine() const { return _status; }
    IconButton* stopButton() const { return _stop; }
    void send();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _render();
    void _openLink(const QUrl& url);

    ChatController& _chat;
    ChatServices _services;
    std::unique_ptr<ItemContext> _context;
    TranscriptModel* _model = nullptr;
    QStackedWidget* _stack = nullptr;
    QLabel* _hint = nullptr;
    TranscriptView* _transcript = nullptr;
    StatusLine* _status = nullptr;
    PromptBox* _prompt = nullptr;
    IconButton* _stop = nullptr;
    bool _pendingTaken = false;
};

} // namespace Tavrin::Agent
