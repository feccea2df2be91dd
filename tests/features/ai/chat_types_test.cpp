/*
 * Checks the plain data types of the chat: messages and tools to and from JSON, the adding up of
 * usage, the order of model tiers, and the reading of the model catalogue. The JSON tests compare
 * the written text exactly, so key order matters as well as content, and saved messages are read
 * more leniently than they are written. Broken messages and broken catalogues must throw their own
 * exception types instead of giving a half-filled value.
 */
#include "features/ai/chat_types.h"
#include "features/ai/model_config.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Ai {
namespace {

std::string dump(const OrderedJson& json)
{
    return json.dump();
}

TEST(ChatMessageJson, KeepsTheDocumentedKeysAndOrder)
{
    // The empty content is still written as an empty string and not left out. The arguments are a
    // string that itself holds JSON, hence the escaped quotes in the expected text.
    const ChatMessage assistant = ChatMessage::assistant(
        {}, {ToolCall{"c1", "read_file", R"({"path":"a"})"}, ToolCall{"c2", "list_files", "{}"}});
    EXPECT_EQ(dump(toJson(assistant)),
              R"({"role":"assistant","content":"","tool_calls":[)"
              R"({"id":"c1","type":"function","function":{"name":"read_file","arguments":"{\"path\":\"a\"}"}},)"
              R"({"id":"c2","type":"function","function":{"name":"list_files","arguments":"{}"}}]})");
    EXPECT_EQ(dump(toJson(ChatMessage::toolResult("c1", "ok"))),
              R"({"role":"tool","content":"ok","tool_call_id":"c1"})");
    EXPECT_EQ(dump(toJson(ChatMessage::user("olá"))), R"({"role":"user","content":"olá"})");

    // Ordered JSON keeps keys as they were inserted, which is what makes comparing the text
    // possible.
    OrderedJson schema = OrderedJson::object();
    schema["type"] = "object";
    EXPECT_EQ(dump(toJson(ToolSpec{"list_files", "Lista.", schema})),
              R"({"type":"function","function":{"name":"list_files","description":"Lista.","parameters":{"type":"object"}}})");
}

TEST(ChatMessageJson, ReadsSavedMessagesAndRoundTrips)
{
    // A null content is read as empty text, and writing the message again gives "" where null
    // stood.
    const ChatMessage nullContent =
        chatMessageFromJson(Json::parse(R"({"role":"assistant","content":null})"));
    EXPECT_EQ(nullContent.content, QString());
    EXPECT_EQ(dump(toJson(nullContent)), R"({"role":"assistant","content":""})");

    // Content and the call's type are both missing here and that is accepted; a null tool_call_id
    // means the same as none.
    const ChatMessage withCalls = chatMessageFromJson(Json::parse(
        R"({"role":"assistant","tool_calls":[{"id":"x","function":{"name":"n","arguments":"{}"}}],"tool_call_id":null})"));
    ASSERT_EQ(withCalls.toolCalls.size(), 1);
    EXPECT_EQ(withCalls.toolCalls[0], (ToolCall{"x", "n", "{}"}));
    EXPECT_FALSE(withCalls.toolCallId.has_value());

    // Accents, quotes and a line break are the characters that escaping could damage on the way
    // out and back.
    const ChatMessage tool =
        ChatMessage::toolResult("id-1", QStringLiteral("ação \"feita\"\n"));
    EXPECT_EQ(chatMessageFromJson(Json::parse(dump(toJson(tool)))), tool);
}

TEST(ChatMessageJson, RefusesBrokenMessages)
{
    // All of these are valid JSON, so parse succeeds and it is the message reader that has to
    // refuse them, for a wrong type, an unknown role or a missing id or arguments.
    const char* broken[] = {
        R"([])",
        R"({"content":"x"})",
        R"({"role":"robot","content":"x"})",
        R"({"role":5})",
        R"({"role":"user","content":7})",
        R"({"role":"assistant","tool_calls":{}})",
        R"({"role":"assistant","tool_calls":[{"function":{"name":"n","arguments":"{}"}}]})",
        R"({"role":"assistant","tool_calls":[{"id":"x","function":{"name":"n"}}]})",
        R"({"role":"assistant","tool_calls":[{"id":"x","function":"f"}]})",
        R"({"role":"tool","content":"","tool_call_id":3})",
    };
    for (const char* text : broken)
        EXPECT_THROW(chatMessageFromJson(Json::parse(text)), FormatException) << text;
}

TEST(Usage, SumKeepsTheCurrencyOfTheLastCharge)
{
    // Costs nothing, so adding it on either side must not change the currency from BRL, the one in
    // which something was charged.
    const Usage usd{1, 2, 0, 0.0, "USD"};
    const Usage brl{10, 20, 5, 0.3, "BRL"};
    EXPECT_EQ((brl + usd).currency, "BRL");
    EXPECT_EQ((usd + brl).currency, "BRL");
    // The sum starts from an empty usage in USD, as a running total would, and 0.3 twice gives
    // 0.6.
    const Usage sum = Usage{} + brl + brl;
    EXPECT_EQ(sum.promptTokens, 20);
    EXPECT_EQ(sum.completionTokens, 40);
    EXPECT_EQ(sum.cachedTokens, 10);
    EXPECT_DOUBLE_EQ(sum.cost, 0.6);
    EXPECT_EQ(Usage{}.currency, "USD");
}

TEST(ModelTier, UpStopsAtForte)
{
    EXPECT_EQ(up(ModelTier::barato), ModelTier::medio);
    EXPECT_EQ(up(ModelTier::medio), ModelTier::forte);
    // The strongest tier gives itself back, so a caller can go on escalating without checking for
    // the end.
    EXPECT_EQ(up(ModelTier::forte), ModelTier::forte);
}

// A fragment without its outer braces, so the tests can add further keys before closing the
// object.
const char* tiers = R"("tiers":{"barato":{"id":"a/cheap"},"medio":{"id":"b/mid"},"forte":{"id":"c/strong"}})";

TEST(ModelConfig, AppliesTheDocumentedDefaults)
{
    const ModelConfig config = ModelConfig::parse(QByteArray("{") + tiers + "}");
    EXPECT_EQ(config[ModelTier::medio].id, "b/mid");
    // With no triagem entry the cheapest tier does the triage.
    EXPECT_EQ(config.triageModel().id, "a/cheap");
    EXPECT_TRUE(config.free.isEmpty());
    EXPECT_DOUBLE_EQ(config.lowBalanceUsd, 0.5);
    EXPECT_EQ(config.escalateAfterToolErrors, 3);

    const ModelConfig full = ModelConfig::parse(
        QByteArray("{") + tiers
        + R"(,"triagem":{"id":"t/tri","input":0.1},"free":[{"id":"f/1:free"},{"id":"f/2:free","output":0}],)"
          R"("lowBalanceUsd":1.25,"escalateAfterToolErrors":2.9,"other":true})");
    EXPECT_EQ(full.triageModel().id, "t/tri");
    ASSERT_EQ(full.free.size(), 2);
    EXPECT_EQ(full.free[1].id, "f/2:free");
    EXPECT_DOUBLE_EQ(full.lowBalanceUsd, 1.25);
    // The fraction is cut off, not rounded: 2.9 becomes 2. The unknown key "other" is ignored.
    EXPECT_EQ(full.escalateAfterToolErrors, 2);

    // A triagem that is not an object is passed over, whereas an object without an id makes the
    // whole catalogue invalid, as the next test shows.
    const ModelConfig ignoredTriage =
        ModelConfig::parse(QByteArray("{") + tiers + R"(,"triagem":"t/x"})");
    EXPECT_FALSE(ignoredTriage.triage.has_value());
}

TEST(ModelConfig, RefusesBrokenCatalogues)
{
    // Covers empty and unparsable text, a missing tier, ids that are missing or not strings, and
    // prices or limits given as text. A wrong number type is refused and not replaced by the
    // default.
    const QByteArray broken[] = {
        "",
        "not json",
        "[]",
        "{}",
        R"({"tiers":{"barato":{"id":"a"},"medio":{"id":"b"}}})",
        R"({"tiers":{"barato":{"id":"a"},"medio":{"id":"b"},"forte":{"name":"c"}}})",
        R"({"tiers":{"barato":{"id":"a"},"medio":{"id":"b"},"forte":{"id":3}}})",
        R"({"tiers":{"barato":{"id":"a","input":"cheap"},"medio":{"id":"b"},"forte":{"id":"c"}}})",
        QByteArray("{") + tiers + R"(,"free":[{"id":"f","output":"x"}]})",
        QByteArray("{") + tiers + R"(,"free":[{}]})",
        QByteArray("{") + tiers + R"(,"triagem":{"input":1}})",
        QByteArray("{") + tiers + R"(,"lowBalanceUsd":"0.5"})",
        "{\"tiers\":{\"barato\":{\"id\":\"\xFF\"}}}",
    };
    for (const QByteArray& text : broken)
        EXPECT_THROW(ModelConfig::parse(text), ModelConfigException) << text.constData();
}

TEST(ModelConfig, ShippedCatalogueLoadsOnce)
{
    const ModelConfig& first = modelConfig();
    // The same address twice means that the catalogue is kept after the first call and not parsed
    // again, so references to it stay usable.
    EXPECT_EQ(&first, &modelConfig());
    EXPECT_FALSE(first[ModelTier::forte].id.isEmpty());
    EXPECT_FALSE(first.free.isEmpty());
}

} // namespace
} // namespace Tavrin::Ai
