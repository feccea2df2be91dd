/*
 * Restores the theme when constructed and flips it on toggle(), which announces the new state
 * through changed() before writing it to the store.
 */
#include "features/settings/theme_mode_controller.h"

#include <QString>
#include <QVariant>

namespace Tavrin::Settings {

ThemeModeController::ThemeModeController(Preferences& preferences, QObject* parent)
    : QObject(parent), _preferences(preferences)
{
    const QVariant stored = _preferences.value(QString::fromLatin1(preferenceKey));
    // The type is tested first because toString() would convert other types too. The match is
    // exact, so even "Light" gives dark.
    _state = stored.typeId() == QMetaType::QString && stored.toString() == QLatin1String("light")
                 ? ThemeMode::light
                 : ThemeMode::dark;
}

void ThemeModeController::toggle()
{
    _state = _state == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark;
    emit changed();
    _preferences.setValue(QString::fromLatin1(preferenceKey), _state == ThemeMode::light
                                                                  ? QStringLiteral("light")
                                                                  : QStringLiteral("dark"));
}

} // namespace Tavrin::Settings
