// Draws the shell's screens in both themes and saves them as PNG files, so their look can be
// checked by eye: shell_screenshots <output folder>. Run it under a real X server (Xvfb) with
// scripts/screenshots.sh.

#include "container.h"
#include "core/ui/app_dialog.h"
#include "features/about/license_registry.h"
#include "features/about/ui/about_button.h"
#include "features/settings/theme_mode_controller.h"
#include "features/settings/ui/settings_dialog.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_layout_controller.h"
#include "look/look.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"
#include "theme/ui/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <unistd.h>

using namespace Tavrin;

namespace {

void closeDialog(const char* name)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* dialog = qobject_cast<AppDialog*>(widget);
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
    QDir(home.path()).mkpath(QStringLiteral("clientes/padaria-do-bairro"));
    const QString longFolder = home.filePath(
        QStringLiteral("trabalhos/sistema-de-pedidos-da-padaria-do-bairro-com-entrega-agendada"));
    QDir().mkpath(longFolder);

    About::registerExtraLicenses();
    Theme::loadFonts();
    auto preferences = std::make_unique<Testing::InMemoryPreferences>();
    preferences->values.insert(
        QStringLiteral("recent_folders"),
        QStringList{home.filePath(QStringLiteral("loja-da-ana")),
                    home.filePath(QStringLiteral("portfolio/site-pessoal")),
                    home.filePath(QStringLiteral("clientes/padaria-do-bairro"))});
    Container container(Look::overridesFor(home.path(), std::move(preferences)));

    Window::AppWindow window(container);
    window.resize(1280, 800);
    window.show();
    Look::save(&window, QStringLiteral("welcome_dark"));

    Settings::showSettings(&window, container.appSettingsProvider());
    Look::save(&window, QStringLiteral("settings_dark"));
    closeDialog("settingsDialog");
    About::showAbout(&window, QStringLiteral("1.3.0"));
    Look::save(&window, QStringLiteral("about_dark"));
    closeDialog("aboutDialog");
    About::showLicenses(&window, QStringLiteral("1.3.0"));
    Look::save(&window, QStringLiteral("licenses_dark"));
    closeDialog("licensePage");

    // The narrow window with the keyboard on the second recent folder.
    window.resize(800, 600);
    Look::settle();
    QApplication::setActiveWindow(&window);
    // From the picker button down to the second tile, the way a keyboard user gets there.
    if (QWidget* pick = window.findChild<QWidget*>(QStringLiteral("openFolderButton"))) {
        pick->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    Look::save(&window, QStringLiteral("welcome_800x600_dark"));
    Look::toggleTheme(container);
    Look::save(&window, QStringLiteral("welcome_800x600_light"));
    Look::toggleTheme(container);
    window.resize(1280, 800);
    Look::settle();

    Look::toggleTheme(container);
    Look::save(&window, QStringLiteral("welcome_light"));
    Settings::showSettings(&window, container.appSettingsProvider());
    Look::save(&window, QStringLiteral("settings_light"));
    closeDialog("settingsDialog");
    About::showAbout(&window, QStringLiteral("1.3.0"));
    Look::save(&window, QStringLiteral("about_light"));
    // "Licenças" from the about dialog: the licence page takes its place, one backdrop only.
    if (auto* licenses = window.findChild<QAbstractButton*>(QStringLiteral("licensesButton")))
        licenses->click();
    Look::save(&window, QStringLiteral("licenses_light"));
    closeDialog("licensePage");
    window.resize(800, 600);
    About::showLicenses(&window, QStringLiteral("1.3.0"));
    Look::save(&window, QStringLiteral("licenses_800x600_light"));
    closeDialog("licensePage");
    window.resize(1280, 800);

    container.workspaceProvider().open(home.filePath(QStringLiteral("loja-da-ana")));
    Look::save(&window, QStringLiteral("workspace_light"));
    Look::toggleTheme(container);
    Look::save(&window, QStringLiteral("workspace_dark"));
    container.workspaceLayoutProvider().setAnyTabOpen(true);
    Look::save(&window, QStringLiteral("workspace_editor_dark"));
    container.workspaceLayoutProvider().setAnyTabOpen(false);

    container.workspaceProvider().open(longFolder);
    window.resize(900, 600);
    Look::bothThemes(&window, container, QStringLiteral("workspace_long_name_900"));
    window.resize(1280, 800);

    const QString locked = home.filePath(QStringLiteral("trancada"));
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // The superuser reads any folder: look at it as nobody while it opens.
    const uid_t user = getuid();
    if (user == 0 && setresuid(65534, 65534, 0) != 0)
        return 1;
    container.workspaceProvider().open(locked);
    if (user == 0 && setresuid(user, user, user) != 0)
        return 1;
    Look::bothThemes(&window, container, QStringLiteral("workspace_unreadable"));
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return 0;
}
