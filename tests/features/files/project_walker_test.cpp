/*
 * Builds throwaway project trees on disk and checks which entries a ProjectWalker shows, in what
 * order, and which ignore rules it applies. One helper recurses through children() folder by
 * folder; the other drains the sequence that files() returns. Both turn absolute entry paths into
 * root-relative strings, so expectations don't depend on where the temporary project lives. The
 * ignore files a walker applies depend on the folders it has listed, so the tree is written first
 * and a fresh walker is then built for each scenario.
 */
#include "features/files/project_walker.h"

#include "core/file_error.h"

#include "support/project_folder.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Tavrin::Files {
namespace {

using Project = Testing::ProjectFolder;

// Every entry `children` shows below `dir`, as root-relative paths; folders end in "/".
QStringList visible(ProjectWalker& walker, const QString& dir)
{
    // Only directories are descended into, so links are listed once as plain names. A folder the
    // walker hides is never passed back to children(), so nothing below it can show up either.
    QStringList out;
    for (const FileEntry& entry : walker.children(dir)) {
        const QString rel = walker._rel(entry.path);
        if (entry.kind == FileKind::directory) {
            out << rel + u'/';
            out << visible(walker, entry.path);
        } else {
            out << rel;
        }
    }
    return out;
}

QStringList walk(ProjectWalker& walker, const QString& start)
{
    QStringList out;
    ProjectWalker::FileSequence files = walker.files(start);
    // next() hands out one file per call and an empty optional at the end. The order is kept, as
    // several tests compare it exactly.
    while (const std::optional<FileEntry> file = files.next())
        out << walker._rel(file->path);
    return out;
}

TEST(ProjectWalker, AppliesGitIgnorePatterns)
{
    struct Case
    {
        const char* label;
        QByteArray rootLines;
        QByteArray srcLines; // of src/.gitignore, when not empty
        // Created on disk like the listed paths, then expected to be missing from the walk.
        QStringList hidden;
        // A trailing slash makes a folder and is also the form visible() gives folders, so
        // "src/dist" here means a file and "src/dist/" a folder.
        QStringList listed;
    };
    const Case cases[] = {
        {"*.log", "*.log\n", "", {"a.log", "src/x/b.log", "old.log/"}, {"src/x/"}},
        {"/dist", "/dist\n", "", {"dist/"}, {"src/dist/"}},
        {"dist/", "dist/\n", "", {"dist/", "lib/dist/"}, {"src/dist"}},
        {"docs/*.md", "docs/*.md\n", "", {"docs/a.md"}, {"docs/sub/b.md"}},
        {"docs/**/b.md", "docs/**/b.md\n", "", {"docs/b.md", "docs/sub/deep/b.md"}, {"docs/sub/"}},
        {"**/temp", "**/temp\n", "", {"temp/", "a/b/temp/"}, {"a/b/"}},
        {"a**b crosses folders", "a**b\n", "", {"a/x/b"}, {"a/x/"}},
        {"negation after", "*.txt\n!keep.txt\n", "", {"other.txt"}, {"keep.txt"}},
        {"negation before", "!keep.txt\n*.txt\n", "", {"keep.txt", "other.txt"}, {}},
        {"escaped hash", "\\#notes\n", "", {"#notes"}, {}},
        {"escaped bang", "\\!important\n", "", {"!important"}, {}},
        {"bracket class", "[!a]*.js\n", "", {"b.js"}, {"a.js"}},
        {"open bracket", "[abc\n", "", {"[abc"}, {}},
        {"case-sensitive", "*.LOG\n", "", {}, {"a.log"}},
        {"nested .gitignore", "", "gen\n", {"src/gen/", "src/a/gen/"}, {"gen/", "src/", "src/a/"}},
        {"deeper overrides shallower",
         "*.log\n",
         "!keep.log\n",
         {"keep.log", "src/x.log"},
         {"src/keep.log"}},
    };
    for (const Case& c : cases) {
        Project project;
        project.add(c.hidden);
        project.add(c.listed);
        if (!c.rootLines.isEmpty())
            project.add(QStringLiteral(".gitignore"), c.rootLines);
        if (!c.srcLines.isEmpty())
            project.add(QStringLiteral("src/.gitignore"), c.srcLines);

        ProjectWalker walker(project.root());
        const QStringList shown = visible(walker, project.root());
        // Membership is tested instead of the whole list, because parent folders and the
        // .gitignore files themselves are shown too.
        for (const QString& path : c.hidden)
            EXPECT_FALSE(shown.contains(path)) << c.label << ": " << path.toStdString();
        for (const QString& path : c.listed)
            EXPECT_TRUE(shown.contains(path)) << c.label << ": " << path.toStdString();
    }
}

TEST(ProjectWalker, AppliesOnlyTheGitIgnoreFilesOfFoldersItListed)
{
    Project project;
    project.add({QStringLiteral("a.js"), QStringLiteral("src/b.js"), QStringLiteral("src/c.txt")});
    project.add(QStringLiteral(".gitignore"), "*.js\n");

    // Starting in src never lists the root, so the root's "*.js" rule isn't applied and src/b.js
    // stays.
    ProjectWalker fromSrc(project.root());
    EXPECT_EQ(walk(fromSrc, project.at(QStringLiteral("src"))),
              QStringList({QStringLiteral("src/b.js"), QStringLiteral("src/c.txt")}));

    // Starting at the root applies "*.js" to the folders below as well: a.js and src/b.js both
    // drop out. A second walker keeps the two starts independent.
    ProjectWalker fromRoot(project.root());
    EXPECT_EQ(walk(fromRoot, project.root()),
              QStringList({QStringLiteral(".gitignore"), QStringLiteral("src/c.txt")}));
}

TEST(ProjectWalker, SkipsToolFoldersByExactNameOnly)
{
    Project project;
    // No .gitignore exists here, so what disappears is skipped by the walker's own list, at any
    // depth. Build/ survives because its letter case differs, and src/build because it is a file.
    project.add({QStringLiteral(".git/HEAD"), QStringLiteral("node_modules/x.js"),
                 QStringLiteral("src/node_modules/y.js"), QStringLiteral("a/b/build/q.js"),
                 QStringLiteral(".dart_tool/t"), QStringLiteral("Build/z.js"),
                 QStringLiteral("src/build")});
    ProjectWalker walker(project.root());
    EXPECT_EQ(walk(walker, project.root()),
              QStringList({QStringLiteral("Build/z.js"), QStringLiteral("src/build")}));
}

TEST(ProjectWalker, ListsLinksWithoutEnteringThem)
{
    Project project;
    project.add({QStringLiteral("src/a.js"), QStringLiteral("z.txt")});
    ASSERT_TRUE(
        QFile::link(project.at(QStringLiteral("src")), project.at(QStringLiteral("linked"))));
    ASSERT_TRUE(
        QFile::link(project.at(QStringLiteral("z.txt")), project.at(QStringLiteral("y.txt"))));

    ProjectWalker walker(project.root());
    const QList<FileEntry> top = walker.children(project.root());
    // A link to a folder has kind link, not directory, so it sorts among the files, after src.
    EXPECT_EQ(top, QList<FileEntry>({{project.at(QStringLiteral("src")), FileKind::directory},
                                     {project.at(QStringLiteral("linked")), FileKind::link},
                                     {project.at(QStringLiteral("y.txt")), FileKind::link},
                                     {project.at(QStringLiteral("z.txt")), FileKind::file}}));
    // Both links are left out of the file walk. Entering "linked" would have reported the contents
    // of src a second time.
    EXPECT_EQ(walk(walker, project.root()),
              QStringList({QStringLiteral("z.txt"), QStringLiteral("src/a.js")}));
}

TEST(ProjectWalker, SortsFoldersFirstThenByLowerCasedPath)
{
    Project project;
    // Upper-case Z precedes lower-case a in character order, so comparing raw names would put Zeta
    // before alpha.
    project.add({QStringLiteral("Zeta/"), QStringLiteral("alpha/"), QStringLiteral("beta/"),
                 QStringLiteral("b.txt"), QStringLiteral("A.txt"), QStringLiteral("_u.txt"),
                 QStringLiteral("C.md")});
    ProjectWalker walker(project.root());
    QStringList names;
    for (const FileEntry& entry : walker.children(project.root()))
        names << walker._rel(entry.path);
    // "_" sorts before the lower-case letters but after the upper-case ones.
    EXPECT_EQ(names, QStringList({"alpha", "beta", "Zeta", "_u.txt", "A.txt", "b.txt", "C.md"}));
}

TEST(ProjectWalker, WalksAFoldersOwnFilesBeforeItsSubfolders)
{
    Project project;
    project.add({QStringLiteral("b/z.txt"), QStringLiteral("a/sub/y.txt"),
                 QStringLiteral("a/x.txt"), QStringLiteral("r.txt")});
    ProjectWalker walker(project.root());
    // The walk is depth-first: a/sub is finished before b starts. Going level by level would give
    // b/z.txt before a/sub/y.txt.
    EXPECT_EQ(walk(walker, project.root()),
              QStringList({"r.txt", "a/x.txt", "a/sub/y.txt", "b/z.txt"}));
}

TEST(ProjectWalker, StopsAfterFiveThousandFiles)
{
    Project project;
    // 4999 root files plus two in sub make 5001, one over the cap. A folder's own files come
    // first, so the 5000th is sub/a and sub/b is cut off.
    for (int i = 0; i < 4999; ++i)
        project.add(QStringLiteral("f%1").arg(i));
    project.add({QStringLiteral("sub/a"), QStringLiteral("sub/b")});
    ProjectWalker walker(project.root());
    const QStringList files = walk(walker, project.root());
    EXPECT_EQ(files.size(), 5000);
    EXPECT_EQ(files.back(), QStringLiteral("sub/a"));
}

TEST(ProjectWalker, ListsNothingForAFileOrAMissingPath)
{
    Project project;
    project.add(QStringLiteral("a.txt"));
    ProjectWalker walker(project.root());
    EXPECT_TRUE(walker.children(project.at(QStringLiteral("a.txt"))).isEmpty());
    // A missing path gives an empty list, just as a plain file does, and no exception.
    EXPECT_TRUE(walker.children(project.at(QStringLiteral("missing"))).isEmpty());
    EXPECT_EQ(walker._rel(project.root()), QString());
}

TEST(ProjectWalker, FailsOnAGitIgnoreItCannotUse)
{
    {
        Project project;
        // The byte E9 opens a three-byte UTF-8 sequence, and the newline after it cannot continue
        // one, so the text doesn't decode.
        project.add(QStringLiteral(".gitignore"), "caf\xE9\n");
        ProjectWalker walker(project.root());
        EXPECT_THROW(walker.children(project.root()), GitIgnoreFormatException);
    }
    {
        Project project;
        project.add(QStringLiteral("src/.gitignore"), "[z-a]\n");
        ProjectWalker walker(project.root());
        // files() doesn't read src yet. The root holds no file of its own, so the first next() has
        // to enter src and meets the reversed range there.
        ProjectWalker::FileSequence files = walker.files(project.root());
        EXPECT_THROW(files.next(), GitIgnoreFormatException);
    }
    {
        Project project;
        const QString path = project.at(QStringLiteral(".gitignore"));
        project.add(QStringLiteral(".gitignore"));
        QFile::setPermissions(path, QFileDevice::Permissions());
        if (QFile file(path); file.open(QIODevice::ReadOnly)) {
            // A privileged user reads anything; this file refuses every read even then.
            QFile::remove(path);
            // Opening this succeeds, but reading from offset 0 fails because nothing is mapped at
            // that address. The walker thus meets a .gitignore that opens and then cannot be read.
            ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path));
        }
        ProjectWalker walker(project.root());
        EXPECT_THROW(walker.children(project.root()), FileSystemException);
    }
}

} // namespace
} // namespace Tavrin::Files
