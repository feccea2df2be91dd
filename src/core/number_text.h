#pragma once

#include <QString>

namespace Tavrin {

// The shortest decimal that reads back to the same double, always with a digit after the
// point: 7.5 -> "7.5", 10 -> "10.0", 0 -> "0.0".
QString shortestDecimal(double value);

} // namespace Tavrin
