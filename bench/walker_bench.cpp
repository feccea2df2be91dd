// ProjectWalker::files pulling every file of a generated project (5,000 visible files, with
// node_modules, dist and build output beside them), and `rg --files -j1` listing the same
// project in a child process, with the ratio of the two at the end. The goal is a walker
// within 1.5 times single-threaded ripgrep.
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
    static const ProjectTree project;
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

void RipgrepFiles(benchmark::State& state)
{
    const QStringList arguments = {QStringLiteral("--files"), QStringLiteral("-j1"), tree().root()};
    QByteArray listing;
    if (!ripgrep().isEmpty())
        runRipgrep(arguments, &listing);
    timeRipgrep(state, arguments);
    // ripgrep leaves out hidden files, so the .gitignore files the walker lists are missing.
    state.counters["files"] = listing.count('\n');
}
BENCHMARK(RipgrepFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RipgrepStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    tree(); // generated before any timing starts
    return runWithRatios(argc, argv, {{"WalkerFiles", "RipgrepFiles"}});
}
