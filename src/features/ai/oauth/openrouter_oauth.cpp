/*
 * Signs a user in through the browser and returns a new API key. connect() starts a loopback
 * listener, makes a random verifier and state, and sends the browser to the address from
 * signInAddress(), which carries only the verifier's challenge. The redirect is accepted when its
 * state matches, and exchange() then trades the code and the verifier for the key. Both the
 * destructor and cancel() fire the shared _cancel signal, which ends the wait for the browser.
 */
#include "features/ai/oauth/openrouter_oauth.h"

#include "core/http_client.h"
#include "features/ai/ai_exception.h"
#include "features/ai/chat_types.h"
#include "features/ai/oauth/pkce.h"
#include "features/ai/openrouter/chat_chunk_decoder.h"
#include "features/ai/openrouter/openrouter_provider.h"

#include <QPointer>

namespace Tavrin::Ai {

// Works on UTF-8 bytes, not characters: a space becomes +, and "a b&ç" gives a+b%26%C3%A7.
QByteArray formEncode(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray encoded;
    encoded.reserve(bytes.size() * 3);
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        // char may be signed; without the cast a byte such as 0xC3 could be negative and byte >> 4
        // would index before the table. As unsigned it gives the digits C and 3.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' ||
            byte == '_') {
            encoded += c;
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}

OpenRouterOAuth::OpenRouterOAuth(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _cancel(new CancelSignal(this))
{}

// A flow still waiting for the browser ends with its owner.
OpenRouterOAuth::~OpenRouterOAuth()
{
    _cancel->cancel();
}

void OpenRouterOAuth::cancel()
{
    _cancel->cancel();
}

QUrl OpenRouterOAuth::signInAddress(const QString& host, const QUrl& callback,
                                    const QString& challenge, const QString& state)
{
    const QList<QPair<QByteArray, QString>> parameters = {
        {"callback_url", callback.toString(QUrl::FullyEncoded)},
        {"code_challenge", challenge},
        {"code_challenge_method", QStringLiteral("S256")},
        {"state", state},
        {"key_label", QStringLiteral("Tavrin Code")},
    };
    QByteArray query;
    for (const auto& [name, value] : parameters) {
        if (!query.isEmpty())
            query += '&';
        query += name + '=' + formEncode(value);
    }
    // The query is already percent-encoded, so the text is parsed as encoded and strictly, without
    // repairing it.
    return QUrl::fromEncoded(host.toUtf8() + "/auth?" + query, QUrl::StrictMode);
}

// Static, with parameters taken by value, because the coroutine suspends in fetch() and must not
// depend on the object or the caller's strings after that.
QCoro::Task<QString> OpenRouterOAuth::exchange(QString host, QString code, QString verifier)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(host + QStringLiteral("/api/v1/auth/keys"));
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QByteArray::fromStdString(Json{
        {"code", code.toStdString()},
        {"code_verifier", verifier.toStdString()},
        {"code_challenge_method", "S256"},
    }
                                                 .dump());

    HttpResponse response;
    try {
        response = co_await fetch(std::move(request));
    } catch (const HttpTransportException& error) {
        throw AiNetworkException(QString::fromUtf8(error.what()));
    }
    if (response.status != 200)
        std::rethrow_exception(
            errorFromResponse(response.status, errorBodyText(response.body, response.headers)));

    const Json body = Json::parse(response.body.toStdString(), nullptr, false);
    if (body.is_object()) {
        const auto key = body.find("key");
        if (key != body.end() && key->is_string() && !key->get<std::string>().empty())
            co_return QString::fromStdString(key->get<std::string>());
    }
    // The answer had status 200 here, so 500 is our own value for a reply that is not a JSON
    // object or has no non-empty key.
    throw AiHttpException(500, QStringLiteral("resposta sem chave"));
}

QCoro::Task<QString> OpenRouterOAuth::connect(QByteArray failurePage, QByteArray successPage)
{
    // Only locals after the first wait: the owner may drop this object meanwhile.
    const QString host = _options.host;
    const std::unique_ptr<LoopbackCallback> loopback = LoopbackCallback::start(_options.loopback);
    // The verifier stays here until the exchange, where the server checks it against the challenge
    // sent earlier, so a code alone yields no key.
    const QString verifier = Pkce::randomToken(48);
    const QString state = Pkce::randomToken(16);
    const QUrl address = signInAddress(host, loopback->uri(), Pkce::challenge(verifier), state);

    // The redirect must carry one code and exactly our state; a page that sends the browser
    // back with two values for either is not the one we opened.
    const auto accept = [state](const QUrlQuery& query) {
        const QStringList states = query.allQueryItemValues(QStringLiteral("state"));
        const QStringList codes =
            query.allQueryItemValues(QStringLiteral("code"), QUrl::FullyDecoded);
        return states.size() == 1 && states.front() == state && codes.size() == 1 &&
               !codes.front().isEmpty();
    };
    // Listening starts before the browser opens, so a fast redirect is not missed.
    QCoro::Task<std::optional<QUrlQuery>> waiting =
        loopback->wait(accept, _cancel, std::move(failurePage), std::move(successPage));

    if (!_options.openBrowser || !_options.openBrowser(address)) {
        // The listener is already waiting; cancel it and let the wait finish before the throw
        // destroys loopback.
        _cancel->cancel();
        co_await waiting;
        throw AiNetworkException(QStringLiteral("navegador não abriu"));
    }
    const std::optional<QUrlQuery> query = co_await waiting;
    loopback->close();
    if (!query)
        throw OAuthCancelled();
    // The code goes on inside JSON, where percent escapes have no meaning, so it is decoded first.
    co_return co_await exchange(
        host, query->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), verifier);
}

} // namespace Tavrin::Ai
