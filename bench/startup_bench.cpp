// Start-up of the whole program: from process start to the first painted frame of the welcome
// page, and the resident memory at that moment. Each run gets a fresh home, configuration and
// temporary folder, so no earlier run's settings or running instance interfere.
//
//   startup_bench [runs]   (default 15; run under a display, or it uses the offscreen platform)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    std::vector<double> seconds;
    std::vector<double> megabytes;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("TMPDIR"), home.path());
        environment.insert(QStringLiteral("TAVRIN_REPORT_FIRST_FRAME"), QStringLiteral("1"));
        if (!environment.contains(QStringLiteral("DISPLAY")) &&
            !environment.contains(QStringLiteral("WAYLAND_DISPLAY")))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(TAVRIN_CODE_BINARY), QStringList());
        bool painted = false;
        while (!painted && program.waitForReadyRead(20000))
            painted = program.readAllStandardOutput().contains("first-frame");
        const double elapsed = clock.nsecsElapsed() / 1e9;
        if (!painted) {
            std::fprintf(stderr, "run %d: no first frame\n", run + 1);
            return 1;
        }
        const long rss = residentKilobytes(program.processId());
        program.kill();
        program.waitForFinished();
        seconds.push_back(elapsed);
        megabytes.push_back(rss / 1024.0);
        std::printf("run %2d: %.3f s, %.1f MB\n", run + 1, elapsed, rss / 1024.0);
    }
    std::printf("median: %.3f s to the first frame, %.1f MB resident (max %.3f s, %.1f MB)\n",
                median(seconds), median(megabytes),
                *std::max_element(seconds.begin(), seconds.end()),
                *std::max_element(megabytes.begin(), megabytes.end()));
    return 0;
}
