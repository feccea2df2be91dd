#pragma once

// What the chat shows of the agent at any moment: the transcript, what the running prompt is
// doing, how the last one ended and what it cost. The chat controller owns one and replaces it
// on each change; screens read it.

#include "features/agent/chat_entry.h"
#include "features/agent/tools/agent_toolbox.h"

#include <QList>
#include <QString>

#include <optional>

namespace Tavrin::Agent {

enum class ChatStatus { idle, thinking, writing, working, waiting, done, stopped, failed };
QString toString(ChatStatus status);

enum class ChatError { noCredits, auth, rateLimit, network, tooManySteps, freeUnavailable, other };
QString toString(ChatError error);

struct ChatState
{
    QList<ChatEntry> entries;
    ChatStatus status = ChatStatus::idle;
    std::optional<ToolActivity> activity;
    int activityCount = 1;
    double cost = 0;
    std::optional<ChatError> error;
    std::optional<QString> errorDetail;
    bool freeMode = false;
    bool canRetry = false;
    QString costCurrency = QStringLiteral("USD");
    // Why the conversation could not be saved; cleared by the next save that works.
    std::optional<QString> saveError;

    // A prompt is running (thinking, writing, working or waiting for an answer). The one test
    // of it: whatever must not disturb a running prompt asks this.
    bool isBusy() const;
};

} // namespace Tavrin::Agent
