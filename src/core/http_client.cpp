#include "core/http_client.h"

#include "core/completer.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <optional>

namespace Tavrin {

namespace {

constexpr qsizetype maxLineLength = 64 * 1024;

QByteArray hostHeader(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray requestTarget(const QUrl& url)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return target;
}

} // namespace

QByteArray headerValue(const HeaderList& headers, QByteArrayView name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpExchange::HttpExchange(HttpRequest request, QObject* parent)
    : QObject(parent), _request(std::move(request))
{
    _silence.setSingleShot(true);
    connect(&_silence, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("o servidor ficou sem responder por mais de %1 s")
                 .arg(_request.inactivityTimeoutMs / 1000));
    });
}

HttpExchange::~HttpExchange()
{
    abort();
}

void HttpExchange::start()
{
    if (_stage != Stage::idle)
        return;
    const QUrl& url = _request.url;
    const bool secure = url.scheme() == QLatin1String("https");
    if (!url.isValid() || url.host().isEmpty() || (!secure && url.scheme() != QLatin1String("http"))) {
        fail(QStringLiteral("endereço inválido: %1").arg(url.toDisplayString()));
        return;
    }
    if (secure && !QSslSocket::supportsSsl()) {
        fail(QStringLiteral("TLS indisponível neste sistema"));
        return;
    }
    _stage = Stage::statusLine;

    QByteArray head = _request.method + ' ' + requestTarget(url) + " HTTP/1.1\r\n";
    head += "Host: " + hostHeader(url) + "\r\n";
    for (const auto& [name, value] : _request.headers)
        head += name + ": " + value + "\r\n";
    if (!_request.body.isEmpty() || _request.method == "POST" || _request.method == "PUT")
        head += "Content-Length: " + QByteArray::number(_request.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    const QByteArray bytes = head + _request.body;

    if (secure) {
        auto* socket = new QSslSocket;
        _socket.reset(socket);
        connect(socket, &QSslSocket::encrypted, this, [this, bytes] { _socket->write(bytes); });
        socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else {
        _socket = std::make_unique<QTcpSocket>();
        connect(_socket.get(), &QTcpSocket::connected, this, [this, bytes] { _socket->write(bytes); });
        _socket->connectToHost(url.host(), quint16(url.port(80)));
    }
    connect(_socket.get(), &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
    connect(_socket.get(), &QTcpSocket::disconnected, this, [this] { onDisconnected(); });
    connect(_socket.get(), &QTcpSocket::errorOccurred, this, [this] { onSocketError(); });
    connect(_socket.get(), &QTcpSocket::bytesWritten, &_silence, qOverload<>(&QTimer::start));
    _silence.start(_request.inactivityTimeoutMs);
}

void HttpExchange::abort()
{
    _stage = Stage::done;
    _silence.stop();
    if (_socket) {
        _socket->disconnect(this);
        _socket->disconnect(&_silence);
        _socket->abort();
    }
}

void HttpExchange::onReadyRead()
{
    if (_stage == Stage::done)
        return;
    _silence.start();
    _buffer += _socket->readAll();
    process();
}

void HttpExchange::onDisconnected()
{
    if (_stage == Stage::done)
        return;
    _buffer += _socket->readAll();
    if (!process())
        return;
    if (_stage == Stage::bodyUntilClose)
        finish();
    else
        fail(QStringLiteral("a conexão foi encerrada antes do fim da resposta"));
}

void HttpExchange::onSocketError()
{
    if (_stage == Stage::done)
        return;
    if (_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    fail(_socket->errorString());
}

bool HttpExchange::readLine(QByteArray& line)
{
    const qsizetype end = _buffer.indexOf('\n', _position);
    if (end < 0)
        return false;
    line = _buffer.mid(_position, end - _position);
    if (line.endsWith('\r'))
        line.chop(1);
    _position = end + 1;
    return true;
}

bool HttpExchange::process()
{
    QPointer<HttpExchange> self(this);
    QByteArray line;
    bool goOn = true;
    while (goOn && _stage != Stage::done) {
        switch (_stage) {
        case Stage::statusLine: {
            if (!(goOn = readLine(line)))
                break;
            const QList<QByteArray> parts = line.split(' ');
            bool ok = false;
            _status = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") ? parts[1].toInt(&ok) : 0;
            if (!ok || _status < 100 || _status > 999)
                return fail(QStringLiteral("resposta HTTP malformada"));
            _stage = Stage::headers;
            break;
        }
        case Stage::headers: {
            if (!(goOn = readLine(line)))
                break;
            if (!line.isEmpty()) {
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    return fail(QStringLiteral("cabeçalho HTTP malformado"));
                _headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                break;
            }
            if (_status < 200) { // interim answer such as 100 Continue
                _headers.clear();
                _stage = Stage::statusLine;
                break;
            }
            emit headersReceived();
            if (!self || _stage == Stage::done)
                return false;
            if (!beginBody())
                return false;
            break;
        }
        case Stage::chunkSize: {
            if (!(goOn = readLine(line)))
                break;
            const qsizetype extension = line.indexOf(';');
            bool ok = false;
            const qint64 size = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return fail(QStringLiteral("bloco HTTP malformado"));
            _remaining = size;
            _stage = size == 0 ? Stage::trailers : Stage::chunkData;
            break;
        }
        case Stage::chunkData:
        case Stage::fixedBody: {
            const qsizetype length = qsizetype(std::min<qint64>(_remaining, _buffer.size() - _position));
            if (length > 0 && !emitBody(length))
                return false;
            _remaining -= length;
            if (_remaining > 0) {
                goOn = false;
                break;
            }
            if (_stage == Stage::fixedBody)
                return finish();
            _stage = Stage::chunkEnd;
            break;
        }
        case Stage::chunkEnd:
            if (!(goOn = readLine(line)))
                break;
            if (!line.isEmpty())
                return fail(QStringLiteral("bloco HTTP malformado"));
            _stage = Stage::chunkSize;
            break;
        case Stage::trailers:
            if (!(goOn = readLine(line)))
                break;
            if (line.isEmpty())
                return finish();
            break;
        case Stage::bodyUntilClose:
            if (_buffer.size() > _position && !emitBody(_buffer.size() - _position))
                return false;
            goOn = false;
            break;
        case Stage::idle:
        case Stage::done: goOn = false; break;
        }
    }
    if (_stage == Stage::done)
        return false;
    _buffer.remove(0, _position);
    _position = 0;
    if (_buffer.size() > maxLineLength && _stage != Stage::chunkData && _stage != Stage::fixedBody)
        return fail(QStringLiteral("linha HTTP longa demais"));
    return true;
}

bool HttpExchange::beginBody()
{
    if (_request.method == "HEAD" || _status == 204 || _status == 304)
        return finish();
    if (headerValue(_headers, "Transfer-Encoding").toLower().contains("chunked")) {
        _stage = Stage::chunkSize;
        return true;
    }
    const QByteArray length = headerValue(_headers, "Content-Length");
    if (length.isEmpty()) {
        _stage = Stage::bodyUntilClose;
        return true;
    }
    bool ok = false;
    _remaining = length.trimmed().toLongLong(&ok);
    if (!ok || _remaining < 0)
        return fail(QStringLiteral("Content-Length inválido"));
    if (_remaining == 0)
        return finish();
    _stage = Stage::fixedBody;
    return true;
}

bool HttpExchange::emitBody(qsizetype length)
{
    QPointer<HttpExchange> self(this);
    const QByteArray bytes = _buffer.mid(_position, length);
    _position += length;
    emit bodyReceived(bytes);
    return self && _stage != Stage::done;
}

bool HttpExchange::finish()
{
    abort();
    emit finished();
    return false;
}

bool HttpExchange::fail(const QString& message)
{
    abort();
    emit failed(message);
    return false;
}

QCoro::Task<HttpResponse> fetch(HttpRequest request)
{
    HttpExchange exchange(std::move(request));
    HttpResponse response;
    std::optional<QString> failure;
    Completer<> done;
    QObject::connect(&exchange, &HttpExchange::bodyReceived, &exchange,
                     [&response](const QByteArray& bytes) { response.body += bytes; });
    QObject::connect(&exchange, &HttpExchange::finished, &exchange, [&done] { done.complete(); });
    QObject::connect(&exchange, &HttpExchange::failed, &exchange,
                     [&done, &failure](const QString& message) {
                         failure = message;
                         done.complete();
                     });
    exchange.start();
    co_await done;
    if (failure)
        throw HttpTransportException(failure->toStdString());
    response.status = exchange.status();
    response.headers = exchange.headers();
    co_return response;
}

} // namespace Tavrin
