#pragma once

#include <QString>

namespace Tavrin::Agent {

// A JavaScript regular expression (no flags) rewritten so that PCRE2, under QRegularExpression,
// matches what JavaScript would: Unicode \s, "." stopping at every line terminator, \uXXXX, [^]
// and the rest. The model and the command guard both write their patterns for JavaScript.
QString translatedJavaScriptPattern(const QString& pattern);

} // namespace Tavrin::Agent
