/*
 * Builds the model catalogue from JSON text and keeps one loaded copy for the process. parse()
 * works from required parts to optional ones: all three tiers must be present, while the triage
 * model, free list and thresholds keep their defaults when absent. The helpers report a problem by
 * throwing through fail(), so a config is returned only after its checks have passed.
 */
#include "features/ai/model_config.h"

#include "core/assets.h"
#include "core/load_once.h"

namespace Tavrin::Ai {

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw ModelConfigException("models.json inválido: " + what);
}

ModelInfo modelFromJson(const Json& json, const std::string& where)
{
    if (!json.is_object())
        fail(where + " deve ser um objeto");
    const auto id = json.find("id");
    if (id == json.end() || !id->is_string())
        fail(where + " precisa de \"id\" em texto");
    // Prices are optional and are checked but not kept; a wrong type still rejects the catalogue.
    for (const char* price : {"input", "output"}) {
        numberMember(json, price, [&where](const char* name) {
            fail(where + ": \"" + name + "\" deve ser um número");
        });
    }
    return ModelInfo{QString::fromStdString(id->get_ref<const std::string&>())};
}

// A missing key or null takes the default; any other non-number is a broken catalogue.
const Json* optionalNumber(const Json& root, const char* key)
{
    return numberMember(root, key, [](const char* name) {
        fail(std::string("\"") + name + "\" deve ser um número");
    });
}

} // namespace

ModelConfig ModelConfig::parse(const QByteArray& text)
{
    // With exceptions turned off, bad text gives a discarded value, which becomes a
    // ModelConfigException here instead of the JSON library's own parse error.
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded())
        fail("não é JSON");
    if (!root.is_object())
        fail("deve ser um objeto");

    ModelConfig config;
    const auto tiers = root.find("tiers");
    if (tiers == root.end() || !tiers->is_object())
        fail("\"tiers\" deve ser um objeto");
    for (ModelTier tier : {ModelTier::barato, ModelTier::medio, ModelTier::forte}) {
        const std::string name = toString(tier).toStdString();
        const auto model = tiers->find(name);
        if (model == tiers->end())
            fail("falta o nível \"" + name + "\"");
        // The enum value is the index, matching operator[]; the label makes an error name its
        // place, such as tiers.medio.
        config.tiers[std::size_t(tier)] = modelFromJson(*model, "tiers." + name);
    }

    // Any value but an object leaves triage empty, and triageModel() then falls back to barato.
    if (const auto triage = root.find("triagem"); triage != root.end() && triage->is_object())
        config.triage = modelFromJson(*triage, "triagem");

    if (const auto free = root.find("free"); free != root.end() && !free->is_null()) {
        if (!free->is_array())
            fail("\"free\" deve ser uma lista");
        for (std::size_t i = 0; i < free->size(); ++i)
            config.free.append(modelFromJson((*free)[i], "free[" + std::to_string(i) + "]"));
    }

    if (const Json* low = optionalNumber(root, "lowBalanceUsd"))
        config.lowBalanceUsd = low->get<double>();
    // A fractional count is cut, so 3.7 becomes 3.
    if (const Json* escalate = optionalNumber(root, "escalateAfterToolErrors"))
        config.escalateAfterToolErrors = truncatedInteger(*escalate);
    return config;
}

const ModelConfig& modelConfig()
{
    static const LoadOnce<ModelConfig> loaded(
        [] { return ModelConfig::parse(readAsset(QString::fromLatin1(ModelConfig::assetPath))); });
    return loaded.get();
}

} // namespace Tavrin::Ai
