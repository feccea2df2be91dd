#include "core/platform/process_tree.h"

#include "support/process_probe.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>

namespace Tavrin {
namespace {

using namespace std::chrono_literals;

using Testing::eventually;
using Testing::isAlive;
using Testing::pidsIn;

TEST(ProcessTree, ChildLeadsItsOwnGroup)
{
    QProcess process;
    prepareProcessTree(process);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30")});
    ASSERT_TRUE(process.waitForStarted());
    const auto pid = pid_t(process.processId());
    EXPECT_EQ(::getpgid(pid), pid);
    EXPECT_NE(::getpgid(pid), ::getpgid(0));
    killProcessTree(pid);
    EXPECT_TRUE(process.waitForFinished(10'000));
}

TEST(ProcessTree, KillsDescendantsInOtherSessionsAndOrphansInTheGroup)
{
    // An orphan left in the group (its parent already gone, so no longer a descendant), a
    // child in a session of its own with a child of its own, and a child that ignores SIGTERM.
    QTemporaryDir folder;
    QProcess process;
    process.setWorkingDirectory(folder.path());
    prepareProcessTree(process);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral(R"(
(sleep 30 & echo $! >> pids) &
setsid sh -c 'sleep 30 & echo $! >> pids; wait' &
echo $! >> pids
sh -c 'trap "" TERM; exec sleep 30' &
echo $! >> pids
echo $$ >> pids
wait
)")});
    ASSERT_TRUE(process.waitForStarted());
    const QString pidFile = folder.filePath(QStringLiteral("pids"));
    ASSERT_TRUE(eventually([&pidFile] { return pidsIn(pidFile).size() == 5; }));

    killProcessTree(process.processId());
    EXPECT_TRUE(process.waitForFinished(10'000));
    for (const qint64 pid : pidsIn(pidFile))
        EXPECT_TRUE(eventually([pid] { return !isAlive(pid); })) << pid;
}

} // namespace
} // namespace Tavrin
