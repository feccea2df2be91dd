// Expanding a folder of 10,000 entries in the file tree, in a shown view: the time from
// toggle() to the rows being in the list's model (the figure in the table), and to the list
// painted with them (paint_ms). The folder is listed on a worker thread; the UI thread's own
// part is ui_work_ms (its CPU time to take the listing into the model and view and to paint)
// and toggle_ms (its CPU time inside toggle() itself). Meanwhile a 1 ms timer ticks on the UI
// thread: stall_ms is the longest it went unserved in a run, insertion and paint included, so
// also whatever the machine's scheduler added (max_stall_ms: the worst run). Goal: rows within
// 100 ms, the UI thread free while the folder is listed.
//   scripts/bench.sh file_tree_bench

#include "features/files/file_tree_controller.h"
#include "features/files/ui/file_tree_model.h"
#include "features/files/ui/file_tree_view.h"
#include "theme/ui/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <stdexcept>

namespace {

using namespace Tavrin::Files;

constexpr int entries = 10000;

// A project whose only folder holds 9,900 files and 100 folders.
class BigFolder
{
public:
    BigFolder()
    {
        if (!_temp.isValid() || !QDir(_temp.path()).mkpath(QStringLiteral("big")))
            throw std::runtime_error("cannot create a temporary folder");
        const QDir big(_temp.filePath(QStringLiteral("big")));
        for (int i = 0; i < entries; ++i) {
            if (i % 100 == 0) {
                big.mkdir(QStringLiteral("dir_%1").arg(i, 5, 10, QLatin1Char('0')));
                continue;
            }
            QFile file(big.filePath(QStringLiteral("file_%1.ts").arg(i, 5, 10, QLatin1Char('0'))));
            if (!file.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write the folder's files");
        }
    }
    QString root() const { return _temp.path(); }

private:
    QTemporaryDir _temp;
};

const BigFolder& bigFolder()
{
    static const BigFolder folder;
    return folder;
}

// CPU time this thread has used, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void runUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void ExpandTenThousandEntries(benchmark::State& state)
{
    double paintMs = 0;
    double toggleMs = 0;
    double uiWorkMs = 0;
    double stallSum = 0;
    double stallMax = 0;
    int rows = 0;
    for (auto _ : state) {
        FileTreeController tree;
        tree.setFolder(bigFolder().root());
        runUntil([&tree] { return tree.pendingLoads() == 0; });
        // Connected before the view's model, so it runs first on each change.
        double cpuAtChange = 0;
        QObject::connect(&tree, &FileTreeController::changed, &tree,
                         [&cpuAtChange] { cpuAtChange = threadCpuMs(); });
        FileTreeView view(tree);
        view.resize(280, 800);
        view.show();
        QCoreApplication::processEvents();
        const FsEntry big = tree.visibleRows().constFirst().entry;

        QElapsedTimer clock;
        qint64 inModel = -1;
        double insertCpu = 0;
        QObject::connect(view.model(), &QAbstractItemModel::rowsInserted, &view,
                         [&clock, &inModel, &insertCpu, &cpuAtChange] {
                             if (inModel >= 0)
                                 return;
                             inModel = clock.nsecsElapsed();
                             insertCpu = threadCpuMs() - cpuAtChange;
                         });
        qint64 lastTick = 0;
        qint64 longest = 0;
        int ticks = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&clock, &lastTick, &longest, &ticks] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
            ++ticks;
        });
        clock.start();
        ticker.start();
        const double cpuBeforeToggle = threadCpuMs();
        tree.toggle(big);
        toggleMs += threadCpuMs() - cpuBeforeToggle;
        lastTick = clock.nsecsElapsed();
        runUntil([&inModel] { return inModel >= 0; });
        const double cpuBeforePaint = threadCpuMs();
        view.list()->viewport()->repaint();
        const qint64 painted = clock.nsecsElapsed();
        const double paintCpu = threadCpuMs() - cpuBeforePaint;
        // One more tick, so the stall covers the rows' insertion and the paint too.
        const int ticked = ticks;
        runUntil([&ticks, ticked] { return ticks > ticked; });
        ticker.stop();

        state.SetIterationTime(double(inModel) / 1e9);
        paintMs += double(painted) / 1e6;
        uiWorkMs += insertCpu + paintCpu;
        stallSum += double(longest) / 1e6;
        stallMax = std::max(stallMax, double(longest) / 1e6);
        rows = view.model()->rowCount();
        runUntil([&tree] { return tree.pendingLoads() == 0; });
    }
    const auto average = [](double sum) {
        return benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
    };
    state.counters["paint_ms"] = average(paintMs);
    state.counters["toggle_ms"] = average(toggleMs);
    state.counters["ui_work_ms"] = average(uiWorkMs);
    state.counters["stall_ms"] = average(stallSum);
    state.counters["max_stall_ms"] = stallMax;
    state.counters["rows"] = rows;
}
BENCHMARK(ExpandTenThousandEntries)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Tavrin::Theme::loadFonts();
    Tavrin::Theme::AppTheme::instance().apply(Tavrin::Theme::ThemeMode::dark);
    bigFolder(); // written before any timing starts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
