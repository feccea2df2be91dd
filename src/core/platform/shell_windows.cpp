/*
 * Names powershell.exe without checking that it can be found.
 */
#include "core/platform/shell.h"

namespace Tavrin {

ShellInvocation shellFor(const QString& command)
{
    return {QStringLiteral("powershell.exe"), powerShellArguments(command)};
}

} // namespace Tavrin
