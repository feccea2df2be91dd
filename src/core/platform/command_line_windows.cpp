/*
 * Ignores argv and splits the process's wide command line again, so characters outside the ANSI
 * code page survive.
 */
#include "core/platform/command_line.h"

#include <windows.h>

#include <shellapi.h>

namespace Tavrin {

QStringList commandLineArguments(int, char**)
{
    QStringList arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.append(QString::fromWCharArray(words[i]));
    // The array and its strings are one block, released by this single call.
    LocalFree(words);
    return arguments;
}

} // namespace Tavrin
