#include "features/ai/ai_account_controller.h"

#include "core/http_text.h"
#include "features/ai/ai_exception.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace Tavrin::Ai {

namespace {

Q_LOGGING_CATEGORY(lcAccount, "tavrin.ai.account")

// The helpers take the KeyStore by value so that they run in their own frame and never touch
// a controller that was destroyed while the store was busy.

// A store that cannot be reached counts as no key (KeyStore::read).
QCoro::Task<std::optional<QString>> readKey(KeyStore keyStore)
{
    co_return co_await keyStore.read();
}

// A key that cannot be stored still serves this session; it is just not remembered.
QCoro::Task<> storeKey(KeyStore keyStore, QString key)
{
    try {
        co_await keyStore.write(std::move(key));
    } catch (const SecureStoreException& error) {
        qCWarning(lcAccount) << "the API key could not be stored:" << error.what();
    }
}

// Leaving the account must not depend on the store being reachable.
QCoro::Task<> removeKey(KeyStore keyStore)
{
    try {
        co_await keyStore.remove();
    } catch (const SecureStoreException& error) {
        qCWarning(lcAccount) << "the API key could not be deleted:" << error.what();
    }
}

} // namespace

QString toString(AccountStatus status)
{
    switch (status) {
    case AccountStatus::loading: return QStringLiteral("loading");
    case AccountStatus::disconnected: return QStringLiteral("disconnected");
    case AccountStatus::connecting: return QStringLiteral("connecting");
    case AccountStatus::connected: return QStringLiteral("connected");
    }
    return {};
}

QString toString(AccountMode mode)
{
    switch (mode) {
    case AccountMode::byok: return QStringLiteral("byok");
    case AccountMode::cloud: return QStringLiteral("cloud");
    }
    return {};
}

QString toString(ConnectError error)
{
    switch (error) {
    case ConnectError::cancelled: return QStringLiteral("cancelled");
    case ConnectError::invalidKey: return QStringLiteral("invalidKey");
    case ConnectError::network: return QStringLiteral("network");
    case ConnectError::unknown: return QStringLiteral("unknown");
    }
    return {};
}

AiAccountState AiAccountState::loading()
{
    return AiAccountState{};
}

AiAccountState AiAccountState::disconnected()
{
    AiAccountState state;
    state.status = AccountStatus::disconnected;
    return state;
}

AiAccountState AiAccountState::connecting()
{
    AiAccountState state;
    state.status = AccountStatus::connecting;
    return state;
}

AiAccountState AiAccountState::connected(std::shared_ptr<AiProvider> provider, AccountMode mode)
{
    AiAccountState state;
    state.status = AccountStatus::connected;
    state.provider = std::move(provider);
    state.mode = mode;
    return state;
}

AiAccountState AiAccountState::copyWith(const Changes& changes) const
{
    AiAccountState state = *this;
    if (changes.balance)
        state.balance = changes.balance;
    if (changes.balanceLoading)
        state.balanceLoading = *changes.balanceLoading;
    if (changes.email)
        state.email = changes.email;
    if (changes.error)
        state.error = changes.error;
    if (changes.mode)
        state.mode = changes.mode;
    if (changes.welcomeBonusCents)
        state.welcomeBonusCents = changes.welcomeBonusCents;
    return state;
}

AiAccountController::AiAccountController(SecureStore& secureStore,
                                         ProviderFactory providerFactory,
                                         OpenRouterOAuth::Options signIn, AccountBackend* cloud,
                                         const RestoreScheduler& scheduleRestore, QObject* parent)
    : QObject(parent)
    , _keyStore(secureStore)
    , _providerFactory(std::move(providerFactory))
    , _signIn(std::move(signIn))
    , _cloud(cloud)
{
    if (_cloud) {
        _cloud->whenSignedOut(this, [this] {
            if (_state.mode == AccountMode::cloud)
                _set(AiAccountState::disconnected());
        });
    }
    // Whoever creates the controller gets to watch it before the restore changes anything.
    QPointer<AiAccountController> self(this);
    std::function<void()> restore = [self] {
        if (self)
            self->_restore();
    };
    if (scheduleRestore)
        scheduleRestore(std::move(restore));
    else
        QTimer::singleShot(0, this, std::move(restore));
}

AiAccountController::~AiAccountController() = default;

QCoro::Task<> AiAccountController::_restore()
{
    QPointer<AiAccountController> self(this);
    // A sign-in that began before the restore got its turn owns the state from then on: the
    // restore must not connect the account a second time behind it.
    const auto superseded = [this] { return _state.status != AccountStatus::loading; };
    if (superseded())
        co_return;
    try {
        // A saved cloud session wins over a stored key. An expired one is tried once before
        // the page is chosen, so one whose refresh the backend refuses leads straight to the
        // login page; a backend that is slow or away must not hold the screen.
        if (_cloud) {
            auto restoreTask = _cloud->restore(restoreRefreshLimit);
            std::optional<AccountBackend::Connection> restored = co_await std::move(restoreTask);
            if (!self || superseded())
                co_return;
            if (restored) {
                co_await _connectCloud(std::move(*restored));
                co_return;
            }
        }
        const std::optional<QString> key = co_await readKey(_keyStore);
        if (!self || superseded())
            co_return;
        if (!key) {
            _set(AiAccountState::disconnected());
            co_return;
        }
        _set(AiAccountState::connected(_providerFactory(*key), AccountMode::byok));
        co_await refreshBalance();
    } catch (const std::exception& error) {
        qCWarning(lcAccount) << "restoring the account failed:" << error.what();
    } catch (...) {
        qCWarning(lcAccount) << "restoring the account failed";
    }
    // Never leave the screens waiting on a restore that broke.
    if (self && _state.status == AccountStatus::loading)
        _set(AiAccountState::disconnected());
}

QCoro::Task<bool> AiAccountController::saveManualKey(QString text)
{
    const QString key = text.trimmed();
    if (key.isEmpty())
        co_return false;

    QPointer<AiAccountController> self(this);
    const KeyStore keyStore = _keyStore;
    const std::shared_ptr<AiProvider> candidate = _providerFactory(key);
    std::optional<ConnectError> refused;
    try {
        co_await candidate->balance();
    } catch (const AiAuthException&) {
        refused = ConnectError::invalidKey;
    } catch (const AiNetworkException&) {
        refused = ConnectError::network;
    } catch (const AiException&) {
        refused = ConnectError::unknown;
    } catch (const InvalidResponseException&) {
        refused = ConnectError::unknown;
    }

    if (refused) {
        if (self)
            _set(_state.copyWith({.error = refused}));
        co_return false;
    }
    if (!self) {
        // Accepted, but nobody shows it any more: keep it for the next start.
        co_await storeKey(keyStore, key);
        co_return true;
    }
    co_await _connectWith(key);
    co_return true;
}

QCoro::Task<> AiAccountController::_connectWith(QString key)
{
    QPointer<AiAccountController> self(this);
    co_await storeKey(_keyStore, key);
    if (!self)
        co_return;
    _set(AiAccountState::connected(_providerFactory(key), AccountMode::byok));
    co_await refreshBalance();
}

QCoro::Task<> AiAccountController::refreshBalance()
{
    const std::shared_ptr<AiProvider> provider = _state.provider;
    if (!provider)
        co_return;
    QPointer<AiAccountController> self(this);
    _set(_state.copyWith({.balanceLoading = true}));

    enum class Outcome { read, rejected, failed };
    Outcome outcome = Outcome::failed;
    std::optional<AiBalance> balance;
    try {
        balance = co_await provider->balance();
        outcome = Outcome::read;
    } catch (const AiAuthException&) {
        outcome = Outcome::rejected;
    } catch (const AiException& error) {
        qCInfo(lcAccount) << "balance not read:" << error.text();
    } catch (const InvalidResponseException& error) {
        qCInfo(lcAccount) << "balance not read:" << error.what();
    }

    // Whatever came back belongs to that provider: once it is replaced, the result, a success
    // or a rejection, must neither show nor disconnect the account that replaced it.
    if (!self || _state.provider != provider)
        co_return;

    switch (outcome) {
    case Outcome::read:
        _set(_state.copyWith({.balance = std::move(balance), .balanceLoading = false}));
        break;
    case Outcome::failed:
        _set(_state.copyWith({.balanceLoading = false}));
        break;
    case Outcome::rejected:
        if (_state.mode == AccountMode::cloud) {
            co_await disconnect();
            if (!self)
                co_return;
        } else {
            co_await removeKey(_keyStore);
            if (!self || _state.provider != provider)
                co_return;
        }
        _fail(ConnectError::invalidKey);
        break;
    }
}

QCoro::Task<> AiAccountController::disconnect()
{
    QPointer<AiAccountController> self(this);
    // A sign-in still waiting for the browser ends here; its late result is dropped.
    _attempt.reset();
    _googleAttempt.reset();
    if (_state.mode == AccountMode::cloud) {
        // The stored OpenRouter key stays; only the cloud session ends.
        if (_cloud) {
            try {
                co_await _cloud->signOut();
            } catch (const std::exception& error) {
                qCInfo(lcAccount) << "sign-out failed:" << error.what();
            }
        }
    } else {
        co_await removeKey(_keyStore);
    }
    if (!self)
        co_return;
    _set(AiAccountState::disconnected());
}

QCoro::Task<> AiAccountController::connect(QByteArray failurePage, QByteArray successPage)
{
    if (_state.status == AccountStatus::connecting)
        co_return;
    QPointer<AiAccountController> self(this);
    _set(AiAccountState::connecting());
    _attempt = std::make_unique<OpenRouterOAuth>(_signIn);
    OpenRouterOAuth* const attempt = _attempt.get();

    std::optional<ConnectError> failure;
    QString key;
    try {
        key = co_await attempt->connect(std::move(failurePage), std::move(successPage));
    } catch (const OAuthCancelled&) {
        failure = ConnectError::cancelled;
    } catch (const AiNetworkException& error) {
        qCInfo(lcAccount) << "sign-in failed:" << error.text();
        failure = ConnectError::network;
    } catch (const AiException& error) {
        qCInfo(lcAccount) << "sign-in failed:" << error.text();
        failure = ConnectError::unknown;
    } catch (const LoopbackException& error) {
        // Nothing on this computer could receive the browser's answer.
        qCWarning(lcAccount) << "sign-in failed:" << error.what();
        failure = ConnectError::network;
    } catch (const InvalidResponseException& error) {
        qCInfo(lcAccount) << "sign-in failed:" << error.what();
        failure = ConnectError::unknown;
    }

    // A controller that was disposed, or an attempt that is no longer the current one, must
    // not touch the state that replaced it.
    if (!self || _attempt.get() != attempt)
        co_return;
    _attempt.reset();
    if (failure) {
        _fail(*failure);
        co_return;
    }
    co_await _connectWith(key);
}

void AiAccountController::cancelConnect()
{
    if (_attempt)
        _attempt->cancel();
    if (_googleAttempt)
        _googleAttempt->cancel();
}

QString AiAccountController::bonusPreference(const QString& userId)
{
    return QStringLiteral("bonus_verificado_") + userId;
}

QCoro::Task<> AiAccountController::signInWithGoogle(QByteArray failurePage,
                                                    QByteArray successPage)
{
    if (!_cloud || _state.status == AccountStatus::connecting)
        co_return;
    QPointer<AiAccountController> self(this);
    _set(AiAccountState::connecting());
    _googleAttempt = std::make_unique<CancelSignal>();
    CancelSignal* const attempt = _googleAttempt.get();

    std::optional<ConnectError> failure;
    std::optional<AccountBackend::Connection> connection;
    try {
        auto signIn = _cloud->signIn(attempt, std::move(failurePage), std::move(successPage));
        connection = co_await std::move(signIn);
    } catch (const OAuthCancelled&) {
        failure = ConnectError::cancelled;
    } catch (const AccountRefused& error) {
        qCInfo(lcAccount) << "cloud sign-in refused:" << error.what();
        failure = ConnectError::unknown;
    } catch (const AiException& error) {
        qCInfo(lcAccount) << "cloud sign-in failed:" << error.text();
        failure = ConnectError::network;
    } catch (const std::exception& error) {
        qCInfo(lcAccount) << "cloud sign-in failed:" << error.what();
        failure = ConnectError::network;
    }

    if (!self || _googleAttempt.get() != attempt)
        co_return;
    _googleAttempt.reset();
    if (failure) {
        _fail(*failure);
        co_return;
    }
    if (!connection) {
        _set(AiAccountState::disconnected());
        co_return;
    }
    co_await _connectCloud(std::move(*connection));
}

QCoro::Task<> AiAccountController::_connectCloud(AccountBackend::Connection connection)
{
    QPointer<AiAccountController> self(this);
    AiAccountState state =
        AiAccountState::connected(std::move(connection.provider), AccountMode::cloud);
    if (!connection.email.isEmpty())
        state.email = connection.email;
    _set(std::move(state));
    co_await refreshBalance();
    if (self && _state.mode == AccountMode::cloud)
        _claimWelcomeBonus();
}

QCoro::Task<> AiAccountController::_claimWelcomeBonus()
{
    // Not awaited by anyone: every failure ends here, and the claim is tried again at the next
    // connection.
    QPointer<AiAccountController> self(this);
    // One claim at a time: a second connection while one is asked (before its answer is
    // remembered) would ask the backend twice.
    if (!_cloud || _claimingBonus)
        co_return;
    _claimingBonus = true;
    const auto done = qScopeGuard([self] {
        if (self)
            self->_claimingBonus = false;
    });
    try {
        auto claim = _cloud->claimWelcomeBonus();
        const std::optional<AccountBackend::WelcomeBonus> bonus = co_await std::move(claim);
        if (!self || !bonus)
            co_return;
        _set(_state.copyWith({.welcomeBonusCents = bonus->cents}));
        co_await refreshBalance();
    } catch (const std::exception& error) {
        qCInfo(lcAccount) << "welcome bonus not claimed:" << error.what();
    }
}

QCoro::Task<bool> AiAccountController::deleteAccount()
{
    if (!_cloud || _state.mode != AccountMode::cloud)
        co_return false;
    QPointer<AiAccountController> self(this);
    try {
        co_await _cloud->deleteAccount();
    } catch (const std::exception& error) {
        qCInfo(lcAccount) << "account not deleted:" << error.what();
        co_return false;
    }
    if (self)
        _set(AiAccountState::disconnected());
    co_return true;
}

void AiAccountController::_fail(ConnectError error)
{
    AiAccountState state = AiAccountState::disconnected();
    state.error = error;
    _set(std::move(state));
}

void AiAccountController::_set(AiAccountState state)
{
    _state = std::move(state);
    emit changed();
}

} // namespace Tavrin::Ai
