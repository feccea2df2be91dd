/*
 * Keeps the button in step with the theme controller, which must outlive it: a click calls
 * toggle(), and changed() then runs render.
 */
#include "features/settings/ui/theme_toggle_button.h"

#include "features/settings/theme_mode_controller.h"
#include "l10n/app_localizations.h"

namespace Tavrin::Settings {

ThemeToggleButton::ThemeToggleButton(ThemeModeController& themeMode, QWidget* parent)
    : IconButton(QStringLiteral("sun"), QString(), parent)
{
    setObjectName(QStringLiteral("themeToggle"));
    const auto render = [this, &themeMode] {
        const bool dark = themeMode.state() == ThemeMode::dark;
        // Icon and label name the theme a click leads to, so dark shows the sun with the
        // light-theme label.
        setIconName(dark ? QStringLiteral("sun") : QStringLiteral("moon"));
        setLabel(dark ? AppLocalizations::of().lightTheme() : AppLocalizations::of().darkTheme());
    };
    render();
    connect(&themeMode, &ThemeModeController::changed, this, render);
    connect(this, &QAbstractButton::clicked, this, [&themeMode] { themeMode.toggle(); });
}

} // namespace Tavrin::Settings
