#pragma once

#include <QStringList>

namespace Tavrin {

// The program's arguments without the program name, decoded as the system passed them
// (UTF-16 on Windows, the locale's encoding elsewhere).
QStringList commandLineArguments(int argc, char** argv);

} // namespace Tavrin
