#include "support/app_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace Tavrin::Testing {

namespace {

constexpr auto browserLog = "browser.log";

bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(10'000)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    if (output)
        *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace

AppProcess::AppProcess(QString binary, QString standInBrowser)
    : _binary(std::move(binary)), _environment(QProcessEnvironment::systemEnvironment())
{
    _environment.insert("HOME", folder("home"));
    _environment.insert("XDG_CONFIG_HOME", folder("config"));
    _environment.insert("XDG_DATA_HOME", folder("data"));
    _environment.insert("XDG_CACHE_HOME", folder("cache"));
    _environment.insert("TMPDIR", folder("tmp"));
    _environment.insert("BROWSER", standInBrowser);
    _environment.insert("TAVRIN_BROWSER_LOG", _root.filePath(browserLog));
    _environment.insert("TAVRIN_REPORT_SCREEN", "1");
    _environment.insert("TAVRIN_REPORT_FIRST_FRAME", "1");
    // Nothing in these tests may reach the internet.
    _environment.insert("TAVRIN_OPENROUTER_URL", "http://127.0.0.1:1");
    // A desktop's own opener would not be the stand-in.
    for (const char* name : {"QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "TAVRIN_CLOUD_URL",
                             "TAVRIN_CLOUD_KEY"})
        _environment.remove(name);
}

AppProcess::~AppProcess()
{
    if (running())
        stop();
}

QString AppProcess::folder(const QString& name) const
{
    const QString path = _root.filePath(name);
    QDir().mkpath(path);
    return path;
}

bool AppProcess::start(const QStringList& arguments)
{
    _process.setProcessEnvironment(_environment);
    _process.setWorkingDirectory(folder("home"));
    _clock.start();
    _process.start(_binary, arguments);
    return _process.waitForStarted(30'000);
}

bool AppProcess::stop()
{
    _process.terminate();
    const bool ended = _process.waitForFinished(10'000);
    if (!ended) {
        _process.kill();
        _process.waitForFinished();
    }
    _read();
    return ended;
}

void AppProcess::_read()
{
    _log += _process.readAllStandardError();
    _pending += _process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = _pending.indexOf('\n')) >= 0) {
        _lines.append({_clock.elapsed(), _pending.left(end)});
        _pending.remove(0, end + 1);
    }
}

std::optional<qint64> AppProcess::waitForLine(const QByteArray& line, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        _read();
        for (const auto& [at, text] : _lines) {
            if (text == line)
                return at;
        }
        if (deadline.hasExpired() || !running())
            return std::nullopt;
        // The test's own servers answer the program from this thread's event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

QList<QByteArray> AppProcess::lines()
{
    _read();
    QList<QByteArray> result;
    for (const auto& [at, text] : _lines)
        result.append(text);
    return result;
}

QList<QByteArray> AppProcess::screens()
{
    QList<QByteArray> result;
    for (const QByteArray& line : lines()) {
        if (line.startsWith("tela: "))
            result.append(line.mid(6));
    }
    return result;
}

QByteArray AppProcess::log()
{
    _read();
    return _log;
}

QStringList AppProcess::browserAddresses() const
{
    QFile file(_root.filePath(browserLog));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool AppProcess::sendKeys(const QStringList& keys)
{
    // The window of this process; without a window manager the keyboard goes where
    // XSetInputFocus puts it, which windowfocus does.
    QByteArray found;
    const QString pid = QString::number(_process.processId());
    if (!runTool("xdotool", {"search", "--sync", "--onlyvisible", "--pid", pid}, &found))
        return false;
    const QList<QByteArray> windows = found.trimmed().split('\n');
    if (windows.isEmpty() || windows.last().isEmpty())
        return false;
    const QString window = QString::fromLatin1(windows.last());
    if (!runTool("xdotool", {"windowfocus", "--sync", window}))
        return false;
    // Let the program take in the focus change before the keys arrive.
    const QDeadlineTimer settle(200);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QStringList arguments = {"key", "--delay", "50"};
    arguments += keys;
    return runTool("xdotool", arguments);
}

} // namespace Tavrin::Testing
