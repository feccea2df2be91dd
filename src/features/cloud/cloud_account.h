#pragma once

// The cloud account as the account controller's other way in: the session the client keeps,
// the Google sign-in, the model provider that talks through the cloud function "ia" and is
// paid from the profile's balance, the account's deletion, and the welcome bonus asked once
// per user with this computer's fingerprint.

#include "core/loopback_callback.h"
#include "core/preferences.h"
#include "features/ai/account_backend.h"
#include "features/ai/oauth/openrouter_oauth.h"
#include "features/cloud/cloud_client.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace Tavrin::Cloud {

class CloudAccount : public QObject, public Ai::AccountBackend
{
    Q_OBJECT
public:
    struct Options
    {
        QString appVersion;
        // Opens the Google sign-in in the system browser.
        Ai::BrowserOpener openBrowser;
        // Started when the cloud no longer accepts this version of the application.
        std::function<void()> onUpgradeRequired;
        // This computer's fingerprint for the bonus claim; the machine's when not given.
        std::function<QCoro::Task<std::optional<QString>>()> fingerprint;
        LoopbackCallback::Options loopback;
    };

    // The client and the preferences (where the bonus is remembered as claimed) must outlive
    // the account.
    CloudAccount(CloudClient& client, Preferences& preferences, Options options,
                 QObject* parent = nullptr);
    ~CloudAccount() override;

    QCoro::Task<std::optional<Connection>> restore(std::chrono::milliseconds refreshLimit) override;
    QCoro::Task<std::optional<Connection>> signIn(CancelSignal* cancel, QByteArray failurePage,
                                                  QByteArray successPage) override;
    QCoro::Task<> signOut() override;
    QCoro::Task<> deleteAccount() override;
    QCoro::Task<std::optional<WelcomeBonus>> claimWelcomeBonus() override;
    void whenSignedOut(QObject* context, std::function<void()> handler) override;

private:
    // The stored session, refreshed first (within `refreshLimit`) when it expired.
    QCoro::Task<std::optional<CloudSession>>
    _restoredSession(std::chrono::milliseconds refreshLimit);
    // The account of the session the client holds now.
    // The client's current session; nothing without one or once this account or the client is
    // gone.
    QCoro::Task<std::optional<CloudSession>> _liveSession();
    QCoro::Task<std::optional<Connection>> _connection();
    std::shared_ptr<Ai::AiProvider> _provider() const;

    CloudClient& _client;
    Preferences& _preferences;
    Options _options;
};

} // namespace Tavrin::Cloud
