/*
 * Reuses the OpenRouter provider against the cloud function's endpoint: create gives the inner
 * provider a callback that leads back to headers(), where the session's token is fetched. Chats go
 * through the inner provider, wrapped in a stream that relays events and watches for status 426.
 * The balance does not involve the inner provider; it comes from the balance callback. Failures of
 * both callbacks are translated into the AI exceptions that callers of a provider handle.
 */
#include "features/cloud/cloud_ai_provider.h"

#include "core/http_client.h"
#include "core/secure_store.h"
#include "features/ai/ai_exception.h"
#include "features/cloud/cloud_session.h"

#include <QCoreApplication>
#include <QTimer>

namespace Tavrin::Cloud {

using namespace Tavrin::Ai;

namespace {

// The inner stream's events and failure passed on unchanged; a 426 first starts the update
// check.
class CloudChatStream : public ChatStream
{
public:
    CloudChatStream(std::unique_ptr<ChatStream> inner, std::function<void()> onUpgradeRequired)
        : _inner(std::move(inner)), _onUpgradeRequired(std::move(onUpgradeRequired))
    {
    }

protected:
    void begin() override
    {
        // Both signals are connected before start(), so an event or failure sent during the start
        // is not lost.
        connect(_inner.get(), &ChatStream::event, this,
                [this](const ChatEvent& event) { deliver(event); });
        connect(_inner.get(), &ChatStream::failed, this, [this](std::exception_ptr error) {
            if (upgradeRequired(error) && _onUpgradeRequired) {
                // Not waited for: the chat fails now, the check goes on by itself.
                QTimer::singleShot(0, QCoreApplication::instance(), _onUpgradeRequired);
            }
            deliverFailure(error);
        });
        _inner->start();
    }

    void abort() override { _inner->cancel(); }

private:
    static bool upgradeRequired(const std::exception_ptr& error)
    {
        // An exception_ptr can't be inspected directly; rethrowing it is the way to reach its type
        // and status.
        try {
            std::rethrow_exception(error);
        } catch (const AiHttpException& http) {
            return http.statusCode() == 426;
        } catch (...) {
            return false;
        }
    }

    std::unique_ptr<ChatStream> _inner;
    std::function<void()> _onUpgradeRequired;
};

// The cloud client's failures in the provider's own terms, so that the chat and the balance
// refresh treat them as they treat OpenRouter's.
[[noreturn]] void rethrowAsProviderFailure(std::exception_ptr error)
{
    // Must be called with a non-null error. A type that matches no handler passes through
    // unchanged, so the function throws in every case.
    try {
        std::rethrow_exception(error);
    } catch (const AiException&) {
        // Already in the provider's terms, such as the AiHttpException for an unreadable balance;
        // a bare throw keeps its exact type.
        throw;
    } catch (const CloudAuthException&) {
        throw AiAuthException(QStringLiteral("sem sessão"));
    } catch (const CloudHttpException& http) {
        throw AiHttpException(http.status(), QString::fromUtf8(http.what()));
    } catch (const HttpTransportException& transport) {
        throw AiNetworkException(QString::fromUtf8(transport.what()));
    } catch (const SecureStoreException& store) {
        throw AiNetworkException(QString::fromUtf8(store.what()));
    }
}

} // namespace

std::shared_ptr<CloudAiProvider> CloudAiProvider::create(Options options)
{
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<CloudAiProvider> provider(new CloudAiProvider(std::move(options)));
    // The provider owns _inner, and _inner holds the callback: a shared pointer captured there
    // would form a cycle, and neither would be freed.
    std::weak_ptr<CloudAiProvider> weak = provider;
    provider->_inner = OpenRouterProvider::withEndpoint(
        provider->_options.endpoint, [weak]() -> QCoro::Task<HeaderList> {
            const std::shared_ptr<CloudAiProvider> self = weak.lock();
            if (!self)
                throw AiAuthException(QStringLiteral("sem sessão"));
            auto headers = self->headers();
            co_return co_await std::move(headers);
        });
    return provider;
}

CloudAiProvider::CloudAiProvider(Options options) : _options(std::move(options)) {}

QCoro::Task<HeaderList> CloudAiProvider::headers() const
{
    // _options is read again after the wait, so the coroutine holds its own share of the provider
    // until it ends.
    const auto keepAlive = shared_from_this();
    std::optional<QString> token;
    if (_options.tokenSource) {
        try {
            auto source = _options.tokenSource();
            token = co_await std::move(source);
        } catch (...) {
            rethrowAsProviderFailure(std::current_exception());
        }
    }
    // No token source, no session and an empty token all end here, so no request goes out with an
    // empty bearer header.
    if (!token || token->isEmpty())
        throw AiAuthException(QStringLiteral("sem sessão"));
    co_return HeaderList{
        {"Authorization", "Bearer " + token->toUtf8()},
        {"apikey", _options.publishableKey.toUtf8()},
        {"x-tavrin-versao", _options.appVersion.toUtf8()},
    };
}

std::unique_ptr<ChatStream> CloudAiProvider::chat(ChatRequest request) const
{
    return std::make_unique<CloudChatStream>(_inner->chat(std::move(request)),
                                             _options.onUpgradeRequired);
}

QCoro::Task<AiBalance> CloudAiProvider::balance() const
{
    const auto keepAlive = shared_from_this();
    std::optional<qint64> cents;
    if (_options.balanceSource) {
        try {
            auto source = _options.balanceSource();
            cents = co_await std::move(source);
        } catch (...) {
            rethrowAsProviderFailure(std::current_exception());
        }
    }
    // Also reached when no balance source was given. A balance of 0 is a value and passes.
    if (!cents)
        throw AiAuthException(QStringLiteral("perfil não encontrado"));
    AiBalance balance;
    balance.source = Ai::BalanceSource::account;
    // Cents to reais: 1234 becomes 12.34.
    balance.remaining = double(*cents) / 100.0;
    balance.spent = 0;
    balance.currency = QStringLiteral("BRL");
    co_return balance;
}

} // namespace Tavrin::Cloud
