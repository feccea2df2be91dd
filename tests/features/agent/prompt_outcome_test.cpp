/*
 * Checks how the ending of a prompt, held in an exception_ptr, becomes what the user is shown: a
 * status, an error kind, a detail text and a retry offer. Null means the prompt was answered. The
 * detail text is also checked on its own, for its HTTP prefix and the removal of model ids, and so
 * is the step that turns a stream failure of another type into an AiException.
 */
#include "features/agent/prompt_outcome.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Tavrin::Agent {
namespace {

using namespace Ai;

template<typename Ending>
std::exception_ptr ended(Ending ending)
{
    // Nothing is thrown here; make_exception_ptr accepts copyable values that are no exception
    // classes, which lets a case below hold the plain number 42.
    return std::make_exception_ptr(std::move(ending));
}

TEST(PromptOutcome, EveryEndingShowsItsStatusErrorAndRetryOffer)
{
    struct Case
    {
        const char* label;
        std::exception_ptr ending;
        ChatStatus status;
        std::optional<ChatError> error;
        std::optional<QString> detail;
        bool canRetry;
        // Expected false in two rows: a normal answer and the step limit.
        bool closeCalls;
    };
    // FreeUnavailable holds another failure inside. A rate limit in there stays freeUnavailable
    // with a retry, but missing credits win over it, give noCredits and take the retry away, just
    // as without the wrapper. The number 42 carries no text, so its detail is nullopt, not an
    // empty string.
    const Case cases[] = {
        {"answered", nullptr, ChatStatus::done, std::nullopt, std::nullopt, true, false},
        {"stopped", ended(Cancelled{}), ChatStatus::stopped, std::nullopt, std::nullopt, true,
         true},
        {"step limit", ended(TooManySteps{}), ChatStatus::failed, ChatError::tooManySteps,
         std::nullopt, true, false},
        {"every free model failed",
         ended(FreeUnavailable{ended(AiRateLimitException("f/two:free sobrecarregado"))}),
         ChatStatus::failed, ChatError::freeUnavailable, "modelo sobrecarregado", true, true},
        {"the free models are out of credits too",
         ended(FreeUnavailable{ended(AiNoCreditsException("sem créditos"))}), ChatStatus::failed,
         ChatError::noCredits, "sem créditos", false, true},
        {"no credits", ended(AiNoCreditsException("Insufficient credits")), ChatStatus::failed,
         ChatError::noCredits, "Insufficient credits", false, true},
        {"refused key", ended(AiAuthException("chave inválida")), ChatStatus::failed,
         ChatError::auth, "chave inválida", false, true},
        {"rate limit", ended(AiRateLimitException("devagar")), ChatStatus::failed,
         ChatError::rateLimit, "devagar", true, true},
        {"network", ended(AiNetworkException("o modelo parou de responder")), ChatStatus::failed,
         ChatError::network, "o modelo parou de responder", true, true},
        {"server error", ended(AiHttpException(503, "upstream m/cheap down")), ChatStatus::failed,
         ChatError::other, "HTTP 503: upstream modelo down", true, true},
        {"a tool failing outside its answers",
         ended(std::runtime_error("\"start_line\" deve ser um número")), ChatStatus::failed,
         ChatError::other, "\"start_line\" deve ser um número", true, true},
        {"anything else", ended(42), ChatStatus::failed, ChatError::other, std::nullopt, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const PromptOutcome outcome = promptOutcome(c.ending);
        EXPECT_FALSE(outcome.superseded);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.errorDetail, c.detail);
        EXPECT_EQ(outcome.canRetry, c.canRetry);
        EXPECT_EQ(outcome.closeCalls, c.closeCalls);
    }

    // Superseded is checked for its flag alone; this test sets no expectation for the other
    // fields.
    EXPECT_TRUE(promptOutcome(ended(Superseded{})).superseded);
}

TEST(PromptOutcome, TheDetailNamesTheHttpStatusAndNoModel)
{
    struct Case
    {
        const char* label;
        std::exception_ptr failure;
        const char* detail;
    };
    // An id is replaced as a whole, with its dots, dashes and :free suffix, by the word modelo.
    // The slash in "10 / minuto" has spaces around it and stays. Status 0 gives no prefix.
    const Case cases[] = {
        {"status first", ended(AiHttpException(404, "No endpoints found")),
         "HTTP 404: No endpoints found"},
        {"no status, no prefix", ended(AiHttpException(0, "falha desconhecida")),
         "falha desconhecida"},
        {"model ids with dots, dashes and a variant",
         ended(AiNetworkException("google/gemini-2.5-flash:free e meta-llama/llama-3.3-70b "
                                  "falharam")),
         "modelo e modelo falharam"},
        {"a lone slash is no model", ended(AiRateLimitException("limite 10 / minuto")),
         "limite 10 / minuto"},
    };
    for (const Case& c : cases) {
        try {
            // Rethrowing is the way to reach the object inside an exception_ptr; a row holding
            // another type would escape the handler and fail the test.
            std::rethrow_exception(c.failure);
        } catch (const AiException& failure) {
            EXPECT_EQ(_detail(failure), c.detail) << c.label;
        }
    }
}

TEST(PromptOutcome, AStreamFailureReachesTheLoopAsAProviderFailure)
{
    struct Case
    {
        const char* label;
        std::exception_ptr failure;
        const char* kind;
        int status; // of an HTTP failure
        const char* message;
    };
    // A provider failure keeps its type and text. A runtime_error keeps its text but becomes an
    // AiHttpException with status 0, and a value without text gets a fixed fallback.
    const Case cases[] = {
        {"the provider's own", ended(AiRateLimitException("devagar")), "AiRateLimitException", 0,
         "devagar"},
        {"any other failure", ended(std::runtime_error("conexão caiu")), "AiHttpException", 0,
         "conexão caiu"},
        {"not even an exception", ended(42), "AiHttpException", 0, "falha desconhecida"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            rethrowAsAiFailure(c.failure);
        } catch (const AiException& failure) {
            EXPECT_EQ(failure.kindName(), c.kind);
            EXPECT_EQ(failure.message(), c.message);
            if (const auto* http = dynamic_cast<const AiHttpException*>(&failure)) {
                EXPECT_EQ(http->statusCode(), c.status);
            }
        } catch (...) {
            ADD_FAILURE() << "not a provider failure";
        }
    }
}

} // namespace
} // namespace Tavrin::Agent
