#pragma once

// The model catalogue: which OpenRouter model serves each tier, the triage model, the free
// models and two thresholds. Read from "assets/config/models.json" once per process.

#include "features/ai/chat_types.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>

namespace Tavrin::Ai {

class ModelConfigException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct ModelInfo
{
    QString id;
    bool operator==(const ModelInfo&) const = default;
};

struct ModelConfig
{
    static constexpr auto assetPath = "assets/config/models.json";

    std::array<ModelInfo, 3> tiers; // indexed by ModelTier
    std::optional<ModelInfo> triage;
    QList<ModelInfo> free;
    double lowBalanceUsd = 0.5;
    qint64 escalateAfterToolErrors = 3;

    const ModelInfo& operator[](ModelTier tier) const { return tiers[std::size_t(tier)]; }
    const ModelInfo& triageModel() const { return triage ? *triage : (*this)[ModelTier::barato]; }

    // Throws ModelConfigException when the text breaks the documented form.
    static ModelConfig parse(const QByteArray& json);
};

// The process-wide catalogue: the first call loads and parses the asset; later calls get the
// same value, or the same failure again (ModelConfigException or AssetException).
const ModelConfig& modelConfig();

} // namespace Tavrin::Ai
