#pragma once

// How a command line of the agent is run: the shell program and its arguments, given as
// separate arguments (never through another shell).

#include <QString>
#include <QStringList>

namespace Tavrin {

struct ShellInvocation
{
    QString program;
    QStringList arguments;

    bool operator==(const ShellInvocation&) const = default;
};

// PowerShell with its output set to UTF-8 and progress bars off; on systems without PowerShell
// the POSIX shell with the command unchanged.
ShellInvocation shellFor(const QString& command);

// The arguments PowerShell gets on every system that has it.
inline QStringList powerShellArguments(const QString& command)
{
    return {QStringLiteral("-NoProfile"),
            QStringLiteral("-NonInteractive"),
            QStringLiteral("-ExecutionPolicy"),
            QStringLiteral("Bypass"),
            QStringLiteral("-Command"),
            QStringLiteral("[Console]::OutputEncoding=[Text.Encoding]::UTF8; "
                           "$ProgressPreference=\"SilentlyContinue\"; ") +
                command};
}

} // namespace Tavrin
