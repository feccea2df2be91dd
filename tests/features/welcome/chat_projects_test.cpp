#include "core/file_error.h"
#include "features/welcome/chat_projects.h"
#include "features/welcome/pending_prompt_controller.h"
#include "features/window/root_screen.h"
#include "features/workspace/workspace_controller.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Tavrin::Welcome {
namespace {

TEST(ChatProjects, SlugOfARequest)
{
    struct Case
    {
        const char* request;
        const char* expected;
    } const cases[] = {
        {"Criar um site de portfólio para minha padaria", "criar-um-site-de-portfolio-para"},
        {"Olá, Mundo!", "ola-mundo"},
        {"ÁGUA", "agua"},
        {"  ***  !!! ", "projeto"},
        {"日本語のウェブサイト", "projeto"},
        {"", "projeto"},
        {"ção Ñandu", "cao-nandu"},
        // Six words of 7 characters: 47 characters, cut at 40 and the trailing "-" removed.
        {"abcdefg bcdefgh cdefghi defghij efghijk fghijkl ghijklm",
         "abcdefg-bcdefgh-cdefghi-defghij-efghijk"},
        {"site 2024 v3", "site-2024-v3"},
        {"a\nb\tc", "a-b-c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatProjects::slug(QString::fromUtf8(c.request)), QString::fromUtf8(c.expected))
            << c.request;
}

TEST(ChatProjects, CreatesNumberedFoldersUnderDocuments)
{
    QTemporaryDir documents;
    ChatProjects projects([&documents] { return documents.path(); });
    const QString base = documents.filePath("Projetos Tavrin Code");
    EXPECT_EQ(projects.baseDir(), QDir::toNativeSeparators(base));

    const QString first = projects.createFor("Criar um site");
    const QString second = projects.createFor("criar um SITE!");
    // A file of the next name does not count as taken; a folder does.
    QFile(QDir(base).filePath("criar-um-site-3")).open(QIODevice::WriteOnly);
    EXPECT_EQ(first, QDir(base).filePath("criar-um-site"));
    EXPECT_EQ(second, QDir(base).filePath("criar-um-site-2"));
    EXPECT_TRUE(QFileInfo(first).isDir());
    EXPECT_TRUE(QFileInfo(second).isDir());
    EXPECT_THROW(projects.createFor("Criar um site"), FileSystemException);
}

TEST(ChatProjects, FailsWhenTheFolderCannotBeCreated)
{
    QTemporaryDir documents;
    QFile(documents.filePath("Projetos Tavrin Code")).open(QIODevice::WriteOnly);
    ChatProjects projects([&documents] { return documents.path(); });
    EXPECT_THROW(projects.createFor("loja"), FileSystemException);
    ChatProjects nowhere([] { return QString(); });
    EXPECT_THROW(nowhere.createFor("loja"), FileSystemException);
}

TEST(PendingPromptController, TakeYieldsTheRequestOnce)
{
    PendingPromptController pending;
    EXPECT_EQ(pending.take(), std::nullopt);
    pending.set("fazer um site");
    EXPECT_EQ(pending.take(), QString("fazer um site"));
    EXPECT_EQ(pending.take(), std::nullopt);
}

TEST(RootScreen, ChoosesThePageFromTheState)
{
    using Window::RootScreen;
    using Window::rootScreenFor;
    EXPECT_EQ(rootScreenFor(false, false, false), RootScreen::welcome);
    EXPECT_EQ(rootScreenFor(false, false, true), RootScreen::workspace);
    EXPECT_EQ(rootScreenFor(true, false, true), RootScreen::login);
    EXPECT_EQ(rootScreenFor(true, true, false), RootScreen::welcome);
    EXPECT_EQ(rootScreenFor(true, true, true), RootScreen::workspace);
}

TEST(FolderName, IsTheLastComponentOfEitherSeparator)
{
    EXPECT_EQ(Workspace::folderName("/home/ana/site"), "site");
    EXPECT_EQ(Workspace::folderName("/home/ana/site/"), "site");
    EXPECT_EQ(Workspace::folderName("C:\\Users\\Ana\\loja\\"), "loja");
    EXPECT_EQ(Workspace::folderName("/"), "/");
}

} // namespace
} // namespace Tavrin::Welcome
