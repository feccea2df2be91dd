#pragma once

// Before a prompt runs: whether the paid balance is gone (free models), and which tier the
// request needs, asked of the catalogue's triage model.

#include "features/ai/chat_types.h"
#include "features/ai/model_config.h"

#include <optional>

namespace Tavrin::Ai {

bool shouldUseFreeMode(const std::optional<AiBalance>& balance);

// prompt: already trimmed; continuation: the conversation already holds earlier messages.
ChatRequest triageRequest(const ModelConfig& catalogue, const QString& prompt, bool continuation);

// Never fails: anything unreadable is medio.
ModelTier tierFromTriage(const QString& answer);

} // namespace Tavrin::Ai
