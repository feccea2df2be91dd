#pragma once

// The real program, started the way a user starts it, for tests of whole screen paths: its own
// home, settings, data and temporary folders (nothing stored unless the test stores it), the
// X display and the D-Bus session of the test (so the secure store is the test's keyring), the
// screen reports on, and the system browser replaced by a stand-in that records the addresses
// it is given and follows them as a browser would. Keys go to the window through xdotool.
//
// Run under a display and a private keyring: tests/e2e/with_display.sh and with_keyring.sh.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace Tavrin::Testing {

class AppProcess
{
public:
    // `standInBrowser`: a program that takes an address as its argument (BROWSER).
    AppProcess(QString binary, QString standInBrowser);
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // Changed before start(); HOME, XDG_*_HOME, TMPDIR and BROWSER point into this start's own
    // folder.
    QProcessEnvironment& environment() { return _environment; }
    QString folder(const QString& name) const; // a folder of this start's own, made on demand

    bool start(const QStringList& arguments = {});
    bool running() const { return _process.state() == QProcess::Running; }
    // Ends the program as the system does at logout (SIGTERM); false when it did not end
    // within 10 s and had to be killed.
    bool stop();

    // Milliseconds from start() to the first standard-output line equal to `line`, waiting up
    // to `timeoutMs` for it; nothing when it did not come (or the program ended first).
    std::optional<qint64> waitForLine(const QByteArray& line, int timeoutMs);
    // The standard-output lines so far, in order.
    QList<QByteArray> lines();
    // The "tela: …" lines so far, without the prefix.
    QList<QByteArray> screens();
    // What the program wrote to standard error (its log), for failure messages.
    QByteArray log();

    // The addresses the stand-in browser was given, in order.
    QStringList browserAddresses() const;

    // Gives the window the keyboard and types the keys (xdotool names: "space", "Tab",
    // "Return", "ctrl+o"...). False when the window was not found or xdotool failed.
    bool sendKeys(const QStringList& keys);

private:
    void _read();

    QString _binary;
    QTemporaryDir _root;
    QProcessEnvironment _environment;
    QProcess _process;
    QElapsedTimer _clock;
    QByteArray _pending;
    QList<QPair<qint64, QByteArray>> _lines;
    QByteArray _log;
};

} // namespace Tavrin::Testing
