#pragma once

// A small HTTP/1.1 client for the application's own requests. Unlike QNetworkAccessManager it
// knows where a body must end (Content-Length or the last chunk), so a connection dropped in
// the middle of a streamed answer is reported as a failure instead of a normal end.
// One request per connection; no redirects, no compression.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

class QTcpSocket;

namespace Tavrin {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// First header of that name, compared without regard to ASCII case; empty when absent.
QByteArray headerValue(const HeaderList& headers, QByteArrayView name);

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    HeaderList headers; // sent in this order, after Host
    QByteArray body;
    int inactivityTimeoutMs = 180'000;
};

struct HttpResponse
{
    int status = 0;
    HeaderList headers;
    QByteArray body;
};

// The connection failed, broke or went silent before the answer was complete.
class HttpTransportException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class HttpExchange : public QObject
{
    Q_OBJECT
public:
    explicit HttpExchange(HttpRequest request, QObject* parent = nullptr);
    ~HttpExchange() override;

    void start();
    // Closes the connection; nothing more is emitted.
    void abort();

    int status() const { return _status; }
    const HeaderList& headers() const { return _headers; }

signals:
    void headersReceived();
    void bodyReceived(const QByteArray& bytes);
    void finished();
    void failed(const QString& message);

private:
    enum class Stage { idle, statusLine, headers, chunkSize, chunkData, chunkEnd, trailers,
                       fixedBody, bodyUntilClose, done };

    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    // Each returns false when this object must stop (finished, failed, or destroyed by a
    // receiver of its signals).
    bool process();
    bool readLine(QByteArray& line);
    bool beginBody();
    bool emitBody(qsizetype length);
    bool finish();
    bool fail(const QString& message);

    HttpRequest _request;
    std::unique_ptr<QTcpSocket> _socket;
    QTimer _silence;
    Stage _stage = Stage::idle;
    QByteArray _buffer;
    qsizetype _position = 0;
    qint64 _remaining = 0;
    int _status = 0;
    HeaderList _headers;
};

// Sends the request and reads the whole answer. Throws HttpTransportException.
QCoro::Task<HttpResponse> fetch(HttpRequest request);

} // namespace Tavrin
