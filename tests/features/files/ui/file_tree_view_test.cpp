/*
 * Drives a FileTreeView over a temporary folder with synthetic mouse and key events, then checks
 * its rows, signals, highlighting and accessible names. A shared fixture writes the files, points
 * a FileTreeController at the folder and shows a view built on that controller. Folders load
 * asynchronously, so a test waits for the expected rows after each change before it looks up or
 * clicks one. The rows form a flat list in which the children of an open folder follow it
 * directly.
 */
#include "features/files/ui/file_tree_view.h"

#include "core/ui/icon_button.h"
#include "features/files/file_tree_controller.h"
#include "features/files/ui/file_tree_model.h"

#include "support/qt_printers.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace Tavrin::Files {
namespace {

using Testing::waitUntil;

// Members are destroyed in reverse order: the view goes before the controller it was built on, and
// the folder is removed from disk last.
struct TreeScreen
{
    QTemporaryDir folder;
    FileTreeController tree;
    std::unique_ptr<FileTreeView> view;

    explicit TreeScreen(const QStringList& files)
    {
        for (const QString& file : files)
            add(file);
        // The files must exist by now, because this starts the first load.
        tree.setFolder(folder.path());
        view = std::make_unique<FileTreeView>(tree);
        view->resize(280, 400);
        view->show();
        // Key events and focus need an active window, and the isVisible() checks need a shown one.
        QApplication::setActiveWindow(view.get());
        // Later lookups depend on the first load being over. A non-fatal check is used because
        // fatal gtest assertions cannot be used in a constructor.
        EXPECT_TRUE(waitUntil([this] { return tree.pendingLoads() == 0; }));
    }

    QString path(const QString& relative) const { return QDir(folder.path()).filePath(relative); }
    void add(const QString& relative) const
    {
        // For "src/a.txt" this creates src. For a path ending in a slash, path() keeps the whole
        // folder name, so the folder itself is created and no file follows.
        QDir().mkpath(QFileInfo(path(relative)).path());
        if (!relative.endsWith(u'/')) {
            QFile file(path(relative));
            file.open(QIODevice::WriteOnly);
        }
    }
    QListView* list() const { return view->list(); }
    FileTreeModel* model() const { return view->model(); }
    // The shown names from top to bottom; what lies inside a closed folder has no row and is
    // absent.
    QStringList names() const
    {
        QStringList out;
        for (int row = 0; row < model()->rowCount(); ++row)
            out << model()->index(row).data().toString();
        return out;
    }
    // The search starts at row 0 and stops at the first hit, so of two rows with the same name the
    // upper one is returned. When none matches, the test is marked failed and an invalid index
    // comes back.
    QModelIndex rowNamed(const QString& name) const
    {
        const QModelIndexList found =
            model()->match(model()->index(0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        EXPECT_FALSE(found.isEmpty()) << name.toStdString();
        return found.value(0);
    }
    void click(const QString& name) const
    {
        // Item views take mouse events on their viewport, and visualRect() uses viewport
        // coordinates, so the click must be sent there and not to the list.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualRect(rowNamed(name)).center());
    }
    void key(Qt::Key key) const { QTest::keyClick(list(), key); }
    QString current() const { return list()->currentIndex().data().toString(); }
    // Polls until the rows equal `expected` and gives false when the wait runs out, which lets
    // callers assert on it and print their own message.
    bool showsRows(const QStringList& expected) const
    {
        return waitUntil([this, &expected] { return names() == expected; });
    }
};

TEST(FileTreeView, HeaderNamesThePanelAndItsButtonReloads)
{
    TreeScreen screen({"a.txt"});
    auto* title = screen.view->findChild<QLabel*>(QStringLiteral("fileTreeTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "ARQUIVOS");
    auto* refresh = screen.view->findChild<IconButton*>(QStringLiteral("fileTreeRefresh"));
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->toolTip(), "Atualizar");
    EXPECT_EQ(refresh->accessibleName(), "Atualizar");

    // The file is written after the first load has finished, so its row can come only from a later
    // listing.
    screen.add("b.txt");
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_TRUE(screen.showsRows({"a.txt", "b.txt"})) << screen.names().join(", ").toStdString();
}

TEST(FileTreeView, AFolderWithNothingToShowSaysSo)
{
    struct Case
    {
        const char* label;
        QStringList files;
    };
    // The second case has files on disk, but all of them lie in folders the tree hides. The
    // message must therefore follow what is shown, not what exists.
    const Case cases[] = {
        {"empty", {}},
        {"only what stays hidden", {"node_modules/a.js", ".git/HEAD", "build/out.o"}},
    };
    for (const Case& c : cases) {
        TreeScreen screen(c.files);
        auto* empty = screen.view->findChild<QLabel*>(QStringLiteral("fileTreeEmpty"));
        ASSERT_NE(empty, nullptr) << c.label;
        EXPECT_EQ(empty->text(), "Pasta vazia") << c.label;
        EXPECT_TRUE(empty->isVisible()) << c.label;
        EXPECT_FALSE(screen.list()->isVisible()) << c.label;

        // Leaving the empty state swaps the two widgets back. The label found earlier is checked
        // again, so it has to outlive the refresh.
        screen.add("novo.txt");
        screen.tree.refresh();
        ASSERT_TRUE(screen.showsRows({"novo.txt"})) << c.label;
        EXPECT_FALSE(empty->isVisible()) << c.label;
        EXPECT_TRUE(screen.list()->isVisible()) << c.label;
    }
}

TEST(FileTreeView, AClickOnAFolderTogglesItAndOnAFileAsksToOpenIt)
{
    TreeScreen screen({"src/a.txt", "b.txt"});
    QSignalSpy opened(screen.view.get(), &FileTreeView::fileActivated);
    // Folders start closed, so a.txt has no row until src is clicked.
    ASSERT_EQ(screen.names(), (QStringList{"src", "b.txt"}));

    screen.click("src");
    ASSERT_TRUE(screen.showsRows({"src", "a.txt", "b.txt"}));
    EXPECT_EQ(opened.count(), 0);

    screen.click("a.txt");
    ASSERT_EQ(opened.count(), 1);
    // The signal carries the absolute path, although the row shows only the name.
    EXPECT_EQ(opened.at(0).at(0).toString(), screen.path("src/a.txt"));

    screen.click("src");
    EXPECT_TRUE(screen.showsRows({"src", "b.txt"}));
    EXPECT_EQ(opened.count(), 1);
}

TEST(FileTreeView, TheKeyboardMovesOpensAndCloses)
{
    TreeScreen screen({"src/lib/c.txt", "src/a.txt", "b.txt"});
    QSignalSpy opened(screen.view.get(), &FileTreeView::fileActivated);
    EXPECT_EQ(screen.list()->focusPolicy(), Qt::StrongFocus);
    screen.list()->setFocus();
    screen.list()->setCurrentIndex(screen.rowNamed("src"));

    screen.key(Qt::Key_Right); // opens
    ASSERT_TRUE(screen.showsRows({"src", "lib", "a.txt", "b.txt"}));
    screen.key(Qt::Key_Right); // into the open folder
    EXPECT_EQ(screen.current(), "lib");
    // lib is still closed, so the next row down is a.txt and not c.txt.
    screen.key(Qt::Key_Down);
    EXPECT_EQ(screen.current(), "a.txt");
    screen.key(Qt::Key_Left); // to the parent folder
    EXPECT_EQ(screen.current(), "src");
    screen.key(Qt::Key_Left); // closes
    ASSERT_TRUE(screen.showsRows({"src", "b.txt"}));
    screen.key(Qt::Key_Down);
    screen.key(Qt::Key_Return);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), screen.path("b.txt"));

    // A folder opening above keeps the current row where it was.
    screen.tree.toggle(screen.model()->row(0).entry);
    ASSERT_TRUE(screen.showsRows({"src", "lib", "a.txt", "b.txt"}));
    EXPECT_EQ(screen.current(), "b.txt");
    // Three steps up: from b.txt to a.txt, then lib, then src.
    screen.key(Qt::Key_Up);
    screen.key(Qt::Key_Up);
    screen.key(Qt::Key_Up);
    EXPECT_EQ(screen.current(), "src");
    // Space closes the open folder, as Left did before, and emits no activation.
    screen.key(Qt::Key_Space);
    EXPECT_TRUE(screen.showsRows({"src", "b.txt"}));
    EXPECT_EQ(opened.count(), 1);
}

TEST(FileTreeView, TheEditorsFileIsHighlightedWhateverItsLetterCase)
{
    TreeScreen screen({"src/Main.cpp", "README.md"});
    // src has to be open, because a file inside a closed folder has no row to highlight.
    screen.click("src");
    ASSERT_TRUE(screen.showsRows({"src", "Main.cpp", "README.md"}));
    struct Case
    {
        const char* label;
        QString current;
        QString highlighted; // empty: no row
    };
    const QString main = screen.path("src/Main.cpp");
    // The comparison ignores letter case and the direction of slashes. The cases share one view,
    // so "another file" also checks that the highlight left by the earlier cases is cleared.
    const Case cases[] = {
        {"the same path", main, "Main.cpp"},
        {"other letter case", main.toUpper(), "Main.cpp"},
        {"back slashes", QString(main).replace(u'/', u'\\'), "Main.cpp"},
        {"another file", screen.path("src/Main.h"), ""},
        {"no file", "", ""},
    };
    for (const Case& c : cases) {
        screen.view->setCurrentPath(c.current);
        // All rows are scanned, so a stale second highlight would fail the test as well.
        QStringList highlighted;
        for (int row = 0; row < screen.model()->rowCount(); ++row) {
            if (screen.model()->index(row).data(FileTreeModel::HighlightedRole).toBool())
                highlighted << screen.model()->index(row).data().toString();
        }
        EXPECT_EQ(highlighted, c.highlighted.isEmpty() ? QStringList() : QStringList{c.highlighted})
            << c.label;
    }
}

TEST(FileTreeView, ScreenReadersHearEveryRowsName)
{
    TreeScreen screen({"src/a.txt", "b.txt"});
    screen.click("src");
    ASSERT_TRUE(screen.showsRows({"src", "a.txt", "b.txt"}));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(screen.list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), "Arquivos");
    QStringList heard;
    for (int i = 0; i < list->childCount(); ++i) {
        // A missing child interface is skipped here and then shows up as a shorter list in the
        // comparison below.
        if (QAccessibleInterface* child = list->child(i))
            heard << child->text(QAccessible::Name);
    }
    EXPECT_EQ(heard, (QStringList{"src", "a.txt", "b.txt"}));
    // The tooltip gives the path relative to the opened folder, which tells apart files that share
    // a name.
    EXPECT_EQ(screen.rowNamed("a.txt").data(Qt::ToolTipRole).toString(), "src/a.txt");
}

} // namespace
} // namespace Tavrin::Files
