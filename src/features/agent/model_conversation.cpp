/*
 * Prepares the message list around each model turn. closingAnswers builds results for tool calls
 * left unanswered but does not add them, so the caller appends them before turnRequest copies the
 * list into a request. compactOldToolOutputs, in contrast, shortens the list in place.
 */
#include "features/agent/model_conversation.h"

#include "features/agent/tools/agent_toolbox.h"

#include <QSet>

#include <algorithm>
#include <climits>

namespace Tavrin::Agent {

using namespace Ai;

QList<ChatMessage> closingAnswers(const QList<ChatMessage>& messages,
                                  const std::optional<QPair<QString, QString>>& failedCall)
{
    // Answers are gathered first, over the whole list, so a call is matched by id wherever its
    // result stands.
    QSet<QString> answered;
    for (const ChatMessage& message : messages) {
        if (message.role == ChatRole::tool && message.toolCallId)
            answered.insert(*message.toolCallId);
    }
    QList<ChatMessage> closing;
    for (const ChatMessage& message : messages) {
        for (const ToolCall& call : message.toolCalls) {
            if (answered.contains(call.id))
                continue;
            QString answer = QStringLiteral("Interrompido pelo usuário.");
            if (failedCall && call.id == failedCall->first)
                answer = QStringLiteral("Falhou: ") + failedCall->second;
            else if (failedCall)
                answer = QStringLiteral("Não executado: a ferramenta anterior falhou.");
            closing.append(ChatMessage::toolResult(call.id, answer));
        }
    }
    return closing;
}

void compactOldToolOutputs(QList<ChatMessage>& messages, qint64 limit)
{
    for (ChatMessage& message : messages) {
        // Running this again changes nothing: with limit 10, a cut output is longer than 10
        // because of the mark, but its first 10 characters are the same and the mark is put back.
        if (message.role == ChatRole::tool && message.content.size() > limit)
            message.content = message.content.left(limit) + QStringLiteral("… [cortado]");
    }
}

ChatRequest turnRequest(const QString& model, const QString& systemPrompt,
                        const QList<ChatMessage>& messages, qint64 maxTokensPerReply)
{
    ChatRequest request;
    request.model = model;
    request.messages.reserve(messages.size() + 1);
    request.messages.append(ChatMessage::system(systemPrompt));
    request.messages.append(messages);
    request.tools = AgentToolbox::definitions();
    // The clamp comes before the narrowing to int, so 0 asks for 1 token and a huge limit becomes
    // INT_MAX instead of wrapping.
    request.maxTokens = int(std::clamp<qint64>(maxTokensPerReply, 1, INT_MAX));
    request.cachePrompt = true;
    return request;
}

} // namespace Tavrin::Agent
