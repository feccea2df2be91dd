#pragma once

// The terminal a command-line mode runs in: interruption and yes/no questions.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace Tavrin {

// Calls `action` on the event loop's thread when the user interrupts the process (Ctrl+C),
// instead of ending it, for as long as `context` lives.
void onInterrupt(QObject* context, std::function<void()> action);

bool standardInputIsTerminal();

// One line typed at the terminal, without its line end; nothing at the end of input or when
// the read was interrupted.
std::optional<QString> readTerminalLine();

} // namespace Tavrin
