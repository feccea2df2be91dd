#pragma once

// What the themes supply beyond the colours: the code editor's syntax-colouring table and the
// monospaced text style used for code, paths and diffs.

#include "theme/tavrin_colors.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <optional>

namespace Tavrin {

struct TextStyle
{
    std::optional<QColor> color; // nothing: inherited
    std::optional<QColor> background;
    std::optional<int> weight; // CSS-like 100..900
    bool italic = false;
    bool underline = false;
    QString family;
    double size = 0;       // pixels; 0: inherited
    double lineHeight = 0; // multiple of the size; 0: the font's own

    bool operator==(const TextStyle&) const = default;
};

namespace TavrinTheme {

inline constexpr auto bodyFamily = "Inter";
inline constexpr auto codeFamily = "JetBrainsMono";

// Highlight class name ("keyword", "title.function", ...) to its style.
QHash<QString, TextStyle> syntax(const TavrinColors& colors);
// Code, paths and diffs: the monospaced family at the given size, line height 1.5.
TextStyle code(const TavrinColors& colors, double size);

} // namespace TavrinTheme

} // namespace Tavrin
