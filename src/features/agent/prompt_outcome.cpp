/*
 * Translates the exception that ended a prompt into the values the chat displays.
 * rethrowAsAiFailure first brings foreign exceptions into the AiException family, promptOutcome
 * then picks status, error and retry offer by exception type, and showIn copies them into the chat
 * state.
 */
#include "features/agent/prompt_outcome.h"

#include <QRegularExpression>

namespace Tavrin::Agent {

using namespace Ai;

QString _detail(const AiException& failure)
{
    QString text = failure.message();
    // Status 0 means there was no HTTP answer, so it gets no prefix.
    if (const auto* http = dynamic_cast<const AiHttpException*>(&failure);
        http && http->statusCode() >= 1)
        text = QStringLiteral("HTTP %1: ").arg(http->statusCode()) + text;
    // Matches any two words joined by a slash: "lab/model-1:free is busy" becomes "modelo is
    // busy".
    static const QRegularExpression modelId(QStringLiteral("[\\w.-]+/[\\w.:-]+"));
    return text.replace(modelId, QStringLiteral("modelo"));
}

void rethrowAsAiFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AiException&) {
        // A bare throw keeps the concrete exception type, which the type checks in promptOutcome
        // and afterFailedTurn depend on.
        throw;
    } catch (const std::exception& error) {
        throw AiHttpException(0, QString::fromUtf8(error.what()));
    } catch (...) {
        throw AiHttpException(0, QStringLiteral("falha desconhecida"));
    }
}

PromptOutcome promptOutcome(std::exception_ptr ending)
{
    PromptOutcome outcome;
    if (!ending)
        return outcome;
    outcome.status = ChatStatus::failed;
    outcome.closeCalls = true;
    const auto fail = [&outcome](ChatError error, const AiException& failure, bool canRetry) {
        outcome.error = error;
        outcome.errorDetail = _detail(failure);
        outcome.canRetry = canRetry;
    };
    // The first matching handler wins, so the specific provider failures must stay above
    // AiException, and that above std::exception.
    try {
        std::rethrow_exception(ending);
    } catch (const Cancelled&) {
        outcome.status = ChatStatus::stopped;
    } catch (const Superseded&) {
        outcome.superseded = true;
    } catch (const TooManySteps&) {
        outcome.error = ChatError::tooManySteps;
        outcome.closeCalls = false;
    } catch (const FreeUnavailable& free) {
        // A nested try is needed because the handlers beside this one do not catch what is thrown
        // inside it. Missing credits stay noCredits without a retry, while other provider failures
        // become freeUnavailable.
        try {
            std::rethrow_exception(free.failure);
        } catch (const AiNoCreditsException& failure) {
            fail(ChatError::noCredits, failure, false);
        } catch (const AiException& failure) {
            fail(ChatError::freeUnavailable, failure, true);
        }
    } catch (const AiNoCreditsException& failure) {
        fail(ChatError::noCredits, failure, false);
    } catch (const AiAuthException& failure) {
        fail(ChatError::auth, failure, false);
    } catch (const AiRateLimitException& failure) {
        fail(ChatError::rateLimit, failure, true);
    } catch (const AiNetworkException& failure) {
        fail(ChatError::network, failure, true);
    } catch (const AiException& failure) {
        fail(ChatError::other, failure, true);
    } catch (const std::exception& failure) {
        // A tool failing in a way it does not answer for: the prompt still ends.
        outcome.error = ChatError::other;
        outcome.errorDetail = QString::fromUtf8(failure.what());
    } catch (...) {
        outcome.error = ChatError::other;
    }
    return outcome;
}

// The superseded flag is not looked at here, so the caller must check it before showing anything.
void PromptOutcome::showIn(ChatState& state, double cost) const
{
    state.cost = cost;
    state.activity.reset();
    state.status = status;
    state.error = error;
    state.errorDetail = errorDetail;
    state.canRetry = canRetry;
}

} // namespace Tavrin::Agent
