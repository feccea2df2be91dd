#pragma once

// The settings dialog, the theme toggle, and the switches they hold.

#include "core/ui/icon_button.h"

namespace Tavrin {
class Container;
}
namespace Tavrin {
class AppDialog;
}

namespace Tavrin::Settings {

// Opens the settings dialog over parent; changes apply as soon as a switch moves.
AppDialog* showSettings(QWidget* from, Container& container);

} // namespace Tavrin::Settings
