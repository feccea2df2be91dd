/*
 * Checks that opening a folder makes it the current one and puts it at the front of the recent
 * list, while closing clears only the current one. The fixture wires both controllers together
 * over in-memory preferences, so what the workspace records can be read back from the recent list.
 * Each test gets a new fixture and starts with nothing recorded.
 */
#include "features/workspace/recent_folders_controller.h"
#include "features/workspace/workspace_controller.h"
#include "support/in_memory_preferences.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Workspace {
namespace {

using Testing::InMemoryPreferences;

class WorkspaceControllerTest : public testing::Test
{
protected:
    // Keep this order: each later member takes a reference to the one above it, and destruction
    // runs in reverse.
    InMemoryPreferences preferences;
    RecentFoldersController recent{preferences};
    WorkspaceController workspace{recent};
};

TEST_F(WorkspaceControllerTest, StartsWithNoFolder)
{
    EXPECT_EQ(workspace.state().folder, std::nullopt);
}

TEST_F(WorkspaceControllerTest, OpeningRecordsTheFolderAsGiven)
{
    int changes = 0;
    QObject::connect(&workspace, &WorkspaceController::changed, &workspace, [this, &changes] {
        ++changes;
        // The list is already up to date when the folder changes.
        EXPECT_EQ(recent.state().folders.value(0), workspace.state().folder);
    });

    workspace.open("C:\\Proj\\");
    workspace.open("D:/other");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(workspace.state().folder, "D:/other");
    EXPECT_EQ(recent.state().folders, QStringList({"D:/other", "C:\\Proj\\"}));
}

TEST_F(WorkspaceControllerTest, ClosingLeavesTheRecentFoldersAlone)
{
    workspace.open("C:/a");
    workspace.open("C:/b");
    workspace.close();
    EXPECT_EQ(workspace.state().folder, std::nullopt);
    EXPECT_EQ(recent.state().folders, QStringList({"C:/b", "C:/a"}));

    // Reopening a listed folder moves it to the front without a duplicate.
    workspace.open("C:/a");
    EXPECT_EQ(workspace.state().folder, "C:/a");
    EXPECT_EQ(recent.state().folders, QStringList({"C:/a", "C:/b"}));
}

} // namespace
} // namespace Tavrin::Workspace
