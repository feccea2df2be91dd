#include "core/loopback_callback.h"
#include "core/wait_for.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace Tavrin {
namespace {

using namespace std::chrono_literals;

using Result = std::optional<QUrlQuery>;

// Runs the event loop until `done`; a safety stop keeps a broken case from hanging the run.
bool runUntil(const std::function<bool()>& done)
{
    bool gaveUp = false;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &safety, [&gaveUp] { gaveUp = true; });
    safety.start(10s);
    while (!done() && !gaveUp)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Sends raw bytes and keeps everything that comes back until the server closes.
class RawClient
{
public:
    RawClient(const QHostAddress& host, quint16 port, QByteArray request)
    {
        QObject::connect(&_socket, &QTcpSocket::connected, &_socket,
                         [this, request] { _socket.write(request); });
        QObject::connect(&_socket, &QTcpSocket::readyRead, &_socket,
                         [this] { _received += _socket.readAll(); });
        QObject::connect(&_socket, &QTcpSocket::disconnected, &_socket, [this] { _closed = true; });
        QObject::connect(&_socket, &QTcpSocket::errorOccurred, &_socket, [this] {
            _received += _socket.readAll();
            _closed = true;
        });
        _socket.connectToHost(host, port);
    }

    bool connected() const { return _socket.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return _closed; }
    QByteArray received() const { return _received; }

    QByteArray finish()
    {
        EXPECT_TRUE(runUntil([this] { return _closed; })) << "the server never closed";
        return _received;
    }

private:
    QTcpSocket _socket;
    QByteArray _received;
    bool _closed = false;
};

QByteArray get(const QByteArray& target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nUser-Agent: test\r\n\r\n";
}

QByteArray exchange(quint16 port, const QByteArray& request,
                    const QHostAddress& host = QHostAddress(QHostAddress::LocalHost))
{
    return RawClient(host, port, request).finish();
}

// 0 when nothing came back.
int statusOf(const QByteArray& response)
{
    return response.startsWith("HTTP/1.1 ") ? response.mid(9, 3).toInt() : 0;
}

QByteArray bodyOf(const QByteArray& response)
{
    const qsizetype end = response.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : response.mid(end + 4);
}

const QByteArray goodRedirect = get("/callback?code=c1&state=s1");

class LoopbackCallbackTest : public testing::Test
{
protected:
    static LoopbackCallback::Options quick()
    {
        LoopbackCallback::Options options;
        options.waitLimit = 30s;
        options.connectionLimit = 500ms;
        return options;
    }

    void start(LoopbackCallback::Options options = quick())
    {
        callback = LoopbackCallback::start(std::move(options));
        port = callback->port();
        cancel = std::make_unique<CancelSignal>();
    }

    void startWaiting()
    {
        task.emplace(callback->wait(
            [](const QUrlQuery& query) {
                return query.hasQueryItem(QStringLiteral("code")) &&
                       query.queryItemValue(QStringLiteral("state")) == QLatin1String("s1");
            },
            cancel.get(), "failure page", "success page"));
    }

    Result result() { return waitForTask(std::move(*task)); }

    void expectRedirectAccepted(const QHostAddress& host = QHostAddress(QHostAddress::LocalHost))
    {
        const QByteArray response = exchange(port, goodRedirect, host);
        EXPECT_EQ(statusOf(response), 200);
        const Result query = result();
        ASSERT_TRUE(query.has_value());
        EXPECT_EQ(query->queryItemValue(QStringLiteral("code")), QStringLiteral("c1"));
    }

    std::unique_ptr<LoopbackCallback> callback;
    quint16 port = 0;
    std::unique_ptr<CancelSignal> cancel;
    std::optional<QCoro::Task<Result>> task;
};

TEST_F(LoopbackCallbackTest, AnswersTheRedirectAndGivesTheQueryOnlyWhenAccepted)
{
    const struct
    {
        const char* label;
        QByteArray target;
        QByteArray page;
        bool accepted;
    } cases[] = {
        {"accepted", "/callback?code=c1&state=s1", "success page", true},
        {"no code", "/callback?state=s1", "failure page", false},
        {"wrong state", "/callback?code=c1&state=s2", "failure page", false},
        {"no query", "/callback", "failure page", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        start();
        EXPECT_EQ(callback->uri(), QUrl(QStringLiteral("http://localhost:%1/callback").arg(port)));
        startWaiting();

        const QByteArray response = exchange(port, get(c.target));
        EXPECT_EQ(statusOf(response), 200);
        EXPECT_EQ(bodyOf(response), c.page);
        for (const QByteArray& header :
             {QByteArray("\r\nContent-Type: text/html; charset=utf-8\r\n"),
              "\r\nContent-Length: " + QByteArray::number(c.page.size()) + "\r\n",
              QByteArray("\r\nCache-Control: no-store\r\n"),
              QByteArray("\r\nConnection: close\r\n")}) {
            EXPECT_TRUE(response.contains(header)) << header.toStdString();
        }

        const Result query = result();
        ASSERT_EQ(query.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(query->queryItemValue(QStringLiteral("state")), QStringLiteral("s1"));
        }

        const QByteArray again = exchange(port, goodRedirect);
        EXPECT_EQ(statusOf(again), 404);
        EXPECT_EQ(bodyOf(again), QByteArray());
    }
}

TEST_F(LoopbackCallbackTest, RefusesEveryOtherRequestAndWaitsOn)
{
    const QByteArray query = "?code=c1&state=s1";
    const struct
    {
        const char* label;
        QByteArray request;
        int status; // 0: closed without an answer
    } cases[] = {
        {"other path", get("/other" + query), 404},
        {"trailing slash", get("/callback/" + query), 404},
        {"dot segments", get("/x/../callback" + query), 404},
        {"percent-encoded path", get("/%63allback" + query), 404},
        {"absolute form", get("http://localhost/callback" + query), 404},
        {"post", "POST /callback" + query + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 404},
        {"lower-case method", "get /callback" + query + " HTTP/1.1\r\n\r\n", 404},
        {"HTTP/1.0 elsewhere", "GET /favicon.ico HTTP/1.0\r\n\r\n", 404},
        {"other version", "GET /callback" + query + " HTTP/2.0\r\n\r\n", 400},
        {"no version", "GET /callback" + query + "\r\n\r\n", 400},
        {"double space", "GET  /callback" + query + " HTTP/1.1\r\n\r\n", 400},
        {"bare line feed", "GET /callback" + query + " HTTP/1.1\nHost: x\r\n\r\n", 400},
        {"header without colon", "GET /callback" + query + " HTTP/1.1\r\nHost\r\n\r\n", 400},
        {"oversize request line", "GET /callback" + query + "&pad=" + QByteArray(9000, 'a'), 431},
        {"oversize headers",
         "GET /callback" + query + " HTTP/1.1\r\nX: " + QByteArray(9000, 'a') + "\r\n\r\n", 431},
        {"silent", "", 0},
        {"unfinished", "GET /callback" + query + " HTTP/1.1\r\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        start();
        startWaiting();

        const QByteArray response = exchange(port, c.request);
        EXPECT_EQ(statusOf(response), c.status);
        EXPECT_EQ(bodyOf(response), QByteArray());
        ASSERT_FALSE(task->isReady());

        expectRedirectAccepted();
    }
}

TEST_F(LoopbackCallbackTest, EndsWithNothingOnCancelWaitLimitOrClose)
{
    using Action = std::function<void(CancelSignal&, std::unique_ptr<LoopbackCallback>&)>;
    const struct
    {
        const char* label;
        std::chrono::milliseconds waitLimit;
        Action beforeWait;
        Action whileWaiting;
        int laterStatus; // of a redirect after the end; 0 when nothing listens any more
    } cases[] = {
        {"cancelled before", 30s, [](auto& cancel, auto&) { cancel.cancel(); }, {}, 404},
        {"cancelled while waiting",
         30s,
         {},
         [](auto& cancel, auto&) {
             cancel.cancel();
             cancel.cancel(); // a second cancel is harmless
         },
         404},
        {"wait limit", 50ms, {}, {}, 404},
        {"closed", 30s, {}, [](auto&, auto& callback) { callback->close(); }, 0},
        {"destroyed", 30s, {}, [](auto&, auto& callback) { callback.reset(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto options = quick();
        options.waitLimit = c.waitLimit;
        start(options);
        if (c.beforeWait)
            c.beforeWait(*cancel, callback);
        startWaiting();
        if (c.whileWaiting)
            QTimer::singleShot(0, cancel.get(), [this, &c] { c.whileWaiting(*cancel, callback); });

        EXPECT_FALSE(result().has_value());
        EXPECT_EQ(statusOf(exchange(port, goodRedirect)), c.laterStatus);
    }
}

TEST_F(LoopbackCallbackTest, SilentConnectionsDoNotKeepTheBrowserOut)
{
    auto options = quick();
    options.connectionLimit = 30s;
    start(options);
    startWaiting();
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 40; ++i)
        silent.push_back(
            std::make_unique<RawClient>(QHostAddress(QHostAddress::LocalHost), port, ""));
    runUntil([&silent] {
        return std::all_of(silent.begin(), silent.end(), [](const auto& client) {
            return client->connected() || client->closed();
        });
    });

    expectRedirectAccepted();
}

TEST_F(LoopbackCallbackTest, ARedirectBeforeTheWaitIsAnsweredByIt)
{
    auto options = quick();
    options.connectionLimit = 30s;
    start(options);
    RawClient early(QHostAddress(QHostAddress::LocalHost), port, goodRedirect);
    runUntil([&early] { return early.connected(); });
    EXPECT_EQ(statusOf(exchange(port, get("/other"))), 404);
    EXPECT_FALSE(early.closed());

    startWaiting();
    EXPECT_EQ(statusOf(early.finish()), 200);
    const Result query = result();
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(query->queryItemValue(QStringLiteral("code")), QStringLiteral("c1"));
}

TEST_F(LoopbackCallbackTest, ListensOnIpv6WhenItCanAndOnIpv4Always)
{
    QTcpServer probe;
    const bool machineHasIpv6 = probe.listen(QHostAddress(QHostAddress::LocalHostIPv6));
    probe.close();
    const struct
    {
        const char* label;
        QHostAddress ipv6Address;
        QHostAddress redirectTo;
        bool listensOnIpv6;
    } cases[] = {
        {"IPv6 unavailable", QHostAddress(QStringLiteral("2001:db8::1")),
         QHostAddress(QHostAddress::LocalHost), false},
        {"IPv6 loopback", QHostAddress(QHostAddress::LocalHostIPv6),
         QHostAddress(QHostAddress::LocalHostIPv6), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.listensOnIpv6 && !machineHasIpv6)
            continue;
        auto options = quick();
        options.ipv6Address = c.ipv6Address;
        start(options);
        EXPECT_EQ(callback->listensOnIpv6(), c.listensOnIpv6);
        startWaiting();
        expectRedirectAccepted(c.redirectTo);
    }
}

} // namespace
} // namespace Tavrin
