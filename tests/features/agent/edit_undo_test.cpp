/*
 * Records file writes in an EditUndo and checks which of them can still be taken back. The first
 * test covers memory: the previous bytes held for each folder are limited, and the oldest records
 * leave first with a signal. The second edits real files and replaces part of the path by a link
 * before undoing, so that putting the old bytes back would write outside the project. Records are
 * addressed by folder and id together.
 */
#include "features/agent/edit_undo.h"

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace Tavrin::Agent {
namespace {

constexpr qint64 megabyte = 1024 * 1024;

QByteArray contents(const QString& path)
{
    QFile file(path);
    // Gives empty bytes when the file cannot be opened; the expected texts below are not empty, so
    // a missing file still fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

TEST(EditUndo, KeepsAtMost20MegabytesPerFolderDroppingTheOldest)
{
    EditUndo undo;
    QStringList dropped;
    QObject::connect(
        &undo, &EditUndo::dropped, &undo,
        [&dropped](const QString& folder, const QString& id) { dropped << folder + ':' + id; });
    const auto record = [&undo](const QString& folder, const QString& id, qint64 previousSize) {
        const QString path = id + QStringLiteral(".txt");
        // The write carries the full path, the path within the folder, the previous bytes and the
        // new text. Nothing is read from disk here, so these folders need not exist.
        undo.record(folder, id,
                    FileWrite{folder + '/' + path, path, QByteArray(previousSize, 'x'), "novo"});
    };
    record("/p", "e0", 8 * megabyte);
    record("/p", "e1", 8 * megabyte);
    record("/q", "e2", 8 * megabyte);
    EXPECT_TRUE(dropped.isEmpty()) << "another folder's records count apart";

    // The folder held 8 + 8 = 16 megabytes; a third record would make 24, over the limit of 20, so
    // e0 goes and 16 remain.
    record("/p", "e3", 8 * megabyte);
    EXPECT_EQ(dropped, QStringList{"/p:e0"});
    EXPECT_FALSE(undo.canUndo("/p", "e0"));
    for (const auto& [folder, id] : {std::pair{"/p", "e1"}, {"/q", "e2"}, {"/p", "e3"}})
        EXPECT_TRUE(undo.canUndo(folder, id)) << id;
    // The exact figure shows that only previous bytes count, not the few bytes of "novo".
    EXPECT_EQ(undo.bytesHeld("/p"), 16 * megabyte);

    // An edit whose previous bytes alone exceed the limit is not kept, and pushes nothing out.
    record("/p", "e4", 21 * megabyte);
    EXPECT_FALSE(undo.canUndo("/p", "e4"));
    EXPECT_EQ(dropped, QStringList{"/p:e0"});
}

TEST(EditUndo, PutsBackOnlyWhileThePathStillLeadsInsideTheFolder)
{
    struct Case
    {
        const char* label;
        // Moves the edited file out of the project, leaving a link in its way.
        std::function<void(const QString& project, const QString& outside)> change;
        // A refusal is reported as changed, the outcome for a file no longer in the state that the
        // edit left.
        EditUndo::Outcome outcome;
        const char* outsideFile; // relative to `outside`; empty when nothing was moved there
    };
    // In both link cases the file is moved with its content, so reading through the path still
    // gives "novo". Comparing contents would notice nothing; the path itself has to be resolved to
    // see that it leaves the project.
    const Case cases[] = {
        {"nothing changed", [](const QString&, const QString&) {}, EditUndo::Outcome::undone, ""},
        {"its folder replaced by a link leading out",
         [](const QString& project, const QString& outside) {
             ASSERT_TRUE(QDir().rename(project + "/sub", outside + "/sub"));
             ASSERT_TRUE(QFile::link(outside + "/sub", project + "/sub"));
         },
         EditUndo::Outcome::changed, "sub/a.txt"},
        {"the file replaced by a link leading out",
         [](const QString& project, const QString& outside) {
             ASSERT_TRUE(QFile::rename(project + "/sub/a.txt", outside + "/a.txt"));
             ASSERT_TRUE(QFile::link(outside + "/a.txt", project + "/sub/a.txt"));
         },
         EditUndo::Outcome::changed, "a.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir root;
        const QString project = root.filePath("project");
        const QString outside = root.filePath("outside");
        // Renaming does not create missing folders, so the destination must exist beforehand.
        QDir().mkpath(outside);
        const QString file = project + "/sub/a.txt";
        put(file, "novo\n");
        EditUndo undo;
        undo.record(project, "e0", FileWrite{file, "sub/a.txt", QByteArray("velho\n"), "novo\n"});

        c.change(project, outside);
        EXPECT_EQ(undo.undo(project, "e0"), c.outcome);
        // The record is used up in every case, also when nothing was put back, so a second attempt
        // is not offered.
        EXPECT_FALSE(undo.canUndo(project, "e0"));
        // Tests the first character: an empty string means the edited file is still in the project
        // and must hold the old text again.
        if (*c.outsideFile)
            EXPECT_EQ(contents(outside + '/' + c.outsideFile), "novo\n") << "written outside";
        else
            EXPECT_EQ(contents(file), "velho\n");
    }
}

} // namespace
} // namespace Tavrin::Agent
