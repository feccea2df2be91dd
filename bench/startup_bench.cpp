// Start-up of the whole program beside the smallest Qt Widgets window with a label
// (bare_window, built here): the wall time from process start to the first painted frame, the
// CPU time the process spent until then, and the resident memory once the page has settled
// (a second after the first frame). The two programs take turns, so both see the same machine;
// each run gets a fresh home, configuration and temporary folder, so no earlier run's settings
// or running instance interfere. The goal is a first frame within 1.3 times the bare window's.
// A third series starts the program with a cloud configured (as the shipped build is) and
// nothing stored, and times it to the login page's "Continuar com Google" (goal: within 2 s).
//
//   startup_bench [runs]   (default 15; run under a display, or it uses the offscreen platform)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <optional>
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

// User and system CPU time the process has used so far, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Sample
{
    double seconds = 0;
    double cpu = 0;
    double megabytes = 0;
};

// One start of `binary` until it prints `marker` (its first frame unless told otherwise);
// nothing when it never did.
std::optional<Sample> startOnce(const QString& binary, const QByteArray& marker = "first-frame",
                                const QList<QPair<QString, QString>>& settings = {})
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    environment.insert(QStringLiteral("TAVRIN_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TAVRIN_REPORT_SCREEN"), QStringLiteral("1"));
    for (const auto& [name, value] : settings)
        environment.insert(name, value);
    if (!environment.contains(QStringLiteral("DISPLAY")) &&
        !environment.contains(QStringLiteral("WAYLAND_DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    program.start(binary, QStringList());
    bool painted = false;
    QByteArray output;
    while (!painted && program.waitForReadyRead(20000)) {
        output += program.readAllStandardOutput();
        painted = output.contains(marker);
    }
    Sample sample;
    sample.seconds = double(clock.nsecsElapsed()) / 1e9;
    sample.cpu = cpuSeconds(program.processId());
    // What the page holds once the work queued behind the first frame has run.
    QThread::msleep(1000);
    sample.megabytes = double(residentKilobytes(program.processId())) / 1024.0;
    program.kill();
    program.waitForFinished();
    if (!painted)
        return std::nullopt;
    return sample;
}

struct Series
{
    std::vector<double> seconds;
    std::vector<double> cpu;
    std::vector<double> megabytes;

    void add(const Sample& sample)
    {
        seconds.push_back(sample.seconds);
        cpu.push_back(sample.cpu);
        megabytes.push_back(sample.megabytes);
    }
    void print(const char* name) const
    {
        std::printf("%-12s median %.3f s to the first frame, %.0f ms CPU, %.1f MB resident "
                    "after settling (max %.3f s)\n",
                    name, median(seconds), median(cpu) * 1000, median(megabytes),
                    *std::max_element(seconds.begin(), seconds.end()));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    Series program;
    Series bare;
    Series login;
    // Nothing listens there: the start must not wait on the backend.
    const QList<QPair<QString, QString>> cloud = {
        {QStringLiteral("TAVRIN_CLOUD_URL"), QStringLiteral("http://127.0.0.1:9")},
        {QStringLiteral("TAVRIN_CLOUD_KEY"), QStringLiteral("sb_publishable_bench")}};
    for (int run = 0; run < runs; ++run) {
        const std::optional<Sample> ours = startOnce(QStringLiteral(TAVRIN_CODE_BINARY));
        const std::optional<Sample> theirs = startOnce(QStringLiteral(BARE_WINDOW_BINARY));
        const std::optional<Sample> signIn =
            startOnce(QStringLiteral(TAVRIN_CODE_BINARY), "tela: login", cloud);
        if (!ours || !theirs || !signIn) {
            std::fprintf(stderr, "run %d: no first frame or no login page\n", run + 1);
            return 1;
        }
        program.add(*ours);
        bare.add(*theirs);
        login.add(*signIn);
        std::printf("run %2d: program %.3f s %.0f ms CPU %.1f MB; bare window %.3f s %.0f ms CPU "
                    "%.1f MB\n",
                    run + 1, ours->seconds, ours->cpu * 1000, ours->megabytes, theirs->seconds,
                    theirs->cpu * 1000, theirs->megabytes);
    }
    program.print("program");
    bare.print("bare window");
    std::printf("cloud login  median %.3f s to \"Continuar com Google\" (max %.3f s; goal: within "
                "2 s)\n",
                median(login.seconds), *std::max_element(login.seconds.begin(), login.seconds.end()));
    std::printf("program / bare window: %.2f to the first frame (goal: at most 1.3), %.2f CPU\n",
                median(program.seconds) / median(bare.seconds),
                median(program.cpu) / median(bare.cpu));
    return 0;
}
