// Starts the built program's window twice: the second start hands its folder to the first and
// ends, and the first opens it (seen in the recent folders it saves).

#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

// A bound against hangs, not a speed goal.
constexpr int patienceMs = 60'000;

class SecondStartEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"home", "config", "tmp", "work/projeto"})
            ASSERT_TRUE(QDir(root.path()).mkpath(folder));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", root.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", root.filePath("config"));
        environment.insert("TMPDIR", root.filePath("tmp"));
    }

    void start(QProcess& process, const QStringList& arguments, const QString& folder)
    {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(root.filePath(folder));
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(TAVRIN_CODE_BINARY, arguments);
        ASSERT_TRUE(process.waitForStarted(patienceMs));
    }

    // Exit code of a start that should end by itself; -1 when it did not.
    int runToEnd(const QStringList& arguments)
    {
        QProcess process;
        start(process, arguments, "work");
        if (!process.waitForFinished(patienceMs) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

    bool listening() const
    {
        const QStringList sockets =
            QDir(root.filePath("tmp")).entryList({QStringLiteral("tavrin-code-*")}, QDir::System);
        return !sockets.isEmpty();
    }

    QStringList recentFolders() const
    {
        const QSettings settings(root.filePath("config/Tavrin/Tavrin Code.conf"),
                                 QSettings::IniFormat);
        return settings.value("recent_folders").toStringList();
    }

    QTemporaryDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(SecondStartEndToEnd, HandsTheFolderToTheRunningWindowAndEnds)
{
    QProcess first;
    start(first, {}, "home");
    ASSERT_TRUE(QTest::qWaitFor(
        [this, &first] { return listening() || first.state() != QProcess::Running; }, patienceMs));
    ASSERT_EQ(first.state(), QProcess::Running);

    // A missing folder is not passed on; the start still ends, leaving the window to the first.
    EXPECT_EQ(runToEnd({"nada"}), 0);
    // Relative to the second start's folder, which the first does not share: it must arrive
    // absolute.
    EXPECT_EQ(runToEnd({"projeto"}), 0);

    const QString project = QFileInfo(root.filePath("work")).canonicalFilePath() + "/projeto";
    EXPECT_TRUE(QTest::qWaitFor([this] { return !recentFolders().isEmpty(); }, patienceMs));
    EXPECT_EQ(recentFolders(), QStringList{project});
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(patienceMs));
}

TEST_F(SecondStartEndToEnd, StartsOnTheFolderGivenFirstAndIgnoresAnythingElse)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        bool opens;
    } const cases[] = {
        {"folder first", {"projeto", "nada"}, true},
        {"file first, folder second", {"nota.txt", "projeto"}, false},
        {"missing path", {"nada"}, false},
    };
    QFile(root.filePath("work/nota.txt")).open(QIODevice::WriteOnly);
    const QString project = QFileInfo(root.filePath("work")).canonicalFilePath() + "/projeto";
    environment.insert("TAVRIN_REPORT_FIRST_FRAME", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(root.filePath("config/Tavrin/Tavrin Code.conf"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(root.filePath("work"));
        program.start(TAVRIN_CODE_BINARY, c.arguments);
        ASSERT_TRUE(program.waitForStarted(patienceMs));
        // The folder is opened before the first page is drawn.
        QByteArray output;
        ASSERT_TRUE(QTest::qWaitFor(
            [&program, &output] {
                output += program.readAllStandardOutput();
                return output.contains("first-frame") || program.state() != QProcess::Running;
            },
            patienceMs));
        EXPECT_EQ(recentFolders(), c.opens ? QStringList{project} : QStringList{});
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(patienceMs));
    }
}

} // namespace
} // namespace Tavrin
