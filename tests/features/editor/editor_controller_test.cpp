// Editor tabs against real files in a temporary folder.

#include "core/file_error.h"
#include "core/wait_for.h"
#include "features/editor/editor_controller.h"
#include "features/workspace/recent_folders_controller.h"
#include "features/workspace/workspace_controller.h"
#include "support/in_memory_preferences.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace Tavrin::Editor {
namespace {

using Testing::InMemoryPreferences;

// Runs a real event loop for the given time. Qt timers and queued calls need one to be delivered,
// so a plain sleep would hold back the autosave that several tests wait for.
void settle(int ms = 20)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The members build on one another: recent takes preferences, workspace takes recent, editor takes
// workspace. Keep the declaration order, since it sets the construction order. Destruction runs in
// reverse, so the editor goes first and the temporary folder is removed last.
class EditorControllerTest : public testing::Test
{
protected:
    QTemporaryDir folder;
    InMemoryPreferences preferences;
    Workspace::RecentFoldersController recent{preferences};
    Workspace::WorkspaceController workspace{recent};
    // Fixed to the POSIX rules whatever platform runs the tests, so names that differ only in case
    // count as two files. The test that needs the Windows rules builds a second controller.
    EditorController editor{workspace, PathStyle::posix};

    EditorControllerTest() { workspace.open(folder.path()); }

    QString path(const QString& name) const { return folder.filePath(name); }
    // Replaces the whole file. The bytes are flushed when QFile goes out of scope, so they are on
    // disk on return. A failed assertion here leaves only this helper, not the calling test.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that can't be opened gives a marker text, so a comparison tells a missing file from
    // an empty one.
    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    std::optional<OpenFailure> open(const QString& name)
    {
        return waitForTask(editor.open(path(name)));
    }
    EditorTab* tab(int index) const { return editor.state().tabs.value(index); }
    // Types at the end of the text, as the code area reports it.
    static void append(EditorTab* tab, QByteArrayView text)
    {
        // Inserts at the current length and removes nothing.
        tab->edit(tab->text().size(), 0, text);
    }
};

TEST_F(EditorControllerTest, SavingKeepsTheBytesItFound)
{
    // The mixed case holds one CRLF and one bare LF. The save writes both as CRLF, so that file
    // doesn't come back byte for byte.
    const struct
    {
        const char* label;
        QByteArray before;
        QByteArray after; // after typing "!" at the end
    } cases[] = {
        {"BOM, CRLF, no final line end", "\xEF\xBB\xBFum\r\ndois", "\xEF\xBB\xBFum\r\ndois!"},
        {"plain LF with final line end", "um\ndois\n", "um\ndois\n!"},
        {"mixed line ends become CRLF", "a\r\nb\nc", "a\r\nb\r\nc!"},
        {"accents", "ação\n", "ação\n!"},
        {"empty file", "", "!"},
    };
    for (const auto& [label, before, after] : cases) {
        SCOPED_TRACE(label);
        write("f.txt", before);
        ASSERT_EQ(open("f.txt"), std::nullopt);
        EditorTab* const t = editor.state().current();
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->dirty());
        append(t, "!");
        EXPECT_TRUE(t->dirty());
        EXPECT_TRUE(editor.state().hasUnsaved());
        waitForTask(editor.save(t));
        EXPECT_EQ(read("f.txt"), after);
        EXPECT_FALSE(t->dirty());
        // Needed between cases: they share one file name, and opening a path that already has a
        // tab only activates that tab, with the previous case's text.
        editor.close(0);
    }
}

TEST_F(EditorControllerTest, RefusesWhatItCannotShowAndOpensOtherEncodingsReadOnly)
{
    // The limit is inclusive: a file of exactly maxOpenBytes opens, and one more byte is refused.
    write("big.txt", QByteArray(maxOpenBytes + 1, 'a'));
    write("limit.txt", QByteArray(maxOpenBytes, 'a'));
    // The explicit length of 7 keeps the bytes after the NUL. Without it the constructor would
    // stop there and write just "abc".
    write("zero.bin", QByteArray("abc\0def", 7));
    // This NUL sits at offset 8000 and the file still opens as text, while the one at offset 3 in
    // zero.bin makes that file binary. A late NUL doesn't count.
    write("late-zero.txt", QByteArray(8000, 'a') + QByteArray(1, '\0'));
    write("latin1.txt", "a\xE7\xE3o\n");
    QDir(folder.path()).mkdir("pasta");
    // Sparse: 4 GB on paper, nothing on disk. Refused by its size, never read.
    QFile huge(path("huge.log"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The cast makes the shift 64-bit: 4 << 30 is 4294967296, which doesn't fit a 32-bit int.
    ASSERT_TRUE(huge.resize(qint64(4) << 30));
    huge.close();
    const struct
    {
        const char* name;
        std::optional<OpenFailure> failure;
        bool readOnly;
    } cases[] = {
        {"big.txt", OpenFailure::tooLarge, false},
        {"huge.log", OpenFailure::tooLarge, false}, {"limit.txt", std::nullopt, false},
        {"zero.bin", OpenFailure::binary, false},  {"late-zero.txt", std::nullopt, false},
        {"latin1.txt", std::nullopt, true},        {"missing.txt", OpenFailure::unreadable, false},
        {"pasta", OpenFailure::unreadable, false},
    };
    for (const auto& [name, failure, readOnly] : cases) {
        SCOPED_TRACE(name);
        // Counted afresh for each row, because the tabs of earlier rows stay open. A refused file
        // must leave the count as it was.
        const int before = int(editor.state().tabs.size());
        EXPECT_EQ(open(name), failure);
        EXPECT_EQ(editor.state().tabs.size(), before + (failure ? 0 : 1));
        if (!failure) {
            EXPECT_EQ(editor.state().current()->readOnly(), readOnly);
        }
    }
    // A read-only tab is never written, whatever happens to it.
    EditorTab* latin = editor.state().current();
    // latin1.txt is the last row that opens, and the failures after it leave its tab current.
    // Neither 0xE7 nor 0xE3 forms valid UTF-8 here, so each shows as U+FFFD. Writing that text
    // back would lose the original bytes.
    EXPECT_EQ(latin->text(), "a\uFFFD\uFFFDo\n");
    append(latin, "x");
    waitForTask(editor.save(latin));
    waitForTask(editor.autosave(latin));
    EXPECT_EQ(read("latin1.txt"), "a\xE7\xE3o\n");
}

TEST_F(EditorControllerTest, OpeningAgainActivatesTheTabUnderThePlatformsPathRules)
{
    write("a.txt", "a");
    write("b.txt", "b");
    write("B.TXT", "B");
    open("a.txt");
    open("b.txt");
    EXPECT_EQ(open("a.txt"), std::nullopt);
    EXPECT_EQ(editor.state().tabs.size(), 2);
    EXPECT_EQ(editor.state().active, 0);
    // Two names that differ in case are two files here.
    open("B.TXT");
    EXPECT_EQ(editor.state().tabs.size(), 3);

    // Under the Windows rules they are one.
    EditorController windows(workspace, PathStyle::windows);
    waitForTask(windows.open(path("b.txt")));
    waitForTask(windows.open(path("B.txt")));
    EXPECT_EQ(windows.state().tabs.size(), 1);
}

TEST_F(EditorControllerTest, ClosingMovesTheActiveTabAsUsersExpect)
{
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
        write(name, name);
        open(name);
    }
    ASSERT_EQ(editor.state().active, 2);
    // Closing a tab before the active one shifts the index from 2 to 1, so the same file, 3.txt,
    // stays current.
    editor.close(0);
    EXPECT_EQ(editor.state().active, 1);
    EXPECT_EQ(editor.state().current()->name(), "3.txt");
    editor.close(1); // the active last tab: the new last one takes over
    EXPECT_EQ(editor.state().active, 0);
    EXPECT_EQ(editor.state().current()->name(), "2.txt");
    editor.close(0);
    // With no tabs left, active is -1 and current() is null, so callers must check before using
    // the tab.
    EXPECT_EQ(editor.state().active, -1);
    EXPECT_EQ(editor.state().current(), nullptr);
}

TEST_F(EditorControllerTest, AutosaveWaitsForAPauseAndNeverWritesOverAnOutsideChange)
{
    write("a.txt", "um\n");
    open("a.txt");
    QPointer<EditorTab> t = editor.state().current();
    append(t, "d");
    settle(500);
    append(t, "o");
    settle(500);
    // 1 s of typing with a pause under 800 ms: nothing written yet.
    EXPECT_EQ(read("a.txt"), "um\n");
    // The last edit came at about 500 ms, so its 800 ms pause ends near 1300. This wait reaches
    // about 1600.
    settle(600);
    EXPECT_EQ(read("a.txt"), "um\ndo");
    EXPECT_FALSE(t->dirty());

    // Another program writes the file; typing goes on in the tab.
    settle(20);
    write("a.txt", "de fora\n");
    append(t, "is");
    // Longer than the autosave pause, so the checks below see an autosave that had its turn and
    // held back, not one still pending.
    settle(1000);
    EXPECT_EQ(read("a.txt"), "de fora\n");
    EXPECT_TRUE(t->dirty());
    EXPECT_TRUE(t->changedOnDisk());
    // Saving by hand is the user's choice to write over it.
    waitForTask(editor.save(t));
    EXPECT_EQ(read("a.txt"), "um\ndois");
    EXPECT_FALSE(t->changedOnDisk());
}

TEST_F(EditorControllerTest, TypingDuringASaveStaysUnsaved)
{
    write("a.txt", "a");
    open("a.txt");
    EditorTab* t = editor.state().current();
    append(t, "b");
    // The task is kept rather than awaited, so the next edit lands while the save is under way.
    // The save writes the text as it stood at this call, "ab", and the tab stays dirty because it
    // now holds "abc".
    auto saving = editor.save(t);
    append(t, "c"); // while the write runs on its thread
    waitForTask(std::move(saving));
    EXPECT_EQ(read("a.txt"), "ab");
    EXPECT_TRUE(t->dirty());
    waitForTask(editor.save(t));
    EXPECT_EQ(read("a.txt"), "abc");
    EXPECT_FALSE(t->dirty());
}

TEST_F(EditorControllerTest, AFailedSaveThrowsAndKeepsTheChanges)
{
    write("a.txt", "a");
    open("a.txt");
    EditorTab* t = editor.state().current();
    append(t, "b");
    // Something else now stands where the file was.
    QFile::remove(path("a.txt"));
    // A folder under the same name makes the write fail without depending on file permissions.
    QDir(folder.path()).mkdir("a.txt");
    EXPECT_THROW(waitForTask(editor.save(t)), FileSystemException);
    EXPECT_TRUE(t->dirty());
    // The autosave swallows it.
    waitForTask(editor.autosave(t));
    EXPECT_TRUE(t->dirty());
    EXPECT_EQ(t->text(), "ab");
}

TEST_F(EditorControllerTest, AnOutsideWriteReloadsOnlyACleanTab)
{
    write("clean.txt", "\xEF\xBB\xBFum\r\n");
    write("dirty.txt", "um\n");
    open("clean.txt");
    open("dirty.txt");
    EditorTab* clean = tab(0);
    EditorTab* dirty = tab(1);
    append(dirty, "meu");
    int reloads = 0;
    QObject::connect(clean, &EditorTab::reloaded, clean, [&reloads] { ++reloads; });

    // The literal is split after the byte-order mark because a hex escape takes every hex digit
    // that follows, and the "d" of "dois" would become part of \xBF.
    write("clean.txt", "\xEF\xBB\xBF" "dois\r\ntrês\r\n");
    write("dirty.txt", "do agente\n");
    waitForTask(editor.reloadIfClean(path("clean.txt")));
    waitForTask(editor.reloadIfClean(path("dirty.txt")));
    EXPECT_EQ(clean->text(), "dois\ntrês\n");
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(clean->dirty());
    EXPECT_EQ(dirty->text(), "um\nmeu");
    EXPECT_TRUE(dirty->dirty());
    EXPECT_TRUE(editor.hasUnsavedChanges(path("dirty.txt")));
    EXPECT_FALSE(editor.hasUnsavedChanges(path("clean.txt")));

    // The reloaded tab autosaves again after the user types, keeping BOM and CRLF.
    append(clean, "!");
    // The autosave goes through only if the reload also took the new file as the tab's known state
    // on disk. Otherwise it would look like an outside change and be left alone.
    settle(1000);
    EXPECT_EQ(read("clean.txt"), "\xEF\xBB\xBF" "dois\r\ntrês\r\n!");
}

TEST_F(EditorControllerTest, AnotherFolderDropsEveryTabAndLateOpens)
{
    write("a.txt", "a");
    open("a.txt");
    QPointer<EditorTab> t = editor.state().current();
    append(t, "b");
    auto late = editor.open(path("a2.txt"));
    write("a2.txt", "x");
    QTemporaryDir other;
    workspace.open(other.path());
    EXPECT_TRUE(editor.state().tabs.isEmpty());
    // No failure is reported for an open overtaken by the folder change, so nullopt doesn't prove
    // that a tab exists.
    EXPECT_EQ(waitForTask(std::move(late)), std::nullopt);
    EXPECT_TRUE(editor.state().tabs.isEmpty());
    // Outlasts the autosave pause started by the edit above, so a timer that survived the folder
    // change would have written "ab" by now.
    settle(1000);
    EXPECT_FALSE(t);               // disposed
    EXPECT_EQ(read("a.txt"), "a"); // unsaved changes are dropped, never written
}

} // namespace
} // namespace Tavrin::Editor
