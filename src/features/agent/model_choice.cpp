/*
 * Decides which model the next turn asks by handing a small ModelChoice value from step to step.
 * firstChoice starts it, needsTriage tells whether a triage result should still adjust it, and
 * modelOf turns it into a model id. After a turn, afterFailedTurn or afterToolTurn returns a
 * changed copy, which the caller must keep because nothing is stored here. Free mode is entered
 * only with a free model count above zero, so that count has to match the list given to modelOf.
 */
#include "features/agent/model_choice.h"

#include "features/ai/triage.h"

namespace Tavrin::Agent {

using namespace Ai;

namespace {

// Status 0 counts as retryable because rethrowAsAiFailure gives it to failures that carry no HTTP
// status.
bool isRetryable(const AiException& failure)
{
    if (dynamic_cast<const AiNetworkException*>(&failure)
        || dynamic_cast<const AiRateLimitException*>(&failure))
        return true;
    if (const auto* http = dynamic_cast<const AiHttpException*>(&failure)) {
        const int status = http->statusCode();
        return status == 0 || status == 408 || status >= 500;
    }
    return false;
}

} // namespace

QList<ModelInfo> freeModels(const ModelConfig& catalogue, bool cloudAccount)
{
    return cloudAccount ? QList<ModelInfo>() : catalogue.free;
}

qsizetype freeSlot(qint64 position, qsizetype count)
{
    // The remainder takes the sign of position, so -1 with 3 models gives -1 and is lifted to slot
    // 2.
    const qint64 rest = position % count;
    return qsizetype(rest < 0 ? rest + count : rest);
}

ModelChoice firstChoice(std::optional<ModelTier> forceTier, const std::optional<AiBalance>& balance,
                        qsizetype freeModels, qint64 freeIndex)
{
    ModelChoice choice;
    choice.tier = forceTier.value_or(ModelTier::medio);
    choice.freeMode = shouldUseFreeMode(balance) && freeModels > 0;
    choice.freePosition = freeIndex + (forceTier ? 1 : 0);
    return choice;
}

bool needsTriage(std::optional<ModelTier> forceTier, const ModelChoice& choice)
{
    return !forceTier && !choice.freeMode;
}

ModelChoice afterTriage(ModelChoice choice, const QString& answer)
{
    choice.tier = tierFromTriage(answer);
    return choice;
}

std::optional<ModelChoice> afterFailedTriage(ModelChoice choice, const AiException& failure,
                                             qsizetype freeModels)
{
    if (dynamic_cast<const AiNoCreditsException*>(&failure)) {
        if (freeModels == 0)
            return std::nullopt;
        choice.freeMode = true;
        return choice;
    }
    if (dynamic_cast<const AiAuthException*>(&failure))
        return std::nullopt;
    choice.tier = ModelTier::medio;
    return choice;
}

QString modelOf(const ModelChoice& choice, const ModelConfig& catalogue,
                const QList<ModelInfo>& free)
{
    // In free mode the list must not be empty, since freeSlot divides by its size.
    return choice.freeMode ? free[freeSlot(choice.freePosition, free.size())].id
                           : catalogue[choice.tier].id;
}

AfterFailure afterFailedTurn(ModelChoice choice, const AiException& failure, qsizetype freeModels)
{
    if (dynamic_cast<const AiAuthException*>(&failure))
        return {Recovery::end, choice};
    if (choice.freeMode) {
        // The current failure is not counted yet, hence the + 1: with 3 models, the failures at
        // counts 0 and 1 move on and the one at 2 gives up.
        if (choice.freeFailures + 1 >= freeModels)
            return {Recovery::freeUnavailable, choice};
        ++choice.freeFailures;
        ++choice.freePosition;
        return {Recovery::again, choice};
    }
    if (dynamic_cast<const AiNoCreditsException*>(&failure)) {
        if (freeModels == 0)
            return {Recovery::end, choice};
        choice.freeMode = true;
        return {Recovery::again, choice};
    }
    if (!isRetryable(failure) || choice.retried)
        return {Recovery::end, choice};
    choice.retried = true;
    return {Recovery::againAfterPause, choice};
}

ModelChoice afterToolTurn(ModelChoice choice, bool allToolsFailed, qint64 escalateAfter)
{
    // One turn with a working tool resets the run. With escalateAfter 2, two failed turns raise
    // the tier and restart the count, so the next rise needs two more.
    choice.allFailedTurns = allToolsFailed ? choice.allFailedTurns + 1 : 0;
    if (choice.allFailedTurns >= escalateAfter && !choice.freeMode
        && choice.tier != ModelTier::forte) {
        choice.tier = up(choice.tier);
        choice.allFailedTurns = 0;
    }
    choice.freeFailures = 0;
    choice.retried = false;
    return choice;
}

ModelTier retryTier(std::optional<ModelTier> lastTier)
{
    return up(lastTier.value_or(ModelTier::barato));
}

} // namespace Tavrin::Agent
