#pragma once

// The settings dialog, the theme toggle, and the switches they hold.

#include "core/ui/icon_button.h"

namespace Tavrin {
class AppDialog;
}

namespace Tavrin::Settings {

class AppSettingsController;

// Opens the settings dialog over parent; changes apply as soon as a switch moves.
AppDialog* showSettings(QWidget* from, AppSettingsController& settings);

} // namespace Tavrin::Settings
