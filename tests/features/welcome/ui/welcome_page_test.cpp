#include "features/welcome/pending_prompt_controller.h"
#include "features/welcome/ui/welcome_page.h"
#include "features/window/ui/app_messenger.h"
#include "features/window/ui/app_window.h"
#include "features/window/ui/tavrin_app.h"
#include "features/workspace/recent_folders_controller.h"
#include "features/workspace/workspace_controller.h"
#include "support/shell_harness.h"

#include "support/qt_printers.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>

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

} // namespace
} // namespace Tavrin::Welcome
