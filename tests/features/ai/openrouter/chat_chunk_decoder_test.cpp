/*
 * Feeds stream payloads to the decoder one at a time and compares the events it appends to a
 * shared list. Text comes out at once, while tool call fragments are gathered by index and come
 * out only when finish() is called, followed by the closing event. Errors inside the stream are
 * thrown from handle() and leave earlier events in the list. The last test covers the related
 * mapping from an HTTP status and body to an exception.
 */
#include "core/http_text.h"
#include "features/ai/ai_exception.h"
#include "features/ai/openrouter/chat_chunk_decoder.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Ai {
namespace {

// Plays the part of the stream's reader: it stops at the first payload for which handle() returns
// false, then calls finish(), which also runs when no [DONE] came.
std::vector<ChatEvent> decode(const std::vector<std::string>& payloads)
{
    ChatChunkDecoder decoder;
    std::vector<ChatEvent> events;
    for (const std::string& payload : payloads) {
        if (!decoder.handle(payload, events))
            break;
    }
    decoder.finish(events);
    return events;
}

// Returns a reference into the given list, so the list must outlive it. The EXPECT lines only add
// a readable message; a wrong index or kind then throws from at() or std::get and ends the test.
template<typename T>
const T& at(const std::vector<ChatEvent>& events, std::size_t index)
{
    EXPECT_LT(index, events.size());
    EXPECT_TRUE(std::holds_alternative<T>(events.at(index))) << "event " << index;
    return std::get<T>(events.at(index));
}

TEST(ChatChunkDecoder, TextThenUsageThenDone)
{
    const auto events = decode({
        R"({"choices":[{"delta":{"role":"assistant","content":"Olá"}}]})",
        R"({"choices":[{"delta":{"content":""}}]})",
        R"(not json)",
        R"({"choices":[{"delta":{"content":", mundo"}}],"usage":{"prompt_tokens":12,"completion_tokens":3.9,"cost":0.002,"prompt_tokens_details":{"cached_tokens":4}}})",
        "[DONE]",
        R"({"choices":[{"delta":{"content":"ignored"}}]})",
    });
    // Six payloads give four events: the empty content and the line that is not JSON add nothing,
    // and whatever follows [DONE] is never handed over.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(at<TextDelta>(events, 0).text, "Olá");
    EXPECT_EQ(at<TextDelta>(events, 1).text, ", mundo");
    // The fractional 3.9 is cut to 3, and the currency is USD when the payload names none.
    EXPECT_EQ(at<UsageReport>(events, 2).usage, (Usage{12, 3, 4, 0.002, "USD"}));
    at<ChatDone>(events, 3);
}

TEST(ChatChunkDecoder, JoinsToolCallFragmentsByIndex)
{
    const auto events = decode({
        R"({"choices":[{"delta":{"tool_calls":[{"index":1,"id":"b","type":"function","function":{"name":"search","arguments":"{\"q\""}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"read_","arguments":""}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"name":"file","arguments":"{\"path\":\"x\"}"}},"junk",{"index":1,"function":{"arguments":":1}"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":2.7,"function":{"name":"list_files"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"function":{"name":"no_index"}}]}}]})",
    });
    ASSERT_EQ(events.size(), 2u);
    // The calls are ordered by index, not by arrival, and the "junk" element is skipped. Names and
    // arguments are concatenated, so "read_" and "file" make read_file. Index 2.7 counts as 2, and
    // the fragment without an index lands after the others, at 3. A missing id becomes call_ plus
    // the position, and missing arguments become {}.
    const QList<ToolCall>& calls = at<ToolCallsReady>(events, 0).calls;
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[0], (ToolCall{"a", "read_file", R"({"path":"x"})"}));
    EXPECT_EQ(calls[1], (ToolCall{"b", "search", R"({"q":1})"}));
    EXPECT_EQ(calls[2], (ToolCall{"call_2", "list_files", "{}"}));
    EXPECT_EQ(calls[3], (ToolCall{"call_3", "no_index", "{}"}));
    at<ChatDone>(events, 1);
}

TEST(ChatChunkDecoder, RepeatedIdsAreJoinedNotReplaced)
{
    const auto events = decode({
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"x","function":{"name":"n"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"x","function":{"arguments":"{}"}}]}}]})",
    });
    // Ids are appended just like names and arguments, so sending "x" twice yields "xx".
    EXPECT_EQ(at<ToolCallsReady>(events, 0).calls[0].id, "xx");
}

TEST(ChatChunkDecoder, ErrorObjectInTheStreamFailsWithItsKind)
{
    struct Case
    {
        const char* payload;
        const char* kind;
        // Zero means the status is not checked, for the kinds that are not AiHttpException.
        int status;
        const char* message;
    };
    // Codes 429 and 402 have kinds of their own. A missing or non-numeric code counts as 500,
    // 503.9 is cut to 503, and a missing message is replaced by "HTTP" and the status.
    const Case cases[] = {
        {R"({"error":{"code":429,"message":"Provider returned error"}})", "AiRateLimitException", 0, "Provider returned error"},
        {R"({"error":{"code":402,"message":"sem créditos"}})", "AiNoCreditsException", 0, "sem créditos"},
        {R"({"error":{"message":"boom"}})", "AiHttpException", 500, "boom"},
        {R"({"error":{"code":"x","message":"boom"}})", "AiHttpException", 500, "boom"},
        {R"({"error":{"code":503.9}})", "AiHttpException", 503, "HTTP 503"},
    };
    for (const Case& c : cases) {
        ChatChunkDecoder decoder;
        std::vector<ChatEvent> events;
        // Puts one event in the list first, so the size check at the end can show that the error
        // neither removed nor added any.
        decoder.handle(R"({"choices":[{"delta":{"content":"a"}}]})", events);
        try {
            decoder.handle(c.payload, events);
            ADD_FAILURE() << c.payload << " did not fail";
        } catch (const AiException& error) {
            EXPECT_EQ(error.kindName(), c.kind) << c.payload;
            EXPECT_EQ(error.message(), c.message) << c.payload;
            if (c.status) {
                // A cast to a reference throws on a mismatch, so a wrong type cannot pass
                // unnoticed.
                EXPECT_EQ(dynamic_cast<const AiHttpException&>(error).statusCode(), c.status);
            }
        }
        EXPECT_EQ(events.size(), 1u) << "text before the error stays emitted";
    }
}

TEST(ChatChunkDecoder, FieldsOfTheWrongTypeFailOutsideTheProviderFamily)
{
    // Each payload has a string or a number where the decoder needs another type. A null, by
    // contrast, counts as absent, as the usage payload further down shows.
    const char* broken[] = {
        R"({"choices":["text"]})",
        R"({"usage":{"prompt_tokens":"12"}})",
        R"({"usage":{"cost":"0.1"}})",
        R"({"usage":{"currency":5}})",
    };
    for (const char* payload : broken) {
        ChatChunkDecoder decoder;
        std::vector<ChatEvent> events;
        EXPECT_THROW(decoder.handle(payload, events), InvalidResponseException) << payload;
    }
    // Shapes the format allows to be absent or different are ignored, not failures.
    const auto events = decode({R"({"choices":[]})", R"({"choices":[{"delta":"x"}]})", "[1,2]",
                                R"({"usage":{"prompt_tokens":null,"cost":null}})"});
    // Only the usage object and the end of the stream produce events; the null fields leave the
    // usage at its defaults.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(at<UsageReport>(events, 0).usage, Usage{});
}

TEST(ErrorFromResponse, ChoosesTheKindByStatusAndTheMessageFromTheBody)
{
    struct Case
    {
        int status;
        const char* body;
        const char* text;
    };
    // The status alone picks the kind, and the body supplies only the message. A numeric message
    // is turned into text, "42", while a null message, an error that is not an object, or a body
    // that is not JSON falls back to "HTTP" and the status.
    const Case cases[] = {
        {401, "", "AiAuthException: HTTP 401"},
        {402, "", "AiNoCreditsException: HTTP 402"},
        {429, R"({"error":{"code":429,"message":"devagar"}})", "AiRateLimitException: devagar"},
        {500, R"({"error":{"message":"M"}})", "AiHttpException: M"},
        {503, "<html>down</html>", "AiHttpException: HTTP 503"},
        {404, R"({"error":{"message":null}})", "AiHttpException: HTTP 404"},
        {400, R"({"error":{"message":42}})", "AiHttpException: 42"},
        {400, R"({"error":"plain"})", "AiHttpException: HTTP 400"},
    };
    for (const Case& c : cases) {
        try {
            // The function returns the exception instead of throwing it, so it has to be rethrown
            // to be examined.
            std::rethrow_exception(errorFromResponse(c.status, QString::fromUtf8(c.body)));
        } catch (const AiException& error) {
            EXPECT_EQ(error.text(), c.text) << c.status << " " << c.body;
        }
    }
    try {
        std::rethrow_exception(errorFromResponse(503, {}));
    } catch (const AiHttpException& error) {
        EXPECT_EQ(error.statusCode(), 503);
    }
}

} // namespace
} // namespace Tavrin::Ai
