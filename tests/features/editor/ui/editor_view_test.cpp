// The editor from the real window: the tree opens files into tabs, typing autosaves byte for
// byte, Ctrl+S saves at once, the agent's writes reach clean tabs only, and closing a tab with
// unsaved changes asks first.

#include "container.h"
#include "features/agent/chat_controller.h"
#include "features/editor/editor_controller.h"
#include "features/editor/ui/code_area.h"
#include "features/editor/ui/editor_view.h"
#include "features/files/ui/file_tree_model.h"
#include "features/files/ui/file_tree_view.h"
#include "features/window/ui/app_window.h"
#include "features/workspace/workspace_controller.h"
#include "features/workspace/workspace_layout_controller.h"
#include "support/chat_harness.h"

#include "support/qt_printers.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace Tavrin::Editor {
namespace {

using Testing::ChatHarness;

struct Screen : ChatHarness
{
    Window::AppWindow window;

    Screen() : window(*container)
    {
        write("a.txt", "\xEF\xBB\xBFum\r\ndois");
        write("b.py", "def f():\n    return 1\n");
        window.resize(1400, 860);
        window.show();
        QApplication::setActiveWindow(&window);
        container->workspaceProvider().open(project);
        waitUntil([this] { return rowOf("a.txt") >= 0; });
    }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(project + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    QByteArray read(const QString& name) const
    {
        QFile file(project + "/" + name);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    EditorController& editor() const { return container->editorProvider(); }
    Files::FileTreeView* tree() const { return window.findChild<Files::FileTreeView*>(); }
    CodeArea* area() const { return window.findChild<EditorView*>()->currentArea(); }
    int rowOf(const QString& name) const
    {
        Files::FileTreeModel* model = tree()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row).data(Qt::DisplayRole).toString() == name)
                return row;
        }
        return -1;
    }
    // Opens a file the way a user does: a click on its row in the tree.
    void clickFile(const QString& name)
    {
        QListView* list = tree()->list();
        const QRect rect = list->visualRect(tree()->model()->index(rowOf(name)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        waitUntil([this, name] {
            return editor().state().current() && editor().state().current()->name() == name &&
                   area();
        });
    }
};

TEST(EditorView, AFileOpenedFromTheTreeIsColouredAndSavedByteForByte)
{
    Screen screen;
    EXPECT_EQ(screen.container->workspaceLayoutProvider().state(),
              Workspace::WorkspaceLayout::simple);
    screen.clickFile("b.py");
    ASSERT_TRUE(screen.area());
    EXPECT_NE(screen.area()->lexer(), nullptr) << "a Python file is coloured";
    EXPECT_EQ(screen.container->workspaceLayoutProvider().state(),
              Workspace::WorkspaceLayout::editor);

    screen.clickFile("a.txt");
    CodeArea* area = screen.area();
    EXPECT_EQ(area->lexer(), nullptr) << "plain text";
    EXPECT_EQ(area->text(), "um\ndois");
    EXPECT_TRUE(area->hasFocus());
    // The tree highlights the file of the current tab.
    const QModelIndex row = screen.tree()->model()->index(screen.rowOf("a.txt"));
    EXPECT_TRUE(row.data(Files::FileTreeModel::HighlightedRole).toBool());

    // Typing autosaves after a pause, keeping the byte-order mark and CRLF.
    area->setCursorPosition(1, 4);
    QTest::keyClicks(area, "!");
    QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClicks(area, "tr");
    // QTest types ASCII only; the accent comes as an input method would give it.
    area->insert(QStringLiteral("ês"));
    QTest::keyClick(area, Qt::Key_End);
    EditorTab* tab = screen.editor().state().current();
    EXPECT_TRUE(tab->dirty());
    ASSERT_TRUE(ChatHarness::waitUntil([tab] { return !tab->dirty(); }, 3000));
    EXPECT_EQ(screen.read("a.txt"), "\xEF\xBB\xBFum\r\ndois!\r\ntrês");

    // Ctrl+S writes at once.
    QTest::keyClicks(area, "?");
    QTest::keyClick(area, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(ChatHarness::waitUntil([tab] { return !tab->dirty(); }, 500));
    EXPECT_EQ(screen.read("a.txt"), "\xEF\xBB\xBFum\r\ndois!\r\ntrês?");

    // Undo back to the text on disk is still a change the area reported byte for byte.
    area->undo();
    ASSERT_TRUE(ChatHarness::waitUntil([tab] { return !tab->dirty(); }, 3000));
    EXPECT_EQ(screen.read("a.txt"), "\xEF\xBB\xBFum\r\ndois!\r\ntrês");
}

TEST(EditorView, TheAgentsWritesReachCleanTabsOnly)
{
    Screen screen;
    screen.clickFile("a.txt");
    screen.clickFile("b.py");
    Agent::ChatController& chat = screen.chat();
    CodeArea* python = screen.area();

    // A clean tab shows the agent's change at once, and the tree lists a new file.
    screen.write("b.py", "def f():\n    return 2\n");
    screen.write("novo.js", "x");
    emit chat.fileWritten(screen.project + "/b.py");
    emit chat.fileWritten(screen.project + "/novo.js");
    ASSERT_TRUE(ChatHarness::waitUntil([python] { return python->text().contains("return 2"); }));
    EXPECT_FALSE(screen.editor().state().current()->dirty());
    EXPECT_TRUE(ChatHarness::waitUntil([&screen] { return screen.rowOf("novo.js") >= 0; }));

    // A tab with unsaved changes keeps them, and the agent is told not to write.
    QTest::keyClicks(python, "# meu");
    screen.write("b.py", "outra coisa\n");
    emit chat.fileWritten(screen.project + "/b.py");
    QTest::qWait(100);
    EXPECT_TRUE(python->text().startsWith("# meu"));
    EXPECT_TRUE(screen.editor().hasUnsavedChanges(screen.project + "/b.py"));
}

TEST(EditorView, ClosingATabWithUnsavedChangesAsksFirst)
{
    Screen screen;
    screen.clickFile("a.txt");
    EditorTab* tab = screen.editor().state().current();
    auto* chip = screen.window.findChild<TabChip*>();
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->findChild<QWidget*>("closeTabButton")->isVisible());
    QTest::keyClicks(screen.area(), "x");
    EXPECT_FALSE(chip->findChild<QWidget*>("closeTabButton")->isVisible());
    EXPECT_TRUE(chip->findChild<QWidget*>("unsavedDot")->isVisible());

    const auto answer = [&screen](const char* button) {
        QWidget* dialog = nullptr;
        EXPECT_TRUE(ChatHarness::waitUntil([&] {
            dialog = screen.window.findChild<QWidget*>("unsavedDialog");
            return dialog && dialog->isVisible();
        }));
        EXPECT_EQ(dialog->findChild<QLabel*>("unsavedBody")->text(),
                  "a.txt tem alterações não salvas.");
        EXPECT_TRUE(dialog->findChild<QPushButton*>("cancelButton")->hasFocus());
        dialog->findChild<QPushButton*>(button)->click();
        QTest::qWait(50);
    };

    // The middle button closes a chip too; "Cancelar" keeps the tab and its text.
    QTest::mouseClick(chip, Qt::MiddleButton);
    answer("cancelButton");
    ASSERT_EQ(screen.editor().state().tabs.size(), 1);
    EXPECT_TRUE(tab->dirty());

    // "Descartar" closes without writing.
    QTest::keyClick(chip, Qt::Key_Delete);
    answer("discardButton");
    EXPECT_TRUE(screen.editor().state().tabs.isEmpty());
    EXPECT_EQ(screen.read("a.txt"), "\xEF\xBB\xBFum\r\ndois");
    EXPECT_TRUE(screen.window.findChild<QWidget*>("editorEmpty") != nullptr);
    EXPECT_TRUE(ChatHarness::waitUntil([&screen] {
        return screen.container->workspaceLayoutProvider().state() ==
               Workspace::WorkspaceLayout::simple;
    }));

    // "Salvar" writes, then closes.
    screen.clickFile("a.txt");
    QTest::keyClicks(screen.area(), "y");
    chip = screen.window.findChild<TabChip*>();
    QTest::mouseClick(chip, Qt::MiddleButton);
    answer("saveButton");
    EXPECT_TRUE(
        ChatHarness::waitUntil([&screen] { return screen.editor().state().tabs.isEmpty(); }));
    EXPECT_EQ(screen.read("a.txt"), "\xEF\xBB\xBFyum\r\ndois");
}

} // namespace
} // namespace Tavrin::Editor
