#include "core/platform/console.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Tavrin {

namespace {

int interruptPipe[2] = {-1, -1};
// Lock-free atomics are safe in a signal handler, on whichever thread it runs.
std::atomic<int> liveContexts{0};
std::atomic<bool> interrupted{false};

// Only async-signal-safe work here: the event loop picks the byte up.
void handleInterrupt(int)
{
    if (liveContexts.load() == 0 || interrupted.exchange(true)) {
        // Dying of the signal itself tells a calling shell that the user interrupted.
        ::signal(SIGINT, SIG_DFL);
        ::raise(SIGINT);
        return;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptPipe[1], &byte, 1);
}

void writeTo(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void writeStandardOutput(const QString& text)
{
    writeTo(stdout, text);
}

void writeStandardError(const QString& text)
{
    writeTo(stderr, text);
}

void onInterrupt(QObject* context, std::function<void()> action)
{
    if (interruptPipe[0] < 0) {
        if (::pipe(interruptPipe) != 0)
            return;
        ::fcntl(interruptPipe[0], F_SETFL, O_NONBLOCK);
        ::fcntl(interruptPipe[1], F_SETFL, O_NONBLOCK);
        struct sigaction handler = {};
        handler.sa_handler = handleInterrupt;
        sigemptyset(&handler.sa_mask);
        ::sigaction(SIGINT, &handler, nullptr);
    }
    ++liveContexts;
    QObject::connect(context, &QObject::destroyed, QCoreApplication::instance(),
                     [] { --liveContexts; });
    auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [action] {
        char buffer[16];
        while (::read(interruptPipe[0], buffer, sizeof buffer) > 0) {
        }
        action();
    });
}

bool standardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QString> readTerminalLine()
{
    QByteArray line;
    char byte = 0;
    while (true) {
        const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
        if (count <= 0)
            return std::nullopt; // end of input, or Ctrl+C interrupted the read
        if (byte == '\n')
            return QString::fromLocal8Bit(line).trimmed();
        line += byte;
    }
}

} // namespace Tavrin
