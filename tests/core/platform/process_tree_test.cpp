#include "core/platform/process_tree.h"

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

bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(10s);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

// A zombie has ended; it only waits to be reaped by whoever adopted it.
bool isAlive(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype nameEnd = text.lastIndexOf(')');
    return nameEnd < 0 || text.mid(nameEnd + 2, 1) != "Z";
}

QList<qint64> pidsIn(const QString& file)
{
    QFile f(file);
    QList<qint64> pids;
    if (!f.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            pids << line.trimmed().toLongLong();
    }
    return pids;
}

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
