#pragma once

// Which model serves each turn of a prompt: the tier the triage asked for or a retry forced,
// the free models in rotation once the paid balance is gone, a stronger tier after turns whose
// tools all failed, and where a failed turn goes next. Pure functions over one small value, so
// the agent loop only carries out what they decide.

#include "features/ai/ai_exception.h"
#include "features/ai/chat_types.h"
#include "features/ai/model_config.h"

#include <QList>
#include <QString>

#include <optional>

namespace Tavrin::Agent {

struct ModelChoice
{
    Ai::ModelTier tier = Ai::ModelTier::medio;
    bool freeMode = false;
    // Into the free models, taken modulo their number; it only grows within a prompt.
    qint64 freePosition = 0;
    // Free models that failed one after another in this step.
    qsizetype freeFailures = 0;
    // This step's paid model was already tried again.
    bool retried = false;
    // Tool turns in a row in which every tool failed.
    qint64 allFailedTurns = 0;

    bool operator==(const ModelChoice&) const = default;
};

// The free models a prompt may fall back on: none for a cloud account, whose balance is the
// cloud's.
QList<Ai::ModelInfo> freeModels(const Ai::ModelConfig& catalogue, bool cloudAccount);

// Where the free model at `position` sits among `count` of them (count > 0).
qsizetype freeSlot(qint64 position, qsizetype count);

// A prompt's first choice, before any triage. freeIndex: the free model the last prompt
// answered with; a retry goes on with the one after it.
ModelChoice firstChoice(std::optional<Ai::ModelTier> forceTier,
                        const std::optional<Ai::AiBalance>& balance, qsizetype freeModels,
                        qint64 freeIndex);

// Only a prompt on paid models that no retry forced asks the triage model for its tier.
bool needsTriage(std::optional<Ai::ModelTier> forceTier, const ModelChoice& choice);

// The triage answered: its tier serves the prompt.
ModelChoice afterTriage(ModelChoice choice, const QString& answer);

// The triage failed: out of credits moves to the free models, anything else but a refused key
// runs on medio. Nothing when the prompt ends with that failure.
std::optional<ModelChoice> afterFailedTriage(ModelChoice choice, const Ai::AiException& failure,
                                             qsizetype freeModels);

// The model the next turn asks.
QString modelOf(const ModelChoice& choice, const Ai::ModelConfig& catalogue,
                const QList<Ai::ModelInfo>& free);

enum class Recovery {
    end,             // the prompt ends with this failure
    freeUnavailable, // every free model failed in a row
    again,           // the same step at once, with the next choice
    againAfterPause, // the same paid model once more, after a pause
};

struct AfterFailure
{
    Recovery recovery = Recovery::end;
    ModelChoice choice;
};

// A turn failed. A refused key always ends the prompt. On paid models, out of credits moves
// to the free models (ends without any), and a network, rate or server failure is tried once
// more per step; the rest ends the prompt. On free models, the next one is tried until each
// of them has failed in a row.
AfterFailure afterFailedTurn(ModelChoice choice, const Ai::AiException& failure,
                             qsizetype freeModels);

// A turn's tools ran. Enough turns in a row in which every tool failed move a paid prompt one
// tier up (forte is the top); the next step starts with no failures of its own.
ModelChoice afterToolTurn(ModelChoice choice, bool allToolsFailed, qint64 escalateAfter);

// The tier a retry forces: one above the tier the last prompt ended on, barato when none ran.
Ai::ModelTier retryTier(std::optional<Ai::ModelTier> lastTier);

} // namespace Tavrin::Agent
