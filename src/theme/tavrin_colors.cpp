/*
 * Holds the values of the dark and light colour sets and blends one set into another. Both sets
 * are filled by position, in the order the struct declares its fields, while lerp walks a table of
 * member pointers and mixes red, green, blue and alpha of each field separately.
 */
#include "theme/tavrin_colors.h"

#include <cmath>

namespace Tavrin {

namespace {

// Keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// The fields in declaration order, so lerp cannot miss one.
constexpr QColor TavrinColors::*fields[] = {
    &TavrinColors::background,
    &TavrinColors::surface,
    &TavrinColors::surfaceRaised,
    &TavrinColors::hover,
    &TavrinColors::border,
    &TavrinColors::text,
    &TavrinColors::textMuted,
    &TavrinColors::textFaint,
    &TavrinColors::accent,
    &TavrinColors::onAccent,
    &TavrinColors::success,
    &TavrinColors::warning,
    &TavrinColors::danger,
    &TavrinColors::info,
    &TavrinColors::addedBackground,
    &TavrinColors::addedText,
    &TavrinColors::removedBackground,
    &TavrinColors::removedText,
    &TavrinColors::syntaxKeyword,
    &TavrinColors::syntaxString,
    &TavrinColors::syntaxNumber,
    &TavrinColors::syntaxComment,
    &TavrinColors::syntaxType,
    &TavrinColors::syntaxFunction,
};
// A new colour needs a place in the struct, in the table above, in both sets and in this number. A
// field left out of the table would come out of lerp as an invalid QColor.
static_assert(std::size(fields) == 24);

// Rounds to the nearest whole value, halves away from zero: from 10 to 21 at 0.5 gives 15.5, so
// 16. t is not clamped, so callers keep it within 0 to 1 for the result to stay a valid channel
// value.
int mix(int from, int to, double t)
{
    return int(std::lround(from + (to - from) * t));
}

} // namespace

// Built on the first call and kept until the program ends, so callers may hold its address, as
// AppTheme does. The values are positional: swapping two still compiles but swaps the colours.
const TavrinColors& TavrinColors::dark()
{
    static const TavrinColors colors{
        argb(0xFF0A0B0E), argb(0xFF111318), argb(0xFF171A21), argb(0xFF1F232C), argb(0xFF2A2F3A),
        argb(0xFFE8EAF0), argb(0xFFA1A9B8), argb(0xFF7C8496), argb(0xFF2DD4BF), argb(0xFF04201C),
        argb(0xFF4ADE80), argb(0xFFFBBF24), argb(0xFFF87171), argb(0xFF60A5FA), argb(0xFF0E2A1D),
        argb(0xFF86E5AE), argb(0xFF2F1317), argb(0xFFF6A8AD), argb(0xFFC4A7FF), argb(0xFF9FE3B4),
        argb(0xFFF5C27A), argb(0xFF7C8496), argb(0xFF7DD3FC), argb(0xFF93B4FF),
    };
    return colors;
}

// Follows the same field order as dark(), so the two sets match position by position.
const TavrinColors& TavrinColors::light()
{
    static const TavrinColors colors{
        argb(0xFFFBFBFC), argb(0xFFF4F5F7), argb(0xFFFFFFFF), argb(0xFFECEEF2), argb(0xFFDADDE4),
        argb(0xFF0E1116), argb(0xFF4A5263), argb(0xFF5F6778), argb(0xFF0D7A70), argb(0xFFFFFFFF),
        argb(0xFF157A3E), argb(0xFF8A5A00), argb(0xFFC2262E), argb(0xFF1D5FC4), argb(0xFFE3F6EA),
        argb(0xFF14532D), argb(0xFFFCE6E7), argb(0xFF8B1A22), argb(0xFF6D28D9), argb(0xFF166534),
        argb(0xFF9A4D00), argb(0xFF5F6778), argb(0xFF0E6E8C), argb(0xFF1D4ED8),
    };
    return colors;
}

TavrinColors TavrinColors::lerp(const TavrinColors* other, double t) const
{
    if (!other)
        return *this;
    TavrinColors result;
    // result starts with invalid colours, and each pass fills one field.
    for (QColor TavrinColors::*field : fields) {
        const QColor& from = this->*field;
        const QColor& to = other->*field;
        result.*field = QColor(mix(from.red(), to.red(), t), mix(from.green(), to.green(), t),
                               mix(from.blue(), to.blue(), t), mix(from.alpha(), to.alpha(), t));
    }
    return result;
}

} // namespace Tavrin
