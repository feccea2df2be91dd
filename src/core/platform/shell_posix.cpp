/*
 * Looks for pwsh on the PATH at each call and otherwise hands the command to /bin/sh as one
 * argument.
 */
#include "core/platform/shell.h"

#include <QStandardPaths>

namespace Tavrin {

ShellInvocation shellFor(const QString& command)
{
    if (!QStandardPaths::findExecutable(QStringLiteral("pwsh")).isEmpty())
        return {QStringLiteral("pwsh"), powerShellArguments(command)};
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}};
}

} // namespace Tavrin
