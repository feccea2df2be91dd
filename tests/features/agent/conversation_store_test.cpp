/*
 * Saves, loads and clears conversations in a temporary application folder and checks both the
 * returned values and the bytes on disk. A save writes its text to a ".tmp" file beside the target
 * and then renames it over the target, and tests replace that rename with a callback to refuse,
 * count or inspect attempts. Calls on one store are queued, so a load or clear sees the saves made
 * before it. The last test kills a separate saving process at varied moments and requires a whole
 * conversation afterwards.
 */
#include "core/file_error.h"
#include "core/wait_for.h"
#include "features/agent/conversation_store.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace Tavrin::Agent {

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup in the namespace of the printed type, and that lookup does not enter unnamed namespaces.
static void PrintTo(const SavedConversation& conversation, std::ostream* out)
{
    *out << conversation.entries.size() << " entries, " << conversation.messages.size()
         << " messages";
}

namespace {

using Ai::ChatMessage;
using Ai::ToolCall;

// Serves as the key of a conversation; the files themselves go below appData, so this folder need
// not exist.
const QString root = QStringLiteral("/home/ana/projeto");

// Mixes several kinds of entry and three message roles, including a tool call with its result, so
// a field lost in the round trip breaks equality. The answer goes into both lists, which lets
// tests tell one save from another.
SavedConversation sample(const QString& answer = QStringLiteral("Pronto."))
{
    SavedConversation conversation;
    conversation.entries = {
        UserEntry{QStringLiteral("crie um site")},
        ActivityEntry{ToolKind::list, "", false},
        EditEntry{"e1",
                  "index.html",
                  true,
                  {DiffLine{DiffOp::added, "<html>", {}, 1}},
                  ApprovalStatus::accepted},
        CommandEntry{"c2", "npm install", ApprovalStatus::rejected},
        NoticeEntry{NoticeKind::retry},
        AssistantEntry{answer},
    };
    conversation.messages = {
        ChatMessage::user(QStringLiteral("crie um site")),
        ChatMessage::assistant({}, {ToolCall{"t1", "list_files", "{}"}}),
        ChatMessage::toolResult("t1", "index.html"),
        ChatMessage::assistant(answer),
    };
    return conversation;
}

// The marker keeps a file that cannot be opened apart from an empty one, which is itself a case
// below.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT returns from this helper only; the calling test runs on, though it is marked
    // as failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class ConversationStoreTest : public testing::Test
{
protected:
    QString file() const { return store.filePath(root); }
    QString temporary() const { return file() + QStringLiteral(".tmp"); }

    // Declared before the store so that it is destroyed after it: members go in reverse order, and
    // the store's callback reads this folder's path.
    QTemporaryDir appData;
    ConversationStore store{[this] {
        return appData.path();
    }};
};

TEST_F(ConversationStoreTest, SavesAndLoadsTheWholeConversation)
{
    EXPECT_EQ(waitForTask(store.load(root)), SavedConversation{}) << "nothing saved yet";

    waitForTask(store.save(root, sample()));
    const QString expected = QDir(appData.path())
                                 .filePath(QStringLiteral("conversations/") +
                                           ConversationStore::fileName(root) + ".json");
    EXPECT_EQ(file(), expected);
    EXPECT_FALSE(QFileInfo::exists(temporary()));

    const QByteArray text = contents(expected);
    // Pins the layout as well as the content: version comes first, then entries, then messages,
    // all on one line. A QJsonObject would sort its keys and put entries ahead of version.
    EXPECT_TRUE(text.startsWith(R"({"version":1,"entries":[{"type":"user","text":"crie um site"})"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(R"(],"messages":[{"role":"user","content":"crie um site"})"));
    EXPECT_FALSE(text.contains('\n'));

    EXPECT_EQ(waitForTask(store.load(root)), sample());

    // The second save meets an existing file, so this covers replacing as well as creating.
    waitForTask(store.save(root, sample(QStringLiteral("Outra resposta."))));
    EXPECT_EQ(waitForTask(store.load(root)), sample(QStringLiteral("Outra resposta.")));
}

TEST(ConversationStoreName, OneFileForEverySpellingOfAFolder)
{
    // Passing the path style explicitly lets both sets of rules run on any host. Under posix rules
    // only redundant parts of the path are removed; under windows rules letter case and the kind
    // of separator stop counting too, also for letters such as É.
    const struct
    {
        const char* label;
        PathStyle style;
        QString a;
        QString b;
        bool same;
    } cases[] = {
        {"letter case", PathStyle::posix, "/home/Ana/Projeto", "/home/ana/projeto", false},
        {"windows letter case", PathStyle::windows, "C:\\Users\\ANA", "c:/users/ana", true},
        {"windows letters beyond ASCII", PathStyle::windows, "C:\\Élio", "c:\\élio", true},
        {"trailing dot", PathStyle::posix, "/home/ana/projeto/.", "/home/ana/projeto", true},
        {"redundant segments", PathStyle::posix, "/home//ana/x/../projeto/", "/home/ana/projeto",
         true},
        {"windows case and dot", PathStyle::windows, "C:\\Users\\Ana\\Proj\\.", "c:/users/ana/proj",
         true},
        {"windows separators", PathStyle::windows, "C:/Users\\\\Ana", "C:\\Users\\Ana", true},
        {"sibling folder", PathStyle::posix, "/home/ana/projeto2", "/home/ana/projeto", false},
    };
    for (const auto& c : cases) {
        const PathRules rules(c.style);
        const bool same =
            ConversationStore::fileName(c.a, rules) == ConversationStore::fileName(c.b, rules);
        EXPECT_EQ(same, c.same) << c.label;
    }
    // The name of an existing file must never change, or users lose their conversations.
    EXPECT_EQ(ConversationStore::fileName("/home/ana/projeto", PathRules(PathStyle::posix)),
              "a59062e882adade2c68a1227fb3761388e6ef6b0");
    EXPECT_EQ(ConversationStore::fileName("C:/Users/Ana/Proj", PathRules(PathStyle::windows)),
              "b03d788aa2a34b1673b495f279de8bbc66fe0263");
}

TEST_F(ConversationStoreTest, AnotherSpellingOfTheFolderFindsTheConversation)
{
    // Removing the doubled slash, "x/.." and the final dot leaves /home/ana/projeto, which is
    // root.
    waitForTask(store.save(QStringLiteral("/home//ana/x/../projeto/."), sample()));
    EXPECT_EQ(waitForTask(store.load(root)), sample());
}

TEST_F(ConversationStoreTest, FoldersThatDifferOnlyInCaseKeepTheirOwnConversations)
{
    // Under windows rules both spellings give one file name, so the second save would replace the
    // first and the check on root would fail.
    if (hostPathStyle() != PathStyle::posix)
        GTEST_SKIP() << "one folder where letter case does not count";
    waitForTask(store.save(root, sample()));
    waitForTask(store.save(QStringLiteral("/home/ana/Projeto"), sample("Outra pasta.")));
    EXPECT_EQ(waitForTask(store.load(root)), sample());
    EXPECT_EQ(waitForTask(store.load(QStringLiteral("/home/ana/Projeto"))), sample("Outra pasta."));
}

TEST_F(ConversationStoreTest, AnUnreadableFileLoadsEmptyAndStaysAsItIs)
{
    // Loads normally when whole; the truncated cases are cut from it, so the missing end is the
    // only thing wrong with them.
    const QByteArray valid =
        R"({"version":1,"entries":[{"type":"user","text":"oi"}],"messages":[]})";
    // One bad part makes the whole file count as unreadable: the first case holds a good user
    // entry too, yet nothing of it is returned. QByteArrayLiteral is needed for the bytes with a
    // leading zero, since building from a plain char pointer would stop there. In the UTF-8 case
    // 0xC3 announces a second byte that 0x28 cannot be, and an ordinary literal is used because
    // raw strings do not process escapes.
    const struct
    {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"one status that is no member",
         R"({"version":1,"entries":[{"type":"user","text":"oi"},)"
         R"({"type":"command","id":"c1","command":"ls","status":"done"}],"messages":[]})"},
        {"one unreadable message",
         R"({"version":1,"entries":[],)"
         R"("messages":[{"role":"user","content":"a"},{"role":"robot"}]})"},
        {"truncated", valid.left(valid.size() / 2)},
        {"cut before the last brace", valid.chopped(1)},
        {"empty file", ""},
        {"not JSON", QByteArrayLiteral("\x00\x01\xff garbage")},
        {"top level is a list", "[]"},
        {"messages missing", R"({"version":1,"entries":[]})"},
        {"entries not a list", R"({"version":1,"entries":{},"messages":[]})"},
        {"an entry that is no object", R"({"version":1,"entries":["oi"],"messages":[]})"},
        {"a message that is no object", R"({"version":1,"entries":[],"messages":[1]})"},
        {"broken UTF-8", "{\"version\":1,\"entries\":[{\"type\":\"user\",\"text\":\"\xc3\x28\"}],"
                         "\"messages\":[]}"},
    };
    for (const auto& c : cases) {
        put(file(), c.bytes);
        EXPECT_EQ(waitForTask(store.load(root)), SavedConversation{}) << c.label;
        // Loading must not rewrite or delete what it could not read, so the user's bytes remain
        // for another attempt.
        EXPECT_EQ(contents(file()), c.bytes) << c.label;
    }
}

TEST_F(ConversationStoreTest, ReadsFilesOfAnyVersion)
{
    // A newer number, a value of the wrong type and no version at all load alike: the entries and
    // messages decide whether a file is readable.
    for (const char* version : {R"("version":2,)", R"("version":"x",)", ""}) {
        put(file(), QByteArray("{") + version +
                        R"("entries":[{"type":"user","text":"oi"}],"messages":[]})");
        const SavedConversation loaded = waitForTask(store.load(root));
        // Must stop the test on failure, because the next line indexes the first entry.
        ASSERT_EQ(loaded.entries.size(), 1) << version;
        EXPECT_EQ(std::get<UserEntry>(loaded.entries[0]).text, "oi") << version;
    }
}

TEST_F(ConversationStoreTest, ClearDeletesTheSavedFileOnly)
{
    waitForTask(store.clear(root)); // nothing saved: nothing to do
    waitForTask(store.save(root, sample()));
    // Put there after the save, which would otherwise have used up the temporary name. It shows
    // that clear leaves that file alone and that load does not take it for a conversation.
    put(temporary(), "left over");

    waitForTask(store.clear(root));
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_EQ(contents(temporary()), "left over");
    EXPECT_EQ(waitForTask(store.load(root)), SavedConversation{});
}

TEST_F(ConversationStoreTest, RetriesARefusedRenameUntilItSucceeds)
{
    waitForTask(store.save(root, sample(QStringLiteral("velha"))));
    const QByteArray old = contents(file());

    // Until the rename the old file stays whole and the new text waits complete beside it.
    int attempts = 0;
    QByteArray targetAtRename;
    QByteArray temporaryAtRename;
    ConversationStore flaky([this] { return appData.path(); },
                            [&](const QString& from, const QString& to) {
                                targetAtRename = contents(to);
                                temporaryAtRename = contents(from);
                                // The count is raised first and the rename runs only when it
                                // exceeds two: attempts 1 and 2 return false without touching the
                                // disk, attempt 3 does the real rename. Both captured texts are
                                // overwritten on each attempt, so they end up describing the
                                // moment just before the rename that worked.
                                return ++attempts > 2 &&
                                       ConversationStore::renameReplacing(from, to);
                            });
    waitForTask(flaky.save(root, sample()));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(targetAtRename, old);
    // The bytes that waited under the temporary name are the ones now in the target, so nothing
    // was written after the rename.
    EXPECT_EQ(temporaryAtRename, contents(file()));
    EXPECT_FALSE(QFileInfo::exists(temporary()));
    EXPECT_EQ(waitForTask(store.load(root)), sample());
}

TEST_F(ConversationStoreTest, WritesInPlaceWhenEveryRenameIsRefused)
{
    int attempts = 0;
    ConversationStore locked([this] { return appData.path(); },
                             [&attempts](const QString&, const QString&) {
                                 ++attempts;
                                 return false;
                             });
    waitForTask(store.save(root, sample(QStringLiteral("velha"))));

    waitForTask(locked.save(root, sample()));
    EXPECT_EQ(attempts, 10);
    EXPECT_FALSE(QFileInfo::exists(temporary()));
    EXPECT_EQ(waitForTask(store.load(root)), sample());
}

TEST_F(ConversationStoreTest, CallsTakeEffectInTheOrderTheyWereMade)
{
    // The first rename of every text is refused, so each save is still waiting to retry when
    // the next call comes.
    QByteArray refused;
    ConversationStore slow([this] { return appData.path(); },
                           [&refused](const QString& from, const QString& to) {
                               const QByteArray text = contents(from);
                               // Remembers the last text it turned away: a text is refused when
                               // first seen and passes on its second try. "velha" and "nova"
                               // therefore need two attempts each.
                               if (text != refused) {
                                   refused = text;
                                   return false;
                               }
                               return ConversationStore::renameReplacing(from, to);
                           });

    // A QCoro task starts running when it is called, not when it is awaited, so the first save is
    // already under way before the second call is made. Both tasks are kept and awaited later.
    QCoro::Task<> older = slow.save(root, sample(QStringLiteral("velha")));
    QCoro::Task<> newer = slow.save(root, sample(QStringLiteral("nova")));
    // Waits for neither save explicitly; the right answer here shows that load queues behind both
    // of them.
    EXPECT_EQ(waitForTask(slow.load(root)), sample(QStringLiteral("nova")));
    waitForTask(std::move(older));
    waitForTask(std::move(newer));
    EXPECT_EQ(waitForTask(store.load(root)), sample(QStringLiteral("nova")));

    QCoro::Task<> saving = slow.save(root, sample());
    // Clear is called while the save still has a retry ahead. If it did not wait its turn, the
    // later rename would bring the file back.
    waitForTask(slow.clear(root));
    waitForTask(std::move(saving));
    EXPECT_FALSE(QFileInfo::exists(file())) << "a cleared conversation came back";
}

TEST_F(ConversationStoreTest, SavesThatPileUpWriteOnlyTheNewest)
{
    QStringList written;
    ConversationStore counting([this] { return appData.path(); },
                               [&written](const QString& from, const QString& to) {
                                   // Runs once per write while renames succeed, so the length of
                                   // the list equals the number of texts that reached the disk.
                                   written << QString::fromUtf8(contents(from));
                                   return ConversationStore::renameReplacing(from, to);
                               });
    std::vector<QCoro::Task<>> saves;
    for (int i = 1; i <= 10; ++i)
        saves.push_back(counting.save(root, sample(QString::number(i))));
    // Every task must finish, also those whose text was skipped because a newer one replaced it; a
    // task left hanging would show up here.
    for (QCoro::Task<>& save : saves)
        waitForTask(std::move(save));
    // The first one was under way when the others came; of those only the last is written.
    ASSERT_EQ(written.size(), 2);
    // The quotes belong to the JSON string, and they keep "1" from matching inside "10".
    EXPECT_TRUE(written[0].contains("\"1\""));
    EXPECT_TRUE(written[1].contains("\"10\""));
    EXPECT_EQ(waitForTask(store.load(root)), sample(QStringLiteral("10")));
}

TEST_F(ConversationStoreTest, ReportsAFileThatCannotBeWritten)
{
    waitForTask(store.save(root, sample(QStringLiteral("velha"))));
    const QByteArray saved = contents(file());

    // A folder of that name cannot be opened as a file, so the save fails before any rename and
    // the old conversation stays untouched.
    ASSERT_TRUE(QDir().mkpath(temporary())); // a folder where the temporary file goes
    EXPECT_THROW(waitForTask(store.save(root, sample())), FileSystemException);
    EXPECT_EQ(contents(file()), saved);
    // Frees the temporary name so that the second half gets past that step and fails later, at the
    // direct write.
    ASSERT_TRUE(QDir(temporary()).removeRecursively());

    ConversationStore locked([this] { return appData.path(); },
                             [](const QString&, const QString&) { return false; });
    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(QDir().mkpath(file())); // and one where the file itself goes
    // Renames are refused and the direct write meets a folder, so no way of writing is left and
    // the save must report it.
    EXPECT_THROW(waitForTask(locked.save(root, sample())), FileSystemException);
}

TEST(ConversationStoreWithoutFolder, NeverWritesOutsideTheApplicationFolder)
{
    // An empty path must not be joined with the file name: the result would be relative and land
    // in the current directory, which the last check looks at. Loading and clearing treat the
    // missing folder as nothing saved, while saving has to throw because the text would be lost.
    ConversationStore store([] { return QString(); });
    EXPECT_EQ(waitForTask(store.load(root)), SavedConversation{});
    EXPECT_THROW(waitForTask(store.save(root, sample())), FileSystemException);
    EXPECT_NO_THROW(waitForTask(store.clear(root)));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("conversations")));
}

// The saver's conversation of version v: 300 user entries that all begin with "v<v>:".
std::optional<qint64> versionOf(const SavedConversation& conversation)
{
    // An unreadable file loads as an empty conversation and fails here, so a half-written file
    // gives no version at all.
    if (conversation.entries.size() != 300 || conversation.messages.size() != 1)
        return std::nullopt;
    const qint64 version = conversation.messages[0].content.toLongLong();
    // The colon ends the number, so entries of version 10 do not pass for version 1. Checking
    // every entry against the number in the message exposes a file that mixes two saves.
    const QString prefix = QStringLiteral("v%1:").arg(version);
    for (const ChatEntry& entry : conversation.entries) {
        const auto* user = std::get_if<UserEntry>(&entry);
        if (!user || !user->text.startsWith(prefix))
            return std::nullopt;
    }
    return version;
}

TEST_F(ConversationStoreTest, AProcessKilledWhileSavingLeavesTheOldOrTheNewConversation)
{
    // The pauses spread the kills over one save cycle of the child (about 13 ms here); each
    // round's child starts at a new version.
    qint64 firstVersion = 0;
    // The pause is in microseconds and runs from 0 to 12,100 in steps of 1,100, which makes twelve
    // rounds. All use the same folder, so a round may start with a temporary file that the killed
    // child left.
    for (unsigned long pause = 0; pause < 13000; pause += 1100) {
        QProcess saver;
        saver.start(TAVRIN_CONVERSATION_SAVER,
                    {appData.path(), root, QString::number(firstVersion)});
        ASSERT_TRUE(saver.waitForStarted()) << saver.errorString().toStdString();

        qint64 lastSaved = -1;
        const auto readSaved = [&saver, &lastSaved] {
            // sizeof counts the terminating zero, so it yields 6, the five letters plus the space:
            // "saved 12" leaves "12".
            while (saver.canReadLine())
                lastSaved = saver.readLine().trimmed().mid(int(sizeof("saved"))).toLongLong();
        };
        // Waits until the child has reported the version two above its first, so the kill falls
        // into its regular saving and not into its start.
        while (lastSaved < firstVersion + 2) {
            ASSERT_TRUE(saver.waitForReadyRead(30000)) << saver.readAllStandardError().data();
            readSaved();
        }
        QThread::usleep(pause);
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished());
        // Lines printed between the last read and the kill are still in the pipe. Without them
        // lastSaved would lag behind and the upper bound below could fail wrongly.
        readSaved();

        const std::optional<qint64> version = versionOf(waitForTask(store.load(root)));
        ASSERT_TRUE(version.has_value()) << "pause " << pause;
        // A version that was reported as saved must be on disk. One more is allowed, because the
        // kill can fall after the rename and before the report.
        EXPECT_GE(*version, lastSaved) << "pause " << pause;
        EXPECT_LE(*version, lastSaved + 1) << "pause " << pause;
        // The gap keeps rounds apart: after version 5 the next child starts at 1005, so a file
        // left from this round falls below that round's lastSaved and cannot pass.
        firstVersion = *version + 1000;
    }
}

} // namespace
} // namespace Tavrin::Agent
