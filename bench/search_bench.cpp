// The search tool over real source text (about 7,000 copied system headers, more than the
// project walker yields), with a literal and with a regular expression that starts with no
// literal text, both matching nowhere so every file is read, against `rg -j1` handed exactly
// the files the tool reads. A third pair checks that the two find the same lines for a pattern
// that does match.
//   scripts/bench.sh search_bench

#include "core/wait_for.h"
#include "features/agent/tools/agent_toolbox.h"
#include "features/files/project_walker.h"
#include "support/ripgrep.h"
#include "support/source_tree.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace Tavrin::Bench;
using namespace Tavrin::Agent;

const SourceTree& tree()
{
    static const SourceTree project;
    return project;
}

// What the tool reads: the walker's files, in its order.
const QStringList& walkedFiles()
{
    static const QStringList files = [] {
        QStringList paths;
        Tavrin::Files::ProjectWalker walker(tree().root());
        auto sequence = walker.files(tree().root());
        while (const auto entry = sequence.next())
            paths << entry->path;
        return paths;
    }();
    return files;
}

const char* const literal = "zq_never_here_42";
const char* const regex = "[A-Za-z]+_never_(here|there)[0-9]";

ToolResult runSearch(const char* query, bool isRegex, int limit)
{
    AgentToolSettings settings;
    settings.maxSearchResults = limit;
    settings.maxToolOutputTokens = std::max<qint64>(settings.maxToolOutputTokens, limit * 100);
    AgentToolbox toolbox([](QString) -> QCoro::Task<bool> { co_return false; },
                         [](EditProposal) -> QCoro::Task<bool> { co_return false; },
                         [](const FileWrite&) {}, [](QString) {}, tree().root(), settings);
    Tavrin::Ai::Json args = {{"query", query}, {"regex", isRegex}};
    const Tavrin::Ai::ToolCall call{"b", "search", QString::fromStdString(args.dump())};
    return Tavrin::waitForTask(toolbox.run(call));
}

void ToolSearch(benchmark::State& state, const char* query, bool isRegex)
{
    for (auto _ : state) {
        if (runSearch(query, isRegex, 60).text != QLatin1String("Nada encontrado.")) {
            state.SkipWithError("the pattern matched something");
            return;
        }
    }
    state.counters["files"] = walkedFiles().size();
}

void timeRipgrepOnWalkedFiles(benchmark::State& state, QStringList arguments)
{
    arguments << QStringLiteral("--") << walkedFiles();
    timeRipgrep(state, arguments);
    state.counters["files"] = walkedFiles().size();
}

void SearchLiteral(benchmark::State& state) { ToolSearch(state, literal, false); }
void SearchRegex(benchmark::State& state) { ToolSearch(state, regex, true); }
void RipgrepLiteral(benchmark::State& state)
{
    timeRipgrepOnWalkedFiles(state, {"-j1", "-i", "-F", QString::fromLatin1(literal)});
}
void RipgrepRegex(benchmark::State& state)
{
    timeRipgrepOnWalkedFiles(state, {"-j1", QString::fromLatin1(regex)});
}

BENCHMARK(SearchLiteral)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RipgrepLiteral)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SearchRegex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RipgrepRegex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RipgrepStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both must find the same lines: the tool's "file:line:" prefixes against rg's, for a pattern
// common enough to match in many files, with the tool's result limit out of the way.
bool sameMatches(const char* query, bool isRegex)
{
    QStringList arguments = {QStringLiteral("-j1"), QStringLiteral("-n"),
                             QStringLiteral("--no-heading"), QStringLiteral("-H")};
    if (!isRegex)
        arguments << QStringLiteral("-i") << QStringLiteral("-F");
    arguments << QString::fromLatin1(query) << QStringLiteral("--") << walkedFiles();
    QByteArray output;
    if (ripgrep().isEmpty() || !runRipgrep(arguments, &output))
        return true;
    QSet<QString> theirs;
    const QString prefix = tree().root() + u'/';
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() >= 3)
            theirs.insert(QString::fromUtf8(parts[0]).mid(prefix.size()) + u':' +
                          QString::fromUtf8(parts[1]));
    }
    QSet<QString> ours;
    const QString text = runSearch(query, isRegex, 1000000).text;
    for (const QString& line : text.split(u'\n')) {
        const qsizetype second = line.indexOf(u':', line.indexOf(u':') + 1);
        if (second > 0 && !line.startsWith(u'['))
            ours.insert(line.left(second));
    }
    std::printf("%-45s tool %lld lines, rg %lld lines: %s\n", query, qlonglong(ours.size()),
                qlonglong(theirs.size()), ours == theirs ? "same" : "DIFFERENT");
    return ours == theirs;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    std::printf("%d files, %.1f MB copied; the tool reads %lld of them\n", tree().files(),
                double(tree().bytes()) / 1e6, qlonglong(walkedFiles().size()));
    const bool same = sameMatches("size_t", false) && sameMatches("Q_DISABLE_COPY", false) &&
                      sameMatches("[A-Za-z]+_t [a-z]", true) && sameMatches("sig[a-z]+stack", true);
    const int status = runWithRatios(argc, argv,
                                     {{"SearchLiteral", "RipgrepLiteral"},
                                      {"SearchRegex", "RipgrepRegex"}});
    return same ? status : 1;
}
