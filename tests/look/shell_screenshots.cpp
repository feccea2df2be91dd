// Draws the shell's screens in both themes and saves them as PNG files, so their look can be
// checked by eye: shell_screenshots <output folder>. Run it under a real X server (Xvfb) with
// scripts/screenshots.sh.

#include "container.h"
#include "features/about/license_registry.h"
#include "features/about/ui/about_button.h"
#include "features/settings/theme_mode_controller.h"
#include "features/settings/ui/settings_dialog.h"
#include "features/window/ui/app_dialog.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_layout_controller.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"
#include "look/look.h"
#include "theme/ui/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Tavrin;

namespace {

void closeDialog(const char* name)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* dialog = qobject_cast<Window::AppDialog*>(widget);
        if (dialog && dialog->objectName() == QLatin1String(name) && dialog->isVisible())
            dialog->reject();
    }
    Look::settle();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (!Look::takeOutputDir(argc, argv, "shell_screenshots"))
        return 2;
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("loja-da-ana"));
    QDir(home.path()).mkpath(QStringLiteral("portfolio/site-pessoal"));

    About::registerExtraLicenses();
    Theme::loadFonts();
    ContainerOverrides overrides;
    auto preferences = std::make_unique<Testing::InMemoryPreferences>();
    preferences->values.insert(
        QStringLiteral("recent_folders"),
        QStringList{home.filePath(QStringLiteral("loja-da-ana")),
                    home.filePath(QStringLiteral("portfolio/site-pessoal"))});
    overrides.preferences = std::move(preferences);
    overrides.secureStore = std::make_unique<Testing::InMemorySecureStore>();
    overrides.documentsDirectory = [&home] {
        return home.path();
    };
    overrides.appVersion = QStringLiteral("1.3.0");
    Container container(std::move(overrides));

    Window::AppWindow window(container);
    window.resize(1280, 800);
    window.show();
    Look::save(&window, QStringLiteral("welcome_dark"));

    Settings::showSettings(&window, container);
    Look::save(&window, QStringLiteral("settings_dark"));
    closeDialog("settingsDialog");
    About::showAbout(&window, QStringLiteral("1.3.0"));
    Look::save(&window, QStringLiteral("about_dark"));
    closeDialog("aboutDialog");
    About::showLicenses(&window, QStringLiteral("1.3.0"));
    Look::save(&window, QStringLiteral("licenses_dark"));
    closeDialog("licensePage");

    Look::toggleTheme(container);
    Look::save(&window, QStringLiteral("welcome_light"));
    Settings::showSettings(&window, container);
    Look::save(&window, QStringLiteral("settings_light"));
    closeDialog("settingsDialog");
    About::showAbout(&window, QStringLiteral("1.3.0"));
    Look::save(&window, QStringLiteral("about_light"));
    closeDialog("aboutDialog");

    container.workspaceProvider().open(home.filePath(QStringLiteral("loja-da-ana")));
    Look::save(&window, QStringLiteral("workspace_light"));
    Look::toggleTheme(container);
    Look::save(&window, QStringLiteral("workspace_dark"));
    container.workspaceLayoutProvider().setAnyTabOpen(true);
    Look::save(&window, QStringLiteral("workspace_editor_dark"));
    return 0;
}
