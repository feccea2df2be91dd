/*
 * Turns a double into plain decimal text without an exponent, naming NaN and the infinities in
 * words.
 */
#include "core/number_text.h"

#include <charconv>
#include <cmath>

namespace Tavrin {

QString shortestDecimal(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN")
                                 : (value > 0 ? QStringLiteral("Infinity")
                                              : QStringLiteral("-Infinity"));
    // Fixed notation makes tiny values long: 5e-324 takes 326 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains('.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace Tavrin
