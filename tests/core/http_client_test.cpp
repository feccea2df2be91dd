#include "core/http_client.h"
#include "core/wait_for.h"
#include "support/fake_openrouter.h"
#include "support/qt_printers.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace Tavrin {
namespace {

using Testing::FakeOpenRouter;
using Testing::FakeReply;

// Answers one connection with fixed bytes, then closes it gracefully.
class RawServer : public QObject
{
public:
    explicit RawServer(QByteArray answer) : _answer(std::move(answer))
    {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = _server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                socket->write(_answer);
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(_server.serverPort())); }

private:
    QTcpServer _server;
    QByteArray _answer;
};

HttpRequest get(QUrl url)
{
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

std::optional<QString> failureOf(HttpRequest request)
{
    try {
        waitForTask(fetch(std::move(request)));
        return std::nullopt;
    } catch (const HttpTransportException& error) {
        return QString::fromUtf8(error.what());
    }
}

TEST(HttpClient, SendsTheRequestAsWrittenAndReadsBothBodyFramings)
{
    FakeOpenRouter server;
    server.enqueue("POST", "/api/v1/a", FakeReply::status(201, "corpo inteiro", "text/plain"));
    server.enqueue("GET", "/api/v1/b", FakeReply::stream().send("um ").sendBytewise("dois ").send("três"));

    HttpRequest post;
    post.method = "POST";
    post.url = QUrl(server.baseUrl() + "/api/v1/a?x=1");
    post.headers = {{"Authorization", "Bearer k"}, {"X-Title", "Tavrin Code"}};
    post.body = "{\"a\":1}";
    const HttpResponse first = waitForTask(fetch(post));
    EXPECT_EQ(first.status, 201);
    EXPECT_EQ(first.body, "corpo inteiro");
    EXPECT_EQ(headerValue(first.headers, "content-type"), "text/plain");

    const HttpResponse second = waitForTask(fetch(get(QUrl(server.baseUrl() + "/api/v1/b"))));
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "um dois três");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, "/api/v1/a?x=1");
    EXPECT_EQ(requests[0].body, "{\"a\":1}");
    QList<QByteArray> names;
    for (const auto& header : requests[0].headers)
        names << header.first;
    EXPECT_EQ(names, (QList<QByteArray>{"Host", "Authorization", "X-Title", "Content-Length", "Connection"}));
    EXPECT_FALSE(requests[1].hasHeader("Content-Length"));
}

TEST(HttpClient, AnswerCutShortIsAFailureNotAnEnd)
{
    FakeOpenRouter server;
    server.enqueue("GET", "/cut", FakeReply::stream().send("parte").pause(20).drop());
    EXPECT_TRUE(failureOf(get(QUrl(server.baseUrl() + "/cut"))).has_value());

    struct Case
    {
        const char* label;
        QByteArray answer;
        std::optional<QByteArray> body; // nothing: the fetch must fail
    };
    const Case cases[] = {
        {"body until close", "HTTP/1.1 200 OK\r\n\r\nsem tamanho", QByteArray("sem tamanho")},
        {"interim answer skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         QByteArray("ok")},
        {"chunk extensions and trailers", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                          "3;x=y\r\nabc\r\n0\r\nTrailer: 1\r\n\r\n", QByteArray("abc")},
        {"short Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\ncurto", std::nullopt},
        {"chunked without the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
         std::nullopt},
        {"malformed chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", std::nullopt},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", std::nullopt},
        {"closed before any answer", "", std::nullopt},
    };
    for (const Case& c : cases) {
        RawServer raw(c.answer);
        if (c.body) {
            EXPECT_EQ(waitForTask(fetch(get(raw.url()))).body, *c.body) << c.label;
        } else {
            EXPECT_TRUE(failureOf(get(raw.url())).has_value()) << c.label;
        }
    }
}

TEST(HttpClient, RefusedAndSilentConnectionsFail)
{
    EXPECT_TRUE(failureOf(get(QUrl("http://127.0.0.1:1/"))).has_value());

    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost);
    HttpRequest request = get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())));
    request.inactivityTimeoutMs = 200;
    const auto failure = failureOf(request);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains("sem responder")) << failure->toStdString();

    EXPECT_TRUE(failureOf(get(QUrl("ftp://127.0.0.1/"))).has_value());
}

} // namespace
} // namespace Tavrin
