/*
 * Adapts the cloud client to the account interface that the AI account controller uses: the
 * client's session becomes a connection, made of a model provider and the user's email. restore
 * and signIn both end in _connection, which reads the session back from the client instead of
 * passing one along. The provider gets callbacks that ask the client for a fresh session at each
 * call, so a token is not fixed when the connection is made. The coroutines can outlive this
 * object or the client, so guarded pointers are taken before a suspension and tested after it.
 */
#include "features/cloud/cloud_account.h"

#include "core/time_limit.h"
#include "features/ai/ai_account_controller.h"
#include "features/ai/ai_exception.h"
#include "features/cloud/cloud_ai_provider.h"
#include "features/cloud/device_fingerprint.h"
#include "features/cloud/google_sign_in.h"

#include <QLoggingCategory>
#include <QPointer>

#include <cmath>
#include <limits>
namespace Tavrin::Cloud {

namespace {

Q_LOGGING_CATEGORY(lcCloudAccount, "tavrin.cloud.account")

struct RefreshTimedOut : std::exception
{
};

} // namespace

CloudAccount::CloudAccount(CloudClient& client, Preferences& preferences, Options options,
                           QObject* parent)
    : QObject(parent), _client(client), _preferences(preferences), _options(std::move(options))
{}

CloudAccount::~CloudAccount() = default;

QCoro::Task<std::optional<Ai::AccountBackend::Connection>>
CloudAccount::restore(std::chrono::milliseconds refreshLimit)
{
    // Taken before the wait: if the account is destroyed meanwhile, _connection must not run on
    // its members.
    QPointer<CloudAccount> self(this);
    auto sessionTask = _restoredSession(refreshLimit);
    const std::optional<CloudSession> session = co_await std::move(sessionTask);
    if (!session || !self)
        co_return std::nullopt;
    co_return co_await _connection();
}

QCoro::Task<std::optional<CloudSession>>
CloudAccount::_restoredSession(std::chrono::milliseconds refreshLimit)
{
    QPointer<CloudClient> cloud(&_client);
    auto currentTask = cloud->currentSession();
    const std::optional<CloudSession> current = co_await std::move(currentTask);
    // Only a session that expires within the margin goes on to the refresh; no session, or one
    // with enough time left, returns at once.
    if (!current || !cloud || !current->expiresBy(cloud->now(), CloudClient::refreshMarginSeconds))
        co_return current;
    // Past the limit the session stands as it is, and the refresh that is still under way
    // serves the first call that needs a token.
    try {
        // The timeout has a type of its own, so the handlers below can tell a slow refresh from
        // one that failed. Either way the start goes on instead of throwing.
        auto fresh = withinLimit(cloud->freshSession(), refreshLimit,
                                 [] { return std::make_exception_ptr(RefreshTimedOut()); });
        co_return co_await std::move(fresh);
    } catch (const RefreshTimedOut&) {
        qCInfo(lcCloudAccount) << "the session's refresh is slow; going on with the stored session";
    } catch (const std::exception& error) {
        qCInfo(lcCloudAccount) << "the session was not refreshed:" << error.what();
    }
    if (!cloud)
        co_return std::nullopt;
    // Asked again instead of returning `current`: a sign-out or a finished refresh during the wait
    // may have changed the session, and the old copy would bring it back.
    auto again = cloud->currentSession();
    co_return co_await std::move(again);
}

QCoro::Task<std::optional<Ai::AccountBackend::Connection>>
CloudAccount::signIn(CancelSignal* cancel, QByteArray failurePage, QByteArray successPage)
{
    QPointer<CloudAccount> self(this);
    try {
        GoogleSignInOptions options{_options.openBrowser, _options.loopback};
        auto attempt = signInWithGoogle(_client, std::move(options), cancel, std::move(failurePage),
                                        std::move(successPage));
        co_await std::move(attempt);
    } catch (const CloudAuthException& error) {
        // Only a refusal is translated into the controller's terms; other exceptions, such as a
        // lost network, leave unchanged.
        throw Ai::AccountRefused(error.what());
    }
    if (!self)
        co_return std::nullopt;
    co_return co_await _connection();
}

QCoro::Task<std::optional<CloudSession>> CloudAccount::_liveSession()
{
    QPointer<CloudAccount> self(this);
    QPointer<CloudClient> cloud(&_client);
    auto sessionTask = _client.currentSession();
    std::optional<CloudSession> session = co_await std::move(sessionTask);
    if (!self || !cloud)
        co_return std::nullopt;
    co_return session;
}

QCoro::Task<std::optional<Ai::AccountBackend::Connection>> CloudAccount::_connection()
{
    // An empty result also means that the account or the client is gone, so returning on it keeps
    // _provider from touching either.
    const std::optional<CloudSession> session = co_await _liveSession();
    if (!session)
        co_return std::nullopt;
    co_return Connection{_provider(), session->user.email};
}

std::shared_ptr<Ai::AiProvider> CloudAccount::_provider() const
{
    // The callbacks hold the client, not this account: a provider still in use after the account
    // is gone can go on asking for tokens, and finds null once the client is destroyed.
    QPointer<CloudClient> cloud(&_client);
    CloudAiProvider::Options options;
    options.endpoint = _client.config().functionUri();
    options.publishableKey = _client.config().publishableKey;
    options.appVersion = _options.appVersion;
    options.tokenSource = [cloud]() -> QCoro::Task<std::optional<QString>> {
        if (!cloud)
            co_return std::nullopt;
        auto fresh = cloud->freshSession();
        const std::optional<CloudSession> current = co_await std::move(fresh);
        if (!current)
            co_return std::nullopt;
        co_return current->accessToken;
    };
    options.balanceSource = [cloud]() -> QCoro::Task<std::optional<qint64>> {
        if (!cloud)
            co_return std::nullopt;
        auto fresh = cloud->freshSession();
        const std::optional<CloudSession> current = co_await std::move(fresh);
        if (!current || !cloud)
            co_return std::nullopt;
        auto select = cloud->selectOne(QStringLiteral("profiles"), QStringLiteral("saldo_centavos"),
                                       current->user.id);
        const std::optional<Json> value = co_await std::move(select);
        // A missing row or a null balance gives nothing, which CloudAiProvider::balance reports as
        // an AiAuthException.
        if (!value || value->is_null())
            co_return std::nullopt;
        // Anything else than a number is a broken answer, not a missing profile: the balance
        // shown stays as it was and the account stays signed in.
        if (!value->is_number())
            throw Ai::AiHttpException(200, QStringLiteral("saldo ilegível"));
        // The fraction is dropped: 1250.7 becomes 1250 cents.
        co_return qint64(value->get<double>());
    };
    options.onUpgradeRequired = _options.onUpgradeRequired;
    return CloudAiProvider::create(std::move(options));
}

QCoro::Task<> CloudAccount::signOut()
{
    return _client.signOut();
}

QCoro::Task<> CloudAccount::deleteAccount()
{
    QPointer<CloudClient> cloud(&_client);
    const Json body = {{"confirmar", "EXCLUIR"}};
    auto call = _client.invoke(QStringLiteral("excluir-conta"), body);
    // An exception here leaves before the sign-out, so a deletion that failed keeps the user
    // signed in.
    co_await std::move(call);
    if (!cloud)
        co_return;
    // Deleted: the session ends here whatever the backend says to the sign-out.
    try {
        co_await cloud->signOut();
    } catch (const std::exception& error) {
        qCInfo(lcCloudAccount) << "sign-out after deletion failed:" << error.what();
    }
}

QCoro::Task<std::optional<Ai::AccountBackend::WelcomeBonus>> CloudAccount::claimWelcomeBonus()
{
    QPointer<CloudAccount> self(this);
    QPointer<CloudClient> cloud(&_client);
    const std::optional<CloudSession> session = co_await _liveSession();
    if (!session)
        co_return std::nullopt;
    const QString claimed = Ai::AiAccountController::bonusPreference(session->user.id);
    if (_preferences.value(claimed).toBool())
        co_return std::nullopt;
    auto fingerprintTask = _options.fingerprint ? _options.fingerprint() : deviceFingerprint();
    const std::optional<QString> fingerprint = co_await std::move(fingerprintTask);
    // Without a fingerprint nothing is sent and nothing is remembered, so a later call tries
    // again.
    if (!fingerprint || !self || !cloud)
        co_return std::nullopt;
    const Json body = {{"dispositivo", fingerprint->toStdString()}};
    auto claim = cloud->invoke(QStringLiteral("bonus-boas-vindas"), body);
    // If the call throws, the preference below stays unset and the claim can be repeated.
    const Json answer = co_await std::move(claim);
    if (!self)
        co_return std::nullopt;
    // Asked and answered: whatever the answer, this user is not asked for again.
    _preferences.setValue(claimed, true);
    // Only the JSON value true counts; 1 or "true" gives no bonus. The object test comes first
    // because value() throws on other JSON types.
    if (!answer.is_object() || answer.value("creditado", Json()) != Json(true))
        co_return std::nullopt;
    WelcomeBonus bonus;
    const auto cents = answer.find("centavos");
    // Truncated; an amount no int holds (or below zero) says nothing, as a missing one.
    if (cents != answer.end() && cents->is_number()) {
        // Checked as a double before the conversion, since converting a value out of int's range
        // is undefined. 500.9 gives 500, while -1 and 3000000000 leave `cents` at its default.
        const double value = cents->get<double>();
        if (std::isfinite(value) && value >= 0 && value <= double(std::numeric_limits<int>::max()))
            bonus.cents = int(value);
    }
    co_return bonus;
}

void CloudAccount::whenSignedOut(QObject* context, std::function<void()> handler)
{
    // With `context` as the receiver, Qt drops the connection when that object is destroyed, so
    // the handler does not run after it.
    connect(&_client, &CloudClient::signedOut, context, std::move(handler));
}

} // namespace Tavrin::Cloud
