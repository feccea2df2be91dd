#include "features/agent/tools/command_runner.h"

#include "core/completer.h"
#include "core/platform/process_tree.h"

#include <QProcess>
#include <QTimer>

#include <cmath>
#include <memory>
#include <utility>

namespace Tavrin::Agent {

namespace {

constexpr double minTimeLimitSeconds = 1;
constexpr double maxTimeLimitSeconds = 300;

// Decodes one output stream as UTF-8 with malformed sequences replaced. A sequence cut by the
// end of a read waits for the next read. (QStringDecoder keeps such a tail itself, but in Qt 6.4
// it loses the byte after a kept tail that turns out malformed.)
class Utf8Stream
{
public:
    QString decode(const QByteArray& bytes)
    {
        _pending += bytes;
        const qsizetype complete = completeLength(_pending);
        QString text = QString::fromUtf8(QByteArrayView(_pending).first(complete));
        _pending.remove(0, complete);
        return text;
    }

    // A sequence still cut off at the end of the stream becomes a replacement character.
    QString finish() { return QString::fromUtf8(std::exchange(_pending, {})); }

private:
    // Length of the prefix that does not end inside a sequence that more bytes could complete.
    static qsizetype completeLength(const QByteArray& bytes)
    {
        const qsizetype size = bytes.size();
        qsizetype lead = size - 1;
        while (lead >= 0 && lead > size - 4 && (uchar(bytes[lead]) & 0xC0) == 0x80)
            --lead;
        if (lead < 0)
            return size;
        const uchar first = uchar(bytes[lead]);
        const qsizetype length = first >= 0xF0 && first <= 0xF4   ? 4
                                 : first >= 0xE0 && first <= 0xEF ? 3
                                 : first >= 0xC2 && first <= 0xDF ? 2
                                                                  : 1;
        return size - lead < length ? lead : size;
    }

    QByteArray _pending;
};

// Both streams go into one output in arrival order, each through its own decoder.
struct Collected
{
    explicit Collected(qsizetype limit) : output(limit) {}

    OutputKeeper output;
    Utf8Stream standardOutput;
    Utf8Stream standardError;
};

struct ProcessDisposer
{
    void operator()(QProcess* process) const
    {
        process->disconnect();
        if (process->state() == QProcess::NotRunning) {
            delete process;
            return;
        }
        // Killed but not yet seen to end: deleting it now would block until it does.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
};
using ProcessHandle = std::unique_ptr<QProcess, ProcessDisposer>;

// True when the process has ended, false when the limit passed first.
QCoro::Task<bool> waitForEnd(QProcess* process, std::chrono::milliseconds limit)
{
    if (process->state() == QProcess::NotRunning)
        co_return true;
    Completer<bool> ended;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer,
                     [ended]() mutable { ended.complete(false); });
    QObject::connect(process, &QProcess::finished, &timer,
                     [ended]() mutable { ended.complete(true); });
    timer.start(limit);
    co_return co_await ended;
}

} // namespace

CommandRunner::CommandRunner(QString command, QString workingDirectory,
                             std::chrono::milliseconds timeLimit, qsizetype outputLimit,
                             std::chrono::milliseconds drainLimit, QObject* parent)
    : QObject(parent)
    , _command(std::move(command))
    , _workingDirectory(std::move(workingDirectory))
    , _timeLimit(timeLimit)
    , _outputLimit(outputLimit)
    , _drainLimit(drainLimit)
{}

CommandRunner::~CommandRunner()
{
    cancel();
}

void CommandRunner::cancel()
{
    if (_running && _running->state() != QProcess::NotRunning && _running->processId() > 0)
        killProcessTree(_running->processId());
}

QCoro::Task<CommandOutcome> CommandRunner::run()
{
    Q_ASSERT(!_running);
    QPointer<CommandRunner> self(this);
    const std::chrono::milliseconds timeLimit = _timeLimit;
    const std::chrono::milliseconds drainLimit = _drainLimit;
    const ShellInvocation shell = _shellChooser(_command);

    ProcessHandle process(new QProcess);
    process->setProgram(shell.program);
    process->setArguments(shell.arguments);
    process->setWorkingDirectory(_workingDirectory);
    process->setStandardInputFile(QProcess::nullDevice());
    prepareProcessTree(*process);

    const auto collected = std::make_shared<Collected>(_outputLimit);
    QProcess* raw = process.get();
    connect(raw, &QProcess::readyReadStandardOutput, raw, [collected, raw] {
        collected->output.append(collected->standardOutput.decode(raw->readAllStandardOutput()));
    });
    connect(raw, &QProcess::readyReadStandardError, raw, [collected, raw] {
        collected->output.append(collected->standardError.decode(raw->readAllStandardError()));
    });
    Completer<bool> started;
    connect(raw, &QProcess::started, raw, [started]() mutable { started.complete(true); });
    connect(raw, &QProcess::errorOccurred, raw, [started](QProcess::ProcessError error) mutable {
        if (error == QProcess::FailedToStart)
            started.complete(false);
    });

    _running = raw;
    process->start();
    const bool running = co_await started;
    if (!running) {
        if (self)
            self->_running = nullptr;
        throw CommandStartException(QStringLiteral("não foi possível iniciar %1: %2")
                                        .arg(shell.program, process->errorString())
                                        .toStdString());
    }

    int exitCode = -1;
    const bool ended = co_await waitForEnd(raw, timeLimit);
    if (ended) {
        exitCode = process->exitCode();
    } else {
        if (process->state() != QProcess::NotRunning)
            killProcessTree(process->processId());
        co_await waitForEnd(raw, drainLimit);
    }
    if (self)
        self->_running = nullptr;

    // QProcess reads what is left in both pipes when it sees the shell end and closes them
    // then, so once it has ended the collected output is complete.
    collected->output.append(collected->standardOutput.finish());
    collected->output.append(collected->standardError.finish());
    co_return CommandOutcome{exitCode, !ended, std::move(collected->output)};
}

QString commandAnswer(const CommandOutcome& outcome, std::chrono::seconds timeLimit)
{
    const QString head = outcome.timedOut
                             ? QStringLiteral("Tempo esgotado (%1s); o comando foi encerrado.")
                                   .arg(timeLimit.count())
                             : QStringLiteral("Código de saída: %1").arg(outcome.exitCode);
    return outcome.output.trimmedAnswer(head, QStringLiteral("(sem saída)"));
}

std::chrono::seconds commandTimeLimit(std::optional<double> requestedSeconds,
                                      std::chrono::seconds defaultLimit)
{
    const double seconds =
        requestedSeconds ? std::trunc(*requestedSeconds) : double(defaultLimit.count());
    if (!(seconds >= minTimeLimitSeconds)) // also NaN
        return std::chrono::seconds(qint64(minTimeLimitSeconds));
    if (seconds > maxTimeLimitSeconds)
        return std::chrono::seconds(qint64(maxTimeLimitSeconds));
    return std::chrono::seconds(qint64(seconds));
}

} // namespace Tavrin::Agent
