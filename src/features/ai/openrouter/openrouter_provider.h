#pragma once

// The provider that talks to OpenRouter's chat-completions API with the user's own key, and
// reads the key's balance. The cloud provider reuses it with another endpoint and headers.

#include "core/http_client.h"
#include "features/ai/ai_provider.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Tavrin::Ai {

using Tavrin::HeaderList;

class OpenRouterProvider : public AiProvider
{
public:
    using HeaderProvider = std::function<QCoro::Task<HeaderList>()>;

    // Silence longer than this on an open request counts as a network failure; the service
    // sends keep-alive comments while a model is slow, so a live stream never waits this long.
    static constexpr int inactivityTimeoutMs = 180'000;

    // host: scheme, host and port without a path; the documented paths are appended.
    static std::shared_ptr<OpenRouterProvider> withKey(QString apiKey, QString host);
    // No key: chat only (balance() is a programming error), as the cloud provider uses it.
    static std::shared_ptr<OpenRouterProvider> withEndpoint(QUrl endpoint,
                                                            HeaderProvider headerProvider);

    const std::optional<QString>& apiKey() const { return _apiKey; }
    const QUrl& endpoint() const { return _endpoint; }

    std::unique_ptr<ChatStream> chat(ChatRequest request) const override;
    QCoro::Task<AiBalance> balance() const override;

    static QByteArray requestBody(const ChatRequest& request);

private:
    OpenRouterProvider() = default;

    std::optional<QString> _apiKey;
    QString _host;
    QUrl _endpoint;
    HeaderProvider _headerProvider;
};

// An error answer's body as text for the failure's message; bytes that do not fit the declared
// charset are read as UTF-8, so the status still reaches the user.
QString errorBodyText(const QByteArray& body, const HeaderList& headers);

// The JSON "data" member of a body, or an empty object when the body is an object without
// one. Throws InvalidResponseException when the body is not JSON.
Json responseData(const QString& body);

} // namespace Tavrin::Ai
