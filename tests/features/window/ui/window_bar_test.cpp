/*
 * Feeds hand-made mouse events to the window bar and checks when it maximises the window and when
 * it starts a move. The send helper fixes the position and the held buttons of each event, so the
 * sequences do not depend on a real pointer.
 */
#include "features/window/ui/window_bar.h"

#include "features/window/ui/app_window.h"
#include "support/shell_harness.h"

#include "support/qt_printers.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace Tavrin::Window {
namespace {

using namespace Testing;

// Qt gives a move event no button of its own; what is down travels in held. On a release, held
// must already leave out the button being let go, which is why callers pass NoButton there.
void send(QWidget* bar, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, bar->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(bar, &event);
}

TEST(WindowBar, ADoubleClickMaximisesAndRestores)
{
    ShellHarness harness;
    AppWindow window(*harness.container);
    window.show();
    settle();
    QWidget* bar = findIn(&window, "windowBar");
    const QPoint at(300, 16);
    // The second turn starts from the maximised window the first one left, so the same clicks must
    // now restore it.
    for (const bool maximised : {true, false}) {
        // The press, release and second press of a quick double click, with no movement.
        send(bar, QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(bar, QEvent::MouseButtonRelease, at, Qt::NoButton);
        send(bar, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        send(bar, QEvent::MouseButtonRelease, at, Qt::NoButton);
        settle();
        EXPECT_EQ(window.isMaximized(), maximised);
    }
}

TEST(WindowBar, MovesTheWindowOnlyOnceThePointerTravels)
{
    // All positions are measured from the press at (300, 16): the jitter travels 2 across and 1
    // down, the drag 10 across. The last case goes furthest, 40, yet starts nothing because no
    // button is held.
    struct Case
    {
        const char* name;
        QPoint to;
        bool held;
        int moves;
    } const cases[] = {
        {"pressed in place", {300, 16}, true, 0},
        {"a jitter under the threshold", {302, 17}, true, 0},
        {"a drag", {310, 16}, true, 1},
        {"pointer moved without the button", {340, 16}, false, 0},
    };
    ShellHarness harness;
    AppWindow window(*harness.container);
    window.show();
    settle();
    auto* bar = findIn<WindowBar>(&window, "windowBar");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy per case starts its count at zero. The bar itself is shared, so the release
        // below must end each press before the next case begins.
        QSignalSpy moves(bar, &WindowBar::moveStarted);
        if (c.held)
            send(bar, QEvent::MouseButtonPress, {300, 16}, Qt::LeftButton);
        send(bar, QEvent::MouseMove, c.to, c.held ? Qt::LeftButton : Qt::NoButton);
        if (c.held)
            send(bar, QEvent::MouseButtonRelease, c.to, Qt::NoButton);
        EXPECT_EQ(moves.count(), c.moves);
    }
}

} // namespace
} // namespace Tavrin::Window
