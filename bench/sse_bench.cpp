// SSE parsing plus chunk decoding and tool-call accumulation over a recorded-style 10 MB
// stream of small deltas, fed in network-sized pieces.
//   scripts/bench.sh sse_bench

#include "features/ai/openrouter/chat_chunk_decoder.h"
#include "features/ai/openrouter/sse_parser.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace Tavrin::Ai;

struct Recording
{
    QByteArray bytes;
    // Grows by 51 per round of the builder: 40 text deltas, one chunk opening a tool call and 10
    // argument fragments. Keep-alive comments and the closing usage chunk are not counted.
    qint64 deltas = 0;
};

// Mostly text deltas of a word or two, with runs of tool-call argument fragments, keep-alive
// comments and the closing usage chunk, shaped like OpenRouter's chunks.
const Recording& recording()
{
    static const Recording recorded = [] {
        Recording r;
        // The doubled backslash puts a JSON escape, backslash and n, into the stream; a real line
        // break there would cut the SSE data line in two.
        const char* words[] = {"Vou ", "ler ", "o ", "arquivo ", "função ", "de ", "teste ", "ção\\n"};
        const std::string head =
            R"(data: {"id":"gen-1765800000-abcdefghij","provider":"Anthropic","model":"anthropic/claude-sonnet-4.5","object":"chat.completion.chunk","created":1765800000,"choices":[{"index":0,"delta":{"role":"assistant",)";
        int call = 0;
        // The size is checked only between rounds, so the stream ends on a whole round, a little
        // over 10 MiB.
        while (r.bytes.size() < 10 * 1024 * 1024) {
            for (int i = 0; i < 40; ++i, ++r.deltas) {
                r.bytes += head + R"("content":")" + words[i % 8] + R"("},"finish_reason":null,"native_finish_reason":null,"logprobs":null}]})" + "\n\n";
            }
            // Id and name travel only in the chunk that opens a call; the fragments after it carry
            // just the index that ties them to it.
            r.bytes += head + R"("content":null,"tool_calls":[{"index":)" + std::to_string(call)
                       + R"(,"id":"toolu_01)" + std::to_string(call)
                       + R"(","type":"function","function":{"name":"edit_file","arguments":""}}]},"finish_reason":null}]})" + "\n\n";
            ++r.deltas;
            for (int i = 0; i < 10; ++i, ++r.deltas) {
                r.bytes += head + R"("content":null,"tool_calls":[{"index":)" + std::to_string(call)
                           + R"(,"function":{"arguments":"{\"path\": \"src/a)" + std::to_string(i)
                           + R"(\""}}]},"finish_reason":null}]})" + "\n\n";
            }
            ++call;
            r.bytes += ": OPENROUTER PROCESSING\n\n";
        }
        r.bytes += R"(data: {"choices":[{"index":0,"delta":{"content":""},"finish_reason":"stop"}],"usage":{"prompt_tokens":1000,"completion_tokens":5000,"cost":0.01}})" "\n\ndata: [DONE]\n\n";
        return r;
    }();
    return recorded;
}

void ParseAndAccumulate(benchmark::State& state)
{
    // Fetched before the timed loop, so building the stream on the first call is not measured.
    const Recording& r = recording();
    const qsizetype piece = state.range(0);
    std::size_t events = 0;
    for (auto _ : state) {
        SseParser parser;
        ChatChunkDecoder decoder;
        std::vector<ChatEvent> out;
        out.reserve(64);
        const auto sink = [&decoder, &out](std::string_view payload) {
            return decoder.handle(payload, out);
        };
        // Pieces are cut by byte count alone, so an event or a multi-byte character can be split
        // between two feeds, and one parser has to see them all. The min shortens the last piece,
        // which would otherwise run past the end.
        for (qsizetype at = 0; at < r.bytes.size(); at += piece) {
            parser.feed(QByteArrayView(r.bytes).sliced(at, std::min(piece, r.bytes.size() - at)), sink);
            events += out.size();
            out.clear();
        }
        // The parser finishes first: it is given the sink and can still pass a payload to the
        // decoder.
        parser.finish(sink);
        decoder.finish(out);
        events += out.size();
        benchmark::DoNotOptimize(events);
    }
    // Each iteration handles the whole recording, so the library multiplies this amount by the
    // iteration count before dividing by time.
    state.counters["deltas/s"] =
        benchmark::Counter(double(r.deltas), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] = benchmark::Counter(double(r.bytes.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["deltas"] = double(r.deltas);
}
BENCHMARK(ParseAndAccumulate)->Arg(1460)->Arg(16384)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
