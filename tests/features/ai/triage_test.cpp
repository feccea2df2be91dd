/*
 * Checks the three free functions around triage: when an empty balance switches to free mode, what
 * request asks a model to grade a prompt, and which model tier its answer selects. They are plain
 * calls on values, with no network or event loop. The answer is free text from a model, so the
 * last test is mostly about input that can't be used.
 */
#include "features/ai/triage.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Ai {
namespace {

TEST(ShouldUseFreeMode, OnlyAnEmptyOpenRouterBalanceOfAKnownSource)
{
    struct Case
    {
        const char* label;
        std::optional<AiBalance> balance;
        bool free;
    };
    // The two zero balances from the account source differ just in currency: BRL gives false and
    // USD gives true. A missing amount is not taken as zero, and one cent is enough to stay out of
    // free mode.
    const Case cases[] = {
        {"no balance", std::nullopt, false},
        {"cloud balance at zero", AiBalance{BalanceSource::account, 0.0, 0, "BRL"}, false},
        {"unknown source", AiBalance{BalanceSource::unknown, -5.0, 0, "USD"}, false},
        {"known source without amount", AiBalance{BalanceSource::keyLimit, std::nullopt, 0, "USD"}, false},
        {"some money left", AiBalance{BalanceSource::account, 0.01, 0, "USD"}, false},
        {"exactly zero", AiBalance{BalanceSource::account, 0.0, 0, "USD"}, true},
        {"negative key limit", AiBalance{BalanceSource::keyLimit, -0.2, 0, "USD"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shouldUseFreeMode(c.balance), c.free) << c.label;
}

TEST(TriageRequest, AsksTheTriageModelForOneJsonObject)
{
    ModelConfig catalogue;
    catalogue.tiers = {ModelInfo{"a/cheap"}, ModelInfo{"b/mid"}, ModelInfo{"c/strong"}};
    // With no triage model set, the first tier is asked.
    const ChatRequest first = triageRequest(catalogue, "crie uma página", false);
    EXPECT_EQ(first.model, "a/cheap");
    ASSERT_EQ(first.messages.size(), 2);
    EXPECT_EQ(first.messages[0].role, ChatRole::system);
    const QStringList lines = first.messages[0].content.split('\n');
    // The count is asserted first because the lines are then read by index.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[1], R"({"nivel":"simples"} ou {"nivel":"medio"} ou {"nivel":"complexo"})");
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_EQ(first.messages[1].content, "crie uma página");
    EXPECT_EQ(first.maxTokens, 20);
    EXPECT_EQ(first.temperature, 0.0);
    EXPECT_TRUE(first.jsonMode);
    EXPECT_TRUE(first.cachePrompt);
    EXPECT_TRUE(first.tools.isEmpty());

    // A triage model, once set, wins over the first tier. The true flag puts a line before the
    // prompt to mark a conversation already under way.
    catalogue.triage = ModelInfo{"t/tri"};
    const ChatRequest next = triageRequest(catalogue, "e agora?", true);
    EXPECT_EQ(next.model, "t/tri");
    EXPECT_EQ(next.messages[1].content, "(continuação de uma conversa)\ne agora?");
}

TEST(TierFromTriage, ReadsTheLevelAndFallsBackToMedio)
{
    // Text around the object is tolerated, but the level must match exactly: "Simples" with a
    // capital falls back. Two objects in one answer also fall back, as does "} {", where the
    // closing brace comes before the opening one.
    const std::pair<const char*, ModelTier> cases[] = {
        {R"({"nivel":"simples"})", ModelTier::barato},
        {R"(Claro! {"nivel": "complexo"} espero ter ajudado)", ModelTier::forte},
        {R"({"nivel":"médio"})", ModelTier::medio},
        {R"({"nivel":"Simples"})", ModelTier::medio},
        {R"({"nivel":"simples"} {"nivel":"complexo"})", ModelTier::medio},
        {R"({"nivel":3})", ModelTier::medio},
        {R"({"outro":"simples"})", ModelTier::medio},
        {"} {", ModelTier::medio},
        {"", ModelTier::medio},
        {"simples", ModelTier::medio},
    };
    for (const auto& [answer, tier] : cases)
        EXPECT_EQ(tierFromTriage(QString::fromUtf8(answer)), tier) << answer;
}

} // namespace
} // namespace Tavrin::Ai
