#pragma once

// Ending a child process together with everything it started. A child prepared with
// prepareProcessTree() before it starts can later be ended whole by killProcessTree().

#include <QtGlobal>

class QProcess;

namespace Tavrin {

// Call before start(): the child gets its own process group where the system has them, so
// its descendants can be found and ended with it.
void prepareProcessTree(QProcess& process);

// Forcibly ends the process and all its descendants, synchronously. Failures are ignored: the
// process may already be gone. Call it only while the QProcess that started the process has
// not yet reported its end, so the id cannot belong to another process.
void killProcessTree(qint64 pid);

} // namespace Tavrin
