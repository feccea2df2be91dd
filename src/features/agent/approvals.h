#pragma once

// The edit and command cards of the running prompt that wait for the user's answer. A card
// shows at once; the prompt goes on when the user accepts or refuses it, when a stop refuses
// every waiting card, or, refused and touching nothing, when the conversation it belongs to is
// gone. Edits can be accepted in advance (the setting, or "accept all" for the rest of the
// prompt); commands always ask. Every card has an id ("e<n>" for an edit, "c<n>" for a command)
// that no other card of the conversation shares, restored ones included.

#include "core/completer.h"
#include "features/agent/chat_entry.h"
#include "features/agent/tools/agent_toolbox.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace Tavrin::Agent {

// Where the card `id` is in the transcript; -1 when it is not there.
qsizetype indexOfCard(const QList<ChatEntry>& entries, const QString& id);

class Approvals : public QObject
{
    Q_OBJECT
public:
    // What the cards need of the chat that shows them.
    struct Chat
    {
        std::function<void(ChatEntry card)> show;
        std::function<void(const QString& id, ApprovalStatus status)> setStatus;
        // The prompt now waits for the user (true), or goes on after an answer (false).
        std::function<void(bool waiting)> setWaiting;
        std::function<bool()> autoAcceptEdits;
    };

    explicit Approvals(Chat chat, QObject* parent = nullptr);

    // Completes with the card's id once the edit is accepted; nothing when it is refused.
    QCoro::Task<std::optional<QString>> askEdit(EditProposal proposal);
    QCoro::Task<bool> askCommand(QString command);

    // The user's answer; nothing happens when that card waits for none.
    void resolve(const QString& id, bool accepted);
    // Accepts this edit and, in advance, the rest of the prompt's edits.
    void acceptAllEdits(const QString& id);
    // A new prompt: its edits ask again.
    void startPrompt() { _acceptAll = false; }
    // The user stopped the prompt: every waiting card is refused.
    void refuseWaiting();
    // The cards waiting for an answer, in id order.
    QStringList waiting() const;
    // The conversation is gone: every waiter resumes refused without touching the chat.
    void abandonAll();
    // The ids of a restored transcript stay taken.
    void reserveIdsOf(const QList<ChatEntry>& entries);

private:
    QCoro::Task<bool> _wait(QString id);

    Chat _chat;
    QMap<QString, Completer<bool>> _waiting;
    int _nextId = 0;
    bool _acceptAll = false;
    quint64 _round = 0; // grows with each abandonAll()
};

} // namespace Tavrin::Agent
