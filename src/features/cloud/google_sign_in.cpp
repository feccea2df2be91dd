#include "features/cloud/google_sign_in.h"

#include "features/ai/ai_exception.h"

namespace Tavrin::Cloud {

QCoro::Task<> signInWithGoogle(CloudClient& client, GoogleSignInOptions options,
                               CancelSignal* cancel, QByteArray failurePage,
                               QByteArray successPage)
{
    const std::unique_ptr<LoopbackCallback> loopback = LoopbackCallback::start(options.loopback);
    const QList<QPair<QString, QString>> extra = {
        {QStringLiteral("prompt"), QStringLiteral("select_account")}};
    auto addressTask = client.signInAddress(QStringLiteral("google"), loopback->uri(), extra);
    const QUrl address = co_await std::move(addressTask);

    // One code and no error: a refusal at Google comes back with "error".
    const auto accept = [](const QUrlQuery& query) {
        const QStringList codes = query.allQueryItemValues(QStringLiteral("code"), QUrl::FullyDecoded);
        return codes.size() == 1 && !codes.front().isEmpty() &&
               !query.hasQueryItem(QStringLiteral("error"));
    };
    // Every way out before the exchange forgets the verifier the address stored (the exchange
    // forgets it itself). A coroutine cannot await in a destructor, hence catch and rethrow.
    std::optional<QUrlQuery> query;
    std::exception_ptr failure;
    try {
        // Listening starts before the browser opens, so a fast redirect is not missed.
        QCoro::Task<std::optional<QUrlQuery>> waiting =
            loopback->wait(accept, cancel, std::move(failurePage), std::move(successPage));
        if (!options.openBrowser || !options.openBrowser(address)) {
            loopback->close();
            co_await std::move(waiting);
            throw Ai::AiNetworkException(QStringLiteral("navegador não abriu"));
        }
        query = co_await std::move(waiting);
        loopback->close();
        if (!query)
            throw Ai::OAuthCancelled();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto forget = client.forgetVerifier();
        co_await std::move(forget);
        std::rethrow_exception(failure);
    }
    const QString code = query->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    auto exchange = client.exchangeCode(code);
    co_await std::move(exchange);
}

} // namespace Tavrin::Cloud
