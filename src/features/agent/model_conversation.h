#pragma once

// The upkeep of the model conversation: every tool call has its answer before the model hears
// more, the tool outputs of earlier prompts are cut so a long conversation stays affordable,
// and each turn asks with the system prompt, the tools and the reply limit.

#include "features/ai/chat_types.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace Tavrin::Agent {

// Answers for the tool calls in `messages` that have none: the user interrupted them, or, when
// a tool failed in a way it does not answer for (`failedCall`: its call id and what happened),
// that failure for its call and "not run" for the calls after it.
QList<Ai::ChatMessage> closingAnswers(
    const QList<Ai::ChatMessage>& messages,
    const std::optional<QPair<QString, QString>>& failedCall = {});

// Tool outputs longer than `limit` keep their first `limit` characters and a mark.
void compactOldToolOutputs(QList<Ai::ChatMessage>& messages, qint64 limit);

// The request of one turn of the agent's model.
Ai::ChatRequest turnRequest(const QString& model, const QString& systemPrompt,
                            const QList<Ai::ChatMessage>& messages, qint64 maxTokensPerReply);

} // namespace Tavrin::Agent
