/*
 * Checks that the layout follows whether any tab is open, starting as simple, and signals a change
 * only when the value really flips.
 */
#include "features/workspace/workspace_layout_controller.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace Tavrin::Workspace {
namespace {

TEST(WorkspaceLayoutController, FollowsWhetherAnyTabIsOpenAndOnlyChangesWhenItFlips)
{
    WorkspaceLayoutController layout;
    QSignalSpy changes(&layout, &WorkspaceLayoutController::changed);
    EXPECT_EQ(layout.state(), WorkspaceLayout::simple);
    layout.setAnyTabOpen(false);
    layout.setAnyTabOpen(true);
    layout.setAnyTabOpen(true);
    EXPECT_EQ(layout.state(), WorkspaceLayout::editor);
    layout.setAnyTabOpen(false);
    EXPECT_EQ(layout.state(), WorkspaceLayout::simple);
    // Three of the four calls could look like news, but the first false matches the starting state
    // and the second true repeats the one before, leaving two signals.
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
} // namespace Tavrin::Workspace
