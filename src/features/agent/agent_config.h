#pragma once

// The agent's fixed limits, read once from "assets/config/agent.json", and its system prompt,
// read once from "assets/prompts/agent_system.md".

#include <QByteArray>
#include <QString>

#include <chrono>
#include <stdexcept>

namespace Tavrin::Agent {

class AgentConfigException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct AgentToolSettings
{
    qint64 maxToolOutputTokens = 2000;
    std::chrono::seconds commandTimeout{120};
    int maxListEntries = 300;
    int maxSearchResults = 60;
};

struct AgentConfig
{
    static constexpr auto assetPath = "assets/config/agent.json";

    AgentToolSettings toolSettings;
    qint64 maxSteps = 30;
    qint64 maxTokensPerReply = 8192;
    qint64 oldToolOutputChars = 300;
    // Keep-alive comments hold the connection open but not the turn: this long without any
    // content ends it, and no turn lasts longer than the second limit.
    std::chrono::milliseconds turnSilenceLimit{180'000};
    std::chrono::milliseconds turnTimeLimit{600'000};

    // Every key is optional; null takes the default. Throws AgentConfigException when the text
    // is not a JSON object or a key holds something other than a number or null.
    static AgentConfig parse(const QByteArray& json);
};

// Process-wide, loaded on first use; a failed load stays failed.
const AgentConfig& agentConfig();
const QString& systemPrompt();

} // namespace Tavrin::Agent
