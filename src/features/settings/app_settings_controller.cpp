/*
 * Holds the switches in memory, read once from the preferences at construction; each setter
 * updates that state and announces it, then stores the value, and keep-awake is also passed to the
 * window host.
 */
#include "features/settings/app_settings_controller.h"

#include <QString>
#include <QVariant>

namespace Tavrin::Settings {

AppSettings AppSettings::copyWith(const Changes& changes) const
{
    AppSettings settings = *this;
    // Tests whether a value is present, not what it is, so a change to false is applied as well.
    if (changes.keepAwake)
        settings.keepAwake = *changes.keepAwake;
    if (changes.autoAcceptEdits)
        settings.autoAcceptEdits = *changes.autoAcceptEdits;
    return settings;
}

AppSettingsController::AppSettingsController(Preferences& preferences, WindowHost& windowHost,
                                             QObject* parent)
    : QObject(parent)
    , _preferences(preferences)
    , _windowHost(windowHost)
{
    // An absent key reads as an invalid QVariant, which is false.
    _state = AppSettings{
        .keepAwake = _preferences.value(QString::fromLatin1(keepAwakeKey)).toBool(),
        .autoAcceptEdits = _preferences.value(QString::fromLatin1(autoAcceptEditsKey)).toBool(),
    };
    // A stored false makes no call here, while setKeepAwake passes on both values.
    if (_state.keepAwake)
        _windowHost.keepAwake(true);
}

void AppSettingsController::setKeepAwake(bool on)
{
    // Directly connected slots of changed run inside this call, before the preference is written,
    // so they must read the new value from the state.
    _set(_state.copyWith({.keepAwake = on}));
    _preferences.setValue(QString::fromLatin1(keepAwakeKey), on);
    _windowHost.keepAwake(on);
}

void AppSettingsController::setAutoAcceptEdits(bool on)
{
    _set(_state.copyWith({.autoAcceptEdits = on}));
    _preferences.setValue(QString::fromLatin1(autoAcceptEditsKey), on);
}

void AppSettingsController::_set(AppSettings state)
{
    _state = state;
    emit changed();
}

} // namespace Tavrin::Settings
