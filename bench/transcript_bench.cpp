// The CPU cost of one streamed text delta through the chat controller, with the transcript
// empty and with 5,000 mixed entries restored from a saved conversation. The reply grows in
// place, so a delta should cost about the same at both sizes: the ratio printed after the table
// should stay under 1.5.
//   scripts/bench.sh transcript_bench

#include "core/wait_for.h"
#include "features/agent/chat_controller.h"
#include "features/agent/conversation_store.h"
#include "features/ai/ai_provider.h"
#include "features/ai/chat_stream.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using namespace Tavrin;
using namespace Tavrin::Agent;
using namespace Tavrin::Ai;

constexpr int deltasPerReply = 20000;
// The first delta opens the reply's row before the clock starts.
constexpr int timedDeltas = deltasPerReply - 1;

// A reply of small deltas, all delivered as soon as the request starts; its end comes only
// when asked, so the controller works through the deltas in one go and then waits.
class ReplyStream : public ChatStream
{
public:
    void finish() { deliver(ChatDone{}); }

protected:
    void begin() override
    {
        const QString delta = QStringLiteral("pedaço ");
        for (int i = 0; i < deltasPerReply; ++i) {
            if (!deliver(TextDelta{delta}))
                return;
        }
    }
    void abort() override {}
};

class ReplyProvider : public AiProvider
{
public:
    std::unique_ptr<ChatStream> chat(ChatRequest) const override
    {
        auto stream = std::make_unique<ReplyStream>();
        _last = stream.get();
        return stream;
    }
    QCoro::Task<AiBalance> balance() const override { co_return AiBalance{}; }

    void finishReply() const
    {
        if (_last)
            _last->finish();
    }

private:
    mutable QPointer<ReplyStream> _last;
};

// Mixes every kind of entry the way a long session does: prompts, answers of a few paragraphs,
// tool activities, edits with 30-line diffs, commands and notices.
SavedConversation conversation(qsizetype size)
{
    const QString paragraph =
        QStringLiteral("Ajustei o componente e rodei os testes. ").repeated(20);
    QList<DiffLine> diff;
    for (int i = 0; i < 30; ++i)
        diff.append(DiffLine{i % 2 ? DiffOp::added : DiffOp::same,
                             QStringLiteral("    linha %1 do arquivo").arg(i), i + 1, i + 1});
    SavedConversation saved;
    for (qsizetype i = 0; i < size; ++i) {
        switch (i % 6) {
        case 0: {
            const QString prompt = QStringLiteral("pedido %1").arg(i);
            saved.entries.append(UserEntry{prompt});
            saved.messages.append(ChatMessage::user(prompt));
            break;
        }
        case 1:
            saved.entries.append(ActivityEntry{ToolKind::read, QStringLiteral("a%1.ts").arg(i)});
            break;
        case 2:
            saved.entries.append(EditEntry{QStringLiteral("e%1").arg(i),
                                           QStringLiteral("src/a%1.ts").arg(i), false, diff,
                                           ApprovalStatus::accepted});
            break;
        case 3:
            saved.entries.append(CommandEntry{QStringLiteral("c%1").arg(i),
                                              QStringLiteral("npm test"),
                                              ApprovalStatus::accepted});
            break;
        case 4:
            saved.entries.append(NoticeEntry{NoticeKind::retry});
            break;
        default:
            saved.entries.append(AssistantEntry{paragraph + '\n' + paragraph});
            saved.messages.append(ChatMessage::assistant(paragraph + '\n' + paragraph, {}));
            break;
        }
    }
    return saved;
}

// A controller on a project folder whose saved conversation holds `size` entries.
struct Session
{
    explicit Session(qsizetype size)
    {
        catalogue.tiers = {ModelInfo{"m/cheap"}, ModelInfo{"m/mid"}, ModelInfo{"m/strong"}};
        if (size > 0)
            waitForTask(store.save(project.path(), conversation(size)));
        ChatEnvironment env;
        env.provider = [this]() -> std::shared_ptr<const AiProvider> {
            return provider;
        };
        env.agentConfig = [this]() -> const AgentConfig& {
            return config;
        };
        env.modelConfig = [this]() -> const ModelConfig& {
            return catalogue;
        };
        env.systemPrompt = [this]() -> const QString& {
            return systemPrompt;
        };
        env.conversations = &store;
        chat = std::make_unique<ChatController>(env);
        chat->setFolder(project.path());
        waitForTask(chat->whenRestored());
    }

    QTemporaryDir project;
    QTemporaryDir appData;
    ConversationStore store{[this] {
        return appData.path();
    }};
    AgentConfig config;
    ModelConfig catalogue;
    QString systemPrompt = QStringLiteral("Regras do agente.");
    std::shared_ptr<ReplyProvider> provider = std::make_shared<ReplyProvider>();
    std::unique_ptr<ChatController> chat;
};

// Only the deltas are timed: from the moment the first one opens the reply's row until the
// controller waits for more. Starting the prompt, ending it and saving run untimed.
void StreamedDelta(benchmark::State& state)
{
    Session session(state.range(0));
    ChatController& chat = *session.chat;
    if (chat.state().entries.size() != state.range(0)) {
        state.SkipWithError("the saved transcript was not restored");
        return;
    }
    bool timing = true;
    QObject::connect(
        &chat, &ChatController::entriesAppended, &chat, [&state, &chat, &timing](qsizetype first) {
            if (!timing && std::holds_alternative<AssistantEntry>(chat.state().entries[first])) {
                timing = true;
                state.ResumeTiming();
            }
        });
    for (auto _ : state) {
        state.PauseTiming();
        timing = false;
        QCoro::Task<> prompt = chat.send(QStringLiteral("continue"), ModelTier::barato);
        if (!timing) {
            state.ResumeTiming();
            state.SkipWithError("the reply did not start");
            break;
        }
        state.PauseTiming();
        session.provider->finishReply();
        waitForTask(std::move(prompt));
        state.ResumeTiming();
    }
}
BENCHMARK(StreamedDelta)
    ->Arg(0)
    ->Arg(5000)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Adds the CPU time of one delta to the table and prints how much more a long transcript costs,
// by the medians of the repetitions.
class DeltaReporter : public benchmark::ConsoleReporter
{
public:
    DeltaReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (Run run : runs) {
            // A coefficient of variation has no time to share out among the deltas.
            if (run.aggregate_unit == benchmark::kPercentage)
                continue;
            if (!run.error_occurred && run.iterations > 0) {
                const double nanoseconds =
                    run.cpu_accumulated_time * 1e9 / (double(run.iterations) * timedDeltas);
                run.counters["ns/delta"] = nanoseconds;
                if (run.aggregate_name == "median")
                    _nanoseconds[run.run_name.args] = nanoseconds;
            }
            shown.push_back(std::move(run));
        }
        ConsoleReporter::ReportRuns(shown);
    }

    void printRatio() const
    {
        const auto empty = _nanoseconds.find("0");
        const auto full = _nanoseconds.find("5000");
        if (empty == _nanoseconds.end() || full == _nanoseconds.end())
            return;
        std::printf("\nns per delta: %.1f with 0 entries, %.1f with 5,000; ratio %.2f "
                    "(goal: under 1.5)\n",
                    empty->second, full->second, full->second / empty->second);
    }

private:
    std::map<std::string, double> _nanoseconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
#ifdef __GLIBC__
    // Freed memory stays in the process. Otherwise the nearly empty heap of the short transcript
    // gives the growing reply's memory back to the system and faults it in again on every
    // prompt, which the long transcript's fragmented heap never does, and the ratio would
    // compare heaps rather than the controller's work.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    QCoreApplication application(argc, argv);
    DeltaReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    return 0;
}
