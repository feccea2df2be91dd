// Memory of the built-in browser: resident memory (VmRSS) of this process, and of the engine's
// helper processes, with a window shown and no browser, once the engine has started, and after
// the first page has loaded. Prints one line per step.
// Run: QTWEBENGINE_DISABLE_SANDBOX=1 (as root only) xvfb-run -a build/bench/browser_memory_bench
// (or QT_QPA_PLATFORM=offscreen).

#include "features/browser/browser_controller.h"
#include "features/browser/ui/browser_panel.h"
#include "theme/ui/app_theme.h"

#include "support/tiny_web_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace {

// VmRSS of one process in kB, 0 when it is gone.
long residentKb(const QString& pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

QString parentOf(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // "pid (name) state ppid ...": the name may hold spaces, so read after its closing bracket.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? QString::fromLatin1(fields[1]) : QString();
}

// The summed VmRSS of every process descending from this one.
long helpersKb()
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    long total = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toLong() <= 0 || pid == self)
            continue;
        for (QString up = parentOf(pid); !up.isEmpty() && up != QLatin1String("0") &&
                                         up != QLatin1String("1");
             up = parentOf(up)) {
            if (up == self) {
                total += residentKb(pid);
                break;
            }
        }
    }
    return total;
}

void report(const char* step)
{
    QTest::qWait(500); // let the allocations of the step settle
    const long own = residentKb(QStringLiteral("self"));
    const long helpers = helpersKb();
    std::printf("%-34s process %7.1f MB   helpers %7.1f MB   total %7.1f MB\n", step, own / 1024.0,
                helpers / 1024.0, (own + helpers) / 1024.0);
    std::fflush(stdout);
}

bool waitUntil(const std::function<bool()>& condition)
{
    for (int waited = 0; waited < 60000 && !condition(); waited += 10)
        QTest::qWait(10);
    return condition();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Tavrin::Theme::loadFonts();
    Tavrin::Theme::AppTheme::instance().apply(Tavrin::Theme::ThemeMode::dark);
    Tavrin::Testing::TinyWebServer server;
    server.page("/", "<!doctype html><title>Pronto</title><h1>Loja da Ana</h1><p>Uma página.</p>");

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    window.resize(900, 700);
    window.show();
    report("window, browser never shown");

    Tavrin::Browser::BrowserController requests;
    auto* panel = new Tavrin::Browser::BrowserPanel(requests, &window);
    layout->addWidget(panel);
    if (!waitUntil([panel] {
            return panel->status() != Tavrin::Browser::BrowserPanel::Status::starting;
        }) ||
        panel->status() != Tavrin::Browser::BrowserPanel::Status::ready) {
        std::fprintf(stderr, "no web view in this build or on this machine\n");
        return 1;
    }
    report("browser shown, nothing opened");

    requests.open(server.url("/").toString());
    if (!waitUntil([&] { return server.hits("/") > 0 && !panel->loading(); })) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    report("first page loaded");
    return 0;
}
