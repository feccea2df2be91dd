#pragma once

// What the screenshot programs share: the output folder, letting the window settle, saving a
// widget as PNG, and switching the theme once its cross-fade is over.

#include "container.h"
#include "features/settings/theme_mode_controller.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"
#include "theme/ui/app_theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

namespace Tavrin::Look {

inline QString& outputDir()
{
    static QString folder;
    return folder;
}

// Takes the folder from the first argument; false (with the usage printed) when there is none.
inline bool takeOutputDir(int argc, char** argv, const char* program)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", program);
        return false;
    }
    outputDir() = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outputDir());
    return true;
}

inline void settle(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

inline void save(QWidget* widget, const QString& name)
{
    settle();
    const QString file = QDir(outputDir()).filePath(name + QStringLiteral(".png"));
    widget->grab().save(file);
    std::printf("%s\n", qPrintable(file));
}

inline void toggleTheme(Container& container)
{
    container.themeModeProvider().toggle();
    QTest::qWait(Theme::AppTheme::fadeMilliseconds + 100);
}

// "{name}_dark" then "{name}_light", back in the dark theme afterwards.
inline void bothThemes(QWidget* widget, Container& container, const QString& name)
{
    save(widget, name + QStringLiteral("_dark"));
    toggleTheme(container);
    save(widget, name + QStringLiteral("_light"));
    toggleTheme(container);
}

// Runs the event loop until `done` holds, for at most five seconds.
inline bool waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 250 && !done(); ++i)
        QTest::qWait(20);
    return done();
}

// A container over in-memory stores, with `documents` as the user's documents folder and the
// version the screens show.
inline ContainerOverrides overridesFor(const QString& documents,
                                       std::unique_ptr<Testing::InMemoryPreferences> preferences =
                                           std::make_unique<Testing::InMemoryPreferences>())
{
    ContainerOverrides overrides;
    overrides.preferences = std::move(preferences);
    overrides.secureStore = std::make_unique<Testing::InMemorySecureStore>();
    overrides.documentsDirectory = [documents] {
        return documents;
    };
    overrides.appVersion = QStringLiteral("1.3.0");
    return overrides;
}

} // namespace Tavrin::Look
