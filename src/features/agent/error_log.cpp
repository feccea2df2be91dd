#include "features/agent/error_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Tavrin::Agent {

namespace {

void appendLine(const QString& directory, const QString& text)
{
    if (directory.isEmpty())
        return;
    const QDir logs(QDir(directory).filePath(QStringLiteral("logs")));
    if (!logs.mkpath(QStringLiteral(".")))
        return;
    const QString path = logs.filePath(QStringLiteral("tavrin.log"));
    const QFileInfo info(path);
    if (info.exists() && info.size() > ErrorLog::rotateAbove) {
        const QString previous = path + QStringLiteral(".1");
        QFile::remove(previous);
        QFile::rename(path, previous);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(text.toUtf8());
    file.flush();
}

QCoro::Task<> writeAfter(Completer<> previous, Completer<> done,
                         ErrorLog::DirectoryFunction directory, ErrorLog::Clock clock, QString line)
{
    co_await previous;
    try {
        const QString text = ErrorLog::timestamp(clock()) + u' ' + line + u'\n';
        appendLine(directory ? directory() : QString(), text);
    } catch (...) {
        // The log is for diagnosis only; losing a line must not disturb the caller.
    }
    done.complete();
}

} // namespace

ErrorLog::ErrorLog(DirectoryFunction directory, Clock clock)
    : _directory(std::move(directory))
    , _clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    _tail.complete();
}

QCoro::Task<> ErrorLog::write(QString line)
{
    Completer<> previous = _tail;
    Completer<> done;
    _tail = done;
    // A plain function rather than a member coroutine, so writes still queued when the log is
    // destroyed finish on their own copies.
    return writeAfter(std::move(previous), std::move(done), _directory, _clock, std::move(line));
}

QString ErrorLog::timestamp(const QDateTime& time)
{
    // QDateTime stops at milliseconds, so the microsecond digits that follow them when not
    // zero never arise here.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace Tavrin::Agent
