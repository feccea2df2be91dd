// Draws where the keyboard is, in both themes, and saves the pictures as PNG files:
// focus_screenshots <output folder>. The focus ring on a page's controls, on each button of the
// exit question and on a switch, and a text field with its caret and hint.

#include "container.h"
#include "core/ui/app_dialog.h"
#include "features/settings/theme_mode_controller.h"
#include "features/settings/ui/settings_dialog.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "look/look.h"
#include "support/in_memory_preferences.h"
#include "support/in_memory_secure_store.h"
#include "theme/ui/app_theme.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Tavrin;

namespace {

QWidget* find(QWidget* root, const char* name)
{
    return root->findChild<QWidget*>(QString::fromLatin1(name));
}

// As if the user had just pressed a key, so the ring shows for the focus that follows.
void byKeyboard(QWidget* window, QWidget* control)
{
    QTest::keyClick(window, Qt::Key_Shift);
    control->setFocus(Qt::TabFocusReason);
    Look::settle();
}

void tab(QWidget* window)
{
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                    Qt::Key_Tab);
    Look::settle();
}

void closeDialogs()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* dialog = qobject_cast<AppDialog*>(widget); dialog && dialog->isVisible())
            dialog->reject();
    }
    Look::settle();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (!Look::takeOutputDir(argc, argv, "focus_screenshots"))
        return 2;
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("loja-da-ana"));
    Theme::loadFonts();
    Container container(Look::overridesFor(home.path()));
    container.editorHooks().hasUnsaved = [] {
        return true;
    };

    Window::AppWindow window(container);
    window.resize(1280, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    Look::settle();

    for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        container.workspaceProvider().close();
        Look::settle();
        auto* input = qobject_cast<QPlainTextEdit*>(find(&window, "startInput"));
        input->clear();
        byKeyboard(&window, input);
        Look::save(&window, QStringLiteral("focus_hint_") + theme);
        QTest::keyClicks(input, QStringLiteral("Um site para a minha loja"));
        Look::save(&window, QStringLiteral("focus_caret_") + theme);
        tab(&window);
        Look::save(&window, QStringLiteral("focus_send_") + theme);

        container.workspaceProvider().open(home.filePath(QStringLiteral("loja-da-ana")));
        Look::settle(20);
        byKeyboard(&window, find(&window, "agentTab"));
        Look::save(&window, QStringLiteral("focus_tab_") + theme);
        byKeyboard(&window, find(&window, "closeFolderButton"));
        Look::save(&window, QStringLiteral("focus_button_") + theme);

        window.close();
        Look::settle();
        Look::save(&window, QStringLiteral("focus_exit_cancel_") + theme);
        tab(&window);
        Look::save(&window, QStringLiteral("focus_exit_destructive_") + theme);
        closeDialogs();

        Settings::showSettings(&window, container.appSettingsProvider());
        Look::settle();
        tab(&window);
        Look::save(&window, QStringLiteral("focus_switch_") + theme);
        closeDialogs();

        Look::toggleTheme(container);
    }
    return 0;
}
