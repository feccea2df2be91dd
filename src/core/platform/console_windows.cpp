#include "core/platform/console.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <io.h>
#include <iostream>
#include <iterator>
#include <string>

namespace Tavrin {

namespace {

QPointer<QObject> interruptContext;
std::function<void()> interruptAction;
// Read on the thread the system runs the control handler on.
std::atomic<int> liveContexts{0};
std::atomic<bool> interrupted{false};

BOOL WINAPI handleConsoleControl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    // Not handling it lets the system's default handler end the process at once.
    if (liveContexts.load() == 0 || interrupted.exchange(true))
        return FALSE;
    // Runs on a thread of its own: hand the work to the event loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (interruptContext && interruptAction)
                interruptAction();
        },
        Qt::QueuedConnection);
    return TRUE;
}

void writeTo(std::FILE* stream, DWORD standardHandle, const QString& text)
{
    std::fflush(stream);
    const HANDLE handle = GetStdHandle(standardHandle);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const auto* data = reinterpret_cast<const wchar_t*>(text.utf16());
        qsizetype left = text.size();
        while (left > 0) {
            // Older consoles refuse very large writes.
            const DWORD chunk = DWORD(std::min<qsizetype>(left, 8192));
            DWORD written = 0;
            if (!WriteConsoleW(handle, data, chunk, &written, nullptr) || written == 0)
                return;
            data += written;
            left -= written;
        }
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void writeStandardOutput(const QString& text)
{
    writeTo(stdout, STD_OUTPUT_HANDLE, text);
}

void writeStandardError(const QString& text)
{
    writeTo(stderr, STD_ERROR_HANDLE, text);
}

void onInterrupt(QObject* context, std::function<void()> action)
{
    interruptContext = context;
    interruptAction = std::move(action);
    ++liveContexts;
    QObject::connect(context, &QObject::destroyed, QCoreApplication::instance(),
                     [] { --liveContexts; });
    SetConsoleCtrlHandler(handleConsoleControl, TRUE);
}

bool standardInputIsTerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}

std::optional<QString> readTerminalLine()
{
    // A console hands over UTF-16; reading it through the C library would pass it through the
    // console's code page and lose every accent it cannot hold.
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        QString line;
        wchar_t buffer[256];
        for (;;) {
            DWORD read = 0;
            if (!ReadConsoleW(handle, buffer, DWORD(std::size(buffer)), &read, nullptr))
                return std::nullopt;
            if (read == 0)
                return line.isEmpty() ? std::nullopt : std::optional<QString>(line.trimmed());
            line += QString::fromWCharArray(buffer, qsizetype(read));
            // Ctrl+Z at the start of a line is the console's end of input.
            if (line.startsWith(u'\x1a'))
                return std::nullopt;
            if (line.endsWith(u'\n'))
                return line.trimmed();
        }
    }
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    return QString::fromUtf8(line).trimmed();
}

} // namespace Tavrin
