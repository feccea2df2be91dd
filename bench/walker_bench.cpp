// ProjectWalker::files pulling files from a generated project with more visible files than a
// walk yields (12,000, with node_modules, dist and build output beside them), so the walk
// ends at its cap of 5,000, and `rg --files -j1` listing the same project in a child process,
// cut after as many files by `head`, with the ratio of the two at the end. The goal is a
// walker within 1.5 times single-threaded ripgrep.
//   scripts/bench.sh walker_bench

#include "features/files/project_walker.h"
#include "support/project_tree.h"
#include "support/ripgrep.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace Tavrin::Bench;
using Tavrin::Files::ProjectWalker;

const ProjectTree& tree()
{
    static const ProjectTree project(ProjectShape{.visibleFiles = 12000});
    return project;
}

void WalkerFiles(benchmark::State& state)
{
    const QString root = tree().root();
    int files = 0;
    std::size_t folders = 0;
    for (auto _ : state) {
        ProjectWalker walker(root);
        ProjectWalker::FileSequence sequence = walker.files(root);
        files = 0;
        while (sequence.next())
            ++files;
        folders = walker.rulesByDir().size();
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = files;
    state.counters["folders"] = double(folders);
    state.counters["expected"] = tree().visibleFiles();
}
BENCHMARK(WalkerFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

QByteArray timePipeline(benchmark::State& state, const QString& command)
{
    QByteArray output;
    for (auto _ : state) {
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        if (!shell.waitForFinished(-1) || shell.exitCode() != 0) {
            state.SkipWithError("the pipeline failed");
            break;
        }
        output = shell.readAllStandardOutput();
    }
    return output;
}

// ripgrep stops when `head` has taken as many files as the walker yields and closes the pipe.
void RipgrepFiles(benchmark::State& state)
{
    if (ripgrep().isEmpty()) {
        state.SkipWithError("rg is not on PATH");
        return;
    }
    const QString command = QStringLiteral("'%1' --files -j1 '%2' | head -n %3")
                                .arg(ripgrep(), tree().root())
                                .arg(ProjectWalker::maxFiles);
    const QByteArray listing = timePipeline(state, command);
    state.counters["files"] = listing.count('\n');
}
BENCHMARK(RipgrepFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// What starting the shell, rg and head costs with no listing at all, taken off in the ratio.
void PipelineStartOnly(benchmark::State& state)
{
    timePipeline(state, QStringLiteral("'%1' --version | head -n 1").arg(ripgrep()));
}
BENCHMARK(PipelineStartOnly)->Name("RipgrepStartOnly")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    tree(); // generated before any timing starts
    return runWithRatios(argc, argv, {{"WalkerFiles", "RipgrepFiles"}});
}
