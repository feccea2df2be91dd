/*
 * Copies the arguments from index 1 on, so an argc of 0 or 1 gives an empty list.
 */
#include "core/platform/command_line.h"

namespace Tavrin {

QStringList commandLineArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace Tavrin
