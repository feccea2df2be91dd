#include "features/agent/agent_config.h"

#include "core/assets.h"
#include "core/http_text.h"
#include "core/load_once.h"
#include "features/ai/chat_types.h"

namespace Tavrin::Agent {

namespace {

using Ai::Json;

void readNumber(const Json& root, const char* key, qint64& target)
{
    const Json* number = Ai::numberMember(root, key, [](const char* name) {
        throw AgentConfigException(std::string("agent.json inválido: \"") + name
                                   + "\" deve ser um número");
    });
    if (number)
        target = Ai::truncatedInteger(*number);
}

} // namespace

AgentConfig AgentConfig::parse(const QByteArray& text)
{
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        throw AgentConfigException("agent.json inválido: deve ser um objeto JSON");
    AgentConfig config;
    qint64 timeoutSeconds = config.toolSettings.commandTimeout.count();
    readNumber(root, "maxToolOutputTokens", config.toolSettings.maxToolOutputTokens);
    readNumber(root, "commandTimeoutSeconds", timeoutSeconds);
    readNumber(root, "maxSteps", config.maxSteps);
    readNumber(root, "maxTokensPerReply", config.maxTokensPerReply);
    readNumber(root, "oldToolOutputChars", config.oldToolOutputChars);
    qint64 silenceSeconds = 180;
    qint64 turnSeconds = 600;
    readNumber(root, "turnSilenceSeconds", silenceSeconds);
    readNumber(root, "turnTimeLimitSeconds", turnSeconds);
    config.toolSettings.commandTimeout = std::chrono::seconds(timeoutSeconds);
    config.turnSilenceLimit = std::chrono::seconds(silenceSeconds);
    config.turnTimeLimit = std::chrono::seconds(turnSeconds);
    return config;
}

const AgentConfig& agentConfig()
{
    static const LoadOnce<AgentConfig> loaded(
        [] { return AgentConfig::parse(readAsset(QString::fromLatin1(AgentConfig::assetPath))); });
    return loaded.get();
}

const QString& systemPrompt()
{
    static const LoadOnce<QString> loaded([] {
        const QByteArray bytes = readAsset(QStringLiteral("assets/prompts/agent_system.md"));
        if (!isValidUtf8(bytes))
            throw AssetException("assets/prompts/agent_system.md não é UTF-8 válido");
        return QString::fromUtf8(bytes);
    });
    return loaded.get();
}

} // namespace Tavrin::Agent
