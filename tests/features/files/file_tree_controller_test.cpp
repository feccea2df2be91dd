/*
 * Drives a FileTreeController over real folders on disk and checks both its visible rows and its
 * state: which folders are open, which have a loaded listing and which ignore rules are held. Most
 * tests open a folder, wait for its load, then toggle or refresh and compare the rows as relative
 * paths. Where timing matters, a test hands the controller its own lister, which either records
 * the requests or holds each result until the test releases it. The last test goes through the
 * whole application container instead, with a scripted chat turn creating the file.
 */
#include "features/files/file_tree_controller.h"

#include "core/wait_for.h"
#include "features/ai/ai_account_controller.h"
#include "features/settings/app_settings_controller.h"
#include "features/workspace/workspace_controller.h"
#include "support/chat_harness.h"
#include "support/project_folder.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace Tavrin::Files {
namespace {

using Project = Testing::ProjectFolder;

// Holds each listing back until the test releases it, so loads can be made to overlap and to
// end in any order. The listing itself is taken when the load asks for it.
class GatedLister
{
public:
    // The returned function captures this, so the gate has to outlive the controller using it. The
    // tests get that by declaring the gate before the tree, which destroys the tree first.
    FileTreeController::Lister lister()
    {
        return [this](ListRequest request) {
            auto held = std::make_shared<Held>();
            held->dir = request.dir;
            // A failing listing is kept as an exception and delivered at release time, so a
            // failure stays under the gate's control just like a result.
            try {
                held->listing = listDirectory(request);
            } catch (...) {
                held->error = std::current_exception();
            }
            held->promise.start();
            _held.append(held);
            return held->promise.future();
        };
    }

    QStringList waiting() const
    {
        QStringList dirs;
        for (const auto& held : _held)
            dirs << held->dir;
        return dirs;
    }

    // Finishes whatever is still held, so a test that stops early at a failed assertion leaves no
    // future waiting. Events are not processed here, unlike in release().
    ~GatedLister()
    {
        for (const auto& held : std::as_const(_held))
            finish(*held);
    }

    // Ends the oldest (or newest) waiting listing of `dir` and lets its load go on.
    void release(const QString& dir, bool newest = false)
    {
        // With listings of src, the root and src waiting, src resolves to index 0 by default and
        // to index 2 when newest is set, because then each later match replaces the earlier one.
        qsizetype found = -1;
        for (qsizetype i = 0; i < _held.size(); ++i) {
            if (_held[i]->dir == dir && (found < 0 || newest))
                found = i;
        }
        ASSERT_GE(found, 0) << "no listing of " << dir.toStdString() << " waits";
        const std::shared_ptr<Held> held = _held.takeAt(found);
        finish(*held);
        // Finishing a promise does not by itself run what is queued on the event loop, and one
        // step can lead to another, such as a refresh asking for its open folders after the root
        // arrives. Several passes let such requests reach the gate before release() returns.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

private:
    // QPromise can be moved but not copied, so Held cannot be copied either. The list therefore
    // stores shared pointers, and the lambda keeps one to return the future after appending.
    struct Held
    {
        QString dir;
        DirListing listing;
        std::exception_ptr error;
        QPromise<DirListing> promise;
    };

    static void finish(Held& held)
    {
        if (held.error)
            held.promise.setException(held.error);
        else
            held.promise.addResult(held.listing);
        held.promise.finish();
    }
    QList<std::shared_ptr<Held>> _held;
};

// Counts the listings the tree asks for, and runs them on the thread pool as usual.
struct CountingLister
{
    // Directories in the order they were requested, not the order their listings ended, because
    // the name is noted before the work goes to the pool.
    QStringList asked;

    FileTreeController::Lister lister()
    {
        return [this](ListRequest request) {
            asked << request.dir;
            return FileTreeController::backgroundLister()(std::move(request));
        };
    }
};

void settle(const FileTreeController& tree)
{
    EXPECT_TRUE(Testing::ChatHarness::waitUntil([&tree] { return tree.pendingLoads() == 0; }));
}

// The visible rows as root-relative paths; folders end in "/".
QStringList shown(const FileTreeController& tree)
{
    QStringList out;
    for (const FileTreeRow& row : tree.visibleRows())
        out << FileTreeController::_rel(*tree.root(), row.entry.path) +
                   (row.entry.isDir ? "/" : "");
    return out;
}

// Returns a copy, so the entry stays usable after a toggle changes the rows or the folder is gone
// from disk. A path not in sight, for example below a collapsed folder, records a failure and
// yields a default entry.
FsEntry entryAt(const FileTreeController& tree, const QString& relative)
{
    for (const FileTreeRow& row : tree.visibleRows()) {
        if (FileTreeController::_rel(*tree.root(), row.entry.path) == relative)
            return row.entry;
    }
    ADD_FAILURE() << relative.toStdString() << " is not shown";
    return {};
}

// Expands every folder in sight until none is left closed.
void expandAll(FileTreeController& tree)
{
    // Opens one folder per round and reads the rows afresh, since a load may bring new folders.
    // For src/a/x.js the first round opens src, the second src/a, and the third finds nothing
    // closed and returns. The limit ends the loop if a folder never becomes expanded.
    for (int rounds = 0; rounds < 100; ++rounds) {
        const QList<FileTreeRow> rows = tree.visibleRows();
        const auto closed = std::find_if(rows.cbegin(), rows.cend(), [](const FileTreeRow& row) {
            return row.entry.isDir && !row.expanded;
        });
        if (closed == rows.cend())
            return;
        waitForTask(tree.toggle(closed->entry));
    }
    ADD_FAILURE() << "the tree never stopped growing";
}

// The state and the list requests name folders by absolute path, while the rows are compared by
// relative path. An empty argument gives the root's key.
QString key(const Project& project, const QString& relative = {})
{
    return QFileInfo(relative.isEmpty() ? project.root() : project.at(relative)).absoluteFilePath();
}

// The names are added out of order and in mixed case, so a plain byte comparison would fail: it
// puts C.txt before a.txt and Zeta before beta.
TEST(FileTree, ListsFoldersFirstThenNamesIgnoringCase)
{
    Project project;
    project.add({"C.txt", "b.txt", "a.txt", "Zeta/", "beta/", "Alpha/"});
    FileTreeController tree;
    tree.setFolder(project.root());
    settle(tree);
    EXPECT_EQ(shown(tree), (QStringList{"Alpha/", "beta/", "Zeta/", "a.txt", "b.txt", "C.txt"}));
}

TEST(FileTree, ShowsWhatTheAgentSees)
{
    struct Case
    {
        const char* label;
        QStringList files;
        QList<std::pair<QString, QByteArray>> gitIgnores;
        QStringList hidden;
        QStringList listed;
    };
    // In the last case src/.gitignore brings back src/keep.log and src/deep/keep.log, while
    // src/x.log stays hidden by the root's *.log and the root's own keep.log is out of reach of
    // the deeper file. The build case needs a file system that tells src/build from src/Build.
    const Case cases[] = {
        {"node_modules at any depth",
         {"node_modules/a.js", "src/node_modules/b.js", "src/a/node_modules/c.js", "src/a/x.js"},
         {},
         {"node_modules/", "src/node_modules/", "src/a/node_modules/"},
         {"src/", "src/a/", "src/a/x.js"}},
        {"a file named build shows, a folder does not",
         {"build", "src/build/out.o", "src/Build/out.o"},
         {},
         {"src/build/"},
         {"build", "src/Build/", "src/Build/out.o"}},
        {"a subfolder's .gitignore applies below it",
         {"gen/a", "src/gen/b", "src/a/gen/c", "src/a/d"},
         {{"src/.gitignore", "gen\n"}},
         {"src/gen/", "src/a/gen/"},
         {"gen/", "gen/a", "src/", "src/a/", "src/a/d"}},
        {"the root's rules reach every depth",
         {"a.log", "src/b.log", "src/deep/c.log", "src/deep/d.txt"},
         {{".gitignore", "*.log\n"}},
         {"a.log", "src/b.log", "src/deep/c.log"},
         {"src/deep/d.txt"}},
        {"a deeper .gitignore overrides a shallower one",
         {"keep.log", "src/keep.log", "src/x.log", "src/deep/keep.log"},
         {{".gitignore", "*.log\n"}, {"src/.gitignore", "!keep.log\n"}},
         {"keep.log", "src/x.log"},
         {"src/keep.log", "src/deep/keep.log"}},
    };
    for (const Case& c : cases) {
        Project project;
        project.add(c.files);
        for (const auto& [path, lines] : c.gitIgnores)
            project.add(path, lines);
        FileTreeController tree;
        tree.setFolder(project.root());
        settle(tree);
        expandAll(tree);
        const QStringList rows = shown(tree);
        for (const QString& path : c.hidden)
            EXPECT_FALSE(rows.contains(path)) << c.label << ": " << path.toStdString();
        for (const QString& path : c.listed)
            EXPECT_TRUE(rows.contains(path)) << c.label << ": " << path.toStdString();
    }
}

TEST(FileTree, CollapsingKeepsTheListingAndARefreshListsAgainKeepingWhatIsOpen)
{
    Project project;
    project.add({"src/a.txt", "src/lib/b.txt", "README.md"});
    CountingLister counting;
    FileTreeController tree(counting.lister());
    tree.setFolder(project.root());
    settle(tree);
    waitForTask(tree.toggle(entryAt(tree, "src")));
    waitForTask(tree.toggle(entryAt(tree, "src/lib")));
    EXPECT_EQ(counting.asked,
              (QStringList{key(project), key(project, "src"), key(project, "src/lib")}));

    // Collapsed and opened again: the same listing, not a new one.
    project.add("src/new.txt");
    waitForTask(tree.toggle(entryAt(tree, "src")));
    // Rows below a closed folder vanish even though src/lib itself is still expanded.
    EXPECT_EQ(shown(tree), (QStringList{"src/", "README.md"}));
    waitForTask(tree.toggle(entryAt(tree, "src")));
    EXPECT_EQ(counting.asked.size(), 3);
    EXPECT_FALSE(shown(tree).contains("src/new.txt"));

    // A refresh lists the root and every open folder again, parents first, and keeps them open.
    counting.asked.clear();
    waitForTask(tree.refresh());
    EXPECT_EQ(counting.asked,
              (QStringList{key(project), key(project, "src"), key(project, "src/lib")}));
    EXPECT_EQ(shown(tree), (QStringList{"src/", "src/lib/", "src/lib/b.txt", "src/a.txt",
                                        "src/new.txt", "README.md"}));
}

TEST(FileTree, ARefreshLeavesAVanishedFolderOpenButUnloaded)
{
    Project project;
    project.add({"src/a.txt", "src/lib/b.txt", "old/c.txt"});
    FileTreeController tree;
    tree.setFolder(project.root());
    settle(tree);
    waitForTask(tree.toggle(entryAt(tree, "old")));
    waitForTask(tree.toggle(entryAt(tree, "src")));
    waitForTask(tree.toggle(entryAt(tree, "src/lib")));
    // Collapsed, so its listing stays only until the refresh.
    waitForTask(tree.toggle(entryAt(tree, "src")));
    ASSERT_TRUE(QDir(project.at("old")).removeRecursively());

    waitForTask(tree.refresh());
    // src was closed, so it is not among the open folders and the refresh drops its listing.
    // src/lib is still open below it and is loaded again, though no row shows it. The vanished old
    // stays in expanded without an entry in children.
    EXPECT_EQ(tree.state().expanded, (QStringList{key(project, "old"), key(project, "src/lib")}));
    EXPECT_FALSE(tree.state().children.contains(key(project, "old")));
    EXPECT_FALSE(tree.state().children.contains(key(project, "src")));
    EXPECT_TRUE(tree.state().children.contains(key(project, "src/lib")));
    EXPECT_EQ(shown(tree), QStringList{"src/"});
}

TEST(FileTree, AFolderOpenBelowAClosedOneKeepsTheRulesAboveItAfterARefresh)
{
    Project project;
    project.add({"src/a/gen/x", "src/a/b.txt", "src/gen/y"});
    project.add("src/.gitignore", "gen\n");
    FileTreeController tree;
    tree.setFolder(project.root());
    settle(tree);
    waitForTask(tree.toggle(entryAt(tree, "src")));
    waitForTask(tree.toggle(entryAt(tree, "src/a")));
    waitForTask(tree.toggle(entryAt(tree, "src")));

    // The refresh reloads src/a but not the closed src, whose .gitignore still applies below.
    waitForTask(tree.refresh());
    EXPECT_FALSE(tree.state().children.contains(key(project, "src")));
    // One entry means b.txt alone: had the rules of the closed src been lost, gen would be counted
    // as well.
    EXPECT_EQ(tree.state().children.value(key(project, "src/a")).size(), 1);
    waitForTask(tree.toggle(entryAt(tree, "src")));
    EXPECT_EQ(shown(tree), (QStringList{"src/", "src/a/", "src/a/b.txt", "src/.gitignore"}));
}

// Both expansions are started without waiting, so the two loads overlap. A load that wrote back
// the state as it stood at its start would wipe out the other's listing or rules.
TEST(FileTree, OverlappingExpansionsKeepEveryListingAndRule)
{
    struct Case
    {
        const char* label;
        QStringList releaseOrder;
    };
    const Case cases[] = {
        {"in the order asked", {"a", "b"}},
        {"the later one first", {"b", "a"}},
    };
    for (const Case& c : cases) {
        Project project;
        project.add({"a/x.tmp", "a/y.txt", "b/x.tmp", "b/z.txt"});
        project.add("a/.gitignore", "*.tmp\n");
        project.add("b/.gitignore", "*.tmp\n");
        GatedLister gate;
        FileTreeController tree(gate.lister());
        tree.setFolder(project.root());
        gate.release(key(project));

        tree.toggle(entryAt(tree, "a"));
        tree.toggle(entryAt(tree, "b"));
        ASSERT_EQ(gate.waiting(), (QStringList{key(project, "a"), key(project, "b")})) << c.label;
        for (const QString& dir : c.releaseOrder)
            gate.release(key(project, dir));

        EXPECT_EQ(shown(tree),
                  (QStringList{"a/", "a/.gitignore", "a/y.txt", "b/", "b/.gitignore", "b/z.txt"}))
            << c.label;
        EXPECT_NE(tree.state().rulesOf(key(project, "a")), nullptr) << c.label;
        EXPECT_NE(tree.state().rulesOf(key(project, "b")), nullptr) << c.label;
    }
}

TEST(FileTree, ARefreshDuringAnExpansionLosesNothing)
{
    struct Step
    {
        const char* dir; // relative to the root
        // Matters only when two listings of the same folder wait, here the expansion's and the
        // refresh's of src.
        bool newest = false;
    };
    struct Case
    {
        const char* label;
        QList<Step> steps;
    };
    // Waiting at the start: the expansion's listing of src, taken before new.txt was written,
    // and the refresh's listing of the root. Once the root is in, the refresh lists src again.
    const Case cases[] = {
        {"the expansion ends first", {{"src"}, {""}, {"src"}}},
        {"the refresh's root ends first", {{""}, {"src"}, {"src"}}},
        {"the expansion's older listing ends last", {{""}, {"src", true}, {"src"}}},
    };
    for (const Case& c : cases) {
        Project project;
        project.add({"src/a.txt", "src/b.log", "src/gen/x", "other.log"});
        project.add(".gitignore", "*.log\n");
        project.add("src/.gitignore", "gen\n");
        GatedLister gate;
        FileTreeController tree(gate.lister());
        tree.setFolder(project.root());
        gate.release(key(project));

        tree.toggle(entryAt(tree, "src"));
        project.add("src/new.txt");
        // After this call the gate holds src, then the root. Releasing the root adds the second
        // src, so {"src", true} picks the refresh's listing and leaves the older one for the last
        // step.
        tree.refresh();
        for (const Step& step : c.steps)
            gate.release(key(project, step.dir), step.newest);
        EXPECT_TRUE(gate.waiting().isEmpty()) << c.label;

        // new.txt must survive even when the older listing, which lacks it, ends last. Both logs
        // are hidden by the root's rules and gen by those of src.
        EXPECT_EQ(shown(tree),
                  (QStringList{"src/", "src/.gitignore", "src/a.txt", "src/new.txt", ".gitignore"}))
            << c.label;
        EXPECT_NE(tree.state().rulesOf(key(project)), nullptr) << c.label;
        EXPECT_NE(tree.state().rulesOf(key(project, "src")), nullptr) << c.label;
        EXPECT_EQ(tree.state().expanded, QStringList{key(project, "src")}) << c.label;
        EXPECT_EQ(tree.pendingLoads(), 0) << c.label;
    }
}

TEST(FileTree, ResultsThatEndAfterTheFolderChangedAreDropped)
{
    Project first;
    first.add({"one/a.txt", "first.txt"});
    Project second;
    second.add("second.txt");
    GatedLister gate;
    FileTreeController tree(gate.lister());
    tree.setFolder(first.root());
    gate.release(key(first));
    tree.toggle(entryAt(tree, "one"));
    // The new folder is set while the listing of one is still held, so a result for the first
    // project is due after its state was cleared.
    tree.setFolder(second.root());
    EXPECT_TRUE(tree.state().children.isEmpty());
    EXPECT_TRUE(tree.state().expanded.isEmpty());

    gate.release(key(first, "one"));
    EXPECT_TRUE(tree.state().children.isEmpty());
    gate.release(key(second));
    EXPECT_EQ(shown(tree), QStringList{"second.txt"});

    tree.setFolder(std::nullopt);
    EXPECT_TRUE(tree.visibleRows().isEmpty());
    EXPECT_TRUE(gate.waiting().isEmpty());
}

TEST(FileTree, FoldersThatCannotBeListedNeverStopTheTree)
{
    Project project;
    project.add({"src/a.txt", "locked/secret.txt", "bad/x.txt", "gone/y.txt", "z.txt"});
    project.add("bad/.gitignore", "\xff\xfe\n");
    ASSERT_TRUE(QFile::link(project.at("src"), project.at("src/loop")));
    ASSERT_TRUE(QFile::setPermissions(project.at("locked"), QFileDevice::Permissions()));
    // Declared after the project and therefore run before its destruction, which gives the folder
    // its permissions back by then, also when an assertion leaves the test early.
    const auto unlock = qScopeGuard([&project] {
        QFile::setPermissions(project.at("locked"), QFileDevice::ReadOwner |
                                                        QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner);
    });
    FileTreeController tree;
    tree.setFolder(project.root());
    settle(tree);

    // A link, even one that loops back, is a file and never entered.
    waitForTask(tree.toggle(entryAt(tree, "src")));
    EXPECT_FALSE(entryAt(tree, "src/loop").isDir);
    waitForTask(tree.toggle(entryAt(tree, "src/loop")));
    EXPECT_EQ(tree.state().expanded, QStringList{key(project, "src")});

    // A folder without permission shows as empty (root reads it anyway).
    waitForTask(tree.toggle(entryAt(tree, "locked")));
    // Looks for the key itself, because value() also gives an empty list for a folder that was
    // never loaded.
    EXPECT_TRUE(tree.state().children.contains(key(project, "locked")));
    if (geteuid() != 0) {
        EXPECT_TRUE(tree.state().children.value(key(project, "locked")).isEmpty());
    }

    // A malformed .gitignore fails that one load; the folder stays open and unloaded.
    waitForTask(tree.toggle(entryAt(tree, "bad")));
    EXPECT_TRUE(tree.state().isExpanded(key(project, "bad")));
    EXPECT_FALSE(tree.state().children.contains(key(project, "bad")));

    // A folder that vanished after it was listed opens empty.
    const FsEntry gone = entryAt(tree, "gone");
    ASSERT_TRUE(QDir(project.at("gone")).removeRecursively());
    waitForTask(tree.toggle(gone));
    EXPECT_TRUE(tree.state().isExpanded(key(project, "gone")));
    EXPECT_TRUE(tree.state().children.value(key(project, "gone")).isEmpty());
    EXPECT_TRUE(shown(tree).contains("z.txt"));
}

TEST(FileTree, AFileTheAgentCreatesAppearsWithoutUserAction)
{
    Testing::ChatHarness harness;
    QDir().mkpath(harness.project + "/src");
    QFile readme(harness.project + "/src/a.txt");
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.close();
    Container& container = *harness.container;
    // Nothing in this test approves an edit, so the turn has to be able to write without asking.
    container.appSettingsProvider().setAutoAcceptEdits(true);
    container.workspaceProvider().open(harness.project);
    FileTreeController& tree = container.fileTreeProvider();
    EXPECT_EQ(&tree, &container.fileTreeProvider());
    settle(tree);
    waitForTask(tree.toggle(entryAt(tree, "src")));
    ASSERT_TRUE(Testing::ChatHarness::waitUntil([&container] {
        return container.aiAccountProvider().state().status == Ai::AccountStatus::connected;
    }));

    // Two replies are queued before sending: the first calls create_file, and the second is the
    // closing text after the tool has run.
    harness.queueTurn(
        Testing::ChatHarness::editTurn(QStringLiteral(R"({"path":"src/novo.txt","content":"x\n"})"),
                                       QStringLiteral("create_file")));
    harness.queueNext(Testing::sse::answer({QStringLiteral("Pronto.")}));
    waitForTask(harness.chat().send(QStringLiteral("crie um arquivo")));
    ASSERT_TRUE(QFile::exists(harness.project + "/src/novo.txt"));
    // The file's row arrives some time after the write, with no refresh() call from the test, so
    // the check polls.
    EXPECT_TRUE(Testing::ChatHarness::waitUntil([&tree] {
        return shown(tree) == QStringList{"src/", "src/a.txt", "src/novo.txt"};
    })) << shown(tree).join(", ").toStdString();

    // The tree follows the open folder.
    container.workspaceProvider().close();
    EXPECT_TRUE(tree.visibleRows().isEmpty());
}

} // namespace
} // namespace Tavrin::Files
