#pragma once

// The line under the window bar that offers an update found while the application runs. It
// takes no space unless an update is available.

#include <QWidget>

#include <functional>

class QPushButton;

namespace Tavrin {
class ElidedLabel;
class IconButton;
} // namespace Tavrin

namespace Tavrin::Agent {
class ChatController;
}

namespace Tavrin::Update {

class UpdateController;

class UpdateBanner : public QWidget
{
    Q_OBJECT
public:
    // The chat is a provider: it is read only while an update is on offer.
    UpdateBanner(UpdateController& updates, std::function<Agent::ChatController&()> chat,
                 QWidget* parent = nullptr);

    // Built after the page under it, the banner still comes first in reading order: its
    // controls go right after `before` in the Tab order.
    void placeInTabOrderAfter(QWidget* before);

private:
    void _render();

    UpdateController& _updates;
    std::function<Agent::ChatController&()> _chat;
    ElidedLabel* _text = nullptr;
    QPushButton* _updateNow = nullptr;
    IconButton* _close = nullptr;
    bool _watchingChat = false;
};

} // namespace Tavrin::Update
