/*
 * Chooses free or paid mode from the balance, builds a small classification request and maps its
 * answer to a model tier. Doubt falls on the middle ground: an unknown balance does not switch to
 * free mode, and an unclear answer gives medio.
 */
#include "features/ai/triage.h"

#include <cmath>

namespace Tavrin::Ai {

bool shouldUseFreeMode(const std::optional<AiBalance>& balance)
{
    if (!balance || balance->currency == QLatin1String("BRL")
        || balance->source == BalanceSource::unknown)
        return false;
    // A missing remainder counts as 1, so it does not trigger free mode; 0 or -0.2 does.
    const double remaining = balance->remaining.value_or(1);
    return !std::isnan(remaining) && remaining <= 0;
}

ChatRequest triageRequest(const ModelConfig& catalogue, const QString& prompt, bool continuation)
{
    ChatRequest request;
    request.model = catalogue.triageModel().id;
    request.messages = {
        ChatMessage::system(QStringLiteral(
            "Classifique o pedido de programação. Responda SÓ com JSON, sem texto fora dele:\n"
            "{\"nivel\":\"simples\"} ou {\"nivel\":\"medio\"} ou {\"nivel\":\"complexo\"}\n"
            "\n"
            "simples: pergunta, explicação, busca no código, mudança pequena em um arquivo, "
            "página simples.\n"
            "medio: tela nova, bug comum, mudar alguns arquivos.\n"
            "complexo: arquitetura, bug difícil ou sem causa clara, muitos arquivos, "
            "refatoração grande.")),
        ChatMessage::user(continuation ? QStringLiteral("(continuação de uma conversa)\n") + prompt
                                       : prompt),
    };
    // Enough for the one short object asked for; a longer answer is cut, may lose its closing
    // brace and then reads as medio.
    request.maxTokens = 20;
    request.temperature = 0.0;
    request.jsonMode = true;
    request.cachePrompt = true;
    return request;
}

ModelTier tierFromTriage(const QString& answer)
{
    const QString text = answer.trimmed();
    // Takes the span from the first to the last brace, so text around the JSON does no harm: in
    // Ok: {"nivel":"simples"}. it keeps the 19 characters from 4 to 22.
    const qsizetype open = text.indexOf('{');
    const qsizetype close = text.lastIndexOf('}');
    if (open < 0 || close <= open)
        return ModelTier::medio;
    const std::string json = text.mid(open, close - open + 1).toStdString();
    const Json value = Json::parse(json, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return ModelTier::medio;
    const auto level = value.find("nivel");
    if (level == value.end() || !level->is_string())
        return ModelTier::medio;
    // The match is exact and case-sensitive; "medio" and unknown names share the last return.
    const std::string& name = level->get_ref<const std::string&>();
    if (name == "simples")
        return ModelTier::barato;
    if (name == "complexo")
        return ModelTier::forte;
    return ModelTier::medio;
}

} // namespace Tavrin::Ai
