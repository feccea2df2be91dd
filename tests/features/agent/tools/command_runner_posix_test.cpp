/*
 * Starts real commands under /bin/sh and checks the exit code, the timeout flag and the text kept
 * from both output streams. Most runs go through shellRunner, which fixes the shell, and
 * waitForTask, which waits for the coroutine's outcome; tests that step in mid-run hold the runner
 * and its task separately. Process trees are followed through a pid file in a temporary folder, so
 * a test can wait until the tree is complete and later check that its members are gone. The
 * closing tests cover the answer text, the time limit and the choice of shell without starting a
 * command.
 */
#include "features/agent/tools/command_runner.h"

#include "core/platform/shell.h"
#include "core/wait_for.h"

#include "support/process_probe.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <memory>

namespace Tavrin::Agent {
namespace {

using namespace std::chrono_literals;

// Shared by the runner, the hand-built outcomes and the expected trimmed text, which must agree
// for the comparisons to hold.
constexpr qsizetype outputLimit = 8000;

ShellInvocation posixShell(const QString& command)
{
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}};
}

// Under /bin/sh even where PowerShell is installed, with a short drain.
std::unique_ptr<CommandRunner> shellRunner(const QString& command,
                                           const QString& folder = QDir::tempPath(),
                                           std::chrono::milliseconds limit = 20s)
{
    // The chooser is replaced before the runner is handed out, so no run from here depends on what
    // PATH holds.
    auto runner = std::make_unique<CommandRunner>(command, folder, limit, outputLimit, 500ms);
    runner->setShellChooser(posixShell);
    return runner;
}

CommandOutcome runCommand(const QString& command, const QString& folder = QDir::tempPath(),
                          std::chrono::milliseconds limit = 20s)
{
    // The temporary runner lives until the end of this full expression, so it outlasts the wait.
    // Destroying it sooner would end the command, as RunnerDestroyedMidRunEndsTheCommand shows.
    return waitForTask(shellRunner(command, folder, limit)->run());
}

// The output with white space trimmed from both ends, as the runner keeps a short one.
QString outputOf(const CommandOutcome& outcome)
{
    // The placeholder matches no expected output, so a text that wasn't kept whole fails the
    // comparison instead of passing for an empty one.
    return outcome.output.text().value_or(QStringLiteral("<not kept whole>"));
}

CommandOutcome outcomeWith(int exitCode, bool timedOut, const QString& output)
{
    // Builds an outcome without a process, yet sends the text through the same keeper type and
    // limit as a real run.
    OutputKeeper kept(outputLimit);
    kept.append(output);
    return {exitCode, timedOut, std::move(kept)};
}

using Testing::eventually;
using Testing::isAlive;
using Testing::pidsIn;

// Starts a tree meant to outlive the shell's end: a child that ignores SIGTERM, a child in a
// session of its own with a child of its own, and a child that holds the output pipe open.
// Every pid, the shell's last, goes to the file "pids" in the working folder.
const QString treeScript = QStringLiteral(R"(
sh -c 'trap "" TERM; exec sleep 30' &
echo $! >> pids
setsid sh -c 'sleep 30 & echo $! >> pids; exec sleep 30' &
echo $! >> pids
sleep 30 &
echo $! >> pids
sleep 0.2
echo $$ >> pids
echo antes
wait
)");
// Pids the script writes: the child that ignores SIGTERM, the setsid child, its own sleep, the
// plain sleep and the shell. exec keeps the pid, so a number recorded for a sh stays right once it
// has become sleep. Change this count together with the script.
constexpr qsizetype treeSize = 5;

TEST(CommandRunner, ReportsExitCodeAndOutputInArrivalOrder)
{
    // The sleeps let each write arrive as a read of its own. In octal, ã is the bytes 303 243 and
    // é is 303 251; the split case leaves both first bytes pending at once, so each stream needs
    // its own decoder state. The cat row ends only if the command's input is at its end from the
    // start.
    const struct
    {
        const char* label;
        const char* command;
        int exitCode;
        QString output;
    } cases[] = {
        {"silent success", "exit 0", 0, ""},
        {"exit code", "echo olá; exit 3", 3, "olá"},
        {"standard error", "echo falhou >&2; exit 1", 1, "falhou"},
        {"streams interleave",
         "printf 'a\\n'; sleep 0.2; printf 'b\\n' >&2; sleep 0.2; printf 'c\\n'", 0, "a\nb\nc"},
        {"character split between writes of each stream",
         "printf '\\303'; printf '\\303' >&2; sleep 0.2; printf '\\243o'; sleep 0.2; "
         "printf '\\251' >&2",
         0, QStringLiteral("ãoé")},
        {"malformed bytes replaced", "printf 'a\\377b\\303'", 0, QStringLiteral("a\uFFFDb\uFFFD")},
        {"malformed sequence cut by a read", "printf '\\303'; sleep 0.2; printf '\\303\\243'", 0,
         QStringLiteral("\uFFFDã")},
        {"no input to read", "cat; echo fim", 0, "fim"},
    };
    for (const auto& c : cases) {
        const CommandOutcome outcome = runCommand(QString::fromUtf8(c.command));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.label;
        EXPECT_FALSE(outcome.timedOut) << c.label;
        EXPECT_EQ(outputOf(outcome), c.output) << c.label;
    }
}

TEST(CommandRunner, RunsInTheFolderWithTheInheritedEnvironment)
{
    QTemporaryDir folder;
    // Set in the test process, so the command can see it only by inheritance; it is removed after
    // the run to keep it from later tests.
    qputenv("TAVRIN_COMMAND_TEST", "herdado");
    const CommandOutcome outcome =
        runCommand(QStringLiteral("echo $TAVRIN_COMMAND_TEST; pwd -P"), folder.path());
    qunsetenv("TAVRIN_COMMAND_TEST");
    // pwd -P prints the path with links resolved, so the expected side must be canonical too, or
    // the test would fail where the temporary folder lies behind a link.
    EXPECT_EQ(outputOf(outcome),
              QStringLiteral("herdado\n") + QFileInfo(folder.path()).canonicalFilePath());
}

TEST(CommandRunner, ShellThatCannotStartThrows)
{
    // Here the shell exists and only the working folder is missing; a failed start must also leave
    // the runner not running.
    const auto missingFolder = shellRunner(QStringLiteral("true"), QStringLiteral("/nao/existe"));
    EXPECT_THROW(waitForTask(missingFolder->run()), CommandStartException);
    EXPECT_FALSE(missingFolder->isRunning());

    const auto missingShell = shellRunner(QStringLiteral("true"));
    missingShell->setShellChooser([](const QString&) {
        return ShellInvocation{QStringLiteral("/nao/existe/sh"), {}};
    });
    EXPECT_THROW(waitForTask(missingShell->run()), CommandStartException);
}

TEST(CommandRunner, TimeLimitKillsTheWholeTreeAndKeepsTheOutput)
{
    QTemporaryDir folder;
    // The limit leaves room for the script's 0.2 s pause, so the pids and "antes" are written
    // before the kill, while the 30 s sleeps are far from ending by themselves.
    const CommandOutcome outcome = runCommand(treeScript, folder.path(), 1500ms);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_EQ(outcome.exitCode, -1);
    EXPECT_EQ(outputOf(outcome), "antes");

    const QList<qint64> pids = pidsIn(folder.filePath(QStringLiteral("pids")));
    // Stops here on a short list, since the loop below would pass without checking anything if no
    // pid had been read.
    ASSERT_EQ(pids.size(), treeSize);
    // A killed process can linger for a moment after the outcome arrives, hence the polling.
    for (const qint64 pid : pids)
        EXPECT_TRUE(eventually([pid] { return !isAlive(pid); })) << pid;
}

TEST(CommandRunner, CancelKillsTheWholeTreeAtOnce)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("pids"));
    const auto runner = shellRunner(treeScript, folder.path(), 60s);
    QCoro::Task<CommandOutcome> running = runner->run();
    // Cancelling before all five pids are in the file would leave a process unchecked. The 60 s
    // limit keeps the timeout from being what ends this run.
    ASSERT_TRUE(eventually([&pidFile] { return pidsIn(pidFile).size() == treeSize; }));
    ASSERT_TRUE(runner->isRunning());

    runner->cancel();
    const CommandOutcome outcome = waitForTask(std::move(running));
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_FALSE(runner->isRunning());
    for (const qint64 pid : pidsIn(pidFile))
        EXPECT_TRUE(eventually([pid] { return !isAlive(pid); })) << pid;
}

TEST(CommandRunner, RunnerDestroyedMidRunEndsTheCommand)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("pids"));
    auto runner = shellRunner(treeScript, folder.path(), 60s);
    QCoro::Task<CommandOutcome> running = runner->run();
    ASSERT_TRUE(eventually([&pidFile] { return pidsIn(pidFile).size() == treeSize; }));

    // The task outlives its runner: destruction must end the tree and still let the waiting
    // coroutine finish with a nonzero code.
    runner.reset();
    EXPECT_NE(waitForTask(std::move(running)).exitCode, 0);
    for (const qint64 pid : pidsIn(pidFile))
        EXPECT_TRUE(eventually([pid] { return !isAlive(pid); })) << pid;
}

TEST(CommandRunner, ChattyCommandHoldsLittleAndIsAnsweredWithTheDigest)
{
    const CommandOutcome outcome = runCommand(QStringLiteral("yes"), QDir::tempPath(), 1s);
    ASSERT_TRUE(outcome.timedOut);
    // The bound is 48000 characters, while the check further down requires more than 800000 to
    // have been produced, so the output can't have been held whole.
    EXPECT_LT(outcome.output.heldCharacters(), 6 * outputLimit);

    const QString head = QStringLiteral("Tempo esgotado (1s); o comando foi encerrado.");
    const QStringList parts = commandAnswer(outcome, 1s).split(u'\n');
    static const QRegularExpression header(
        QStringLiteral(R"(^\[saída cortada: (\d+) linhas, (\d+) caracteres\]$)"));
    const QRegularExpressionMatch counts = header.match(parts[0]);
    ASSERT_TRUE(counts.hasMatch()) << parts[0].toStdString();
    const qsizetype lines = counts.captured(1).toLongLong();
    const qsizetype characters = counts.captured(2).toLongLong();
    EXPECT_GT(characters, 100 * outputLimit);
    // The head line, then "y" lines with a break between each two.
    EXPECT_EQ(characters, head.size() + 2 * (lines - 1));
    // The header and a further 40 characters come off the limit, and each "y" costs two with its
    // break. A header of 60 characters would leave 7900, which is 3950 lines.
    const qsizetype budget = outputLimit - parts[0].size() - 40;
    EXPECT_EQ(parts.mid(1), QStringList{"--- últimas linhas ---"} + QStringList(budget / 2, "y"));
}

TEST(CommandAnswer, HeadLineThenTrimmedOutput)
{
    // Nine characters repeated 2000 times make 18000, well over the limit, so this row must be
    // cut. Its expected text joins the head line to the log before trimming, so the limit covers
    // both.
    const QString log = QStringLiteral("passo ok\n").repeated(2000);
    const struct
    {
        const char* label;
        CommandOutcome outcome;
        QString expected;
    } cases[] = {
        {"silent success", outcomeWith(0, false, ""), "Código de saída: 0\n(sem saída)"},
        {"only white space", outcomeWith(2, false, " \n\t\n"), "Código de saída: 2\n(sem saída)"},
        {"output trimmed", outcomeWith(1, false, "\n  erro: x\n\n"), "Código de saída: 1\nerro: x"},
        {"timeout", outcomeWith(-1, true, "antes\n"),
         "Tempo esgotado (7s); o comando foi encerrado.\nantes"},
        {"long output", outcomeWith(0, false, log),
         trimOutput("Código de saída: 0\n" + log.trimmed(), outputLimit)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandAnswer(c.outcome, 7s), c.expected) << c.label;
    // An empty output doesn't count as failure or success: code 1 without text fails, code 0 with
    // text doesn't.
    EXPECT_FALSE(outcomeWith(0, false, "x").failed());
    EXPECT_TRUE(outcomeWith(1, false, "").failed());
    EXPECT_TRUE(outcomeWith(-1, true, "").failed());
}

TEST(CommandTimeLimit, TruncatesAndClampsToOneToThreeHundredSeconds)
{
    // The fraction is dropped and the result kept within 1 to 300: 2.9 gives 2, while 0.9 becomes
    // 0 and is raised to 1. A missing request takes the fallback, which is clamped as well, so 900
    // gives 300.
    const struct
    {
        std::optional<double> requested;
        std::chrono::seconds fallback;
        std::chrono::seconds expected;
    } cases[] = {
        {std::nullopt, 120s, 120s},
        {2.9, 120s, 2s},
        {0, 120s, 1s},
        {0.9, 120s, 1s},
        {-5, 120s, 1s},
        {1000, 120s, 300s},
        {300.9, 120s, 300s},
        {std::nullopt, 900s, 300s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandTimeLimit(c.requested, c.fallback), c.expected)
            << c.requested.value_or(-1) << " / " << c.fallback.count();
    }
}

TEST(ShellFor, PowerShellWhenOnThePathOtherwiseTheSystemShell)
{
    QTemporaryDir withPwsh;
    QTemporaryDir empty;
    QFile fake(withPwsh.filePath(QStringLiteral("pwsh")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\n");
    fake.close();
    // The lookup on PATH accepts only executable files, so the fake needs this bit although the
    // test never starts it.
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    const QString command = QStringLiteral("echo 'a b' | Out-Null");

    // PATH is replaced rather than extended, so a PowerShell installed on the machine can't affect
    // either result. It is put back before the first EXPECT.
    qputenv("PATH", QFile::encodeName(withPwsh.path()));
    const ShellInvocation powerShell = shellFor(command);
    qputenv("PATH", QFile::encodeName(empty.path()));
    const ShellInvocation systemShell = shellFor(command);
    qputenv("PATH", path);

    EXPECT_EQ(powerShell.program, "pwsh");
    // The command follows the two settings inside one argument with its quotes untouched, since
    // the arguments travel as a list and not as a line to be split again.
    EXPECT_EQ(
        powerShell.arguments,
        (QStringList{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                     "[Console]::OutputEncoding=[Text.Encoding]::UTF8; "
                     "$ProgressPreference=\"SilentlyContinue\"; echo 'a b' | Out-Null"}));
    EXPECT_EQ(systemShell.program, "/bin/sh");
    EXPECT_EQ(systemShell.arguments, (QStringList{"-c", command}));
}

} // namespace
} // namespace Tavrin::Agent
