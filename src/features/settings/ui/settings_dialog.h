#pragma once

// The settings dialog, the theme toggle, and the switches they hold.

#include "core/ui/icon_button.h"

#include <QDialog>

namespace Tavrin {
class Container;
}

namespace Tavrin::Settings {

// Opens the settings dialog over parent; changes apply as soon as a switch moves.
QDialog* showSettings(QWidget* parent, Container& container);

} // namespace Tavrin::Settings
