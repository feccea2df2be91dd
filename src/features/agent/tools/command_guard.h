#pragma once

// The fixed guard in front of run_command: command shapes that are refused outright, before
// the user is asked. It reads the text only; it does not parse PowerShell, expand variables or
// follow aliases beyond the ones it lists.

#include <QString>

#include <optional>

namespace Tavrin::Agent {

// The label of the first destructive shape found in the command, or nothing when the command
// may go on to the user's confirmation.
std::optional<QString> blockedReason(const QString& command);

} // namespace Tavrin::Agent
