/*
 * Listens on the loopback addresses, collects the head of each request and answers with a short
 * page before closing the connection. Bytes go from onReadyRead to handle, and a GET for the
 * callback path goes on to answerRedirect, which asks the caller's test. The phase only moves
 * forward and decides whether a redirect is held, tested or refused; one that comes before the
 * wait stays in its connection until begin takes it up. Redirect, cancel, timeout and close all
 * end in finish, which settles the result once for the awaiting caller.
 */
#include "core/loopback_callback.h"

#include "core/completer.h"

#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <vector>

namespace Tavrin {

// Never log a request here: its query holds the sign-in code and state.
Q_LOGGING_CATEGORY(lcLoopback, "tavrin.loopback")

namespace {

// More connections than a browser opens for one redirect; past it the oldest is dropped, so
// silent clients cannot keep the browser out.
constexpr std::size_t maxConnections = 16;

const QByteArray callbackPath = "/callback";

// Compares with ASCII ranges, so the result does not depend on the locale, and bytes above 127
// fail.
bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    // all_of is true for an empty range, so emptiness needs its own test.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

struct RequestLine
{
    QByteArray method;
    QByteArray target;
};

// `head` is the request line and headers without the blank line that ends them.
std::optional<RequestLine> parseHead(const QByteArray& head)
{
    QList<QByteArray> lines;
    // A head without a line break still gives one line, so first() below has an element. For
    // "A\r\nB" the first search gives next = 1 and the line "A"; from becomes 3, nothing more is
    // found, and mid with -1 takes the rest, "B".
    for (qsizetype from = 0;;) {
        const qsizetype next = head.indexOf("\r\n", from);
        lines.append(head.mid(from, next < 0 ? -1 : next - from));
        if (next < 0)
            break;
        from = next + 2;
    }
    const QList<QByteArray> parts = lines.first().split(' ');
    // split keeps empty parts, so two spaces in a row give four parts and the line is refused.
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() ||
        (parts[2] != "HTTP/1.0" && parts[2] != "HTTP/1.1")) {
        return std::nullopt;
    }
    // Where char is signed, bytes above 127 are negative and fail the first test; otherwise they
    // fail the second.
    for (const char c : parts[1]) {
        if (c <= ' ' || c > '~')
            return std::nullopt;
    }
    // Headers are checked for form and then dropped. A space before the colon or at the start of a
    // continuation line fails the token test.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& field = lines[i];
        const qsizetype colon = field.indexOf(':');
        if (colon < 0 || !isToken(QByteArrayView(field).first(colon)) || field.contains('\r') ||
            field.contains('\n') || field.contains('\0')) {
            return std::nullopt;
        }
    }
    return RequestLine{parts[0], parts[1]};
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

} // namespace

void CancelSignal::cancel()
{
    if (_cancelled)
        return;
    // Set before the signal goes out, so a slot that calls cancel() again returns early and one
    // that asks isCancelled() sees true.
    _cancelled = true;
    emit cancelled();
}

struct LoopbackCallback::Private
{
    // close() before a wait goes straight from beforeWait to ended.
    enum class Phase { beforeWait, waiting, ended };

    struct Connection
    {
        // A child of the server that accepted it, as Qt makes it; drop releases it earlier.
        QTcpSocket* socket = nullptr;
        QByteArray buffer;
        bool answered = false;
        // A redirect that came before the wait started; the wait answers it.
        std::optional<QUrlQuery> held;
    };

    explicit Private(LoopbackCallback* owner, Options options)
        : q(owner), options(std::move(options))
    {}

    Connection* find(QTcpSocket* socket);
    void listen(QTcpServer& server);
    void onNewConnections(QTcpServer& server);
    void onReadyRead(QTcpSocket* socket);
    void handle(QTcpSocket* socket, const QByteArray& head);
    void answerRedirect(QTcpSocket* socket, const QUrlQuery& query);
    void answer(QTcpSocket* socket, int status, const QByteArray& body = {});
    void drop(QTcpSocket* socket);
    void begin(AcceptTest accept, CancelSignal* cancel, QByteArray failurePage,
               QByteArray successPage);
    void finish(std::optional<QUrlQuery> query, std::exception_ptr error = {});

    // Also the context object of the signal connections, so Qt breaks them when the owner is
    // destroyed.
    LoopbackCallback* q;
    Options options;
    QTcpServer ipv4;
    QTcpServer ipv6;
    // Oldest first.
    std::vector<Connection> connections;
    Phase phase = Phase::beforeWait;
    AcceptTest accept;
    QByteArray failurePage;
    QByteArray successPage;
    QTimer waitTimer;
    Completer<std::optional<QUrlQuery>> result;
};

LoopbackCallback::Private::Connection* LoopbackCallback::Private::find(QTcpSocket* socket)
{
    // The pointer given back goes stale once connections changes, so look the socket up again
    // after a call that may drop one.
    const auto it = std::find_if(connections.begin(), connections.end(),
                                 [socket](const Connection& c) { return c.socket == socket; });
    return it == connections.end() ? nullptr : &*it;
}

void LoopbackCallback::Private::listen(QTcpServer& server)
{
    QObject::connect(&server, &QTcpServer::newConnection, q,
                     [this, &server] { onNewConnections(server); });
}

void LoopbackCallback::Private::onNewConnections(QTcpServer& server)
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        // Tested before the insert, so the list does not grow past the limit.
        if (connections.size() >= maxConnections)
            drop(connections.front().socket);
        connections.push_back(Connection{socket});
        QObject::connect(socket, &QTcpSocket::readyRead, q,
                         [this, socket] { onReadyRead(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, q, [this, socket] { drop(socket); });
        // With the socket as context the timer dies with it, and drop ignores a socket that has
        // already left the list.
        QTimer::singleShot(options.connectionLimit, socket, [this, socket] { drop(socket); });
        // Bytes may have come before readyRead was connected, so the first read is made by hand.
        onReadyRead(socket);
    }
}

void LoopbackCallback::Private::onReadyRead(QTcpSocket* socket)
{
    Connection* connection = find(socket);
    if (!connection)
        return;
    if (connection->answered || connection->held) {
        socket->readAll(); // unread bytes would turn the close into a reset
        return;
    }
    connection->buffer += socket->readAll();
    const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
    // Without the blank line everything received counts, so an endless header is refused once it
    // passes the limit. With it only the head and its four closing bytes count: end = 100 gives
    // 104, whatever follows.
    const qsizetype headSize = end < 0 ? connection->buffer.size() : end + 4;
    if (headSize > options.requestLimit) {
        answer(socket, 431);
        return;
    }
    if (end >= 0)
        handle(socket, connection->buffer.left(end));
}

void LoopbackCallback::Private::handle(QTcpSocket* socket, const QByteArray& head)
{
    const std::optional<RequestLine> request = parseHead(head);
    if (!request) {
        answer(socket, 400);
        return;
    }
    const qsizetype question = request->target.indexOf('?');
    const QByteArray path = question < 0 ? request->target : request->target.first(question);
    if (request->method != "GET" || path != callbackPath || phase == Phase::ended) {
        answer(socket, 404);
        return;
    }
    // Latin-1 loses nothing here, because parseHead lets only visible ASCII into the target.
    const QUrlQuery query(question < 0 ? QString()
                                       : QString::fromLatin1(request->target.mid(question + 1)));
    // The entry still exists: onReadyRead has just found it and nothing since then drops a
    // connection.
    if (phase == Phase::beforeWait)
        find(socket)->held = query;
    else
        answerRedirect(socket, query);
}

void LoopbackCallback::Private::answerRedirect(QTcpSocket* socket, const QUrlQuery& query)
{
    // A copy: the test may close this object, which drops the stored one.
    const AcceptTest test = accept;
    bool accepted = false;
    std::exception_ptr error;
    // A test that throws counts as a refusal for the browser, which gets the failure page, while
    // the exception goes to the awaiting caller.
    try {
        accepted = test(query);
    } catch (...) {
        error = std::current_exception();
    }
    // The test may have called close() or sent the cancel signal; the result is then settled and
    // the verdict no longer counts.
    if (phase != Phase::waiting)
        return;
    // The page is written before finish settles the result, since a caller who then closes the
    // server drops the connection.
    const QByteArray page = accepted ? successPage : failurePage;
    if (find(socket))
        answer(socket, 200, page);
    finish(accepted ? std::optional(query) : std::nullopt, error);
}

void LoopbackCallback::Private::answer(QTcpSocket* socket, int status, const QByteArray& body)
{
    // The socket must still be in the list, as find is not checked. The mark makes onReadyRead
    // discard whatever else the client sends.
    find(socket)->answered = true;
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (status == 200)
        response += "Content-Type: text/html; charset=utf-8\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n" +
                "Cache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
    socket->write(response);
    socket->flush();
    // May emit disconnected, and so drop the connection, before it returns.
    socket->disconnectFromHost();
}

void LoopbackCallback::Private::drop(QTcpSocket* socket)
{
    const auto it = std::find_if(connections.begin(), connections.end(),
                                 [socket](const Connection& c) { return c.socket == socket; });
    if (it == connections.end())
        return;
    // Erased first, so a signal or timer that leads back here finds nothing. disconnect() then
    // keeps abort() from calling the handlers, and deleteLater is needed because drop may run
    // inside a signal of this very socket.
    connections.erase(it);
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

void LoopbackCallback::Private::begin(AcceptTest acceptTest, CancelSignal* cancel,
                                      QByteArray failure, QByteArray success)
{
    phase = Phase::waiting;
    accept = std::move(acceptTest);
    failurePage = std::move(failure);
    successPage = std::move(success);
    if (cancel) {
        // A cancel sent before the wait emits no second signal, so it is read from the flag.
        if (cancel->isCancelled()) {
            finish(std::nullopt);
            return;
        }
        QObject::connect(cancel, &CancelSignal::cancelled, q, [this] { finish(std::nullopt); });
    }
    waitTimer.setSingleShot(true);
    QObject::connect(&waitTimer, &QTimer::timeout, q, [this] { finish(std::nullopt); });
    waitTimer.start(options.waitLimit);

    // Collected first, because answering may erase from connections and so invalidate an iterator
    // over it.
    std::vector<std::pair<QTcpSocket*, QUrlQuery>> held;
    for (const Connection& connection : connections) {
        if (connection.held)
            held.emplace_back(connection.socket, *connection.held);
    }
    // The oldest held redirect that is still connected decides the wait, accepted or not. Of three
    // held ones, the first gets a page and the other two get 404.
    for (const auto& [socket, query] : held) {
        if (!find(socket))
            continue;
        if (phase == Phase::waiting)
            answerRedirect(socket, query);
        else
            answer(socket, 404);
    }
}

void LoopbackCallback::Private::finish(std::optional<QUrlQuery> query, std::exception_ptr error)
{
    if (phase == Phase::ended)
        return;
    // Changed before the result is handed over, so a call that comes back here meanwhile returns
    // at once.
    phase = Phase::ended;
    waitTimer.stop();
    // Lets go of what the test captured; answerRedirect runs its own copy.
    accept = {};
    if (error)
        result.fail(error);
    else
        result.complete(std::move(query));
}

LoopbackCallback::LoopbackCallback(Options options, QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>(this, std::move(options)))
{
    // Connected before start binds the servers, so no connection arrives unnoticed.
    _d->listen(_d->ipv4);
    _d->listen(_d->ipv6);
}

LoopbackCallback::~LoopbackCallback()
{
    // Settles a wait that is still running, so its caller is not left hanging.
    close();
}

std::unique_ptr<LoopbackCallback> LoopbackCallback::start(Options options)
{
    std::unique_ptr<LoopbackCallback> callback(new LoopbackCallback(std::move(options)));
    Private& d = *callback->_d;
    if (!d.ipv4.listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        throw LoopbackException("127.0.0.1: " + d.ipv4.errorString().toStdString());
    }
    // The name "localhost" may resolve to either address while the URI carries one port, so IPv6
    // must use the port IPv4 was given.
    if (!d.ipv6.listen(d.options.ipv6Address, d.ipv4.serverPort())) {
        qCDebug(lcLoopback) << "IPv6 loopback not bound:" << d.ipv6.errorString();
    }
    return callback;
}

QUrl LoopbackCallback::uri() const
{
    return QUrl(QStringLiteral("http://localhost:%1/callback").arg(port()));
}

quint16 LoopbackCallback::port() const
{
    return _d->ipv4.serverPort();
}

bool LoopbackCallback::listensOnIpv6() const
{
    return _d->ipv6.isListening();
}

QCoro::Task<std::optional<QUrlQuery>> LoopbackCallback::wait(AcceptTest accept,
                                                             CancelSignal* cancel,
                                                             QByteArray failurePage,
                                                             QByteArray successPage)
{
    if (_d->phase != Private::Phase::beforeWait)
        co_return std::nullopt;
    // A copy of the shared state: the awaiting below must not touch this object, which may be
    // gone by the time it resumes.
    Completer<std::optional<QUrlQuery>> result = _d->result;
    _d->begin(std::move(accept), cancel, std::move(failurePage), std::move(successPage));
    co_return co_await result;
}

void LoopbackCallback::close()
{
    _d->ipv4.close();
    _d->ipv6.close();
    // drop erases the front entry each time, which ends the loop.
    while (!_d->connections.empty())
        _d->drop(_d->connections.front().socket);
    _d->finish(std::nullopt);
}

} // namespace Tavrin
