/*
 * Checks how the agent's JSON settings are parsed and that the shipped settings and system prompt
 * load once. Missing or null keys take defaults, while wrong types and malformed JSON throw.
 */
#include "features/agent/agent_config.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Tavrin::Agent {
namespace {

TEST(AgentConfig, MissingOrNullKeysTakeTheDefaults)
{
    // The second text also holds an unknown key, which must be ignored rather than refused.
    for (const char* text : {"{}", R"({"maxSteps":null,"other":"x"})"}) {
        const AgentConfig config = AgentConfig::parse(text);
        EXPECT_EQ(config.maxSteps, 30) << text;
        EXPECT_EQ(config.maxTokensPerReply, 8192);
        EXPECT_EQ(config.oldToolOutputChars, 300);
        EXPECT_EQ(config.toolSettings.maxToolOutputTokens, 2000);
        EXPECT_EQ(config.toolSettings.commandTimeout, std::chrono::seconds(120));
        EXPECT_EQ(config.toolSettings.maxListEntries, 300);
        EXPECT_EQ(config.toolSettings.maxSearchResults, 60);
    }
    // Fractions are dropped, not rounded: 12.9 gives 12 steps and 7.5 gives 7 seconds.
    const AgentConfig set = AgentConfig::parse(
        R"({"maxSteps":12.9,"maxTokensPerReply":100,"oldToolOutputChars":5,"maxToolOutputTokens":10,"commandTimeoutSeconds":7.5})");
    EXPECT_EQ(set.maxSteps, 12);
    EXPECT_EQ(set.maxTokensPerReply, 100);
    EXPECT_EQ(set.oldToolOutputChars, 5);
    EXPECT_EQ(set.toolSettings.maxToolOutputTokens, 10);
    EXPECT_EQ(set.toolSettings.commandTimeout, std::chrono::seconds(7));
}

TEST(AgentConfig, AnythingButNumbersFailsTheLoad)
{
    for (const char* text : {R"({"maxSteps":"12"})", R"({"commandTimeoutSeconds":true})", "[]", "", "nope"})
        EXPECT_THROW(AgentConfig::parse(text), AgentConfigException) << text;
}

TEST(AgentConfig, ShippedAssetsLoadOnce)
{
    // Comparing addresses instead of values proves that both calls return the same object.
    EXPECT_EQ(&agentConfig(), &agentConfig());
    EXPECT_EQ(agentConfig().maxSteps, 30);
    EXPECT_TRUE(systemPrompt().contains("Tavrin Code"));
    EXPECT_EQ(&systemPrompt(), &systemPrompt());
}

} // namespace
} // namespace Tavrin::Agent
