#pragma once

// Looking at real child processes from tests (POSIX): whether a pid still runs, waiting for a
// condition while events flow, and the pids a test script wrote to a file.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QThread>

#include <signal.h>

#include <chrono>
#include <functional>

namespace Tavrin::Testing {

inline bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

// A zombie has ended; it only waits to be reaped by whoever adopted it.
inline bool isAlive(qint64 pid)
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

inline QList<qint64> pidsIn(const QString& file)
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

} // namespace Tavrin::Testing
