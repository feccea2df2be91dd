#pragma once

// The one line under the transcript that says what the agent is doing or how the last prompt
// ended, with the retry, details and credits buttons where they apply.

#include <QWidget>

#include <optional>

class QPushButton;

namespace Tavrin {
class Container;
class ElidedLabel;
class Spinner;
} // namespace Tavrin

namespace Tavrin::Agent {

struct ChatState;

class StatusLine : public QWidget
{
    Q_OBJECT
public:
    StatusLine(Container& container, QWidget* parent = nullptr);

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

    Container& _container;
    Spinner* _spinner = nullptr;
    ElidedLabel* _sentence = nullptr;
    QPushButton* _retry = nullptr;
    QPushButton* _details = nullptr;
    QPushButton* _credits = nullptr;
    std::optional<QString> _detail;
};

} // namespace Tavrin::Agent
