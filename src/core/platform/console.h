#pragma once

// The terminal a command-line mode runs in: its text output, interruption and yes/no
// questions.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace Tavrin {

// Writes `text` whole and flushes it: UTF-16 to a Windows console, whose byte output would go
// through the ANSI code page, and UTF-8 to pipes, files and every POSIX terminal.
void writeStandardOutput(const QString& text);
void writeStandardError(const QString& text);

// Calls `action` on the event loop's thread when the user interrupts the process (Ctrl+C),
// instead of ending it, for as long as `context` lives. A second interrupt, or one while no
// such context lives, ends the process at once.
void onInterrupt(QObject* context, std::function<void()> action);

bool standardInputIsTerminal();

// One line typed at the terminal, without its line end; nothing at the end of input or when
// the read was interrupted.
std::optional<QString> readTerminalLine();

} // namespace Tavrin
