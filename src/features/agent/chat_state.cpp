/*
 * Gives chat statuses and errors their fixed text names and decides which statuses mean that a
 * prompt is running. Both toString functions return an empty string for a value outside their
 * enumerators.
 */
#include "features/agent/chat_state.h"

namespace Tavrin::Agent {

QString toString(ChatStatus status)
{
    switch (status) {
    case ChatStatus::idle: return QStringLiteral("idle");
    case ChatStatus::thinking: return QStringLiteral("thinking");
    case ChatStatus::writing: return QStringLiteral("writing");
    case ChatStatus::working: return QStringLiteral("working");
    case ChatStatus::waiting: return QStringLiteral("waiting");
    case ChatStatus::done: return QStringLiteral("done");
    case ChatStatus::stopped: return QStringLiteral("stopped");
    case ChatStatus::failed: return QStringLiteral("failed");
    }
    return {};
}

QString toString(ChatError error)
{
    switch (error) {
    case ChatError::noCredits: return QStringLiteral("noCredits");
    case ChatError::auth: return QStringLiteral("auth");
    case ChatError::rateLimit: return QStringLiteral("rateLimit");
    case ChatError::network: return QStringLiteral("network");
    case ChatError::tooManySteps: return QStringLiteral("tooManySteps");
    case ChatError::freeUnavailable: return QStringLiteral("freeUnavailable");
    case ChatError::other: return QStringLiteral("other");
    }
    return {};
}

// The other four, idle, done, stopped and failed, count as free. Waiting is busy because the
// prompt is still open while the user decides. A status added to the enum counts as free until it
// is listed here.
bool ChatState::isBusy() const
{
    return status == ChatStatus::thinking || status == ChatStatus::writing
           || status == ChatStatus::working || status == ChatStatus::waiting;
}

} // namespace Tavrin::Agent
