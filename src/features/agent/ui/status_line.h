#pragma once

// The one line under the transcript that says what the agent is doing or how the last prompt
// ended, with the retry, details and credits buttons where they apply.

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace Tavrin {
class ElidedLabel;
class Spinner;
} // namespace Tavrin

namespace Tavrin::Ai {
class AiAccountController;
}
namespace Tavrin::Cloud {
class CloudClient;
}

namespace Tavrin::Agent {

class ChatController;
struct ChatState;

// The ways out of the chat: the system browser, the OpenRouter credits page and the cloud's
// purchase dialog.
struct ChatLinks
{
    // Read on click: the cloud client is built the first time it is read.
    std::function<Cloud::CloudClient*()> cloud;
    std::function<bool(const QUrl&)> openUrl;
    QUrl creditsPage;
};

class StatusLine : public QWidget
{
    Q_OBJECT
public:
    StatusLine(ChatController& chat, Ai::AiAccountController& account, ChatLinks links,
               QWidget* parent = nullptr);

    QString sentence() const;
    QPushButton* retryButton() const { return _retry; }
    QPushButton* detailsButton() const { return _details; }
    QPushButton* creditsButton() const { return _credits; }
    QWidget* firstControl() const;

    // From the chat's state and the account's mode.
    void render();
    void showState(const ChatState& state, bool cloud);

private:
    void _showDetails();

    ChatController& _chat;
    Ai::AiAccountController& _account;
    ChatLinks _links;
    Spinner* _spinner = nullptr;
    ElidedLabel* _sentence = nullptr;
    QPushButton* _retry = nullptr;
    QPushButton* _details = nullptr;
    QPushButton* _credits = nullptr;
    std::optional<QString> _detail;
};

} // namespace Tavrin::Agent
