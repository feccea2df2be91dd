#include "features/browser/browser_controller.h"
#include "features/window/ui/app_window.h"
#include "features/window/ui/tavrin_app.h"
#include "features/workspace/ui/side_panel.h"
#include "features/workspace/ui/split_view.h"
#include "features/workspace/ui/workspace_page.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_layout_controller.h"
#include "support/shell_harness.h"

#include "support/qt_printers.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace Tavrin::Workspace {
namespace {

using namespace Testing;

struct WorkspaceScreen
{
    ShellHarness harness;
    QTemporaryDir folder;
    int saves = 0;
    bool unsaved = false;
    std::unique_ptr<Window::AppWindow> window;

    WorkspaceScreen()
    {
        harness.container->editorHooks().saveCurrent = [this] {
            ++saves;
        };
        harness.container->editorHooks().hasUnsaved = [this] {
            return unsaved;
        };
        harness.container->workspaceProvider().open(folder.path());
        window = std::make_unique<Window::AppWindow>(*harness.container);
        window->resize(1280, 800);
        window->show();
        settle();
    }
    WorkspacePage* page() const { return qobject_cast<WorkspacePage*>(window->root()->page()); }
    bool folderOpen() const
    {
        return harness.container->workspaceProvider().state().folder.has_value();
    }
};

TEST(WorkspacePage, TopBarNamesTheFolder)
{
    WorkspaceScreen screen;
    ASSERT_NE(screen.page(), nullptr);
    EXPECT_EQ(findIn<QLabel>(screen.page(), "folderName")->text(),
              QFileInfo(screen.folder.path()).fileName());
    EXPECT_EQ(findIn<QLabel>(screen.page(), "folderPath")->toolTip(), screen.folder.path());
    EXPECT_EQ(findIn<QPushButton>(screen.page(), "closeFolderButton")->text(), "Fechar pasta");
}

TEST(WorkspacePage, CtrlSSavesOnlyWithControlAloneAndNoDialogOpen)
{
    struct Case
    {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        int saves;
    } const cases[] = {
        {"Ctrl+S", Qt::ControlModifier, Qt::Key_S, 1},
        {"Ctrl+Shift+S", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S, 0},
        {"Ctrl+Alt+S", Qt::ControlModifier | Qt::AltModifier, Qt::Key_S, 0},
        {"S", Qt::NoModifier, Qt::Key_S, 0},
        {"Ctrl+D", Qt::ControlModifier, Qt::Key_D, 0},
    };
    WorkspaceScreen screen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.saves = 0;
        QTest::keyClick(screen.page(), c.key, c.modifiers);
        EXPECT_EQ(screen.saves, c.saves);
    }

    screen.unsaved = true;
    screen.page()->closeFolder();
    settle();
    QWidget* dialog = openWindow("confirmDialog");
    ASSERT_NE(dialog, nullptr);
    screen.saves = 0;
    QTest::keyClick(dialog, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(screen.page(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(screen.saves, 0);
}

TEST(WorkspacePage, ClosingTheFolderAsksOnlyWithUnsavedChanges)
{
    WorkspaceScreen screen;
    screen.unsaved = true;
    findIn<QPushButton>(screen.page(), "closeFolderButton")->click();
    settle();
    QWidget* dialog = openWindow("confirmDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(findIn<QLabel>(dialog, "dialogTitle")->text(), "Fechar a pasta?");
    EXPECT_EQ(findIn<QLabel>(dialog, "confirmBody")->text(),
              "Alguns arquivos têm alterações não salvas. Elas serão perdidas.");
    findIn<QPushButton>(dialog, "cancelButton")->click();
    settle();
    EXPECT_TRUE(screen.folderOpen());

    findIn<QPushButton>(screen.page(), "closeFolderButton")->click();
    settle();
    dialog = openWindow("confirmDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(findIn<QPushButton>(dialog, "confirmButton")->text(), "Fechar mesmo assim");
    findIn<QPushButton>(dialog, "confirmButton")->click();
    settle();
    EXPECT_FALSE(screen.folderOpen());
    EXPECT_EQ(screen.window->root()->screen(), Window::RootScreen::welcome);

    WorkspaceScreen saved;
    findIn<QPushButton>(saved.page(), "closeFolderButton")->click();
    settle();
    EXPECT_EQ(openWindow("confirmDialog"), nullptr);
    EXPECT_FALSE(saved.folderOpen());
}

TEST(WorkspacePage, EachLayoutKeepsItsPaneWidths)
{
    WorkspaceScreen screen;
    WorkspacePage* page = screen.page();
    const int handle = page->splitView()->handleWidth();
    const int total = page->splitView()->width();
    EXPECT_EQ(page->paneWidths(), (QList<int>{260, total - 260 - handle}));
    EXPECT_TRUE(page->sidePanel()->wide());
    // Wide, the agent keeps to 820 pixels in the middle of the panel.
    const QWidget* agent = findIn(page->sidePanel(), "agentPanel");
    EXPECT_EQ(agent->width(), 820);
    EXPECT_NEAR(agent->geometry().center().x(), page->sidePanel()->width() / 2, 1);

    auto& layout = screen.harness.container->workspaceLayoutProvider();
    layout.setAnyTabOpen(true);
    settle();
    EXPECT_EQ(page->paneWidths(), (QList<int>{260, total - 260 - 440 - 2 * handle, 440}));
    EXPECT_FALSE(page->sidePanel()->wide());
    EXPECT_EQ(agent->width(), 440);

    page->splitView()->setSizes({300, total - 300 - 500 - 2 * handle, 500});
    layout.setAnyTabOpen(false);
    settle();
    EXPECT_EQ(page->paneWidths(), (QList<int>{260, total - 260 - handle}));
    page->splitView()->setSizes({200, total - 200 - handle, 0});
    layout.setAnyTabOpen(true);
    settle();
    EXPECT_EQ(page->paneWidths(), (QList<int>{300, total - 300 - 500 - 2 * handle, 500}));
    layout.setAnyTabOpen(false);
    settle();
    EXPECT_EQ(page->paneWidths(), (QList<int>{200, total - 200 - handle}));
}

TEST(SidePanel, BrowserRequestsShowTheBrowserAndNewConversationNeedsTheAgentTab)
{
    WorkspaceScreen screen;
    SidePanel* panel = screen.page()->sidePanel();
    EXPECT_EQ(panel->selectedTab(), SidePanel::agentTab);
    EXPECT_FALSE(panel->browserCreated());
    EXPECT_EQ(findIn(panel, "browserPanel"), nullptr);
    // No account is connected in the harness.
    EXPECT_FALSE(findIn(panel, "newConversation")->isVisibleTo(panel));

    screen.harness.container->browserRequestProvider().open("http://localhost:3000");
    EXPECT_EQ(panel->selectedTab(), SidePanel::browserTab);
    QWidget* browser = findIn(panel, "browserPanel");
    ASSERT_NE(browser, nullptr);

    findIn<QAbstractButton>(panel, "agentTab")->click();
    EXPECT_EQ(panel->selectedTab(), SidePanel::agentTab);
    EXPECT_TRUE(panel->browserCreated());
    findIn<QAbstractButton>(panel, "browserTab")->click();
    EXPECT_EQ(findIn(panel, "browserPanel"), browser);
}

} // namespace
} // namespace Tavrin::Workspace
