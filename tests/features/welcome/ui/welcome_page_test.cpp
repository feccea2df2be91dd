#include "core/ui/app_messenger.h"
#include "features/welcome/pending_prompt_controller.h"
#include "features/welcome/ui/welcome_page.h"
#include "features/window/ui/app_window.h"
#include "features/window/ui/tavrin_app.h"
#include "features/workspace/recent_folders_controller.h"
#include "features/workspace/workspace_controller.h"
#include "support/shell_harness.h"

#include "support/qt_printers.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace Tavrin::Welcome {
namespace {

using namespace Testing;

struct WelcomeScreen
{
    ShellHarness harness;
    std::unique_ptr<Window::AppWindow> window;

    WelcomeScreen() { show(); }
    void show()
    {
        window = std::make_unique<Window::AppWindow>(*harness.container);
        window->show();
        settle();
    }
    WelcomePage* page() const { return qobject_cast<WelcomePage*>(window->root()->page()); }
    QPlainTextEdit* box() const { return page()->startChat()->editor(); }
    QString snack() const { return window->root()->messenger()->currentText(); }
    QString base() const { return harness.documents.filePath("Projetos Tavrin Code"); }
};

TEST(WelcomePage, ShowsItsTextsWithTheRequestBoxFocused)
{
    WelcomeScreen screen;
    ASSERT_NE(screen.page(), nullptr);
    QApplication::setActiveWindow(screen.window.get());
    settle();
    EXPECT_EQ(QApplication::focusWidget(), screen.box());
    EXPECT_EQ(findIn<QLabel>(screen.page(), "welcomeTagline")->text(),
              "Programe com IA, direto na sua pasta.");
    EXPECT_EQ(screen.box()->placeholderText(), "O que você quer criar?");
    EXPECT_EQ(findIn<QLabel>(screen.page(), "startNote")->text(),
              "Cada pedido ganha uma pasta própria em Documentos › Projetos Tavrin Code.");
    EXPECT_EQ(findIn<QAbstractButton>(screen.page(), "openFolderButton")->text(),
              "Ou abra uma pasta que você já tem");
    EXPECT_EQ(findIn<QLabel>(screen.page(), "recentHeading")->text(), "Recentes");
}

TEST(WelcomePage, EnterStartsAProjectAndLeavesTheTrimmedRequestPending)
{
    WelcomeScreen screen;
    ASSERT_NE(screen.page(), nullptr);
    screen.box()->setPlainText("   \n ");
    QTest::keyClick(screen.box(), Qt::Key_Return);
    EXPECT_FALSE(QFileInfo::exists(screen.base()));
    EXPECT_FALSE(screen.harness.container->workspaceProvider().state().folder);

    screen.box()->setPlainText("  Criar um site");
    screen.box()->moveCursor(QTextCursor::End);
    QTest::keyClick(screen.box(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(screen.box(), "de receitas ");
    EXPECT_EQ(screen.box()->toPlainText(), "  Criar um site\nde receitas ");
    QTest::keyClick(screen.box(), Qt::Key_Enter);
    settle();

    const QString folder = QDir(screen.base()).filePath("criar-um-site-de-receitas");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(screen.harness.container->workspaceProvider().state().folder, folder);
    EXPECT_EQ(screen.harness.container->pendingPromptProvider().state(),
              QString("Criar um site\nde receitas"));
    EXPECT_EQ(screen.window->root()->screen(), Window::RootScreen::workspace);
}

TEST(WelcomePage, AFolderThatCannotBeCreatedKeepsTheBoxForAnotherTry)
{
    WelcomeScreen screen;
    QFile(screen.base()).open(QIODevice::WriteOnly); // a file where the base folder goes
    screen.box()->setPlainText("loja");
    QTest::keyClick(screen.box(), Qt::Key_Return);
    settle();
    EXPECT_EQ(screen.snack(), "Não foi possível criar a pasta do projeto.");
    EXPECT_FALSE(screen.page()->startChat()->starting());
    EXPECT_TRUE(screen.box()->isEnabled());
    EXPECT_EQ(screen.box()->toPlainText(), "loja");
    EXPECT_FALSE(screen.harness.container->pendingPromptProvider().state());
}

QStringList tileNames(WelcomePage* page)
{
    QStringList names;
    for (QLabel* label : page->findChildren<QLabel*>("recentName"))
        names.append(label->text());
    return names;
}

TEST(WelcomePage, RecentFoldersOpenAreRemovedAndSurviveARestart)
{
    WelcomeScreen screen;
    EXPECT_EQ(findIn<QLabel>(screen.page(), "noRecent")->text(), "Nenhuma pasta aberta ainda.");
    QTemporaryDir kept, removed;
    const QString gone = screen.harness.documents.filePath("apagada");
    auto& recent = screen.harness.container->recentFoldersProvider();
    recent.add(kept.path());
    recent.add(removed.path());
    recent.add(gone);
    settle();
    EXPECT_EQ(tileNames(screen.page()),
              (QStringList{"apagada", QFileInfo(removed.path()).fileName(),
                           QFileInfo(kept.path()).fileName()}));

    screen.page()->openRecent(gone);
    settle();
    EXPECT_EQ(screen.snack(), "Essa pasta não existe mais.");
    EXPECT_FALSE(recent.state().folders.contains(gone));

    // The cross on the removed folder's tile (second from the top now).
    QList<QAbstractButton*> crosses = screen.page()->findChildren<QAbstractButton*>("removeRecent");
    ASSERT_EQ(crosses.size(), 2);
    EXPECT_EQ(crosses[0]->toolTip(), "Remover da lista");
    crosses[0]->click();
    settle();
    EXPECT_EQ(recent.state().folders, QStringList{kept.path()});

    screen.window.reset();
    screen.harness.restart();
    screen.show();
    EXPECT_EQ(tileNames(screen.page()), QStringList{QFileInfo(kept.path()).fileName()});
    screen.page()->openRecent(kept.path());
    settle();
    EXPECT_EQ(screen.harness.container->workspaceProvider().state().folder, kept.path());
}

// Three real folders in the recent list, newest first: "c", "b", "a".
QStringList addThreeRecent(WelcomeScreen& screen)
{
    QStringList folders;
    for (const char* name : {"a", "b", "c"}) {
        const QString folder = screen.harness.documents.filePath(name);
        QDir().mkpath(folder);
        screen.harness.container->recentFoldersProvider().add(folder);
        folders.prepend(folder);
    }
    settle();
    return folders;
}

QWidget* focused()
{
    return QApplication::focusWidget();
}

// The recent tile that is or holds w.
QWidget* tileOf(QWidget* w)
{
    while (w && w->objectName() != "recentTile")
        w = w->parentWidget();
    return w;
}

TEST(WelcomePage, TabGoesThroughThePageFromTopToBottom)
{
    WelcomeScreen screen;
    const QStringList folders = addThreeRecent(screen);
    QApplication::setActiveWindow(screen.window.get());
    settle();
    ASSERT_EQ(focused(), screen.box());

    struct Stop
    {
        const char* name;
        int tile; // the tile it belongs to, or -1
    } const expected[] = {
        {"startSend", -1}, {"openFolderButton", -1}, {"recentTile", 0}, {"removeRecent", 0},
        {"recentTile", 1}, {"removeRecent", 1},      {"recentTile", 2}, {"removeRecent", 2},
    };
    for (const Stop& stop : expected) {
        SCOPED_TRACE(stop.name);
        QTest::keyClick(focused(), Qt::Key_Tab);
        ASSERT_NE(focused(), nullptr);
        EXPECT_EQ(focused()->objectName(), stop.name);
        if (stop.tile >= 0) {
            EXPECT_EQ(tileOf(focused())->accessibleName(), folders[stop.tile]);
        }
    }
    // Above the request box lie only the buttons in the top corner, right to left going back.
    screen.box()->setFocus();
    for (const char* name : {"themeToggle", "aboutButton", "accountButton"}) {
        QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_NE(focused(), nullptr);
        EXPECT_EQ(focused()->objectName(), name);
    }

    // Removing a tile keeps the order for the tiles that stay.
    screen.harness.container->recentFoldersProvider().remove(folders[1]);
    settle();
    findIn(screen.page(), "openFolderButton")->setFocus();
    for (const char* name : {"recentTile", "removeRecent", "recentTile", "removeRecent"}) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused()->objectName(), name);
    }
    EXPECT_EQ(tileOf(focused())->accessibleName(), folders[2]);
}

TEST(WelcomePage, RecentTilesAnswerTheKeyboard)
{
    struct Case
    {
        const char* name;
        Qt::Key key;
        int tile;
        QStringList left; // names of the tiles left; empty: a folder opened
        const char* focusAfter;
        int focusTile;
    };
    const Case cases[] = {
        {"Enter opens", Qt::Key_Return, 1, {}, nullptr, -1},
        {"keypad Enter opens", Qt::Key_Enter, 2, {}, nullptr, -1},
        {"Delete removes, the next tile takes the keyboard",
         Qt::Key_Delete,
         0,
         {"b", "a"},
         "recentTile",
         0},
        {"Delete on the last tile hands the keyboard up",
         Qt::Key_Delete,
         2,
         {"c", "b"},
         "recentTile",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WelcomeScreen screen;
        const QStringList folders = addThreeRecent(screen);
        QApplication::setActiveWindow(screen.window.get());
        QList<QWidget*> tiles = screen.page()->findChildren<QWidget*>("recentTile");
        ASSERT_EQ(tiles.size(), 3);
        tiles[c.tile]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tiles[c.tile], c.key);
        settle();
        if (c.left.isEmpty()) {
            EXPECT_EQ(screen.harness.container->workspaceProvider().state().folder,
                      folders[c.tile]);
            continue;
        }
        EXPECT_EQ(tileNames(screen.page()), c.left);
        ASSERT_NE(focused(), nullptr);
        EXPECT_EQ(focused()->objectName(), c.focusAfter);
        EXPECT_EQ(focused()->accessibleName(),
                  screen.harness.documents.filePath(c.left[c.focusTile]));
    }

    // The cross, pressed from the keyboard, removes the last tile and leaves the keyboard on
    // the picker.
    WelcomeScreen screen;
    const QString only = screen.harness.documents.filePath("only");
    QDir().mkpath(only);
    screen.harness.container->recentFoldersProvider().add(only);
    settle();
    QApplication::setActiveWindow(screen.window.get());
    auto* cross = findIn<QAbstractButton>(screen.page(), "removeRecent");
    cross->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cross, Qt::Key_Space);
    settle();
    EXPECT_TRUE(screen.harness.container->recentFoldersProvider().state().folders.isEmpty());
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->objectName(), "openFolderButton");
}

int topIn(QWidget* widget, QWidget* window)
{
    return widget->mapTo(window, QPoint(0, 0)).y();
}

TEST(WelcomePage, TheColumnStaysPutWhileTheBoxGrowsAndTilesGo)
{
    WelcomeScreen screen;
    const QStringList folders = addThreeRecent(screen);
    screen.window->resize(1280, 800);
    settle();
    QWidget* window = screen.window.get();
    QWidget* tagline = findIn(screen.page(), "welcomeTagline");
    const int taglineTop = topIn(tagline, window);
    const int recentTop = topIn(findIn(screen.page(), "recentHeading"), window);

    struct Step
    {
        const char* name;
        std::function<void()> act;
    } const steps[] = {
        {"the box grows to five lines",
         [&] {
             screen.box()->setPlainText("1\n2\n3\n4\n5");
         }},
        {"a tile is removed",
         [&] {
             screen.harness.container->recentFoldersProvider().remove(folders[0]);
         }},
        {"the box shrinks back",
         [&] {
             screen.box()->clear();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settle();
        EXPECT_EQ(topIn(tagline, window), taglineTop);
    }
    EXPECT_EQ(topIn(findIn(screen.page(), "recentHeading"), window), recentTop);
}

TEST(WelcomePage, ThreeRecentFoldersFitAt800By600)
{
    WelcomeScreen screen;
    addThreeRecent(screen);
    screen.window->resize(800, 600);
    settle();
    auto* scroll = screen.page()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    // And the whole card is on screen.
    QWidget* card = findIn(screen.page(), "recentCard");
    EXPECT_LE(card->mapTo(scroll->viewport(), QPoint(0, card->height())).y(),
              scroll->viewport()->height());
}

// Columns of the button's picture that hold anything besides its background.
QList<bool> inkColumns(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    const QRgb background = image.pixel(0, image.height() / 2);
    QList<bool> ink(image.width(), false);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            ink[x] = ink[x] || image.pixel(x, y) != background;
    return ink;
}

TEST(WelcomePage, TheFolderIconKeepsItsGapFromTheLabel)
{
    WelcomeScreen screen;
    auto* pick = findIn<QAbstractButton>(screen.page(), "openFolderButton");
    const QList<bool> ink = inkColumns(pick);
    const qsizetype iconStart = ink.indexOf(true);
    ASSERT_GE(iconStart, 0);
    const qsizetype iconEnd = ink.indexOf(false, iconStart);
    const qsizetype labelStart = ink.indexOf(true, iconEnd);
    ASSERT_GT(labelStart, iconEnd);
    // Eight pixels between the icon's box and the label; the glyph sits a little inside its box.
    EXPECT_GE(labelStart - iconEnd, 8);
    EXPECT_LE(labelStart - iconEnd, 12);
    EXPECT_LE(iconEnd - iconStart, pick->iconSize().width());
    // The whole label shows, with the button's padding after it.
    EXPECT_LT(ink.lastIndexOf(true), pick->width() - 8);
}

TEST(WelcomePage, ThePickerStartsAtHomeInPortuguese)
{
    WelcomeScreen screen;
    QString directory, accept, reject;
    // The toolkit's picker (offscreen offers no other) is modal: look at it from inside.
    QTimer::singleShot(0, screen.window.get(), [&] {
        auto* picker = qobject_cast<QFileDialog*>(openWindow("folderPicker"));
        if (!picker)
            return;
        directory = picker->directory().absolutePath();
        accept = picker->labelText(QFileDialog::Accept);
        reject = picker->labelText(QFileDialog::Reject);
        picker->reject();
    });
    findIn<QAbstractButton>(screen.page(), "openFolderButton")->click();
    settle();
    EXPECT_EQ(directory, QDir::home().absolutePath());
    EXPECT_EQ(accept, "Escolher");
    EXPECT_EQ(reject, "Cancelar");
    EXPECT_FALSE(screen.harness.container->workspaceProvider().state().folder);
}

} // namespace
} // namespace Tavrin::Welcome
