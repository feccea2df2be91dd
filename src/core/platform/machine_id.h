#pragma once

// The identifier the operating system keeps for this installation, as a GUID in lower case:
// the MachineGuid that Windows keeps in the registry, /etc/machine-id elsewhere.

#include <QString>

#include <optional>

namespace Tavrin {

// Nothing when it cannot be read. Blocks (it runs a program on Windows): call it off the UI
// thread.
std::optional<QString> machineGuid();

// The GUID in the output of `reg query HKLM\SOFTWARE\Microsoft\Cryptography /v MachineGuid`.
std::optional<QString> parseMachineGuid(const QString& regOutput);
// The 32 hexadecimal digits of a machine-id file written as a GUID.
std::optional<QString> guidFromMachineId(const QString& machineId);

} // namespace Tavrin
