#pragma once

// Running ripgrep beside our own code in a benchmark, and printing how the two compare.

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Tavrin::Bench {

inline QString ripgrep()
{
    static const QString path = QStandardPaths::findExecutable(QStringLiteral("rg"));
    return path;
}

// Spawning the process is part of what a caller of ripgrep pays, so it stays in the time.
inline bool runRipgrep(const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess rg;
    rg.setProgram(ripgrep());
    rg.setArguments(arguments);
    if (!output)
        rg.setStandardOutputFile(QProcess::nullDevice());
    rg.start();
    if (!rg.waitForFinished(-1) || rg.exitStatus() != QProcess::NormalExit)
        return false;
    if (output)
        *output = rg.readAllStandardOutput();
    return true;
}

// Times ripgrep with the arguments; rg exits with 1 when nothing matched, which is fine.
inline void timeRipgrep(benchmark::State& state, const QStringList& arguments)
{
    if (ripgrep().isEmpty()) {
        state.SkipWithError("rg is not on PATH");
        return;
    }
    for (auto _ : state) {
        if (!runRipgrep(arguments)) {
            state.SkipWithError("rg failed");
            return;
        }
    }
}

// The fixed cost of starting rg at all.
inline void RipgrepStartOnly(benchmark::State& state)
{
    timeRipgrep(state, {QStringLiteral("--version")});
}

// After the usual table, prints ours / ripgrep for each named pair, with and without rg's
// start-up (taken from the benchmark "RipgrepStartOnly" when it ran).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Pair
    {
        std::string ours;
        std::string theirs;
    };
    explicit RatioReporter(std::vector<Pair> pairs) : _pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            // With repetitions the median stands for the benchmark; otherwise its one run.
            const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                _medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                _singles[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        const double start = realTime("RipgrepStartOnly");
        for (const Pair& pair : _pairs) {
            const double ours = realTime(pair.ours);
            const double theirs = realTime(pair.theirs);
            if (ours <= 0 || theirs <= 0)
                continue;
            std::printf("%s / %s = %.2f (%.2f ms / %.2f ms)\n", pair.ours.c_str(),
                        pair.theirs.c_str(), ours / theirs, ours, theirs);
            if (start > 0 && theirs > start) {
                std::printf("%s / %s without rg's start-up = %.2f (%.2f ms / %.2f ms)\n",
                            pair.ours.c_str(), pair.theirs.c_str(), ours / (theirs - start), ours,
                            theirs - start);
            }
        }
    }

private:
    double realTime(const std::string& name) const
    {
        if (const auto median = _medians.find(name); median != _medians.end())
            return median->second;
        const auto single = _singles.find(name);
        return single == _singles.end() ? 0 : single->second;
    }

    std::vector<Pair> _pairs;
    std::map<std::string, double> _medians;
    std::map<std::string, double> _singles;
};

// The benchmark program's main after its fixtures are ready: runs what the command line asks
// for and prints the ratios.
inline int runWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

} // namespace Tavrin::Bench
