// One streamed text delta applied to a long transcript the way the chat controller does it:
// the new snapshot is a copy of the old list whose last assistant entry is replaced by
// append(delta), and the old snapshot is then released. The goal is 1,000 deltas a second with
// plenty of room to spare.
//   scripts/bench.sh transcript_bench

#include "features/agent/chat_entry.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Tavrin::Agent;

// A transcript that mixes every kind the way a long session does: prompts, answers of a few
// paragraphs, tool activities, edits with their diffs and commands; it ends with the answer
// being streamed.
QList<ChatEntry> transcript(qsizetype size)
{
    const QString paragraph =
        QStringLiteral("Ajustei o componente e rodei os testes. ").repeated(20);
    QList<DiffLine> diff;
    for (int i = 0; i < 30; ++i)
        diff.append(DiffLine{i % 2 ? DiffOp::added : DiffOp::same,
                             QStringLiteral("    linha %1 do arquivo").arg(i), i + 1, i + 1});
    QList<ChatEntry> entries;
    entries.reserve(size);
    for (qsizetype i = 0; entries.size() < size - 1; ++i) {
        switch (i % 6) {
        case 0: entries.append(UserEntry{QStringLiteral("pedido %1").arg(i)}); break;
        case 1:
            entries.append(ActivityEntry{ToolKind::read, QStringLiteral("a%1.ts").arg(i)});
            break;
        case 2:
            entries.append(EditEntry{QStringLiteral("e%1").arg(i),
                                     QStringLiteral("src/a%1.ts").arg(i), false, diff,
                                     ApprovalStatus::accepted});
            break;
        case 3:
            entries.append(CommandEntry{QStringLiteral("c%1").arg(i), QStringLiteral("npm test"),
                                        ApprovalStatus::accepted});
            break;
        case 4: entries.append(NoticeEntry{NoticeKind::retry}); break;
        default: entries.append(AssistantEntry{paragraph}); break;
        }
    }
    entries.append(AssistantEntry{});
    return entries;
}

QList<ChatEntry> withDelta(const QList<ChatEntry>& current, const QString& delta)
{
    const auto& streaming = std::get<AssistantEntry>(current.constLast());
    // Start the reply over now and then, so its text stays the size of a real answer.
    AssistantEntry grown =
        streaming.text.size() < 4000 ? streaming.append(delta) : AssistantEntry{delta};
    QList<ChatEntry> next = current;
    next.last() = std::move(grown);
    return next;
}

// The copy may cost one reference count per text or diff, never a copy of their contents.
bool sharesUnchangedEntries(const QList<ChatEntry>& before, const QList<ChatEntry>& after)
{
    for (qsizetype i = 0; i + 1 < after.size(); ++i) {
        if (const auto* edit = std::get_if<EditEntry>(&after[i])) {
            if (edit->diff.constData() != std::get<EditEntry>(before[i]).diff.constData())
                return false;
        } else if (const auto* answer = std::get_if<AssistantEntry>(&after[i])) {
            if (answer->text.constData() != std::get<AssistantEntry>(before[i]).text.constData())
                return false;
        }
    }
    return true;
}

void ApplyStreamedDelta(benchmark::State& state)
{
    QList<ChatEntry> current = transcript(state.range(0));
    const QString delta = QStringLiteral("mais um pedaço ");
    if (!sharesUnchangedEntries(current, withDelta(current, delta))) {
        state.SkipWithError("a delta copies unchanged entries");
        return;
    }
    for (auto _ : state) {
        current = withDelta(current, delta);
        benchmark::DoNotOptimize(current.constData());
    }
    state.counters["deltas/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ApplyStreamedDelta)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
