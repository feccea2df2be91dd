#pragma once

// Switches between the light and the dark theme: a sun while dark, a moon while light.

#include "core/ui/icon_button.h"

namespace Tavrin {
class Container;
}

namespace Tavrin::Settings {

class ThemeToggleButton : public IconButton
{
    Q_OBJECT
public:
    ThemeToggleButton(Container& container, QWidget* parent = nullptr);
};

} // namespace Tavrin::Settings
