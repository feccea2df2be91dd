/*
 * Feeds server-sent event text to SseParser and checks which payloads come out, when the stream
 * stops and when it fails. The tests go through parse(), which cuts a stream at given offsets,
 * feeds the pieces in order and then calls finish(). Tables of small streams fix the format and
 * the size limit, while other tests repeat a stream with different cuts, since a piece may end
 * inside a line end or a multi-byte character.
 */
#include "core/http_text.h"
#include "features/ai/ai_exception.h"
#include "features/ai/openrouter/sse_parser.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tavrin::Ai {
namespace {

struct Parsed
{
    std::vector<std::string> payloads;
    bool stopped = false;
};

// Feeds the stream in pieces cut at the given offsets, then ends it.
Parsed parse(const QByteArray& stream, std::vector<qsizetype> cuts = {},
             qsizetype maxEventBytes = SseParser::defaultMaxEventBytes)
{
    Parsed run;
    SseParser parser(maxEventBytes);
    // The payload is stored before the check, so "[DONE]" itself shows up in payloads. Returning
    // false asks the parser to stop.
    const auto sink = [&run](std::string_view payload) {
        run.payloads.emplace_back(payload);
        return payload != "[DONE]";
    };
    qsizetype from = 0;
    // The stream's end is the last cut. Cuts must ascend, because each piece is cut - from bytes
    // long; equal cuts give an empty piece.
    cuts.push_back(stream.size());
    for (qsizetype cut : cuts) {
        // A stop during feed() skips finish(), so nothing still pending is flushed afterwards.
        if (!parser.feed(QByteArrayView(stream).sliced(from, cut - from), sink)) {
            run.stopped = true;
            return run;
        }
        from = cut;
    }
    run.stopped = !parser.finish(sink);
    return run;
}

TEST(SseParser, SplitsEventsAsTheFormatSays)
{
    struct Case
    {
        const char* label;
        QByteArray stream;
        std::vector<std::string> payloads;
    };
    // An event with an empty value still arrives as "", while blank lines alone deliver nothing.
    // Data with no closing blank line is delivered by finish().
    const Case cases[] = {
        {"one event", "data: {\"a\":1}\n\n", {"{\"a\":1}"}},
        {"no blank after colon", "data:[DONE]\n\n", {"[DONE]"}},
        {"only one blank removed", "data:  x\n\n", {" x"}},
        {"two data lines joined", "data: a\ndata: b\n\n", {"a\nb"}},
        {"comment between events", "data: a\n\n: OPENROUTER PROCESSING\n\ndata: b\n\n", {"a", "b"}},
        {"other fields ignored", "event: x\nid: 3\nretry: 10\ndata: a\n\n", {"a"}},
        {"CRLF lines", "data: a\r\n\r\ndata: b\r\n\r\n", {"a", "b"}},
        {"CR lines", "data: a\r\rdata: b\r\r", {"a", "b"}},
        {"blank lines without data", "\n\n\ndata: a\n\n\n", {"a"}},
        {"pending data at end of input", "data: a\ndata: b", {"a\nb"}},
        {"empty data value", "data:\n\n", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.stream).payloads, c.payloads) << c.label;
}

TEST(SseParser, GivesTheSameResultWhereverTheInputIsCut)
{
    // It mixes all three line ends with characters of two to four bytes, so some cuts land inside
    // a character. The event after "[DONE]" must not appear.
    const QByteArray stream = ": keep-alive\r\n\r\ndata: {\"t\":\"ação ✓ 😀\"}\r\n\r\n"
                              "data: x\rdata: y\r\rdata: [DONE]\n\ndata: after\n\n";
    const Parsed whole = parse(stream);
    ASSERT_EQ(whole.payloads,
              (std::vector<std::string>{"{\"t\":\"ação ✓ 😀\"}", "x\ny", "[DONE]"}));
    EXPECT_TRUE(whole.stopped);
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        EXPECT_EQ(parse(stream, {cut}).payloads, whole.payloads) << "cut at " << cut;
    std::vector<qsizetype> everyByte;
    for (qsizetype i = 1; i < stream.size(); ++i)
        everyByte.push_back(i);
    EXPECT_EQ(parse(stream, everyByte).payloads, whole.payloads);
}

// "data: a\r" is 8 bytes, so the first cut falls between CR and LF. The second 8 adds an empty
// piece, which must not make the parser forget the CR.
TEST(SseParser, CarriageReturnThenLineFeedInTheNextPieceIsOneLineEnd)
{
    // Read as two line ends, the blank line would flush "a" and "b" as separate events.
    EXPECT_EQ(parse("data: a\r\ndata: b\r\n\r\n", {8, 8}).payloads,
              (std::vector<std::string>{"a\nb"}));
}

TEST(SseParser, MalformedUtf8FailsTheStream)
{
    EXPECT_THROW(parse("data: \xC3\x28\n\n"), InvalidResponseException);
    EXPECT_THROW(parse(": comment \xFF\n\n"), InvalidResponseException);
    // The three-byte character lacks its last byte when the input ends, so the failure can come as
    // late as finish().
    EXPECT_THROW(parse("data: ok\xE2\x80"), InvalidResponseException);
    // Here the cut at 9 splits the character after its first byte, and a line feed comes where its
    // third byte belongs.
    EXPECT_THROW(parse("data: ok\xE2\x80\n\n", {9}), InvalidResponseException);
}

TEST(SseParser, AnEventPastItsLimitFailsTheStream)
{
    constexpr qsizetype limit = 32;
    struct Case
    {
        const char* label;
        QByteArray stream;
        bool fits;
    };
    // Five lines of 14 bytes each fit in 32, but their joined payload is 5 * 8 + 4 = 44. The
    // fitting line is exactly 6 + 26 = 32 bytes, and the fifty events show that the count starts
    // again with each event.
    const Case cases[] = {
        {"line that never ends", "data: " + QByteArray(40, 'a'), false},
        {"comment that never ends", ": " + QByteArray(40, 'x'), false},
        {"many data lines in one event", QByteArray("data: aaaaaaaa\n").repeated(5) + "\n", false},
        {"a line just within the limit", "data: " + QByteArray(limit - 6, 'a') + "\n\n", true},
        {"many events, each within the limit",
         QByteArray("data: " + QByteArray(20, 'a') + "\n\n").repeated(50), true},
    };
    for (const Case& c : cases) {
        std::vector<qsizetype> everyFiveBytes;
        for (qsizetype i = 5; i < c.stream.size(); i += 5)
            everyFiveBytes.push_back(i);
        for (const auto& cuts : {std::vector<qsizetype>{}, everyFiveBytes}) {
            if (c.fits) {
                EXPECT_NO_THROW(parse(c.stream, cuts, limit)) << c.label;
                continue;
            }
            try {
                parse(c.stream, cuts, limit);
                ADD_FAILURE() << c.label << ": no failure";
            } catch (const AiHttpException& error) {
                EXPECT_TRUE(error.message().contains("grande demais")) << c.label;
            }
        }
    }
}

} // namespace
} // namespace Tavrin::Ai
