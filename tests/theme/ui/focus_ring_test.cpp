/*
 * Checks that keyboard focus can be seen in the application window and its dialogs. One test
 * focuses named controls in both themes, works out where the ring's line should run, reads a pixel
 * there from a grab of the window, then clicks and expects the ring to have no target. The other
 * test walks the Tab order of four screens and checks each widget that gets focus. Each case
 * builds a fresh Screen, while the theme and the ring are reached through shared instances that
 * outlive it.
 */
#include "theme/ui/focus_ring.h"

#include "features/about/ui/about_button.h"
#include "features/settings/ui/settings_dialog.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "support/shell_harness.h"
#include "theme/ui/app_theme.h"

#include "support/qt_printers.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace Tavrin::Theme {
namespace {

using namespace Testing;

// Members are destroyed in reverse order, so the window goes before the harness whose container it
// was built from. Keep window declared last.
struct Screen
{
    ShellHarness harness;
    QTemporaryDir folder;
    std::unique_ptr<Window::AppWindow> window;

    explicit Screen(bool workspace)
    {
        // The workspace is opened before the window is constructed, so the window is built with it
        // already in place.
        if (workspace)
            harness.container->workspaceProvider().open(folder.path());
        window = std::make_unique<Window::AppWindow>(*harness.container);
        window->resize(1280, 800);
        window->show();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks depend on this activation.
        QApplication::setActiveWindow(window.get());
        settle();
    }
    QWidget* find(const char* name) const { return findIn(window.get(), name); }
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to the focused widget, which may be inside a dialog. With nothing focused the
        // window gets them, so a first Tab still has a receiver.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                        key, modifiers);
        settle();
    }
    void focusByKeyboard(QWidget* control)
    {
        // Shift alone moves no focus and types nothing. It puts a key press ahead of the focus
        // change, which matters after an earlier case ended with a click.
        pressKey(Qt::Key_Shift);
        control->setFocus(Qt::TabFocusReason);
        settle();
    }
};

// The rectangle the ring's 2 px line runs along, in window coordinates.
QRect ringLine(QWidget* control, QWidget* window)
{
    // A positive reach grows the control's rectangle and a negative one shrinks it. If gap were 2
    // and width 2, a 100 by 30 control would give 108 by 38 outside, or 94 by 24 with the inside
    // property set.
    const int reach = control->property(FocusRing::insideProperty).toBool()
                          ? -(FocusRing::gap + 1)
                          : FocusRing::gap + FocusRing::width;
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size())
        .adjusted(-reach, -reach, reach, reach);
}

// Sums the three channel differences and ignores alpha. Being 7 off in each channel gives 21 and
// passes; 8 off in each gives 24 and fails.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           24;
}

TEST(FocusRing, DrawsAnAccentRingOutsideEachControlTheKeyboardReaches)
{
    struct Case
    {
        const char* control;
        bool workspace;
        bool inAboutDialog = false;
    } const cases[] = {
        {"startSend", false},         {"agentTab", true},      {"browserTab", true},
        {"closeFolderButton", true},  {"accountButton", true}, {"licensesButton", false, true},
        {"closeButton", false, true},
    };
    for (const Theme::ThemeMode mode : {Theme::ThemeMode::dark, Theme::ThemeMode::light}) {
        AppTheme::instance().apply(mode);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.control) +
                         (mode == Theme::ThemeMode::dark ? " dark" : " light"));
            Screen screen(c.workspace);
            if (c.inAboutDialog)
                About::showAbout(screen.window.get(), "1.3.0");
            QWidget* control = screen.find(c.control);
            ASSERT_NE(control, nullptr);
            ASSERT_TRUE(control->isVisible());
            // Wrapping one side in std::string compares the characters; two const char pointers
            // would compare addresses.
            if (c.control == std::string("startSend"))
                qobject_cast<QPlainTextEdit*>(screen.find("startInput"))->setPlainText("oi");
            screen.focusByKeyboard(control);
            ASSERT_EQ(FocusRing::instance().target(), control);
            const QRect line = ringLine(control, screen.window.get());
            // A widget's painting is clipped to its own geometry, so an overlay smaller than this
            // rectangle would cut the line off.
            EXPECT_TRUE(FocusRing::instance().overlay()->geometry().contains(line));
            // The ring's top edge is accent and sits clear of the control (or, for a tab, of
            // the strip's lines), so it shows on accent-filled controls too.
            const QImage shot = screen.window->grab().toImage();
            const qreal ratio = shot.devicePixelRatio();
            // The line is in logical pixels and the image in device pixels, hence the ratio. One
            // row below the top lands within the stroke: at ratio 2 a top of 50 samples row 102.
            const QColor top = shot.pixelColor(QPoint(line.center().x(), line.top() + 1) * ratio);
            EXPECT_TRUE(near(top, tavrin().accent)) << top.name().toStdString();
            // A click is not keyboard focus: the ring goes.
            QTest::mousePress(screen.window.get(), Qt::LeftButton, {}, QPoint(600, 16));
            QTest::mouseRelease(screen.window.get(), Qt::LeftButton, {}, QPoint(600, 16));
            settle();
            EXPECT_EQ(FocusRing::instance().target(), nullptr);
        }
    }
    // The theme outlives the test, so dark is put back for whatever runs next.
    AppTheme::instance().apply(Theme::ThemeMode::dark);
}

// Every Tab stop shows where it is: a ring, or a text field's own border and caret.
TEST(FocusRing, EveryTabStopShowsItsFocus)
{
    struct Case
    {
        const char* name;
        // Returns the widget that focus is expected to stay within: the window itself, or the
        // dialog just opened.
        std::function<QWidget*(Screen&)> open;
    } const cases[] = {
        {"welcome",
         [](Screen& s) {
             return s.window.get();
         }},
        {"workspace",
         [](Screen& s) {
             return s.window.get();
         }},
        {"settings",
         [](Screen& s) -> QWidget* {
             Settings::showSettings(s.window.get(), s.harness.container->appSettingsProvider());
             settle();
             return openWindow("settingsDialog");
         }},
        {"about",
         [](Screen& s) -> QWidget* {
             About::showAbout(s.window.get(), "1.3.0");
             settle();
             return openWindow("aboutDialog");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two cases have identical open functions; this flag is what makes them
        // different screens.
        Screen screen(c.name == std::string("workspace"));
        QWidget* scope = c.open(screen);
        ASSERT_NE(scope, nullptr);
        screen.pressKey(Qt::Key_Shift);
        QList<QWidget*> seen;
        // The walk ends at the first widget seen before. With stops A, B and C, the fourth Tab
        // returns to A and breaks with three seen. The cap of 40 ends a walk that never repeats.
        for (int step = 0; step < 40; ++step) {
            screen.pressKey(Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            if (seen.contains(focused))
                break;
            seen.append(focused);
            const std::string name = focused->objectName().toStdString() + " (" +
                                     focused->metaObject()->className() + ")";
            EXPECT_TRUE(focused->isVisible() && !focused->size().isEmpty()) << name;
            // A dialog keeps the keyboard among its own controls, never on itself.
            if (scope != screen.window.get()) {
                // isAncestorOf is false for the widget itself, so focus on the dialog's own frame
                // fails here too.
                EXPECT_TRUE(scope->isAncestorOf(focused)) << name;
            }
            const bool field =
                qobject_cast<QLineEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused);
            EXPECT_TRUE(field || FocusRing::instance().target() == focused) << name;
        }
        // If Tab were stuck on one widget, the second press would repeat it and leave a single
        // entry, which fails here.
        EXPECT_GE(seen.size(), 2);
    }
}

} // namespace
} // namespace Tavrin::Theme
