#pragma once

// An append-only diagnosis log of failed model calls in "logs/tavrin.log" under the
// application-support folder. Writes run one after another in the order of the calls; a file
// above 512 KiB is first moved to "tavrin.log.1". Nothing here ever fails its caller: a line
// that cannot be written, or that has no folder to go to, is dropped.

#include "core/completer.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace Tavrin::Agent {

class ErrorLog
{
public:
    using DirectoryFunction = std::function<QString()>;
    using Clock = std::function<QDateTime()>;

    // Without a clock the lines carry the current local time.
    explicit ErrorLog(DirectoryFunction directory, Clock clock = {});

    // Completes when this line is written (or dropped); callers need not wait for it.
    QCoro::Task<> write(QString line);

    // Local time as "2025-03-01T14:05:09.123", without a zone.
    static QString timestamp(const QDateTime& time);

    static constexpr qint64 rotateAbove = 524288;

private:
    DirectoryFunction _directory;
    Clock _clock;
    Completer<> _tail;
};

} // namespace Tavrin::Agent
