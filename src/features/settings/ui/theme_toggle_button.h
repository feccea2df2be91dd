#pragma once

// Switches between the light and the dark theme: a sun while dark, a moon while light.

#include "core/ui/icon_button.h"

namespace Tavrin::Settings {

class ThemeModeController;

class ThemeToggleButton : public IconButton
{
    Q_OBJECT
public:
    ThemeToggleButton(ThemeModeController& themeMode, QWidget* parent = nullptr);
};

} // namespace Tavrin::Settings
