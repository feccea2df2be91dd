#pragma once

// The user's preferences store: a few typed values under text keys that survive restarts.
// The application uses QSettings; tests use an in-memory store.

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace Tavrin {

class Preferences
{
public:
    virtual ~Preferences() = default;
    // An invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
};

class SettingsPreferences final : public Preferences
{
public:
    // The platform's own store for the application (registry on Windows, an INI file
    // elsewhere); tests may pass a file of their own.
    SettingsPreferences() = default;
    explicit SettingsPreferences(const QString& iniFile)
        : _settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
    {}

    QVariant value(const QString& key) const override { return _settings->value(key); }
    void setValue(const QString& key, const QVariant& value) override
    {
        _settings->setValue(key, value);
        _settings->sync();
    }
    void remove(const QString& key) override
    {
        _settings->remove(key);
        _settings->sync();
    }

private:
    std::unique_ptr<QSettings> _settings = std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavrin"),
        QStringLiteral("Tavrin Code"));
};

} // namespace Tavrin
