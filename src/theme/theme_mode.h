#pragma once

// Light or dark: what the settings keep and what the theme applies.

namespace Tavrin::Theme {

enum class ThemeMode { light, dark };

} // namespace Tavrin::Theme
