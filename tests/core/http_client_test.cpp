#include "core/build_settings.h"
#include "core/http_client.h"
#include "core/wait_for.h"
#include "support/fake_openrouter.h"
#include "support/qt_printers.h"
#include "support/test_certificate.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace Tavrin {
namespace {

using Testing::FakeOpenRouter;
using Testing::FakeReply;
using Testing::Scheme;

// Answers one connection with fixed bytes, then closes it gracefully; with endless set, keeps
// writing those bytes instead.
class RawServer : public QObject
{
public:
    explicit RawServer(QByteArray answer, bool endless = false) : _answer(std::move(answer))
    {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this, endless] {
            QTcpSocket* socket = _server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, endless] {
                socket->readAll();
                socket->write(_answer);
                if (!endless) {
                    socket->disconnectFromHost();
                    return;
                }
                auto* more = new QTimer(socket);
                connect(more, &QTimer::timeout, socket, [socket] {
                    if (socket->bytesToWrite() < 65536)
                        socket->write(QByteArray(4096, 'a'));
                });
                more->start(1);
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

std::string schemeName(const testing::TestParamInfo<Scheme>& info)
{
    return info.param == Scheme::https ? "https" : "http";
}

// The same exchanges over plain HTTP and over TLS.
class HttpClientOver : public testing::TestWithParam<Scheme>
{
protected:
    QUrl url(const char* path) const { return QUrl(server.baseUrl() + QLatin1String(path)); }

    std::optional<Testing::TrustTestCertificate> trust =
        GetParam() == Scheme::https ? std::make_optional<Testing::TrustTestCertificate>()
                                    : std::nullopt;
    FakeOpenRouter server{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Schemes, HttpClientOver, testing::Values(Scheme::http, Scheme::https),
                         schemeName);

TEST_P(HttpClientOver, SendsTheRequestAsWrittenAndReadsBothBodyFramings)
{
    server.enqueue("POST", "/api/v1/a",
                   FakeReply::status(201, "corpo ", "text/plain").send("inteiro"));
    server.enqueue("GET", "/api/v1/b", FakeReply::stream().send("um ").sendBytewise("dois ").send("três"));

    HttpRequest post;
    post.method = "POST";
    post.url = url("/api/v1/a?x=1");
    post.headers = {{"Authorization", "Bearer k"},
                    {"Content-Type", "application/json"},
                    {"X-Title", "Tavrin Code"}};
    post.body = "{\"a\":1}";
    const HttpResponse first = waitForTask(fetch(post));
    EXPECT_EQ(first.status, 201);
    EXPECT_EQ(first.body, "corpo inteiro");
    EXPECT_EQ(headerValue(first.headers, "content-type"), "text/plain");

    const HttpResponse second = waitForTask(fetch(get(url("/api/v1/b"))));
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "um dois três");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, "/api/v1/a?x=1");
    EXPECT_EQ(requests[0].body, "{\"a\":1}");
    EXPECT_EQ(requests[0].header("Content-Length"), "7");
    QList<QByteArray> ours;
    for (const auto& header : requests[0].headers) {
        if (header.first == "Authorization" || header.first == "Content-Type" ||
            header.first == "X-Title")
            ours << header.first;
    }
    EXPECT_EQ(ours, (QList<QByteArray>{"Authorization", "Content-Type", "X-Title"}));
    for (const auto& request : requests)
        EXPECT_EQ(request.header("User-Agent"), "TavrinCode/" + appVersion().toUtf8());
    EXPECT_FALSE(requests[1].hasHeader("Content-Length"));
}

// Chunked bodies cut by a close or a reset are left out: Qt may take them for whole when the
// close arrives with the last bytes (on a loaded machine a 20 ms pause is no guarantee), which
// is why streams carry their own end mark and are tested for it there.
TEST_P(HttpClientOver, AnswerCutShortIsAFailureNotAnEnd)
{
    const struct
    {
        const char* label;
        FakeReply reply;
    } cases[] = {
        {"closed before the Content-Length", FakeReply::status(200, "curto").drop().send("resto")},
        {"closed before the Content-Length, later",
         FakeReply::status(200, "curto").pause(20).drop().send("resto")},
        {"reset before the Content-Length", FakeReply::status(200, "curto").reset().send("resto")},
        {"error answer cut short", FakeReply::status(500, "{\"err").drop().send("or\":1}")},
    };
    for (const auto& [label, reply] : cases) {
        server.enqueue("GET", "/cut", reply);
        const std::optional<QString> failure = failureOf(get(url("/cut")));
        ASSERT_TRUE(failure.has_value()) << label;
        EXPECT_FALSE(failure->isEmpty()) << label;
    }
}

// A 4xx or 5xx answer that arrived whole is the caller's to read, not a transport failure; a
// redirect is followed.
TEST_P(HttpClientOver, WholeAnswersWithErrorStatusesReachTheCaller)
{
    for (const int status :
         {400, 401, 402, 403, 404, 405, 409, 410, 418, 422, 429, 500, 501, 502, 503, 504}) {
        server.enqueue("GET", "/status", FakeReply::error(status, QStringLiteral("motivo")));
        const HttpResponse response = waitForTask(fetch(get(url("/status"))));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body,
                  R"({"error":{"code":)" + QByteArray::number(status) + R"(,"message":"motivo"}})");
    }

    server.enqueue("GET", "/old", FakeReply::status(302).header("Location", "/new"));
    server.enqueue("GET", "/new", FakeReply::stream().send("destino"));
    const HttpResponse moved = waitForTask(fetch(get(url("/old"))));
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.body, "destino");
}

TEST_P(HttpClientOver, ExchangeHandsOverTheBodyAsItArrivesAndAbortEndsIt)
{
    server.enqueue("POST", "/s", FakeReply::stream().send("um").pause(60'000).send("dois"));
    HttpRequest request = get(url("/s"));
    request.method = "POST";
    HttpExchange exchange(request);
    QStringList seen;
    QEventLoop loop;
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit); // a guard against hanging only
    QObject::connect(&exchange, &HttpExchange::headersReceived, &loop,
                     [&seen, &exchange] { seen << QString::number(exchange.status()); });
    QObject::connect(&exchange, &HttpExchange::bodyReceived, &loop,
                     [&seen, &exchange](const QByteArray& bytes) {
                         seen << QString::fromUtf8(bytes);
                         exchange.abort();
                     });
    QObject::connect(&exchange, &HttpExchange::finished, &loop, [&seen] { seen << "finished"; });
    QObject::connect(&exchange, &HttpExchange::failed, &loop, [&seen] { seen << "failed"; });
    QObject::connect(&server, &FakeOpenRouter::clientAborted, &loop, &QEventLoop::quit);
    exchange.start();
    loop.exec();
    EXPECT_EQ(seen, (QStringList{"200", "um"}));
    EXPECT_EQ(server.clientAborts(), 1);
}

TEST(HttpClient, ReadsEveryBodyFramingAndRefusesBrokenOnes)
{
    struct Case
    {
        const char* label;
        QByteArray answer;
        std::optional<QByteArray> body; // nothing: the fetch must fail
    };
    const QByteArray deflated = qCompress(QByteArray("comprimido ").repeated(50)).mid(4);
    const Case cases[] = {
        {"body until close", "HTTP/1.1 200 OK\r\n\r\nsem tamanho", QByteArray("sem tamanho")},
        {"chunk extensions and trailers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3;x=y\r\nabc\r\n0\r\nTrailer: 1\r\n\r\n",
         QByteArray("abc")},
        {"compressed body with the compressed length",
         "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " +
             QByteArray::number(deflated.size()) + "\r\n\r\n" + deflated,
         QByteArray("comprimido ").repeated(50)},
        {"short Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\ncurto",
         std::nullopt},
        // Qt notices nothing wrong here until the silence limit.
        {"malformed chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         std::nullopt},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", std::nullopt},
        {"closed before any answer", "", std::nullopt},
    };
    for (const Case& c : cases) {
        RawServer raw(c.answer);
        HttpRequest request = get(raw.url());
        request.inactivityTimeoutMs = 5000;
        if (c.body) {
            EXPECT_EQ(waitForTask(fetch(request)).body, *c.body) << c.label;
        } else {
            EXPECT_TRUE(failureOf(request).has_value()) << c.label;
        }
    }
}

TEST(HttpClient, RefusedSilentAndEndlessConnectionsFail)
{
    EXPECT_TRUE(failureOf(get(QUrl("http://127.0.0.1:1/"))).has_value());
    EXPECT_TRUE(failureOf(get(QUrl("ftp://127.0.0.1/"))).has_value());

    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost);
    RawServer endlessHeader("HTTP/1.1 200 OK\r\nX-Long: ", true);
    const struct
    {
        const char* label;
        QUrl url;
    } cases[] = {
        {"silent", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()))},
        // Header bytes are not progress: a header block that never ends runs into the limit.
        {"endless header", endlessHeader.url()},
    };
    for (const auto& [label, url] : cases) {
        HttpRequest request = get(url);
        request.inactivityTimeoutMs = 300;
        const auto failure = failureOf(request);
        ASSERT_TRUE(failure.has_value()) << label;
        EXPECT_TRUE(failure->contains("sem responder")) << label << ": " << failure->toStdString();
    }
}

TEST(HttpClient, FetchReadsAtMostOneMegabyte)
{
    const QByteArray whole(maxFetchedBodyBytes, 'x');
    const struct
    {
        const char* label;
        FakeReply reply;
        bool fits;
    } cases[] = {
        {"exactly the limit", FakeReply::status(200, whole), true},
        {"one byte more, with its length", FakeReply::status(200, whole + 'x'), false},
        {"one byte more, streamed", FakeReply::stream().send(whole).send("x"), false},
    };
    for (const auto& [label, reply, fits] : cases) {
        FakeOpenRouter server;
        server.enqueue("GET", "/big", reply);
        const auto failure = failureOf(get(QUrl(server.baseUrl() + "/big")));
        EXPECT_EQ(!failure, fits) << label;
        if (failure) {
            EXPECT_TRUE(failure->contains("grande demais"))
                << label << ": " << failure->toStdString();
        }
    }
}

TEST(HttpClient, UntrustedCertificateFailsBeforeAnythingIsSent)
{
    FakeOpenRouter server(Scheme::https);
    server.enqueue("GET", "/x", FakeReply::status(200, "nunca"));
    EXPECT_TRUE(failureOf(get(QUrl(server.baseUrl() + "/x"))).has_value());
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace Tavrin
