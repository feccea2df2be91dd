// The line diff on the largest block it still aligns by its table, just past that limit and on
// long files with scattered edits, and the output
// trimming on a 10 MB build log whose first error sits in the middle (and one without errors).
//   scripts/bench.sh diff_trim_bench

#include "features/agent/tools/line_diff.h"
#include "features/agent/tools/output_trim.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

using namespace Tavrin::Agent;

QString sourceLine(int i, int variant)
{
    return QStringLiteral("    const int valor_%1 = calcula(%2, \"%3\"); // passo %4")
        .arg(i)
        .arg((i * 7 + variant) % 97)
        .arg(variant ? QStringLiteral("novo") : QStringLiteral("antigo"))
        .arg(i % 13);
}

// Old and new blocks whose first and last lines differ, so nothing is cut as common head or
// tail, and where every third line was rewritten, so the alignment has real work to do.
std::pair<QString, QString> changedBlock(int oldCount, int newCount)
{
    QStringList oldLines;
    QStringList newLines;
    for (int i = 0; i < oldCount; ++i)
        oldLines << sourceLine(i, 0);
    for (int j = 0; j < newCount; ++j) {
        const bool rewritten = j % 3 == 0 || j == newCount - 1 || j >= oldCount;
        newLines << sourceLine(j, rewritten ? 1 : 0);
    }
    return {oldLines.join(u'\n'), newLines.join(u'\n')};
}

void LineDiffBlock(benchmark::State& state)
{
    const auto [oldText, newText] = changedBlock(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(lineDiff(oldText, newText));
    state.counters["product"] = double(state.range(0)) * double(state.range(1));
}
BENCHMARK(LineDiffBlock)->Args({2000, 2000})->Args({2001, 2000})->Unit(benchmark::kMillisecond);

// A long file with one line in twenty rewritten, first and last included: far above the table,
// so the large-block comparison does the work. Counts the changed lines the card would show.
void LineDiffScattered(benchmark::State& state)
{
    const int count = int(state.range(0));
    QStringList oldLines;
    QStringList newLines;
    for (int i = 0; i < count; ++i) {
        oldLines << sourceLine(i, 0);
        newLines << sourceLine(i, i % 20 == 0 || i == count - 1 ? 1 : 0);
    }
    const QString oldText = oldLines.join(u'\n');
    const QString newText = newLines.join(u'\n');
    qsizetype changed = 0;
    for (auto _ : state) {
        const QList<DiffLine> lines = lineDiff(oldText, newText);
        changed = std::count_if(lines.cbegin(), lines.cend(),
                                [](const DiffLine& line) { return line.op != DiffOp::same; });
        benchmark::DoNotOptimize(changed);
    }
    state.counters["changed"] = double(changed);
}
BENCHMARK(LineDiffScattered)->Arg(2100)->Arg(20000)->Unit(benchmark::kMillisecond);

// The hard case for the large-block comparison: two unrelated 20,000-line files made of a few
// kinds of line that each appear everywhere ("}", "{", blank), so nothing is set aside and the
// edit distance is in the thousands.
void LineDiffUnrelated(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::uint32_t seed = 11;
    const auto lines = [&seed, count] {
        QStringList out;
        for (int i = 0; i < count; ++i) {
            seed = seed * 1664525u + 1013904223u;
            out << QStringLiteral("}").repeated(int(seed >> 29) + 1);
        }
        return out.join(u'\n');
    };
    const QString oldText = lines();
    const QString newText = lines();
    for (auto _ : state)
        benchmark::DoNotOptimize(lineDiff(oldText, newText));
}
BENCHMARK(LineDiffUnrelated)->Arg(20000)->Unit(benchmark::kMillisecond);

QString buildLog(bool withError)
{
    QString log;
    const qsizetype size = 10 * 1024 * 1024;
    log.reserve(size + 200);
    bool errorWritten = !withError;
    for (int i = 0; log.size() < size; ++i) {
        if (!errorWritten && log.size() >= size / 2) {
            log += QStringLiteral("src/module_%1.cpp:12:5: error: 'valor' was not declared in "
                                  "this scope\n")
                       .arg(i % 400);
            errorWritten = true;
        }
        log += QStringLiteral("[%1%] Building CXX object src/CMakeFiles/app.dir/module_%2.cpp.o\n")
                   .arg(i % 100, 3)
                   .arg(i % 400);
    }
    return log;
}

void TrimBuildLog(benchmark::State& state)
{
    const QString log = buildLog(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(trimOutput(log, 8000));
    state.SetBytesProcessed(qint64(state.iterations()) * log.size() * qint64(sizeof(QChar)));
}
// 1: the first error in the middle of the log; 0: no error, so the search reads it all.
BENCHMARK(TrimBuildLog)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
