#include "core/http_client.h"

#include "core/build_settings.h"
#include "core/completer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <optional>

namespace Tavrin {

namespace {

Q_LOGGING_CATEGORY(lcHttp, "tavrin.http")

// Loopback servers are reached directly; everything else follows the system's proxy settings
// (the environment on Linux; WinINet settings and PAC scripts on Windows).
class SystemProxyFactory final : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        QHostAddress address;
        if (host == QLatin1String("localhost") ||
            (address.setAddress(host) && address.isLoopback()))
            return {QNetworkProxy::NoProxy};
        QList<QNetworkProxy> proxies = systemProxyForQuery(query);
        if (proxies.isEmpty())
            proxies.append(QNetworkProxy::NoProxy);
        return proxies;
    }
};

thread_local QPointer<QNetworkAccessManager> sharedNetwork;

void deleteSharedNetwork()
{
    delete sharedNetwork.data();
}

QNetworkAccessManager& network()
{
    if (!sharedNetwork) {
        sharedNetwork = new QNetworkAccessManager;
        sharedNetwork->setProxyFactory(new SystemProxyFactory);
        const QCoreApplication* application = QCoreApplication::instance();
        if (application && application->thread() == QThread::currentThread()) {
            // Deleted while the application still exists: its connection thread closes TLS
            // sockets as it ends, and Qt's TLS layer needs the application for that.
            qAddPostRoutine(deleteSharedNetwork);
        } else {
            QObject::connect(QThread::currentThread(), &QThread::finished, sharedNetwork,
                             &QObject::deleteLater);
        }
    }
    return *sharedNetwork;
}

// The system's authorities plus those named by TAVRIN_EXTRA_CA_CERTS; empty when it names
// none, so the system's store is used as it is (loaded on demand where the platform does that).
const QList<QSslCertificate>& authoritiesWithExtra()
{
    static const QList<QSslCertificate> certificates = [] {
        const QString path = qEnvironmentVariable("TAVRIN_EXTRA_CA_CERTS");
        if (path.isEmpty())
            return QList<QSslCertificate>();
        const QList<QSslCertificate> extra =
            QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (extra.isEmpty()) {
            qCWarning(lcHttp) << "TAVRIN_EXTRA_CA_CERTS names no readable PEM certificate";
            return extra;
        }
        return QSslConfiguration::systemCaCertificates() + extra;
    }();
    return certificates;
}

QNetworkRequest networkRequest(const HttpRequest& request)
{
    QNetworkRequest result(request.url);
    result.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    for (const auto& [name, value] : request.headers)
        result.setRawHeader(name, value);
    result.setTransferTimeout(request.inactivityTimeoutMs);
    if (!authoritiesWithExtra().isEmpty()) {
        QSslConfiguration tls = result.sslConfiguration();
        tls.setCaCertificates(authoritiesWithExtra());
        result.setSslConfiguration(tls);
    }
    return result;
}

QNetworkReply* send(const QNetworkRequest& request, const QByteArray& method,
                    const QByteArray& body)
{
    QNetworkAccessManager& manager = network();
    if (method == "GET" && body.isEmpty())
        return manager.get(request);
    if (method == "HEAD")
        return manager.head(request);
    if (method == "POST")
        return manager.post(request, body);
    if (method == "PUT")
        return manager.put(request, body);
    return manager.sendCustomRequest(request, method, body);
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
{}

HttpExchange::~HttpExchange()
{
    abort();
}

void HttpExchange::start()
{
    if (_reply || _over)
        return;
    // When a reused connection turns out closed before any byte of the answer, the manager
    // sends the request once more. For the chat POST that is the usual keep-alive race (the
    // server dropped an idle connection as it was being reused, so it never read the request);
    // the single re-send is accepted.
    _reply = send(networkRequest(_request), _request.method, _request.body);
    // Headers are announced with the first body bytes or the end, not on metaDataChanged:
    // that also reports a redirect the manager is about to follow.
    connect(_reply, &QNetworkReply::readyRead, this, [this] {
        if (announceHeaders())
            deliverBody();
    });
    connect(_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    if (_request.totalTimeoutMs > 0) {
        QTimer::singleShot(_request.totalTimeoutMs, this, [this] {
            if (!_over)
                fail(QStringLiteral("a resposta não chegou em %1 s")
                         .arg(_request.totalTimeoutMs / 1000.0));
        });
    }
}

void HttpExchange::abort()
{
    _over = true;
    if (QNetworkReply* reply = _reply) {
        _reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void HttpExchange::onFinished()
{
    if (_over)
        return;
    // What arrived before a failure is still handed over, as a cut stream's last pieces.
    if (!announceHeaders() || (_announced && !deliverBody()))
        return;
    if (_reply->error() != QNetworkReply::NoError && !isAnswerWithErrorStatus()) {
        fail(transportFailure());
    } else if (!_announced) {
        fail(QStringLiteral("resposta HTTP sem status"));
    } else if (!isBodyWhole()) {
        fail(QStringLiteral("a resposta terminou antes do tamanho anunciado"));
    } else {
        abort();
        emit finished();
    }
}

bool HttpExchange::announceHeaders()
{
    if (_over)
        return false;
    if (_announced)
        return true;
    const QVariant status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true;
    _announced = true;
    _status = status.toInt();
    _headers = _reply->rawHeaderPairs();
    QPointer<HttpExchange> self(this);
    emit headersReceived();
    return self && !_over;
}

bool HttpExchange::deliverBody()
{
    if (!_reply->isReadable()) // closed by the transfer timeout
        return true;
    const QByteArray bytes = _reply->readAll();
    if (bytes.isEmpty())
        return true;
    _received += bytes.size();
    QPointer<HttpExchange> self(this);
    emit bodyReceived(bytes);
    return self && !_over;
}

// The manager reports a 4xx or 5xx status as an error once the answer has arrived whole; those
// answers go to the caller. Every other error means the answer is not whole.
bool HttpExchange::isAnswerWithErrorStatus() const
{
    if (!_announced || _status < 400)
        return false;
    const int error = _reply->error();
    if (error == QNetworkReply::ContentReSendError)
        return false;
    return error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

// A belt to the manager's braces: a Content-Length body must have arrived in full. (The
// manager drops that header when it decompresses a body, so a decoded body is not compared.)
bool HttpExchange::isBodyWhole() const
{
    if (_request.method == "HEAD" || _status == 204 || _status == 304)
        return true;
    bool ok = false;
    const qint64 length = headerValue(_headers, "Content-Length").trimmed().toLongLong(&ok);
    return !ok || _received == length;
}

QString HttpExchange::transportFailure() const
{
    switch (_reply->error()) {
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("a conexão foi encerrada antes do fim da resposta");
    case QNetworkReply::OperationCanceledError: // only the transfer timeout cancels on its own
        return QStringLiteral("o servidor ficou sem responder por mais de %1 s")
            .arg(_request.inactivityTimeoutMs / 1000);
    default:
        return _reply->errorString();
    }
}

void HttpExchange::fail(const QString& message)
{
    abort();
    emit failed(message);
}

QCoro::Task<HttpResponse> exchangeCapped(HttpRequest request, CappedExchange handlers)
{
    HttpExchange exchange(std::move(request));
    std::optional<QString> failure;
    Completer<> done;
    const auto stop = [&exchange, &failure, &done](std::optional<QString> message) {
        failure = std::move(message);
        exchange.abort();
        done.complete();
    };
    const qint64 cap = handlers.maxBodyBytes;
    qint64 received = 0;
    QObject::connect(&exchange, &HttpExchange::headersReceived, &exchange, [&] {
        if (handlers.onHeaders && !handlers.onHeaders(exchange.status(), exchange.headers())) {
            stop(std::nullopt);
            return;
        }
        bool ok = false;
        const qint64 length =
            headerValue(exchange.headers(), "Content-Length").trimmed().toLongLong(&ok);
        if (ok && length > cap)
            stop(handlers.tooLarge);
    });
    QObject::connect(&exchange, &HttpExchange::bodyReceived, &exchange,
                     [&](const QByteArray& bytes) {
                         if (received + bytes.size() > cap) {
                             stop(handlers.tooLarge);
                             return;
                         }
                         received += bytes.size();
                         if (handlers.onBody) {
                             if (std::optional<QString> refused = handlers.onBody(bytes))
                                 stop(std::move(refused));
                         }
                     });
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
    HttpResponse response;
    response.status = exchange.status();
    response.headers = exchange.headers();
    co_return response;
}

QCoro::Task<HttpResponse> fetch(HttpRequest request, qint64 maxBodyBytes)
{
    QByteArray body;
    CappedExchange handlers;
    handlers.maxBodyBytes = maxBodyBytes;
    handlers.tooLarge =
        maxBodyBytes >= (1 << 20)
            ? QStringLiteral("resposta grande demais (mais de %1 MB)").arg(maxBodyBytes >> 20)
            : QStringLiteral("resposta grande demais (mais de %1 KB)").arg(maxBodyBytes >> 10);
    handlers.onBody = [&body](const QByteArray& bytes) -> std::optional<QString> {
        body += bytes;
        return std::nullopt;
    };
    HttpResponse response = co_await exchangeCapped(std::move(request), std::move(handlers));
    response.body = std::move(body);
    co_return response;
}

} // namespace Tavrin
