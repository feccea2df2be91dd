#pragma once

// The sentences that tell the user what the agent is doing: the status line and the one-line
// description of a tool activity. Shared by the chat view and the headless mode.

#include "features/agent/chat_controller.h"
#include "features/agent/chat_entry.h"

#include <QString>

namespace Tavrin::Agent {

// Empty while idle.
QString statusText(const ChatState& state, bool cloudAccount);
QString activityText(const ActivityEntry& entry);

} // namespace Tavrin::Agent
