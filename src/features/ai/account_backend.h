#pragma once

// The other way into an AI account, beside the user's own OpenRouter key: an account kept by a
// backend (the cloud), with its own sign-in, session and welcome bonus. AiAccountController
// keeps the states the screens show and the rules between them; what such an account is made
// of stays behind this interface.

#include "core/loopback_callback.h"
#include "features/ai/ai_provider.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QObject;

namespace Tavrin::Ai {

// The backend refused the sign-in: a code it does not know, a session without a user.
class AccountRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class AccountBackend
{
public:
    // A signed-in account: the provider that talks through it and the address it goes by.
    struct Connection
    {
        std::shared_ptr<AiProvider> provider;
        QString email; // may be empty
    };

    // What a welcome-bonus claim credited.
    struct WelcomeBonus
    {
        std::optional<int> cents; // when the backend said how much
    };

    virtual ~AccountBackend() = default;

    // The account of the session kept from an earlier start; nothing without one. An expired
    // session is refreshed first: one the backend refuses counts as none, and past
    // `refreshLimit` (or when the backend cannot answer) the session stands as it is.
    virtual QCoro::Task<std::optional<Connection>>
    restore(std::chrono::milliseconds refreshLimit) = 0;
    // The sign-in in the system browser, which shows one of the pages when it comes back; the
    // account it opened, nothing when no session came of it. Throws OAuthCancelled (cancelled,
    // refused in the browser, no answer in time), AccountRefused, and the failures of the way
    // there (AiException, LoopbackException, the backend's own).
    virtual QCoro::Task<std::optional<Connection>>
    signIn(CancelSignal* cancel, QByteArray failurePage, QByteArray successPage) = 0;
    // Ends the session here, and at the backend when it can be reached.
    virtual QCoro::Task<> signOut() = 0;
    // Deletes the account at the backend, then ends the session. Throws when it was not
    // deleted, and then nothing changed.
    virtual QCoro::Task<> deleteAccount() = 0;
    // Asks once per user for the welcome bonus; nothing when nothing was credited (claimed
    // before, no session, refused). Throws when it could not be asked: it is asked again at
    // the next connection.
    virtual QCoro::Task<std::optional<WelcomeBonus>> claimWelcomeBonus() = 0;
    // Runs `handler` whenever the session ends, whoever ended it (this application, a refresh
    // the backend refused), for as long as `context` lives.
    virtual void whenSignedOut(QObject* context, std::function<void()> handler) = 0;
};

} // namespace Tavrin::Ai
