#pragma once

// The model provider of the cloud account: OpenRouter's request and stream, sent to the cloud
// function "ia" with the session's token, the publishable key and the application's version;
// the balance in reais from the user's profile.

#include "features/ai/ai_provider.h"
#include "features/ai/openrouter/openrouter_provider.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Tavrin::Cloud {

class CloudAiProvider : public Ai::AiProvider
{
public:
    // The session's access token, refreshed first when it expires soon; nothing without one.
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    // The balance in cents of real; nothing without a user, a profile or a value.
    using BalanceSource = std::function<QCoro::Task<std::optional<qint64>>()>;

    struct Options
    {
        QUrl endpoint;
        QString publishableKey;
        QString appVersion;
        TokenSource tokenSource;
        BalanceSource balanceSource;
        // Run when the function no longer accepts this version (status 426).
        std::function<void()> onUpgradeRequired;
    };

    static std::shared_ptr<CloudAiProvider> create(Options options);

    std::unique_ptr<Ai::ChatStream> chat(Ai::ChatRequest request) const override;
    QCoro::Task<Ai::AiBalance> balance() const override;

    // "Authorization", "apikey" and "x-tavrin-versao", in this order. Throws AiAuthException
    // "sem sessão" without a token.
    QCoro::Task<Ai::HeaderList> headers() const;

private:
    explicit CloudAiProvider(Options options);

    Options _options;
    std::shared_ptr<Ai::OpenRouterProvider> _inner;
};

} // namespace Tavrin::Cloud
