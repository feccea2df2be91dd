/*
 * Sends chat requests and reads the balance over HTTP. A chat stream waits for its headers, posts
 * the body, then runs each received piece through SseParser into ChatChunkDecoder and delivers the
 * resulting events in order. Transport errors, bad statuses, unreadable payloads and a missing end
 * marker meet in fail(), while [DONE] leads to end(). Streams and balance() hold a shared pointer
 * to the provider, which is why the factories hand it out only as one.
 */
#include "features/ai/openrouter/openrouter_provider.h"

#include "core/http_text.h"
#include "features/ai/ai_exception.h"
#include "features/ai/openrouter/chat_chunk_decoder.h"
#include "features/ai/openrouter/sse_parser.h"

#include <QPointer>

#include <stdexcept>

namespace Tavrin::Ai {

namespace {

void appendHeader(HeaderList& headers, const QByteArray& name, const QByteArray& value)
{
    // Header names ignore case, so an existing "content-type" is removed here instead of being
    // sent beside the new one.
    headers.removeIf([&name](const QPair<QByteArray, QByteArray>& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    headers.append({name, value});
}

HttpRequest buildRequest(QByteArray method, const QUrl& url, HeaderList headers,
                         QByteArray body = {})
{
    // Set after the caller's headers, so these two values win over any the header provider
    // supplied.
    appendHeader(headers, "Content-Type", "application/json");
    appendHeader(headers, "X-Title", "Tavrin Code");
    HttpRequest request;
    request.method = std::move(method);
    request.url = url;
    request.headers = std::move(headers);
    request.body = std::move(body);
    request.inactivityTimeoutMs = OpenRouterProvider::inactivityTimeoutMs;
    return request;
}

class OpenRouterChatStream final : public ChatStream
{
public:
    OpenRouterChatStream(std::shared_ptr<const AiProvider> provider, QUrl endpoint,
                         OpenRouterProvider::HeaderProvider headerProvider, QByteArray body)
        : _provider(std::move(provider))
        , _endpoint(std::move(endpoint))
        , _headerProvider(std::move(headerProvider))
        , _body(std::move(body))
    {}

    // Virtual calls in a destructor stay in this class, so this runs the abort() below while
    // _exchange is still usable.
    ~OpenRouterChatStream() override { abort(); }

protected:
    void begin() override { send(); }

    void abort() override
    {
        // Null until the headers have arrived; stopping before then has no request to end.
        if (_exchange)
            _exchange->abort();
    }

private:
    QCoro::Task<> send()
    {
        // The stream may be destroyed while the headers are awaited, and the coroutine then
        // resumes without its object. Nothing of this object may be touched after the wait until
        // self has been checked.
        QPointer<OpenRouterChatStream> self(this);
        HeaderList headers;
        try {
            headers = co_await _headerProvider();
        } catch (...) {
            // Goes straight to deliverFailure(), since no exchange exists yet that fail() would
            // have to abort.
            if (self)
                deliverFailure(std::current_exception());
            co_return;
        }
        // A stream that finished during the wait, for example by being cancelled, must not send a
        // request any more.
        if (!self || isFinished())
            co_return;
        _exchange = new HttpExchange(buildRequest("POST", _endpoint, std::move(headers), _body),
                                     this);
        connect(_exchange, &HttpExchange::bodyReceived, this,
                [this](const QByteArray& bytes) { onBody(bytes); });
        connect(_exchange, &HttpExchange::finished, this, [this] { onFinished(); });
        connect(_exchange, &HttpExchange::failed, this, [this](const QString& message) {
            fail(std::make_exception_ptr(AiNetworkException(message)));
        });
        // Started only once all three signals are connected, so none can be missed.
        _exchange->start();
    }

    // Only 200 counts as success; a 204 would be handled as an error answer too. The status is
    // read from the exchange, so this needs one to exist.
    bool isSuccess() const { return _exchange->status() == 200; }

    void onBody(const QByteArray& bytes)
    {
        if (!isSuccess()) {
            // Only its message matters; an endless one ends with what arrived so far.
            _errorBody += bytes.left(maxFetchedBodyBytes - _errorBody.size());
            // The buffer takes only the room that is left: with 10 bytes free, 25 arriving bytes
            // add 10. Once it is full the failure is reported at once, without waiting for the
            // server to close.
            if (_errorBody.size() == maxFetchedBodyBytes)
                onFinished();
            return;
        }
        consume([this, &bytes](const SseParser::Sink& sink) { return _parser.feed(bytes, sink); });
    }

    void onFinished()
    {
        if (!isSuccess()) {
            fail(errorFromResponse(_exchange->status(),
                                   errorBodyText(_errorBody, _exchange->headers())));
            return;
        }
        // Without [DONE] the end of the body is not trusted: the HTTP layer cannot always tell a
        // chunked body cut by a close from a whole one.
        if (consume([this](const SseParser::Sink& sink) { return _parser.finish(sink); })) {
            fail(std::make_exception_ptr(
                AiNetworkException(QStringLiteral("a resposta do modelo terminou antes do fim "
                                                  "(faltou [DONE])"))));
        }
    }

    // Runs the parser over new input and delivers what it produced, in order. Returns false
    // when the stream is over or this object is gone.
    template<typename Feed>
    bool consume(const Feed& feed)
    {
        // Events are collected first and delivered after the parser has returned. A receiver may
        // destroy this stream during deliver(), which must not happen while the parser and decoder
        // are still running.
        std::vector<ChatEvent> events;
        std::exception_ptr failure;
        bool goOn = true;
        try {
            goOn = feed([this, &events](std::string_view payload) {
                return _decoder.handle(payload, events);
            });
        } catch (...) {
            failure = std::current_exception();
        }
        // Goes before the failure check, so text that arrived ahead of an error in the same piece
        // still reaches the receiver. After a false from deliver() no member may be used.
        for (ChatEvent& value : events) {
            if (!deliver(std::move(value)))
                return false;
        }
        if (failure)
            return fail(failure);
        // The decoder answers false only for [DONE], so this is the regular end and the closing
        // events are due.
        if (!goOn) {
            end();
            return false;
        }
        return true;
    }

    // Stops reading at once: after a failure nothing more of the answer is wanted.
    bool fail(std::exception_ptr failure)
    {
        // Must come before the delivery, because the receiver may destroy this object when it gets
        // the failure.
        abort();
        return deliverFailure(std::move(failure));
    }

    void end()
    {
        abort();
        // A local list, filled before the first delivery, so the loop does not need the decoder if
        // the stream goes away midway.
        std::vector<ChatEvent> events;
        _decoder.finish(events);
        for (ChatEvent& value : events) {
            if (!deliver(std::move(value)))
                return;
        }
    }

    std::shared_ptr<const AiProvider> _provider; // kept alive while the stream runs
    QUrl _endpoint;
    OpenRouterProvider::HeaderProvider _headerProvider;
    QByteArray _body;
    HttpExchange* _exchange = nullptr;
    // Filled only when the status is not 200, up to maxFetchedBodyBytes.
    QByteArray _errorBody;
    // Parser and decoder both carry state from one piece to the next, half a line or half a tool
    // call, so each stream needs its own pair.
    SseParser _parser;
    ChatChunkDecoder _decoder;
};

struct Response
{
    int status = 0;
    QString body;
};

// Waits for a whole answer. A transport failure is thrown as AiNetworkException, but any HTTP
// status returns normally and is left to the caller. Only a 200 body must fit its declared
// charset; other bodies go through the lenient errorBodyText().
QCoro::Task<Response> get(const QUrl& url, HeaderList headers)
{
    HttpResponse response;
    try {
        response = co_await fetch(buildRequest("GET", url, std::move(headers)));
    } catch (const HttpTransportException& error) {
        throw AiNetworkException(QString::fromUtf8(error.what()));
    }
    co_return Response{response.status,
                       response.status == 200
                           ? decodeBody(response.body, headerValue(response.headers, "Content-Type"))
                           : errorBodyText(response.body, response.headers)};
}

// A number member; nothing when missing or null, a fault of the answer when of another type.
const Json* numberField(const Json& object, const char* key)
{
    return numberMember(object, key, [](const char* name) {
        throw InvalidResponseException(std::string("campo com tipo inesperado: ") + name);
    });
}

// Empty, not 0, for a missing or null member; balance() needs the difference to tell an unlimited
// or unknown remainder from a spent one.
std::optional<double> optionalReal(const Json& object, const char* key)
{
    const Json* number = numberField(object, key);
    return number ? std::optional(number->get<double>()) : std::nullopt;
}

std::optional<qint64> optionalCount(const Json& object, const char* key)
{
    const Json* number = numberField(object, key);
    return number ? std::optional(truncatedInteger(*number)) : std::nullopt;
}

} // namespace

// Error bodies only feed the message; a body that does not decode keeps "HTTP n".
QString errorBodyText(const QByteArray& body, const HeaderList& headers)
{
    try {
        return decodeBody(body, headerValue(headers, "Content-Type"));
    } catch (const InvalidResponseException&) {
        // fromUtf8() replaces malformed bytes instead of failing, so reading an error body does
        // not hide the original error.
        return QString::fromUtf8(body);
    }
}

std::shared_ptr<OpenRouterProvider> OpenRouterProvider::withKey(QString apiKey, QString host)
{
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<OpenRouterProvider> provider(new OpenRouterProvider);
    provider->_host = std::move(host);
    provider->_endpoint = QUrl(provider->_host + QStringLiteral("/api/v1/chat/completions"));
    const QByteArray authorization = "Bearer " + apiKey.toUtf8();
    provider->_apiKey = std::move(apiKey);
    // The lambda holds its own copy of the header value and does not refer back to the provider,
    // which avoids both a dangling pointer and an ownership cycle.
    provider->_headerProvider = [authorization]() -> QCoro::Task<HeaderList> {
        co_return HeaderList{{"Authorization", authorization}};
    };
    return provider;
}

std::shared_ptr<OpenRouterProvider> OpenRouterProvider::withEndpoint(QUrl endpoint,
                                                                     HeaderProvider headers)
{
    // _apiKey stays empty here, and that is what balance() tests to refuse the call.
    std::shared_ptr<OpenRouterProvider> provider(new OpenRouterProvider);
    provider->_endpoint = std::move(endpoint);
    provider->_headerProvider = std::move(headers);
    return provider;
}

QByteArray OpenRouterProvider::requestBody(const ChatRequest& request)
{
    // The ordered type keeps members in the order they are added, so the body starts with the
    // model and its messages.
    OrderedJson body = OrderedJson::object();
    body["model"] = request.model.toStdString();
    OrderedJson messages = OrderedJson::array();
    for (const ChatMessage& message : request.messages)
        messages.push_back(toJson(message));
    body["messages"] = std::move(messages);
    body["stream"] = true;
    if (!request.tools.isEmpty()) {
        OrderedJson tools = OrderedJson::array();
        for (const ToolSpec& tool : request.tools)
            tools.push_back(toJson(tool));
        body["tools"] = std::move(tools);
    }
    body["max_tokens"] = request.maxTokens;
    // Tests whether a temperature was given, not its value: 0.0 is sent, an unset one leaves the
    // choice to the service.
    if (request.temperature)
        body["temperature"] = *request.temperature;
    if (request.jsonMode)
        body["response_format"] = OrderedJson{{"type", "json_object"}};
    // Both conditions must hold; for a model id without this prefix, cachePrompt has no effect on
    // the body.
    if (request.cachePrompt && request.model.startsWith(QLatin1String("anthropic/")))
        body["cache_control"] = OrderedJson{{"type", "ephemeral"}};
    return QByteArray::fromStdString(body.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

std::unique_ptr<ChatStream> OpenRouterProvider::chat(ChatRequest request) const
{
    // shared_from_this() throws unless a shared pointer already owns the provider. The body is
    // serialised now, but nothing is sent until the stream begins.
    return std::make_unique<OpenRouterChatStream>(shared_from_this(), _endpoint, _headerProvider,
                                                  requestBody(request));
}

QCoro::Task<AiBalance> OpenRouterProvider::balance() const
{
    // The caller may drop its pointer while this coroutine is suspended; this copy keeps the
    // members valid across each wait.
    const auto keepAlive = shared_from_this();
    if (!_apiKey)
        throw std::logic_error("balance() só existe com chave do OpenRouter");
    const HeaderList headers = co_await _headerProvider();
    const QString base = _host + QStringLiteral("/api/v1");

    // The key's data is required, so a bad status here fails the whole call. It also feeds the
    // fallback used when the credits answer is refused.
    const Response key = co_await get(QUrl(base + QStringLiteral("/key")), headers);
    if (key.status != 200)
        std::rethrow_exception(errorFromResponse(key.status, key.body));
    const Json keyData = responseData(key.body);

    AiBalance result;
    if (const auto free = keyData.find("free_model_daily_requests");
        free != keyData.end() && free->is_object()) {
        result.freeRequestsUsed = optionalCount(*free, "used");
        result.freeRequestsLimit = optionalCount(*free, "limit");
    }

    const Response credits =
        co_await get(QUrl(base + QStringLiteral("/credits")), headers);
    // With credits of 10 and usage of 3.5 this gives 6.5 remaining and 3.5 spent; a missing figure
    // counts as 0. Only a status other than 200 leads to the fallback, while a network failure is
    // thrown to the caller.
    if (credits.status == 200) {
        const Json data = responseData(credits.body);
        const double total = optionalReal(data, "total_credits").value_or(0);
        const double used = optionalReal(data, "total_usage").value_or(0);
        result.source = BalanceSource::account;
        result.remaining = total - used;
        result.spent = used;
    } else {
        // Falls back to the key's own limit. A key without one leaves remaining empty and the
        // source unknown, which shouldUseFreeMode() does not treat as used up.
        result.remaining = optionalReal(keyData, "limit_remaining");
        result.spent = optionalReal(keyData, "usage").value_or(0);
        result.source = result.remaining ? BalanceSource::keyLimit : BalanceSource::unknown;
    }
    result.currency = QStringLiteral("USD");
    co_return result;
}

Json responseData(const QString& body)
{
    const Json json = Json::parse(body.toStdString(), nullptr, false);
    if (json.is_discarded())
        throw InvalidResponseException("a resposta do servidor não é JSON");
    if (json.is_object()) {
        const auto data = json.find("data");
        // Returned as a copy, since the parsed document ends with this function. A "data" of
        // another type, or a body that is an array, gives the empty object below.
        if (data != json.end() && data->is_object())
            return *data;
    }
    return Json::object();
}

} // namespace Tavrin::Ai
