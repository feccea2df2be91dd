#pragma once

// The application's HTTP requests, all on one QNetworkAccessManager per thread, so they get the
// system proxy with its authentication, connection reuse, HTTP/2 and redirects. This layer adds
// what callers rely on: a reply that ends in a transport error (a connection closed or reset in
// the middle of the body, silence past the request's limit) is a failure, never a normal end; a
// Content-Length body must arrive whole; every request names the application in its User-Agent;
// a whole answer read by fetch() has a size cap.
//
// One gap remains below this layer: Qt 6.4 can take a chunked body for whole when the close
// arrives together with its last bytes, and nothing in QNetworkReply tells. So a body needs its
// own end mark to be trusted (the chat stream's [DONE]; JSON that must parse).
//
// Certificates are verified as usual. TAVRIN_EXTRA_CA_CERTS may name a PEM file whose
// certificates are trusted besides the system's (a company's own authority, a test server).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkReply;

namespace Tavrin {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// First header of that name, compared without regard to ASCII case; empty when absent.
QByteArray headerValue(const HeaderList& headers, QByteArrayView name);

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    HeaderList headers; // sent in this order
    QByteArray body;
    // Longest silence allowed while the request is sent and its answer read; the wait for the
    // status line and headers counts as one silence.
    int inactivityTimeoutMs = 180'000;
    // Longest the whole exchange may take, answer included; 0 for no limit.
    int totalTimeoutMs = 0;
};

struct HttpResponse
{
    int status = 0;
    HeaderList headers;
    QByteArray body;
};

// The connection failed, broke or went silent before the answer was complete, or the answer
// was larger than fetch() reads.
class HttpTransportException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Largest body fetch() reads; a longer one fails instead of filling memory.
inline constexpr qint64 maxFetchedBodyBytes = 1024 * 1024;

// One request whose body is handed over as it arrives. Ends with exactly one of finished() or
// failed(), unless aborted.
class HttpExchange : public QObject
{
    Q_OBJECT
public:
    explicit HttpExchange(HttpRequest request, QObject* parent = nullptr);
    ~HttpExchange() override;

    void start();
    // Cancels the request; nothing more is emitted.
    void abort();

    int status() const { return _status; }
    const HeaderList& headers() const { return _headers; }

signals:
    void headersReceived();
    void bodyReceived(const QByteArray& bytes);
    void finished();
    void failed(const QString& message);

private:
    void onFinished();
    // Both return false when this object must stop (it is over, or a receiver of its signals
    // destroyed it).
    bool announceHeaders();
    bool deliverBody();
    bool isAnswerWithErrorStatus() const;
    bool isBodyWhole() const;
    QString transportFailure() const;
    void fail(const QString& message);

    HttpRequest _request;
    QPointer<QNetworkReply> _reply;
    bool _over = false;
    bool _announced = false;
    qint64 _received = 0;
    int _status = 0;
    HeaderList _headers;
};

// One request whose answer is taken as it arrives, with a cap on its body: `onHeaders` sees the
// status and headers first and may end the exchange there (false; no failure), a body whose
// Content-Length or running size passes `maxBodyBytes` fails with `tooLarge`, and `onBody` takes
// each piece or gives a failure that ends the exchange.
struct CappedExchange
{
    qint64 maxBodyBytes = maxFetchedBodyBytes;
    QString tooLarge;
    std::function<bool(int status, const HeaderList& headers)> onHeaders;
    std::function<std::optional<QString>(const QByteArray& bytes)> onBody;
};

// Runs it; the status and headers (no body), also when onHeaders ended it. Throws
// HttpTransportException with the failure: the transport's, the cap's or onBody's.
QCoro::Task<HttpResponse> exchangeCapped(HttpRequest request, CappedExchange handlers);

// Sends the request and reads the whole answer, at most `maxBodyBytes` of body.
// Throws HttpTransportException.
QCoro::Task<HttpResponse> fetch(HttpRequest request, qint64 maxBodyBytes = maxFetchedBodyBytes);

} // namespace Tavrin
