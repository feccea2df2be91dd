#pragma once

// The light or dark theme, kept in the preferences store. Dark unless "light" was chosen.

#include "core/preferences.h"
#include "theme/theme_mode.h"

#include <QObject>

namespace Tavrin::Settings {

using Theme::ThemeMode;

class ThemeModeController : public QObject
{
    Q_OBJECT
public:
    static constexpr auto preferenceKey = "theme_mode";

    // The preferences must outlive the controller.
    explicit ThemeModeController(Preferences& preferences, QObject* parent = nullptr);

    ThemeMode state() const { return _state; }
    void toggle();

signals:
    void changed();

private:
    Preferences& _preferences;
    ThemeMode _state = ThemeMode::dark;
};

} // namespace Tavrin::Settings
