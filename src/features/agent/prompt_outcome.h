#pragma once

// How a prompt ended, as the chat shows it: the agent loop throws whatever ends a prompt (a
// provider failure, a tool failing outside its answers, or one of the loop's own endings
// below) and catches it once, at its end, where it becomes the final status, error, detail
// and retry offer.

#include "features/agent/chat_state.h"
#include "features/ai/ai_exception.h"

#include <QString>

#include <exception>
#include <optional>

namespace Tavrin::Agent {

// The loop's own endings.
struct Cancelled
{};
struct TooManySteps
{};
// Every free model failed in a row; `failure` is the last one's.
struct FreeUnavailable
{
    std::exception_ptr failure;
};
// The folder was closed or replaced, or the conversation started afresh: the prompt ends
// without touching what now belongs to another conversation.
struct Superseded
{};

struct PromptOutcome
{
    ChatStatus status = ChatStatus::done;
    std::optional<ChatError> error;
    std::optional<QString> errorDetail;
    bool canRetry = true;
    // The loop stopped among tool calls: the ones without an answer get one, so the model
    // conversation can go on.
    bool closeCalls = false;
    // Nothing is shown: the prompt's conversation is gone.
    bool superseded = false;

    // The ended prompt's state: the outcome, its cost, and no activity.
    void showIn(ChatState& state, double cost) const;
};

// ending: what the prompt's loop threw; none when the model answered.
PromptOutcome promptOutcome(std::exception_ptr ending);

// A model stream's failure as a provider failure: the provider's own as they are, anything
// else an HTTP failure without a status.
[[noreturn]] void rethrowAsAiFailure(std::exception_ptr failure);

// The failure's detail for the chat view, with model ids replaced by "modelo".
QString _detail(const Ai::AiException& failure);

} // namespace Tavrin::Agent
