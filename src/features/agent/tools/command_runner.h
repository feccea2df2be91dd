#pragma once

// Runs one command of the run_command tool: the shell in the project folder with the inherited
// environment and no input, standard output and standard error collected as one text in
// arrival order, and a time limit after which the whole process tree is ended. One runner runs
// one command; cancel() ends it from the user interface. The output is kept only as far as
// the answer's trimming can show it, so a command that writes without end costs no more.

#include "core/platform/shell.h"
#include "features/agent/tools/output_trim.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class QProcess;

namespace Tavrin::Agent {

// The shell could not be started.
class CommandStartException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct CommandOutcome
{
    int exitCode = 0; // -1 after a timeout
    bool timedOut = false;
    OutputKeeper output;

    bool failed() const { return timedOut || exitCode != 0; }
};

class CommandRunner : public QObject
{
    Q_OBJECT

public:
    using ShellChooser = std::function<ShellInvocation(const QString& command)>;

    // outputLimit: the characters the answer is trimmed to. drainLimit: how long to wait, after
    // a timeout has killed the tree, for the shell's end to be seen and its last output read.
    CommandRunner(QString command, QString workingDirectory, std::chrono::milliseconds timeLimit,
                  qsizetype outputLimit,
                  std::chrono::milliseconds drainLimit = std::chrono::seconds(3),
                  QObject* parent = nullptr);
    // Ends a command still running: nobody would be left to wait for it.
    ~CommandRunner() override;

    void setShellChooser(ShellChooser chooser) { _shellChooser = std::move(chooser); }

    bool isRunning() const { return !_running.isNull(); }

    // Runs the command once. Throws CommandStartException when the shell cannot be started.
    QCoro::Task<CommandOutcome> run();

    // Kills the running command's whole tree at once; the awaited run then completes with the
    // exit code the killed shell reports.
    void cancel();

private:
    QString _command;
    QString _workingDirectory;
    std::chrono::milliseconds _timeLimit{};
    qsizetype _outputLimit = 0;
    std::chrono::milliseconds _drainLimit{};
    ShellChooser _shellChooser = shellFor;
    QPointer<QProcess> _running;
};

// The tool's answer, already trimmed to the runner's output limit: the head line ("Tempo
// esgotado ({seconds}s); o comando foi encerrado." or "Código de saída: {code}"), "\n", and the
// output trimmed of white space or "(sem saída)".
QString commandAnswer(const CommandOutcome& outcome, std::chrono::seconds timeLimit);

// The time limit asked for, truncated toward zero, or the default when none was given; always
// within 1 to 300 seconds.
std::chrono::seconds commandTimeLimit(std::optional<double> requestedSeconds,
                                      std::chrono::seconds defaultLimit);

} // namespace Tavrin::Agent
