#pragma once

// The user's two switches, kept in the preferences store: keep the computer awake while the
// application runs, and apply the agent's edits without an approval card.

#include "core/preferences.h"
#include "core/window_host.h"

#include <QObject>

#include <optional>

namespace Tavrin::Settings {

struct AppSettings
{
    struct Changes
    {
        std::optional<bool> keepAwake;
        std::optional<bool> autoAcceptEdits;
    };

    bool keepAwake = false;
    bool autoAcceptEdits = false;

    AppSettings copyWith(const Changes& changes) const;
    bool operator==(const AppSettings&) const = default;
};

class AppSettingsController : public QObject
{
    Q_OBJECT
public:
    static constexpr auto keepAwakeKey = "nao_suspender";
    static constexpr auto autoAcceptEditsKey = "aceitar_edicoes";

    // Reads both settings and, when keep-awake is on, applies it to the host. The preferences
    // and the host must outlive the controller.
    AppSettingsController(Preferences& preferences, WindowHost& windowHost,
                          QObject* parent = nullptr);

    const AppSettings& state() const { return _state; }

    void setKeepAwake(bool on);
    void setAutoAcceptEdits(bool on);

signals:
    void changed();

private:
    void _set(AppSettings state);

    Preferences& _preferences;
    WindowHost& _windowHost;
    AppSettings _state;
};

} // namespace Tavrin::Settings
