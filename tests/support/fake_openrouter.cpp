/*
 * Plays scripted HTTP answers over a loopback socket, all driven by the Qt event loop. A
 * connection's bytes stay in its socket until parseRequest finds a whole request; onReadyRead then
 * records it and picks an answer from the queued replies, the route's handler, the catch-all or a
 * 404, in that order. startReply writes the head, and runSteps plays the reply's steps, leaving on
 * a pause and coming back through a timer. A shared Connection carries the position between those
 * visits and tells a close by the server from one by the client. Replies and sse events are only
 * data built beforehand; nothing is written until a request matches.
 */
#include "support/fake_openrouter.h"

#include "support/test_certificate.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace Tavrin::Testing {

namespace {

using Json = nlohmann::ordered_json;

constexpr QByteArrayView headerEnd = "\r\n\r\n";
// Long enough for the client to see the pieces in separate reads.
constexpr int splitPauseMs = 5;
constexpr int bytewisePauseMs = 1;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// dump() without an indent gives one line and escapes newlines inside strings, so the result can
// sit in a single SSE data line.
QByteArray toBytes(const Json& json)
{
    return QByteArray::fromStdString(json.dump());
}

// A code outside the list still gets a phrase, so the status line keeps its three parts: 418
// becomes "418 Status".
QByteArray reasonPhrase(int code)
{
    switch (code) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 406:
        return "Not Acceptable";
    case 413:
        return "Payload Too Large";
    case 426:
        return "Upgrade Required";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

QByteArray pathWithoutQuery(const QByteArray& path)
{
    const qsizetype query = path.indexOf('?');
    return query < 0 ? path : path.left(query);
}

QByteArray routeKey(const QByteArray& method, const QByteArray& path)
{
    // Registration and lookup both build their key here, so a query is ignored on either side:
    // "POST" with "/x?q=1" gives "POST /x". The method is compared case-sensitively.
    return method + ' ' + pathWithoutQuery(path);
}

// The fields every chunk of a generation repeats.
Json chunkHead()
{
    // Fixed values and insertion-ordered keys make the bytes of an event the same on every run.
    return Json{{"id", "gen-1"},
                {"object", "chat.completion.chunk"},
                {"created", 1700000000},
                {"model", "test/model"}};
}

QByteArray event(const Json& chunk)
{
    return "data: " + toBytes(chunk) + "\n\n";
}

QByteArray deltaEvent(Json delta)
{
    Json chunk = chunkHead();
    // Json::array is spelled out because a bare brace list of string-led pairs would turn into an
    // object. The null finish_reason marks the generation as still running; usage() and error()
    // set one.
    chunk["choices"] =
        Json::array({Json{{"index", 0}, {"delta", std::move(delta)}, {"finish_reason", nullptr}}});
    return event(chunk);
}

// Hands out each accepted connection as a QSslSocket that starts the server side of TLS.
class TlsServer final : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    // The base class would create a plain QTcpSocket here. Queuing a QSslSocket instead lets
    // onNewConnection and everything after it treat HTTP and HTTPS alike, since reads and writes
    // on it carry the decrypted bytes.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The certificate and key have to be in place before startServerEncryption(), which begins
        // the handshake with them.
        socket->setLocalCertificate(testCertificate());
        socket->setPrivateKey(testPrivateKey());
        // Clients are not asked for a certificate of their own.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        addPendingConnection(socket);
        socket->startServerEncryption();
    }
};

// Closing with a zero linger time sends a reset instead of the orderly end of the stream.
void resetConnection(QTcpSocket* socket)
{
    // The first field switches lingering on and the second sets it to zero seconds.
    const linger immediately{1, 0};
    ::setsockopt(socket->socketDescriptor(), SOL_SOCKET, SO_LINGER,
                 reinterpret_cast<const char*>(&immediately), sizeof immediately);
    // abort() closes the descriptor, so the socket option must be set before it.
    socket->abort();
}

// Parses one complete request out of the bytes received so far. Returns false while the
// head or the body is still incomplete; consumed is how many bytes the request took.
bool parseRequest(const QByteArray& data, RecordedRequest& request, qsizetype& consumed)
{
    const qsizetype end = data.indexOf(headerEnd);
    if (end < 0)
        return false;

    // Splitting on '\n' leaves a '\r' at the end of each line; the trimmed() calls below remove
    // it.
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // value() yields an empty array when a part is missing, so a malformed request line gives an
    // empty method or path instead of an index out of range.
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    request.headers.clear();
    // Without a Content-Length header the request counts as complete at the blank line, with an
    // empty body.
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // Skips lines with no colon and lines whose name would be empty.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
        request.headers.append({name, value});
    }

    const qsizetype bodyStart = end + headerEnd.size();
    // With Content-Length 11 and only "hello" received, 5 < 11 and the caller has to try again
    // later. The method, path and headers are already filled in by then, so request means nothing
    // until true is returned.
    if (data.size() - bodyStart < contentLength)
        return false;
    request.body = data.mid(bodyStart, contentLength);
    consumed = bodyStart + contentLength;
    return true;
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Tells a header sent with an empty value from one that was not sent; header() returns an empty
// array for both.
bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

FakeReply FakeReply::status(int code, const QByteArray& body, const QByteArray& contentType)
{
    FakeReply reply;
    reply._status = code;
    reply._body = body;
    // An empty contentType leaves the header out altogether.
    if (!contentType.isEmpty())
        reply.header("Content-Type", contentType);
    return reply;
}

FakeReply FakeReply::error(int code, const QString& message)
{
    const Json body{{"error", {{"code", code}, {"message", utf8(message)}}}};
    return status(code, toBytes(body));
}

FakeReply FakeReply::stream()
{
    return chunked(200, "text/event-stream");
}

FakeReply FakeReply::chunked(int code, const QByteArray& contentType)
{
    // The body stays empty on purpose: startReply does not write body() for a chunked reply, so
    // its content has to come from steps.
    FakeReply reply = status(code, {}, contentType);
    reply._chunked = true;
    return reply;
}

FakeReply& FakeReply::header(const QByteArray& name, const QByteArray& value)
{
    // Setting a header twice replaces it, so a test can override the default Content-Type.
    for (auto& [key, existing] : _headers) {
        // The replaced header keeps its place in the order. Framing and Connection headers are not
        // stored here; startReply adds them after these.
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return *this;
        }
    }
    _headers.append({name, value});
    return *this;
}

FakeReply& FakeReply::send(const QByteArray& bytes)
{
    // Only records the step. An empty piece is accepted here but skipped by runSteps.
    _steps.append(Write{bytes});
    return *this;
}

FakeReply& FakeReply::sendRaw(const QByteArray& bytes)
{
    // Raw bytes are left out of contentLength() and get no chunk size line.
    _steps.append(Raw{bytes});
    return *this;
}

FakeReply& FakeReply::sendSplit(const QByteArray& bytes, const QList<int>& cuts)
{
    qsizetype from = 0;
    for (const int cut : cuts) {
        // Cuts must ascend and fall inside bytes; others are ignored. For 10 bytes, cuts {3, 3, 7,
        // 12} give the pieces 0-3, 3-7 and 7-10: the second 3 would make an empty piece and 12
        // lies past the end.
        if (cut <= from || cut >= bytes.size())
            continue;
        send(bytes.mid(from, cut - from));
        pause(splitPauseMs);
        from = cut;
    }
    return send(bytes.mid(from));
}

FakeReply& FakeReply::sendBytewise(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Pauses go between bytes only, so n bytes make n writes and n - 1 pauses.
        if (i > 0)
            pause(bytewisePauseMs);
        send(bytes.mid(i, 1));
    }
    return *this;
}

FakeReply& FakeReply::pause(int ms)
{
    _steps.append(Pause{ms});
    return *this;
}

FakeReply& FakeReply::drop()
{
    _steps.append(Drop{});
    return *this;
}

FakeReply& FakeReply::reset()
{
    _steps.append(Reset{});
    return *this;
}

// Counts Write steps even when they come after a drop, which is how a body is made to fall short:
// status(200, "ab").drop().send("cd") announces 4 bytes and delivers 2.
qsizetype FakeReply::contentLength() const
{
    qsizetype length = _body.size();
    for (const Step& step : _steps) {
        if (const auto* write = std::get_if<Write>(&step))
            length += write->bytes.size();
    }
    return length;
}

namespace sse {

QByteArray text(const QString& delta)
{
    return deltaEvent(Json{{"role", "assistant"}, {"content", utf8(delta)}});
}

QByteArray toolCallStart(int index, const QString& id, const QString& name,
                         const QString& arguments)
{
    // The index is what ties later toolCallArguments() pieces to this call.
    const Json call{{"index", index},
                    {"id", utf8(id)},
                    {"type", "function"},
                    {"function", {{"name", utf8(name)}, {"arguments", utf8(arguments)}}}};
    return deltaEvent(
        Json{{"role", "assistant"}, {"content", nullptr}, {"tool_calls", Json::array({call})}});
}

QByteArray toolCallArguments(int index, const QString& piece)
{
    const Json call{{"index", index}, {"function", {{"arguments", utf8(piece)}}}};
    return deltaEvent(Json{{"tool_calls", Json::array({call})}});
}

QByteArray usage(int promptTokens, int completionTokens, double cost, int cachedTokens,
                 const QString& currency)
{
    Json chunk = chunkHead();
    chunk["choices"] = Json::array({Json{{"index", 0},
                                         {"delta", {{"role", "assistant"}, {"content", ""}}},
                                         {"finish_reason", "stop"}}});
    // The total is derived, so it always agrees with its parts: 10 prompt and 5 completion tokens
    // give 15. Cached tokens are a detail of the prompt count and are not added again.
    chunk["usage"] = Json{{"prompt_tokens", promptTokens},
                          {"completion_tokens", completionTokens},
                          {"total_tokens", promptTokens + completionTokens},
                          {"cost", cost},
                          {"prompt_tokens_details", {{"cached_tokens", cachedTokens}}}};
    // The key is absent, not empty, when no currency is given.
    if (!currency.isEmpty())
        chunk["usage"]["currency"] = utf8(currency);
    return event(chunk);
}

QByteArray done()
{
    return "data: [DONE]\n\n";
}

QByteArray keepAlive()
{
    // A line starting with a colon is an SSE comment, which a client must skip without producing
    // an event.
    return ": OPENROUTER PROCESSING\n\n";
}

QByteArray error(int code, const QString& message)
{
    // The HTTP status has already gone out by the time this event is sent, so the failure shows
    // only in the error object and in the finish_reason "error".
    Json chunk = chunkHead();
    chunk["error"] = Json{{"code", code}, {"message", utf8(message)}};
    chunk["choices"] =
        Json::array({Json{{"index", 0}, {"delta", {{"content", ""}}}, {"finish_reason", "error"}}});
    return event(chunk);
}

QByteArray answer(const QStringList& pieces, int promptTokens, int completionTokens, double cost)
{
    QByteArray bytes;
    for (const QString& piece : pieces)
        bytes += text(piece);
    // With no pieces, the answer is just the usage event and [DONE]. Cached tokens stay 0 and no
    // currency is stated.
    return bytes + usage(promptTokens, completionTokens, cost) + done();
}

} // namespace sse

// Progress of one answer, held by shared_ptr in the disconnected handler and in any pending pause
// timer, so it lives as long as either may still need it.
struct FakeOpenRouter::Connection
{
    // Weak, so a pending pause never touches a socket that is already gone.
    QPointer<QTcpSocket> socket;
    // A copy of its own, because the reply chosen in onReadyRead is a local that is gone before a
    // paused answer resumes.
    FakeReply reply;
    qsizetype nextStep = 0;
    // Set once the server itself ends the exchange, so that close is not taken for an abort.
    bool finished = false;
};

FakeOpenRouter::FakeOpenRouter(Scheme scheme, QObject* parent, quint16 port)
    : QObject(parent)
    , _scheme(scheme)
    , _server(scheme == Scheme::https ? new TlsServer(this) : new QTcpServer(this))
{
    connect(_server, &QTcpServer::newConnection, this, &FakeOpenRouter::onNewConnection);
    // Without a listening port no test could mean anything, so the process ends here.
    if (!_server->listen(QHostAddress::LocalHost, port))
        qFatal("FakeOpenRouter: cannot listen: %s", qPrintable(_server->errorString()));
}

FakeOpenRouter::~FakeOpenRouter() = default;

QString FakeOpenRouter::baseUrl() const
{
    // The port is read back from the server because the system picks it when 0 was asked for.
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(_scheme == Scheme::https ? QLatin1String("https") : QLatin1String("http"))
        .arg(_server->serverPort());
}

void FakeOpenRouter::enqueue(const QByteArray& method, const QByteArray& path,
                             const FakeReply& reply)
{
    const QByteArray key = routeKey(method, path);
    // A route in _repeating still holds its last, already used answer. Dropping it makes the new
    // reply next in line; otherwise the old one would be served once more.
    if (_repeating.erase(key))
        _routes[key].clear();
    _routes[key].push_back(reply);
}

void FakeOpenRouter::handle(const QByteArray& method, const QByteArray& path, Handler handler)
{
    _handlers[routeKey(method, path)] = std::move(handler);
}

void FakeOpenRouter::handleOthers(Handler handler)
{
    _others = std::move(handler);
}

void FakeOpenRouter::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        // Deletion waits for the event loop, so the disconnected handler that onReadyRead connects
        // later still runs first.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void FakeOpenRouter::onReadyRead(QTcpSocket* socket)
{
    // The socket keeps what arrived until the request is whole; peeking leaves it there, so
    // a request split over many reads needs no buffer of our own.
    RecordedRequest request;
    qsizetype consumed = 0;
    if (!parseRequest(socket->peek(socket->bytesAvailable()), request, consumed))
        return;
    // Takes exactly the parsed request out of the socket, now that it is known to be whole.
    socket->read(consumed);
    // One request per connection: every answer closes it.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    _requests.append(request);
    // Emitted before the route is looked up, so a directly connected slot can still queue the
    // answer to this very request.
    emit requestReceived(request);

    const QByteArray key = routeKey(request.method, request.path);
    FakeReply reply;
    const auto route = _routes.find(key);
    const auto handler = _handlers.find(key);
    const bool handled = handler != _handlers.end();
    // A lone answer stays in the queue and is marked as repeating. With "first" and "second"
    // queued and no handler, requests get first, second, second; with a handler, the third goes to
    // the handler.
    if (route != _routes.end() && !route->second.empty()) {
        reply = route->second.front();
        // With a handler behind it, a queued answer is a one-off fault, not the new default.
        if (handled || route->second.size() > 1)
            route->second.pop_front();
        else
            _repeating.insert(key);
    } else if (handled) {
        reply = handler->second(request);
    } else if (_others) {
        reply = _others(request);
    } else {
        reply = FakeReply::error(404,
                                 QStringLiteral("sem roteiro para %1").arg(QString::fromUtf8(key)));
    }

    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    // Connected before the first write, so a client that leaves at any point of the answer is
    // counted. One that leaves before its request is complete is not.
    connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
        if (connection->finished)
            return;
        connection->finished = true;
        ++_clientAborts;
        emit clientAborted();
    });
    startReply(connection, reply);
}

void FakeOpenRouter::startReply(const std::shared_ptr<Connection>& connection,
                                const FakeReply& reply)
{
    connection->reply = reply;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.statusCode()) + ' ' +
                      reasonPhrase(reply.statusCode()) + "\r\n";
    for (const auto& [name, value] : reply.headers())
        head += name + ": " + value + "\r\n";
    // Exactly one kind of framing is announced, and runSteps follows the same flag when it writes
    // the pieces.
    if (reply.isChunked())
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + QByteArray::number(reply.contentLength()) + "\r\n";
    head += "Connection: close\r\n\r\n";

    QTcpSocket* socket = connection->socket;
    socket->write(head);
    if (!reply.isChunked())
        socket->write(reply.body());
    // Pushes the head out now, so the client can see it before a pause that opens the script.
    socket->flush();
    runSteps(connection);
}

// Runs steps until a pause, a cut or the end. Called again after a pause, it goes on from
// nextStep.
void FakeOpenRouter::runSteps(const std::shared_ptr<Connection>& connection)
{
    QTcpSocket* socket = connection->socket;
    const FakeReply& reply = connection->reply;
    for (;;) {
        // Checked before every step: a failed write can close the socket under us.
        if (connection->finished || !socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (connection->nextStep == reply.steps().size())
            break;

        // The index moves on before the step runs, so coming back from a pause does not run that
        // pause again.
        const FakeReply::Step& step = reply.steps().at(connection->nextStep++);
        if (const auto* write = std::get_if<FakeReply::Write>(&step)) {
            if (write->bytes.isEmpty())
                continue; // an empty chunk would end the body
            if (reply.isChunked()) {
                // Chunk sizes are hexadecimal: 17 bytes are announced as "11".
                socket->write(QByteArray::number(write->bytes.size(), 16) + "\r\n" + write->bytes +
                              "\r\n");
            } else {
                socket->write(write->bytes);
            }
            socket->flush();
        } else if (const auto* raw = std::get_if<FakeReply::Raw>(&step)) {
            socket->write(raw->bytes);
            socket->flush();
        } else if (const auto* pause = std::get_if<FakeReply::Pause>(&step)) {
            // The socket as context drops the timer with the connection.
            QTimer::singleShot(pause->ms, socket, [this, connection] { runSteps(connection); });
            return;
        } else {
            // What was written is already flushed, so it still reaches the client before the
            // close; only the rest of the body never comes.
            connection->finished = true;
            // finished had to be set first: abort() can emit disconnected at once, and the handler
            // would count a client abort.
            if (std::holds_alternative<FakeReply::Reset>(step))
                resetConnection(socket);
            else
                socket->abort();
            socket->deleteLater();
            return;
        }
    }

    connection->finished = true;
    // The zero-size chunk marks the proper end of the body; the cut paths above leave without it.
    if (reply.isChunked())
        socket->write("0\r\n\r\n");
    // Unlike abort(), this lets pending bytes go out before the connection closes.
    socket->disconnectFromHost();
}

} // namespace Tavrin::Testing
