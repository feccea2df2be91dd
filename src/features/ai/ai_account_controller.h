#pragma once

// Which AI backend is connected right now and how much money is left on it. The controller
// holds one provider at a time (the user's own OpenRouter key, or the cloud account behind an
// AccountBackend) with the last balance read from it; screens and the chat controller watch
// its state.

#include "core/secure_store.h"
#include "features/ai/account_backend.h"
#include "features/ai/ai_provider.h"
#include "features/ai/chat_types.h"
#include "features/ai/key_store.h"
#include "features/ai/oauth/openrouter_oauth.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Tavrin::Ai {

enum class AccountStatus { loading, disconnected, connecting, connected };
enum class AccountMode { byok, cloud };
// Why the last connection attempt failed.
enum class ConnectError { cancelled, invalidKey, network, unknown };

QString toString(AccountStatus status);
QString toString(AccountMode mode);
QString toString(ConnectError error);

struct AiAccountState
{
    // The fields copyWith may replace; an empty member keeps the current value, so copyWith
    // never clears a field and never touches status or provider.
    struct Changes
    {
        std::optional<AiBalance> balance;
        std::optional<bool> balanceLoading;
        std::optional<QString> email;
        std::optional<ConnectError> error;
        std::optional<AccountMode> mode;
        std::optional<int> welcomeBonusCents;
    };

    AccountStatus status = AccountStatus::loading;
    // Present exactly when status is connected.
    std::shared_ptr<AiProvider> provider;
    std::optional<AiBalance> balance;
    bool balanceLoading = false;
    std::optional<ConnectError> error;
    std::optional<AccountMode> mode;
    std::optional<QString> email; // cloud mode only
    std::optional<int> welcomeBonusCents;

    // The fixed snapshots: that status and nothing else.
    static AiAccountState loading();
    static AiAccountState disconnected();
    static AiAccountState connecting();
    static AiAccountState connected(std::shared_ptr<AiProvider> provider, AccountMode mode);

    AiAccountState copyWith(const Changes& changes) const;
};

class AiAccountController : public QObject
{
    Q_OBJECT
public:
    using ProviderFactory = std::function<std::shared_ptr<AiProvider>(const QString& key)>;
    // Runs the restore of the stored account at a time of its choosing.
    using RestoreScheduler = std::function<void(std::function<void()>)>;

    // The store must outlive every operation started on the controller, and the cloud account
    // (none when the cloud is not configured) the controller. The first state is loading; the
    // stored account is restored right after the current task, or when `scheduleRestore` runs
    // it.
    AiAccountController(SecureStore& secureStore, ProviderFactory providerFactory,
                        OpenRouterOAuth::Options signIn = {}, AccountBackend* cloud = nullptr,
                        const RestoreScheduler& scheduleRestore = {}, QObject* parent = nullptr);
    ~AiAccountController() override;

    const AiAccountState& state() const { return _state; }
    // Whether there is a cloud account to sign in to, so signInWithGoogle does something.
    bool offersCloud() const { return _cloud != nullptr; }

    // True when the key was accepted. A refused key leaves the state as it was, with error set.
    QCoro::Task<bool> saveManualKey(QString text);
    // Absorbs the provider's failures; an authentication failure disconnects.
    QCoro::Task<> refreshBalance();
    QCoro::Task<> disconnect();
    // The browser sign-in to OpenRouter; one sign-in at a time. The pages are what the browser
    // shows when it comes back.
    QCoro::Task<> connect(QByteArray failurePage, QByteArray successPage);
    // Ends a sign-in that waits for the browser; nothing when none does.
    void cancelConnect();
    // The cloud account's sign-in with Google; one sign-in at a time, nothing without a cloud.
    QCoro::Task<> signInWithGoogle(QByteArray failurePage, QByteArray successPage);
    // Deletes the cloud account and signs out; false when it was not deleted (no cloud
    // account, or the backend refused or could not be reached), and then nothing changed.
    QCoro::Task<bool> deleteAccount();

    // Where the cloud account remembers, per user, that the welcome bonus was claimed.
    static QString bonusPreference(const QString& userId);
    // How long the start-up restore waits on the refresh of an expired cloud session before it
    // goes on with the stored one.
    static constexpr std::chrono::milliseconds restoreRefreshLimit{3000};

signals:
    void changed();

private:
    QCoro::Task<> _restore();
    QCoro::Task<> _connectWith(QString key);
    QCoro::Task<> _connectCloud(AccountBackend::Connection connection);
    QCoro::Task<> _claimWelcomeBonus();
    void _fail(ConnectError error);
    void _set(AiAccountState state);

    KeyStore _keyStore;
    ProviderFactory _providerFactory;
    OpenRouterOAuth::Options _signIn;
    AccountBackend* _cloud = nullptr;
    // The sign-in in progress, so that it can be cancelled.
    std::unique_ptr<OpenRouterOAuth> _attempt;
    std::unique_ptr<CancelSignal> _googleAttempt;
    AiAccountState _state = AiAccountState::loading();
    bool _claimingBonus = false;
};

} // namespace Tavrin::Ai
