/*
 * Drives the rules that pick an AI model through tables of situation and expected result. A
 * ModelChoice carries the state of a prompt: firstChoice() creates it, and the functions for a
 * failed triage, a failed turn and a finished tool turn each take one and return the next.
 * modelOf() finally turns it into a model name, from the tier while paid or from a rotating
 * position while on free models. No network or clock is involved, so each step is checked by
 * comparing values.
 */
#include "features/agent/model_choice.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Tavrin::Agent {

// Must stay outside the unnamed namespace for GoogleTest to find it by argument-dependent lookup.
// It prints the fields that the tables vary, so a failed comparison shows which one differs.
void PrintTo(const ModelChoice& choice, std::ostream* out)
{
    *out << "{" << Ai::toString(choice.tier).toStdString() << (choice.freeMode ? ", free" : "")
         << ", position " << choice.freePosition << ", free failures " << choice.freeFailures
         << (choice.retried ? ", retried" : "") << ", failed turns " << choice.allFailedTurns
         << "}";
}

namespace {

using namespace Ai;

// The two balances differ only in their second value; 0.0 switches a prompt to the free models
// where there are some.
const AiBalance spent{BalanceSource::account, 0.0, 5, "USD"};
const AiBalance someLeft{BalanceSource::account, 2.5, 5, "USD"};

ModelChoice paid(ModelTier tier, bool retried = false)
{
    ModelChoice choice;
    choice.tier = tier;
    choice.retried = retried;
    return choice;
}

// The position says which free model is next and grows without wrapping; failures counts those
// that failed in a row since the last success.
ModelChoice onFree(qint64 position, qsizetype failures)
{
    ModelChoice choice;
    choice.freeMode = true;
    choice.freePosition = position;
    choice.freeFailures = failures;
    return choice;
}

using Failure = std::function<std::unique_ptr<AiException>()>;

template<typename Kind>
Failure kind()
{
    return [] { return std::make_unique<Kind>(QStringLiteral("falhou")); };
}

Failure http(int status)
{
    return [status] { return std::make_unique<AiHttpException>(status, QStringLiteral("falhou")); };
}

TEST(ModelChoice, APromptStartsOnTheForcedTierOrTheFreeModelsOnceTheBalanceIsGone)
{
    // Forcing a tier moves the free position one ahead even while paid: index 1 becomes 2. With a
    // spent balance index 2 becomes 3, one past the last of three models, which is left unwrapped
    // here. A spent balance without free models stays paid, because there is nothing to switch to.
    struct Case
    {
        const char* label;
        std::optional<ModelTier> forceTier;
        std::optional<AiBalance> balance;
        qsizetype freeModels;
        qint64 freeIndex;
        ModelTier tier;
        bool freeMode;
        qint64 freePosition;
        bool triage;
    };
    const Case cases[] = {
        {"paid, tier from the triage", std::nullopt, someLeft, 3, 1, ModelTier::medio, false, 1,
         true},
        {"balance unknown counts as paid", std::nullopt, std::nullopt, 3, 0, ModelTier::medio,
         false, 0, true},
        {"a retry forces its tier", ModelTier::forte, someLeft, 3, 1, ModelTier::forte, false, 2,
         false},
        {"balance gone", std::nullopt, spent, 3, 2, ModelTier::medio, true, 2, false},
        {"balance gone, a retry goes on with the next free model", ModelTier::medio, spent, 3, 2,
         ModelTier::medio, true, 3, false},
        {"balance gone without free models (cloud)", std::nullopt, spent, 0, 0, ModelTier::medio,
         false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ModelChoice choice = firstChoice(c.forceTier, c.balance, c.freeModels, c.freeIndex);
        EXPECT_EQ(choice.tier, c.tier);
        EXPECT_EQ(choice.freeMode, c.freeMode);
        EXPECT_EQ(choice.freePosition, c.freePosition);
        // Triage picks a tier, so it is needed only when none was forced and the prompt is paid;
        // free models are chosen by position instead.
        EXPECT_EQ(needsTriage(c.forceTier, choice), c.triage);
    }
}

TEST(ModelChoice, AFailedTriageEndsOnlyForARefusedKeyOrNoCreditsWithoutFreeModels)
{
    struct Case
    {
        const char* label;
        Failure failure;
        qsizetype freeModels;
        std::optional<ModelChoice> next; // none: the prompt ends
    };
    // Started away from medio, so falling back to it shows.
    const ModelChoice start = paid(ModelTier::forte);
    // Switching to free models changes just this flag; the tier stays forte and the position and
    // failures stay at zero.
    ModelChoice goneFree = start;
    goneFree.freeMode = true;
    // Apart from a refused key and missing credits, the listed failures cost only the triage: the
    // prompt goes on with medio, and its one retry is still unused. Even a 400, which ends a paid
    // turn's kind of request elsewhere, is treated so.
    const Case cases[] = {
        {"no credits moves to the free models", kind<AiNoCreditsException>(), 3, goneFree},
        {"no credits without free models", kind<AiNoCreditsException>(), 0, std::nullopt},
        {"refused key", kind<AiAuthException>(), 3, std::nullopt},
        {"network", kind<AiNetworkException>(), 3, paid(ModelTier::medio)},
        {"rate limit", kind<AiRateLimitException>(), 0, paid(ModelTier::medio)},
        {"server error", http(500), 3, paid(ModelTier::medio)},
        {"bad request", http(400), 3, paid(ModelTier::medio)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The exception lives until the end of this full expression, so the reference passed to
        // the function stays valid during the call.
        EXPECT_EQ(afterFailedTriage(start, *c.failure(), c.freeModels), c.next);
    }
}

TEST(ModelChoice, AFailedTurnIsRetriedOnceOnPaidModelsAndMovesOnThroughTheFreeOnes)
{
    struct Case
    {
        const char* label;
        ModelChoice choice;
        Failure failure;
        qsizetype freeModels;
        Recovery recovery;
        ModelChoice next;
    };
    // The retry flag stays false: moving to the free models is not counted as the paid retry, and
    // it happens without a pause.
    ModelChoice goneFree = paid(ModelTier::barato);
    goneFree.freeMode = true;
    // On paid models network errors, rate limits and the statuses 0, 408, 500 and 503 earn one
    // retry after a pause, while 404 and 499 end the prompt at once. On free models the failure
    // count decides: with three models, one earlier failure plus this one makes 2, so position 5
    // moves to 6; two plus this one makes 3, every model has had its turn, and the choice comes
    // back unchanged. A refused key ends the prompt in either mode.
    const Case cases[] = {
        {"network, first time", paid(ModelTier::barato), kind<AiNetworkException>(), 3,
         Recovery::againAfterPause, paid(ModelTier::barato, true)},
        {"network, already retried", paid(ModelTier::barato, true), kind<AiNetworkException>(), 3,
         Recovery::end, paid(ModelTier::barato, true)},
        {"rate limit", paid(ModelTier::barato), kind<AiRateLimitException>(), 3,
         Recovery::againAfterPause, paid(ModelTier::barato, true)},
        {"no status", paid(ModelTier::barato), http(0), 3, Recovery::againAfterPause,
         paid(ModelTier::barato, true)},
        {"timeout", paid(ModelTier::barato), http(408), 3, Recovery::againAfterPause,
         paid(ModelTier::barato, true)},
        {"server error", paid(ModelTier::barato), http(500), 3, Recovery::againAfterPause,
         paid(ModelTier::barato, true)},
        {"unavailable", paid(ModelTier::barato), http(503), 3, Recovery::againAfterPause,
         paid(ModelTier::barato, true)},
        {"not found", paid(ModelTier::barato), http(404), 3, Recovery::end,
         paid(ModelTier::barato)},
        {"client error just below the server's", paid(ModelTier::barato), http(499), 3,
         Recovery::end, paid(ModelTier::barato)},
        {"refused key", paid(ModelTier::barato), kind<AiAuthException>(), 3, Recovery::end,
         paid(ModelTier::barato)},
        {"no credits moves to the free models", paid(ModelTier::barato),
         kind<AiNoCreditsException>(), 3, Recovery::again, goneFree},
        {"no credits without free models", paid(ModelTier::barato), kind<AiNoCreditsException>(),
         0, Recovery::end, paid(ModelTier::barato)},
        {"free: a refused key still ends", onFree(4, 0), kind<AiAuthException>(), 3, Recovery::end,
         onFree(4, 0)},
        {"free: the next model", onFree(4, 0), kind<AiRateLimitException>(), 3, Recovery::again,
         onFree(5, 1)},
        {"free: any failure moves on", onFree(5, 1), http(404), 3, Recovery::again, onFree(6, 2)},
        {"free: no credits moves on too", onFree(0, 0), kind<AiNoCreditsException>(), 3,
         Recovery::again, onFree(1, 1)},
        {"free: every model failed in a row", onFree(6, 2), kind<AiNetworkException>(), 3,
         Recovery::freeUnavailable, onFree(6, 2)},
        {"free: the only model failed", onFree(0, 0), kind<AiNetworkException>(), 1,
         Recovery::freeUnavailable, onFree(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const AfterFailure after = afterFailedTurn(c.choice, *c.failure(), c.freeModels);
        EXPECT_EQ(after.recovery, c.recovery);
        // The choice is compared in the ending cases too, since the caller gets it back unchanged
        // there.
        EXPECT_EQ(after.choice, c.next);
    }
}

TEST(ModelChoice, TurnsInWhichEveryToolFailedMoveAPaidPromptUpATier)
{
    struct Case
    {
        const char* label;
        ModelChoice start;
        qint64 escalateAfter;
        QList<bool> allFailed; // one per tool turn
        QList<ModelTier> tiers;  // after each turn
    };
    const auto T = true;
    const auto F = false;
    const ModelTier b = ModelTier::barato, m = ModelTier::medio, f = ModelTier::forte;
    ModelChoice freeMedio = onFree(0, 0);
    freeMedio.tier = m;
    // In the second row the count runs 1, 2, 0, 1, 2, 3, so only the sixth turn moves barato up to
    // medio. In the third it reaches 3, moves up and starts again at 0, so the second move needs
    // three more failing turns. With a limit of 1, the working turn in between leaves the tier
    // where it is: tiers rise and are not lowered again.
    const Case cases[] = {
        {"three in a row", paid(m), 3, {T, T, T}, {m, m, f}},
        {"a turn with a working tool counts again from zero", paid(b), 3, {T, T, F, T, T, T},
         {b, b, b, b, b, m}},
        {"after a move the count starts afresh", paid(b), 3, {T, T, T, T, T, T},
         {b, b, m, m, m, f}},
        {"forte is the top", paid(f), 3, {T, T, T, T}, {f, f, f, f}},
        {"never on free models", freeMedio, 3, {T, T, T, T}, {m, m, m, m}},
        {"after every failing turn", paid(b), 1, {T, F, T}, {m, m, f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ModelChoice choice = c.start;
        QList<ModelTier> tiers;
        for (const bool failed : c.allFailed) {
            // Both fields are dirtied before each turn; they belong to a single step, and the call
            // must clear them whether or not the tools worked.
            choice.freeFailures = 1;
            choice.retried = true;
            // The result is fed back in, because the count of failed turns travels inside the
            // choice from one turn to the next.
            choice = afterToolTurn(choice, failed, c.escalateAfter);
            tiers << choice.tier;
            EXPECT_EQ(choice.freeFailures, 0) << "the next step has no failures of its own";
            EXPECT_FALSE(choice.retried) << "the next step may be retried again";
        }
        EXPECT_EQ(tiers, c.tiers);
    }
}

TEST(ModelChoice, TheModelOfATurnIsTheTiersOrTheFreeOneInRotation)
{
    ModelConfig catalogue;
    // The order of the list matters: barato, medio and forte pick the first, second and third
    // entry.
    catalogue.tiers = {ModelInfo{"m/cheap"}, ModelInfo{"m/mid"}, ModelInfo{"m/strong"}};
    const QList<ModelInfo> free = {ModelInfo{"f/one:free"}, ModelInfo{"f/two:free"},
                                   ModelInfo{"f/three:free"}};
    struct Case
    {
        ModelTier tier;
        bool freeMode;
        qint64 position;
        const char* model;
    };
    // Paid rows ignore the position and free rows ignore the tier. With three free models,
    // position 3 wraps to 0 and 7 to 1. Position -1 must give the last model; the % operator alone
    // yields -1 in C++, which is no index, so the remainder has to be brought up to 2.
    const Case cases[] = {
        {ModelTier::barato, false, 0, "m/cheap"},  {ModelTier::medio, false, 2, "m/mid"},
        {ModelTier::forte, false, 0, "m/strong"},  {ModelTier::forte, true, 0, "f/one:free"},
        {ModelTier::medio, true, 2, "f/three:free"}, {ModelTier::medio, true, 3, "f/one:free"},
        {ModelTier::medio, true, 7, "f/two:free"}, {ModelTier::medio, true, -1, "f/three:free"},
    };
    for (const Case& c : cases) {
        ModelChoice choice = paid(c.tier);
        choice.freeMode = c.freeMode;
        choice.freePosition = c.position;
        EXPECT_EQ(modelOf(choice, catalogue, free), c.model)
            << toString(c.tier).toStdString() << (c.freeMode ? " free " : " paid ") << c.position;
    }

    ModelConfig withFree = catalogue;
    withFree.free = free;
    EXPECT_EQ(freeModels(withFree, false), free);
    // The empty list is what keeps a cloud prompt paid: with a count of zero, firstChoice() does
    // not enter free mode even when the balance is gone.
    EXPECT_TRUE(freeModels(withFree, true).isEmpty()) << "a cloud account has no free models";
}

TEST(ModelChoice, ARetryGoesOneTierAboveTheLastPrompts)
{
    // Without an earlier prompt the result is medio, the same as after barato. Forte has nothing
    // above it and stays.
    const std::pair<std::optional<ModelTier>, ModelTier> cases[] = {
        {std::nullopt, ModelTier::medio},
        {ModelTier::barato, ModelTier::medio},
        {ModelTier::medio, ModelTier::forte},
        {ModelTier::forte, ModelTier::forte},
    };
    for (const auto& [last, tier] : cases)
        EXPECT_EQ(retryTier(last), tier) << (last ? toString(*last).toStdString() : "none");
}

} // namespace
} // namespace Tavrin::Agent
