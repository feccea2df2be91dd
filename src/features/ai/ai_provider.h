#pragma once

// What both model backends offer: a streamed chat completion and the account's balance.
// Providers are immutable and shared; a running balance() keeps its provider alive.

#include "features/ai/chat_stream.h"
#include "features/ai/chat_types.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace Tavrin::Ai {

class AiProvider : public std::enable_shared_from_this<AiProvider>
{
public:
    virtual ~AiProvider() = default;

    // The returned stream sends nothing until it is started (ChatStreamReader starts it).
    virtual std::unique_ptr<ChatStream> chat(ChatRequest request) const = 0;
    // Throws an AiException kind on failure.
    virtual QCoro::Task<AiBalance> balance() const = 0;
};

} // namespace Tavrin::Ai
