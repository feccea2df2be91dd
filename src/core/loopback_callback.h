#pragma once

// The small HTTP server on the loopback interface that the browser is sent back to after a
// sign-in. It answers one thing only, "GET /callback" with a query that the caller accepts,
// and refuses everything else, so a stray local client can neither answer for the browser
// nor hold the attempt open.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace Tavrin {

// A one-shot cancel signal shared by a sign-in and the screen that can cancel it.
class CancelSignal : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isCancelled() const { return _cancelled; }
    // Harmless when called again.
    void cancel();

signals:
    void cancelled();

private:
    bool _cancelled = false;
};

// The IPv4 loopback address could not be bound.
class LoopbackException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class LoopbackCallback : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        std::chrono::milliseconds waitLimit{600'000};
        // A connection is closed this long after it was accepted, answered or not.
        std::chrono::milliseconds connectionLimit{10'000};
        // Request line and headers together; a longer request is refused.
        qsizetype requestLimit = 8 * 1024;
        // Tests replace it with an address that cannot be bound.
        QHostAddress ipv6Address = QHostAddress(QHostAddress::LocalHostIPv6);
    };

    // Binds 127.0.0.1 on a free port and, when it can, the IPv6 address on the same port.
    // Throws LoopbackException when the IPv4 address cannot be bound.
    static std::unique_ptr<LoopbackCallback> start(Options options);
    static std::unique_ptr<LoopbackCallback> start() { return start(Options{}); }
    ~LoopbackCallback() override;

    // "http://localhost:{port}/callback".
    QUrl uri() const;
    quint16 port() const;
    bool listensOnIpv6() const;

    using AcceptTest = std::function<bool(const QUrlQuery& query)>;
    // Waits for one redirect to "/callback" and answers it with the success page when `accept`
    // takes its query, else with the failure page. Gives the query when accepted; nothing when
    // refused, cancelled or after the wait limit. Every other request, and every request once
    // the result is known, gets 404. Only one wait per object.
    QCoro::Task<std::optional<QUrlQuery>> wait(AcceptTest accept, CancelSignal* cancel,
                                               QByteArray failurePage, QByteArray successPage);

    // Closes both servers and every open connection; a wait still running ends with nothing.
    void close();

private:
    LoopbackCallback(Options options, QObject* parent = nullptr);
    struct Private;
    std::unique_ptr<Private> _d;
};

} // namespace Tavrin
