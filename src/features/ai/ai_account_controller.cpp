#include "features/ai/ai_account_controller.h"

#include "core/http_text.h"
#include "core/time_limit.h"
#include "features/ai/ai_exception.h"
#include "features/cloud/cloud_ai_provider.h"
#include "features/cloud/cloud_client.h"
#include "features/cloud/device_fingerprint.h"
#include "features/cloud/google_sign_in.h"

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
                                         OpenRouterOAuth::Options signIn, CloudAccount cloud,
                                         const RestoreScheduler& scheduleRestore, QObject* parent)
    : QObject(parent)
    , _keyStore(secureStore)
    , _providerFactory(std::move(providerFactory))
    , _signIn(std::move(signIn))
    , _cloud(std::move(cloud))
{
    if (_cloud.client) {
        QObject::connect(_cloud.client, &Cloud::CloudClient::signedOut, this, [this] {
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
        // A saved cloud session wins over a stored key.
        if (_cloud.client) {
            auto sessionTask = _restoredCloudSession();
            const std::optional<Cloud::CloudSession> session = co_await std::move(sessionTask);
            if (!self || superseded())
                co_return;
            if (session) {
                co_await _connectCloud();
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

QCoro::Task<std::optional<Cloud::CloudSession>> AiAccountController::_restoredCloudSession()
{
    QPointer<Cloud::CloudClient> cloud(_cloud.client);
    auto currentTask = cloud->currentSession();
    const std::optional<Cloud::CloudSession> current = co_await std::move(currentTask);
    if (!current || !cloud ||
        !current->expiresBy(cloud->now(), Cloud::CloudClient::refreshMarginSeconds))
        co_return current;
    // An expired session is tried once before the page is chosen, so one whose refresh the
    // backend refuses leads straight to the login page. A backend that is slow or away must
    // not hold the screen: past the limit the session stands as it is, and the refresh that
    // is still under way serves the first call that needs a token.
    try {
        auto fresh = withinLimit(cloud->freshSession(), restoreRefreshLimit,
                                 [] { return std::make_exception_ptr(RestoreTimedOut()); });
        co_return co_await std::move(fresh);
    } catch (const RestoreTimedOut&) {
        qCInfo(lcAccount) << "the session's refresh is slow; going on with the stored session";
    } catch (const std::exception& error) {
        qCInfo(lcAccount) << "the session was not refreshed:" << error.what();
    }
    if (!cloud)
        co_return std::nullopt;
    auto again = cloud->currentSession();
    co_return co_await std::move(again);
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
        if (_cloud.client) {
            try {
                co_await _cloud.client->signOut();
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
    if (!_cloud.client || _state.status == AccountStatus::connecting)
        co_return;
    QPointer<AiAccountController> self(this);
    _set(AiAccountState::connecting());
    _googleAttempt = std::make_unique<CancelSignal>();
    CancelSignal* const attempt = _googleAttempt.get();

    std::optional<ConnectError> failure;
    try {
        Cloud::GoogleSignInOptions options{_signIn.openBrowser, _cloud.loopback};
        auto signIn = Cloud::signInWithGoogle(*_cloud.client, std::move(options), attempt,
                                              std::move(failurePage), std::move(successPage));
        co_await std::move(signIn);
    } catch (const OAuthCancelled&) {
        failure = ConnectError::cancelled;
    } catch (const Cloud::CloudAuthException& error) {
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
    co_await _connectCloud();
}

QCoro::Task<> AiAccountController::_connectCloud()
{
    Cloud::CloudClient* const client = _cloud.client;
    if (!client)
        co_return;
    QPointer<AiAccountController> self(this);
    QPointer<Cloud::CloudClient> cloud(client);
    auto sessionTask = client->currentSession();
    const std::optional<Cloud::CloudSession> session = co_await std::move(sessionTask);
    if (!self)
        co_return;
    if (!session) {
        _set(AiAccountState::disconnected());
        co_return;
    }

    Cloud::CloudAiProvider::Options options;
    options.endpoint = client->config().functionUri();
    options.publishableKey = client->config().publishableKey;
    options.appVersion = _cloud.appVersion;
    options.tokenSource = [cloud]() -> QCoro::Task<std::optional<QString>> {
        if (!cloud)
            co_return std::nullopt;
        auto fresh = cloud->freshSession();
        const std::optional<Cloud::CloudSession> current = co_await std::move(fresh);
        if (!current)
            co_return std::nullopt;
        co_return current->accessToken;
    };
    options.balanceSource = [cloud]() -> QCoro::Task<std::optional<qint64>> {
        if (!cloud)
            co_return std::nullopt;
        auto fresh = cloud->freshSession();
        const std::optional<Cloud::CloudSession> current = co_await std::move(fresh);
        if (!current || !cloud)
            co_return std::nullopt;
        auto select = cloud->selectOne(QStringLiteral("profiles"),
                                       QStringLiteral("saldo_centavos"), current->user.id);
        const std::optional<Cloud::Json> value = co_await std::move(select);
        if (!value || value->is_null())
            co_return std::nullopt;
        // Anything else than a number is a broken answer, not a missing profile: the balance
        // shown stays as it was and the account stays signed in.
        if (!value->is_number())
            throw AiHttpException(200, QStringLiteral("saldo ilegível"));
        co_return qint64(value->get<double>());
    };
    options.onUpgradeRequired = _cloud.onUpgradeRequired;
    AiAccountState state = AiAccountState::connected(Cloud::CloudAiProvider::create(std::move(options)),
                                                     AccountMode::cloud);
    if (!session->user.email.isEmpty())
        state.email = session->user.email;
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
    QPointer<Cloud::CloudClient> cloud(_cloud.client);
    Preferences* const preferences = _cloud.preferences;
    // One claim at a time: a second connection while one is asked (before its answer sets the
    // preference) would ask the backend twice.
    if (!cloud || !preferences || _claimingBonus)
        co_return;
    _claimingBonus = true;
    const auto done = qScopeGuard([self] {
        if (self)
            self->_claimingBonus = false;
    });
    try {
        auto sessionTask = cloud->currentSession();
        const std::optional<Cloud::CloudSession> session = co_await std::move(sessionTask);
        if (!session || !self || !cloud)
            co_return;
        const QString claimed = bonusPreference(session->user.id);
        if (preferences->value(claimed).toBool())
            co_return;
        auto fingerprintTask =
            _cloud.fingerprint ? _cloud.fingerprint() : Cloud::deviceFingerprint();
        const std::optional<QString> fingerprint = co_await std::move(fingerprintTask);
        if (!fingerprint || !self || !cloud)
            co_return;
        const Cloud::Json body = {{"dispositivo", fingerprint->toStdString()}};
        auto claim = cloud->invoke(QStringLiteral("bonus-boas-vindas"), body);
        const Cloud::Json answer = co_await std::move(claim);
        if (!self)
            co_return;
        preferences->setValue(claimed, true);
        if (!answer.is_object() || answer.value("creditado", Cloud::Json()) != Cloud::Json(true))
            co_return;
        AiAccountState::Changes changes;
        const auto cents = answer.find("centavos");
        if (cents != answer.end() && cents->is_number())
            changes.welcomeBonusCents = int(cents->get<double>());
        _set(_state.copyWith(changes));
        co_await refreshBalance();
    } catch (const std::exception& error) {
        qCInfo(lcAccount) << "welcome bonus not claimed:" << error.what();
    }
}

QCoro::Task<bool> AiAccountController::deleteAccount()
{
    Cloud::CloudClient* const client = _cloud.client;
    if (!client || _state.mode != AccountMode::cloud)
        co_return false;
    QPointer<AiAccountController> self(this);
    QPointer<Cloud::CloudClient> cloud(client);
    try {
        const Cloud::Json body = {{"confirmar", "EXCLUIR"}};
        auto call = client->invoke(QStringLiteral("excluir-conta"), body);
        co_await std::move(call);
    } catch (const std::exception& error) {
        qCInfo(lcAccount) << "account not deleted:" << error.what();
        co_return false;
    }
    if (cloud) {
        try {
            co_await cloud->signOut();
        } catch (const std::exception& error) {
            qCInfo(lcAccount) << "sign-out after deletion failed:" << error.what();
        }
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
