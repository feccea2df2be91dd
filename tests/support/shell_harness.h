#pragma once

// A container with in-memory stores and a temporary Documents folder, for the widget tests.
// The preferences outlive the container, so a test can "restart" by building a second one.

#include "container.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"
#include "support/recording_window_host.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace Tavrin::Testing {

class ForwardingPreferences final : public Preferences
{
public:
    explicit ForwardingPreferences(InMemoryPreferences& target) : _target(target) {}
    QVariant value(const QString& key) const override { return _target.value(key); }
    void setValue(const QString& key, const QVariant& value) override
    {
        _target.setValue(key, value);
    }
    void remove(const QString& key) override { _target.remove(key); }

private:
    InMemoryPreferences& _target;
};

class ForwardingWindowHost final : public WindowHost
{
public:
    explicit ForwardingWindowHost(WindowHost& target) : _target(target) {}
    void keepAwake(bool on) override { _target.keepAwake(on); }

private:
    WindowHost& _target;
};

struct ShellHarness
{
    InMemoryPreferences preferences;
    RecordingWindowHost windowHost;
    QTemporaryDir documents;
    std::unique_ptr<Container> container;

    ShellHarness() { restart(); }

    Container& restart()
    {
        container.reset();
        ContainerOverrides overrides;
        overrides.preferences = std::make_unique<ForwardingPreferences>(preferences);
        overrides.secureStore = std::make_unique<InMemorySecureStore>();
        overrides.windowHost = std::make_unique<ForwardingWindowHost>(windowHost);
        overrides.documentsDirectory = [this] {
            return documents.path();
        };
        overrides.appVersion = QStringLiteral("1.3.0");
        container = std::make_unique<Container>(std::move(overrides));
        return *container;
    }
};

template<typename T = QWidget> T* findIn(QWidget* root, const char* name)
{
    return root->findChild<T*>(QString::fromLatin1(name));
}

// A visible dialog, menu or window by object name, or nothing.
inline QWidget* openWindow(const char* name)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == QLatin1String(name) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Lets queued calls, deferred deletes and coroutine resumptions run.
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace Tavrin::Testing
