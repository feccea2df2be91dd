/*
 * Exercises the workspace page inside a real window: top bar, shortcuts, closing the folder, pane
 * widths, the divider, the side panel and the editor's tab keys. WorkspaceScreen opens a temporary
 * folder before it builds the window, so the page is there from the start, and its fields feed the
 * editor hooks. Tests act through widgets, key events or the container's controllers, then read
 * the outcome from page accessors or controller state. Width checks rely on the visible panes and
 * the handles between them adding up to the splitter's width.
 */
#include "core/wait_for.h"
#include "features/browser/browser_controller.h"
#include "features/editor/editor_controller.h"
#include "features/window/ui/app_window.h"
#include "features/window/ui/tavrin_app.h"
#include "features/workspace/ui/side_panel.h"
#include "features/workspace/ui/split_view.h"
#include "features/workspace/ui/workspace_page.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_layout_controller.h"
#include "support/shell_harness.h"
#include "theme/ui/app_theme.h"

#include "support/qt_printers.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitterHandle>

#include <unistd.h>

#include <gtest/gtest.h>

namespace Tavrin::Workspace {
namespace {

using namespace Testing;

// The hooks capture this and read the fields at each call, so a test can change unsaved or zero
// saves at any time. The object must therefore stay where it was built. The window comes last so
// that it is destroyed before the container it uses.
struct WorkspaceScreen
{
    ShellHarness harness;
    QTemporaryDir folder;
    int saves = 0;
    bool unsaved = false;
    std::unique_ptr<Window::AppWindow> window;

    // Opens the temporary folder, or the folder of that name inside it.
    explicit WorkspaceScreen(const QString& inside = QString(), int width = 1280)
    {
        // mkpath also succeeds for a folder that already exists, so the same call covers the
        // temporary folder itself and a named one inside it.
        const QString path = inside.isEmpty() ? folder.path() : folder.filePath(inside);
        QDir().mkpath(path);
        harness.container->editorHooks().saveCurrent = [this] {
            ++saves;
        };
        harness.container->editorHooks().hasUnsaved = [this] {
            return unsaved;
        };
        harness.container->workspaceProvider().open(path);
        window = std::make_unique<Window::AppWindow>(*harness.container);
        window->resize(width, 800);
        window->show();
        settle();
    }
    // Looked up at each call because the root swaps its page when a folder opens or closes. The
    // cast gives null while the welcome page is showing.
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
    // The full path is read from the tooltip, since the label's own text may be cut to fit.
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
        // The screen is shared by all cases, so the counter goes back to zero to keep one case's
        // save out of the next.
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
    // The shortcut is tried on the dialog and on the page beneath it, so neither route may save
    // while the question is open.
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

    // A second screen, with unsaved left at false, shows the other side: the folder closes at once
    // and no dialog appears.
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
    // Two visible panes have one handle between them and three have two, hence the different
    // subtractions below. With a total of 1280 and a handle of 1, the side panel gets 1280 - 260 -
    // 1 = 1019.
    const int handle = page->splitView()->handleWidth();
    const int total = page->splitView()->width();
    EXPECT_EQ(page->paneWidths(), (QList<int>{260, total - 260 - handle}));
    EXPECT_TRUE(page->sidePanel()->wide());
    // Wide, the agent keeps to 820 pixels in the middle of the panel.
    const QWidget* agent = findIn(page->sidePanel(), "agentPanel");
    EXPECT_EQ(agent->width(), 820);
    EXPECT_NEAR(agent->geometry().center().x(), page->sidePanel()->width() / 2, 1);

    auto& layout = screen.harness.container->workspaceLayoutProvider();
    // An open tab brings in the middle pane. For a total of 1280 it gets 1280 - 260 - 440 - 2 =
    // 578, and the agent now fills its 440 pixel panel.
    layout.setAnyTabOpen(true);
    settle();
    EXPECT_EQ(page->paneWidths(), (QList<int>{260, total - 260 - 440 - 2 * handle, 440}));
    EXPECT_FALSE(page->sidePanel()->wide());
    EXPECT_EQ(agent->width(), 440);

    // These widths belong to the layout with a tab open. After the switch the tree must be back at
    // 260, not carry over the 300.
    page->splitView()->setSizes({300, total - 300 - 500 - 2 * handle, 500});
    layout.setAnyTabOpen(false);
    settle();
    EXPECT_EQ(page->paneWidths(), (QList<int>{260, total - 260 - handle}));
    // Now the other layout gets its own tree width, 200. Going back and forth once more must bring
    // up 300 and 500 with a tab open, and 200 without.
    page->splitView()->setSizes({200, total - 200 - handle, 0});
    layout.setAnyTabOpen(true);
    settle();
    EXPECT_EQ(page->paneWidths(), (QList<int>{300, total - 300 - 500 - 2 * handle, 500}));
    layout.setAnyTabOpen(false);
    settle();
    EXPECT_EQ(page->paneWidths(), (QList<int>{200, total - 200 - handle}));
}

TEST(WorkspacePage, TopBarCutsALongNameAndKeepsThePath)
{
    // Four repeats of 33 characters plus "fim" make 135, long enough to be cut at 1280 pixels but
    // not at 1900.
    const QString longName = QString("pasta-com-um-nome-muito-comprido-").repeated(4) + "fim";
    struct Case
    {
        const char* name;
        QString folder;
        int width;
        bool nameCut;
    } const cases[] = {
        {"short name, wide window", "site", 1280, false},
        {"short name, narrow window", "site", 800, false},
        {"long name, wide window", longName, 1280, true},
        {"long name, narrow window", longName, 800, true},
        {"long name, very wide window", longName, 1900, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceScreen screen(c.folder, c.width);
        auto* name = findIn<QLabel>(screen.page(), "folderName");
        auto* path = findIn<QLabel>(screen.page(), "folderPath");
        QWidget* title = name->parentWidget();
        const QString fullPath = screen.folder.filePath(c.folder);
        if (c.nameCut)
            EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
        else
            EXPECT_EQ(name->text(), c.folder);
        // The path is always there, cut at its end when it does not fit.
        EXPECT_GT(path->text().size(), 8) << path->text().toStdString();
        EXPECT_TRUE(path->text() == fullPath || path->text().endsWith(QChar(0x2026)));
        // Dropping the last character removes the ellipsis from a cut path. On a whole path it
        // drops a real letter, and what is left is still the start of the full path, so one check
        // serves both.
        EXPECT_TRUE(fullPath.startsWith(path->text().chopped(1)));
        // Both stay inside the title's room, side by side.
        EXPECT_LE(name->geometry().right(), path->geometry().left());
        EXPECT_LE(path->geometry().right(), title->width());
        // The drawn width of each text must fit its label, which shows that the text itself was
        // shortened and not just clipped by the widget's edge.
        EXPECT_LE(path->fontMetrics().horizontalAdvance(path->text()), path->width());
        EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width());
    }
}

TEST(WorkspacePage, AFolderThatCannotBeReadSaysSo)
{
    QTemporaryDir folder;
    const QString locked = folder.filePath("trancada");
    QDir().mkpath(locked);
    // An empty permission set takes away every right, the owner's included.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    ShellHarness harness;
    Window::AppWindow window(*harness.container);
    window.show();
    {
        // Permissions bind everyone but the superuser: look at the folder as nobody.
        const uid_t was = getuid();
        const bool drop = was == 0;
        // Only the real and effective ids change; the saved id stays 0, and that is what lets the
        // second setresuid call return to the superuser. Just the open call runs in between, so
        // the window is built and checked with the original rights.
        if (drop) {
            ASSERT_EQ(setresuid(65534, 65534, 0), 0);
        }
        harness.container->workspaceProvider().open(locked);
        if (drop) {
            ASSERT_EQ(setresuid(was, was, was), 0);
        }
    }
    settle();
    auto* page = qobject_cast<WorkspacePage*>(window.root()->page());
    ASSERT_NE(page, nullptr);
    auto* message = findIn<QLabel>(page, "folderUnreadable");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Não foi possível ler esta pasta.");
    EXPECT_TRUE(message->isVisible());
    EXPECT_FALSE(page->splitView()->isVisible());
    // The way back stays open.
    EXPECT_TRUE(findIn(page, "closeFolderButton")->isVisible());
    // Gives the owner the rights back before QTemporaryDir removes the tree at the end of the
    // test.
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The counterpart: a readable folder has no message widget at all, and the split view shows.
    WorkspaceScreen readable;
    EXPECT_EQ(findIn(readable.page(), "folderUnreadable"), nullptr);
    EXPECT_TRUE(readable.page()->splitView()->isVisible());
}

TEST(SplitView, TheDividerIsOneLineWithAGrabZoneOverThePanes)
{
    WorkspaceScreen screen;
    SplitView* split = screen.page()->splitView();
    EXPECT_EQ(split->handleWidth(), 1);
    // In a QSplitter, handle i sits before widget i. With no tab open the middle pane is hidden,
    // so handle 2 is the one in view.
    QSplitterHandle* handle = split->handle(2); // between the tree and the side panel
    ASSERT_TRUE(handle->isVisible());
    // The divider takes the pixel column right after the first pane, so that pane's width is also
    // the line's x position.
    const int line = screen.page()->paneWidths().first();

    // Nothing but the line is painted: next to it the panes show their own colours.
    const QImage image = split->grab().toImage();
    const int y = split->height() - 20;
    EXPECT_EQ(QColor(image.pixel(line, y)), Theme::tavrin().border);
    // Each side compares a pixel near the line with one further into the same pane: for a line at
    // 260, 258 with 220 and 262 with 300. A wider painted handle would make them differ.
    EXPECT_EQ(image.pixel(line - 2, y), image.pixel(line - 40, y));
    EXPECT_EQ(image.pixel(line + 2, y), image.pixel(line + 40, y));

    // A drag that starts inside the side panel's edge moves the divider.
    QWidget* zone = split->childAt(line + SplitView::grabZone - 1, y);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->objectName(), "splitGrabZone");
    // The zone reaches grabZone pixels to either side and includes the line itself, which makes it
    // 2 * grabZone + 1 wide.
    EXPECT_EQ(zone->geometry(),
              QRect(line - SplitView::grabZone, 0, 2 * SplitView::grabZone + 1, split->height()));
    // Event positions are relative to the widget that receives them, so the point is turned from
    // splitter into zone coordinates. It starts 3 pixels right of the line.
    const QPoint start = zone->mapFromParent(QPoint(line + 3, y));
    QTest::mousePress(zone, Qt::LeftButton, {}, start);
    // Built by hand so that the move carries the left button as held and a global position that
    // matches the local one.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(50, 0)),
                     zone->mapToGlobal(QPointF(start + QPoint(50, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &move);
    QTest::mouseRelease(zone, Qt::LeftButton, {}, start + QPoint(50, 0));
    // The pointer travelled 50, so the line does too. The 3 pixels between the line and the press
    // must not be added to the move.
    EXPECT_EQ(screen.page()->paneWidths().first(), line + 50);
}

TEST(SidePanel, BrowserRequestsShowTheBrowserAndNewConversationNeedsTheAgentTab)
{
    WorkspaceScreen screen;
    SidePanel* panel = screen.page()->sidePanel();
    EXPECT_EQ(panel->selectedTab(), SidePanel::agentTab);
    // The browser panel is built only when first needed, so before any request there is neither a
    // flag nor a widget for it.
    EXPECT_FALSE(panel->browserCreated());
    EXPECT_EQ(findIn(panel, "browserPanel"), nullptr);
    // No account is connected in the harness.
    EXPECT_FALSE(findIn(panel, "newConversation")->isVisibleTo(panel));

    screen.harness.container->browserRequestProvider().open("http://localhost:3000");
    // Checked without a settle in between: the request has to switch the tab before open returns.
    EXPECT_EQ(panel->selectedTab(), SidePanel::browserTab);
    QWidget* browser = findIn(panel, "browserPanel");
    ASSERT_NE(browser, nullptr);

    findIn<QAbstractButton>(panel, "agentTab")->click();
    EXPECT_EQ(panel->selectedTab(), SidePanel::agentTab);
    EXPECT_TRUE(panel->browserCreated());
    findIn<QAbstractButton>(panel, "browserTab")->click();
    // The same pointer as before means that leaving the tab only hid the panel; a rebuilt one
    // would be a different widget.
    EXPECT_EQ(findIn(panel, "browserPanel"), browser);
}

TEST(WorkspacePage, TheEditorLetsGoOfTheKeyboard)
{
    WorkspaceScreen screen;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        QFile file(screen.folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("oi\n");
    }
    Editor::EditorController& editor = screen.harness.container->editorProvider();
    // Each open is waited for before the next one starts, so the tabs stand in this order and the
    // last, index 2, is active.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        waitForTask(editor.open(screen.folder.filePath(name)));
    settle();
    ASSERT_EQ(editor.state().tabs.size(), 3);
    ASSERT_EQ(editor.state().active, 2);
    QApplication::setActiveWindow(screen.window.get());
    // The keys work from anywhere in the page; here from the code itself.
    QWidget* code = screen.page()->findChild<QWidget*>("codeArea");
    (code ? code : screen.page())->setFocus(Qt::OtherFocusReason);
    // The steps form a chain from index 2: wrap to 0, on to 1, back to 0, wrap to 2. Shift+Tab
    // appears as Key_Backtab because that is how Qt reports it.
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int active;
    } steps[] = {
        {"Ctrl+Tab wraps to the first", Qt::Key_Tab, Qt::ControlModifier, 0},
        {"Ctrl+PgDn", Qt::Key_PageDown, Qt::ControlModifier, 1},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {"Ctrl+PgUp wraps to the last", Qt::Key_PageUp, Qt::ControlModifier, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The focus widget is read again at each step, since changing the tab may move the focus
        // to another widget.
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        settle();
        EXPECT_EQ(editor.state().active, step.active);
    }
    // Ctrl+W and Ctrl+F4 close the active tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
    settle();
    // The next shortcut goes to whatever has the focus now, so it works only if closing a tab left
    // the keyboard inside the page.
    EXPECT_EQ(editor.state().tabs.size(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
    settle();
    EXPECT_EQ(editor.state().tabs.size(), 1);
}

TEST(SidePanel, TheTabsFollowTheirAccessibilityToggleAsAClick)
{
    WorkspaceScreen screen;
    SidePanel* panel = screen.page()->sidePanel();
    // The ASSERT checks need a function that returns void, which this lambda does, and a failure
    // leaves only the lambda, not the test.
    const auto toggle = [panel](const char* name) {
        QAccessibleInterface* tab =
            QAccessible::queryAccessibleInterface(findIn<QAbstractButton>(panel, name));
        ASSERT_NE(tab, nullptr);
        ASSERT_NE(tab->actionInterface(), nullptr);
        // Assistive tools trigger the button through this interface, without a mouse or key event,
        // so the panel must follow the button's change of state and not only its clicks.
        tab->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    toggle("browserTab");
    EXPECT_EQ(panel->selectedTab(), SidePanel::browserTab);
    EXPECT_NE(findIn(panel, "browserPanel"), nullptr);
    // Toggling the tab that shows leaves it showing.
    toggle("browserTab");
    EXPECT_EQ(panel->selectedTab(), SidePanel::browserTab);
    // The button must stay checked as well as the panel staying put; a plain toggle would have
    // switched it off.
    EXPECT_TRUE(findIn<QAbstractButton>(panel, "browserTab")->isChecked());
    toggle("agentTab");
    EXPECT_EQ(panel->selectedTab(), SidePanel::agentTab);
    EXPECT_FALSE(findIn<QAbstractButton>(panel, "browserTab")->isChecked());
}

} // namespace
} // namespace Tavrin::Workspace
