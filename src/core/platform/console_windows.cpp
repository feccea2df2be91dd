#include "core/platform/console.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <string>

namespace Tavrin {

namespace {

QPointer<QObject> interruptContext;
std::function<void()> interruptAction;

BOOL WINAPI handleConsoleControl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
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

} // namespace

void onInterrupt(QObject* context, std::function<void()> action)
{
    interruptContext = context;
    interruptAction = std::move(action);
    SetConsoleCtrlHandler(handleConsoleControl, TRUE);
}

bool standardInputIsTerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}

std::optional<QString> readTerminalLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    return QString::fromLocal8Bit(line).trimmed();
}

} // namespace Tavrin
