// The search tool over a generated project (5,000 visible files beside node_modules, dist and
// build output) with a literal and with a regular expression that match nowhere, so every file
// is read, against `rg -j1` with the same pattern on the same tree.
//   scripts/bench.sh search_bench

#include "core/wait_for.h"
#include "features/agent/tools/agent_toolbox.h"
#include "support/project_tree.h"
#include "support/ripgrep.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace Tavrin::Bench;
using namespace Tavrin::Agent;

const ProjectTree& tree()
{
    static const ProjectTree project;
    return project;
}

const char* const literal = "zq_never_here_42";
const char* const regex = "zq[0-9]+_never_(here|there)";

void ToolSearch(benchmark::State& state, const char* query, bool isRegex)
{
    AgentToolbox toolbox([](QString) -> QCoro::Task<bool> { co_return false; },
                         [](EditProposal) -> QCoro::Task<bool> { co_return false; },
                         [](const FileWrite&) {}, [](QString) {}, tree().root(), AgentToolSettings{});
    Tavrin::Ai::Json args = {{"query", query}, {"regex", isRegex}};
    const Tavrin::Ai::ToolCall call{"b", "search", QString::fromStdString(args.dump())};
    for (auto _ : state) {
        const ToolResult result = Tavrin::waitForTask(toolbox.run(call));
        if (result.text != QLatin1String("Nada encontrado.")) {
            state.SkipWithError("the pattern matched something");
            return;
        }
    }
}

void SearchLiteral(benchmark::State& state) { ToolSearch(state, literal, false); }
void SearchRegex(benchmark::State& state) { ToolSearch(state, regex, true); }
void RipgrepLiteral(benchmark::State& state)
{
    timeRipgrep(state, {"-j1", "-i", "-F", QString::fromLatin1(literal), tree().root()});
}
void RipgrepRegex(benchmark::State& state)
{
    timeRipgrep(state, {"-j1", QString::fromLatin1(regex), tree().root()});
}

BENCHMARK(SearchLiteral)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RipgrepLiteral)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SearchRegex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RipgrepRegex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RipgrepStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    tree(); // generated before any timing starts
    return runWithRatios(argc, argv, {{"SearchLiteral", "RipgrepLiteral"}, {"SearchRegex", "RipgrepRegex"}});
}
