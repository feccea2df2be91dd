#include "features/agent/approvals.h"

#include <QPointer>

namespace Tavrin::Agent {

qsizetype indexOfCard(const QList<ChatEntry>& entries, const QString& id)
{
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const ChatEntry& entry = entries[i];
        if (const auto* edit = std::get_if<EditEntry>(&entry); edit && edit->id == id)
            return i;
        if (const auto* command = std::get_if<CommandEntry>(&entry); command && command->id == id)
            return i;
    }
    return -1;
}

Approvals::Approvals(Chat chat, QObject* parent) : QObject(parent), _chat(std::move(chat)) {}

QCoro::Task<std::optional<QString>> Approvals::askEdit(EditProposal proposal)
{
    const QString id = QStringLiteral("e%1").arg(_nextId++);
    const bool inAdvance = _acceptAll || _chat.autoAcceptEdits();
    EditEntry card{id, proposal.path, proposal.isNew, proposal.diff,
                   inAdvance ? ApprovalStatus::accepted : ApprovalStatus::pending};
    _chat.show(card);
    bool accepted = inAdvance;
    if (!accepted)
        accepted = co_await _wait(id);
    co_return accepted ? std::optional<QString>(id) : std::nullopt;
}

QCoro::Task<bool> Approvals::askCommand(QString command)
{
    const QString id = QStringLiteral("c%1").arg(_nextId++);
    CommandEntry card{id, command, ApprovalStatus::pending};
    _chat.show(card);
    co_return co_await _wait(id);
}

QCoro::Task<bool> Approvals::_wait(QString id)
{
    QPointer<Approvals> self(this);
    const quint64 round = _round;
    Completer<bool> answer;
    _waiting.insert(id, answer);
    _chat.setWaiting(true);
    const bool accepted = co_await answer;
    if (!self || round != _round)
        co_return false;
    _waiting.remove(id);
    _chat.setWaiting(false);
    co_return accepted;
}

void Approvals::resolve(const QString& id, bool accepted)
{
    const auto wait = _waiting.constFind(id);
    if (wait == _waiting.cend() || wait->isCompleted())
        return;
    // Held, since showing the answer may change the waiting cards.
    Completer<bool> answer = *wait;
    _chat.setStatus(id, accepted ? ApprovalStatus::accepted : ApprovalStatus::rejected);
    answer.complete(accepted);
}

void Approvals::acceptAllEdits(const QString& id)
{
    _acceptAll = true;
    resolve(id, true);
}

void Approvals::refuseWaiting()
{
    for (const QString& id : _waiting.keys()) {
        Completer<bool> answer = _waiting.value(id);
        if (answer.isCompleted())
            continue;
        _chat.setStatus(id, ApprovalStatus::rejected);
        answer.complete(false);
    }
}

QStringList Approvals::waiting() const
{
    QStringList ids;
    for (auto it = _waiting.cbegin(); it != _waiting.cend(); ++it) {
        if (!it->isCompleted())
            ids.append(it.key());
    }
    return ids;
}

void Approvals::abandonAll()
{
    ++_round;
    for (Completer<bool> answer : std::as_const(_waiting))
        answer.complete(false);
    _waiting.clear();
}

void Approvals::reserveIdsOf(const QList<ChatEntry>& entries)
{
    for (const ChatEntry& entry : entries) {
        QString id;
        if (const auto* edit = std::get_if<EditEntry>(&entry))
            id = edit->id;
        else if (const auto* command = std::get_if<CommandEntry>(&entry))
            id = command->id;
        bool isNumber = false;
        const int number = id.mid(1).toInt(&isNumber);
        if (isNumber && number >= _nextId)
            _nextId = number + 1;
    }
}

} // namespace Tavrin::Agent
