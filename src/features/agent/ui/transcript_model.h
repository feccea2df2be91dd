#pragma once

// The transcript as a list model: one row per entry, whose display text is what a screen
// reader says for it. It forwards exactly what the chat controller says changed (rows
// appended, one row replaced, everything reset), so a streamed delta costs one row's worth.
// Views read the entries themselves by reference through entry(), never as copies.

#include "features/agent/chat_entry.h"

#include <QAbstractListModel>

namespace Tavrin::Agent {

class ChatController;

class TranscriptModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TranscriptModel(ChatController& chat, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    const ChatEntry& entry(qsizetype row) const;

private:
    ChatController& _chat;
    qsizetype _rows = 0;
};

// What a screen reader says for an entry.
QString spokenText(const ChatEntry& entry);
// The status tag's label of a decided card; empty while pending.
QString approvalLabel(ApprovalStatus status, const QString& accepted, const QString& rejected);

} // namespace Tavrin::Agent
