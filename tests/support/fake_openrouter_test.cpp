/*
 * Checks the scripted server from the outside, through QNetworkAccessManager for what a client
 * sees and through a plain socket for the exact bytes on the wire. Server and client share one
 * thread, so a test must not block: waitUntil spins the event loop that moves both sides. Most
 * tests queue a reply, send a request through the fixture's helpers, and compare both the answer
 * and the recorded request. The last test needs no server and parses the sse events directly.
 */
#include "support/fake_openrouter.h"
#include "support/test_certificate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <iterator>

using namespace Tavrin::Testing;

namespace {

// Only a guard against hangs; every wait ends on a signal long before this.
constexpr int safetyMs = 10000;

// Runs the event loop until done() holds, checking again whenever sender emits signal.
template<typename Sender, typename Signal>
bool waitUntil(const Sender* sender, Signal signal, const std::function<bool()>& done)
{
    // The condition may already hold with its signal long gone; waiting for another one would then
    // last until the safety timer.
    if (done())
        return true;
    QEventLoop loop;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &loop, &QEventLoop::quit);
    // With the loop as context, the connection ends when this function returns, so the lambda
    // cannot run later with a dangling reference to done.
    QObject::connect(sender, signal, &loop, [&loop, &done] {
        if (done())
            loop.quit();
    });
    safety.start(safetyMs);
    loop.exec();
    // Asked again because the loop also ends on the timeout; false then tells the caller the wait
    // failed.
    return done();
}

// Plain values copied out of a reply, so they can be checked after the reply is gone.
struct Answer
{
    // Stays 0 when no status line was received.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray contentType;
    QByteArray body;
};

// Each test gets a new server on a free port, so queues, records and the abort count start empty.
class FakeOpenRouterTest : public ::testing::Test
{
protected:
    QNetworkReply* send(const QByteArray& method, const QByteArray& path,
                        const QByteArray& body = {}, const QByteArray& authorization = {})
    {
        QNetworkRequest request(QUrl(server.baseUrl() + QString::fromUtf8(path)));
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        // The type is set only along with a body.
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Takes the method as bytes, so one helper serves every verb. The reply has to be handed
        // to finish() or deleted by the test.
        return network.sendCustomRequest(request, method, body);
    }

    Answer finish(QNetworkReply* reply)
    {
        // Collected as it arrives, so whatever came before an error is kept too.
        Answer answer;
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [reply, &answer] { answer.body += reply->readAll(); });
        EXPECT_TRUE(
            waitUntil(reply, &QNetworkReply::finished, [reply] { return reply->isFinished(); }));
        // Picks up bytes that arrived with the end of the reply and were not read by the handler.
        answer.body += reply->readAll();
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.error = reply->error();
        answer.contentType = reply->rawHeader("Content-Type");
        reply->deleteLater();
        return answer;
    }

    Answer fetch(const QByteArray& method, const QByteArray& path)
    {
        return finish(send(method, path));
    }

    // Writes the request in the given pieces over a plain socket and returns every byte that
    // came back until the server closed the connection.
    QByteArray exchangeRaw(const QList<QByteArray>& pieces)
    {
        QTcpSocket client;
        QByteArray wire;
        QObject::connect(&client, &QTcpSocket::readyRead, &client,
                         [&client, &wire] { wire += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, QUrl(server.baseUrl()).port());
        EXPECT_TRUE(waitUntil(&client, &QTcpSocket::connected, [&client] {
            return client.state() == QAbstractSocket::ConnectedState;
        }));
        for (const QByteArray& piece : pieces) {
            client.write(piece);
            // Without the flush, Qt could join several pieces into one write and the cuts would be
            // lost.
            client.flush();
            // Lets the server take this piece on its own before the next one is written.
            QCoreApplication::processEvents();
        }
        // Works as an end mark because the server closes the connection after every answer,
        // complete or cut.
        EXPECT_TRUE(waitUntil(&client, &QTcpSocket::disconnected, [&client] {
            return client.state() == QAbstractSocket::UnconnectedState;
        }));
        return wire + client.readAll();
    }

    // Declared before network, so it is destroyed after it: the client side goes away while the
    // server still exists.
    FakeOpenRouter server;
    QNetworkAccessManager network;
};

TEST_F(FakeOpenRouterTest, AnswersWithStatusAndRecordsTheRequest)
{
    server.enqueue("POST", "/api/v1/chat/completions",
                   FakeReply::status(201, R"({"ok":true})").header("X-Extra", "1"));

    const QByteArray body = R"({"model":"test/model","messages":[]})";
    // The route was queued without a query, so this also shows that the query is ignored for
    // matching yet kept in the recorded path.
    const Answer answer =
        finish(send("POST", "/api/v1/chat/completions?debug=1", body, "Bearer sk-or-test"));

    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.error, QNetworkReply::NoError);
    EXPECT_EQ(answer.contentType, "application/json");
    EXPECT_EQ(answer.body, R"({"ok":true})");

    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest request = server.requests().constFirst();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/chat/completions?debug=1");
    // Looked up in another case than it was sent, as is Content-Type below.
    EXPECT_EQ(request.header("authorization"), "Bearer sk-or-test");
    EXPECT_EQ(request.header("CONTENT-TYPE"), "application/json");
    // X-Extra was set on the reply and must not leak into the recorded request.
    EXPECT_FALSE(request.hasHeader("X-Extra"));
    EXPECT_EQ(request.body, body);
}

// A raw client decides how the request is cut and sees the exact bytes of the answer.
TEST_F(FakeOpenRouterTest, ParsesARequestInPiecesAndSendsEachWriteAsOneChunk)
{
    server.enqueue("POST", "/api/v1/x", FakeReply::stream().send("abc").send("0123456789abcdef!"));

    // The cuts fall inside the HTTP version, inside a header, between the bytes of the blank line
    // and inside the body, so the parser has to report an incomplete request several times.
    const QByteArray wire = exchangeRaw({
        "POST /api/v1/x?q=1 HT",
        "TP/1.1\r\nHost: local\r\nX-Spaced:   two  words \r\nx-lower:",
        "b\r\nContent-Length: 11\r\n\r",
        "\nhello",
        " world",
    });

    // One record, although the request was parsed anew on each arrival: incomplete attempts leave
    // no trace.
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest request = server.requests().constFirst();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/x?q=1");
    // Outer blanks are trimmed, the two inner spaces stay, and names keep their case and order.
    const QList<QPair<QByteArray, QByteArray>> headers = {
        {"Host", "local"}, {"X-Spaced", "two  words"}, {"x-lower", "b"}, {"Content-Length", "11"}};
    EXPECT_EQ(request.headers, headers);
    EXPECT_EQ(request.body, "hello world");

    EXPECT_TRUE(wire.startsWith("HTTP/1.1 200 ")) << wire.constData();
    EXPECT_TRUE(wire.contains("\r\nContent-Type: text/event-stream\r\n"));
    EXPECT_TRUE(wire.contains("\r\nTransfer-Encoding: chunked\r\n"));
    EXPECT_TRUE(wire.contains("\r\nConnection: close\r\n"));
    EXPECT_FALSE(wire.contains("Content-Length"));
    // The 17 bytes of the second write appear as hexadecimal 11, and each send() is a chunk of its
    // own.
    EXPECT_TRUE(wire.endsWith("\r\n\r\n3\r\nabc\r\n11\r\n0123456789abcdef!\r\n0\r\n\r\n"))
        << wire.constData();
}

TEST_F(FakeOpenRouterTest, StreamedBodiesArriveWholeAndInOrder)
{
    // The "á" takes two bytes in UTF-8, so the bytewise case also cuts inside a character.
    const QByteArray events = sse::keepAlive() + sse::text(QStringLiteral("Olá")) + sse::done();
    // The keep-alive line is 25 bytes long, so the cuts at 30 and 31 isolate the space after
    // "data:", and the last cut separates the closing blank line. Offset 40 lies inside the first
    // JSON payload.
    const struct
    {
        QByteArray path;
        FakeReply reply;
    } cases[] = {
        {"/one-write", FakeReply::stream().send(events)},
        {"/split", FakeReply::stream().sendSplit(events, {1, 30, 31, int(events.size()) - 2})},
        {"/bytewise", FakeReply::stream().sendBytewise(events)},
        {"/paused", FakeReply::stream().send(events.left(40)).pause(20).send(events.mid(40))},
    };

    for (const auto& [path, reply] : cases) {
        SCOPED_TRACE(path.constData());
        server.enqueue("POST", path, reply);
        const Answer answer = fetch("POST", path);
        EXPECT_EQ(answer.error, QNetworkReply::NoError);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.contentType, "text/event-stream");
        EXPECT_EQ(answer.body, events);
    }
    // Closing after a finished answer is the server's doing, not an abort.
    EXPECT_EQ(server.clientAborts(), 0);
}

// Checked on the wire, byte for byte: every body is framed, so a cut can always be told from
// an end, and only the framing that a cut leaves out is missing.
TEST_F(FakeOpenRouterTest, FramesEveryBodyAndCutsOnlyWhereTold)
{
    // It has no Content-Length, so it is complete at the blank line.
    const QByteArray request = "GET /api/v1/x HTTP/1.1\r\nHost: local\r\n\r\n";
    // The raw chunk announces 9 bytes and brings 2. The whole answers announce 2 + 2 + 1 = 5, and
    // 2 + 2 = 4 of which only "ab" is sent, since the drop comes before "cd".
    const struct
    {
        const char* label;
        FakeReply reply;
        QByteArray tail; // the wire ends with this
    } cases[] = {
        {"stream dropped", FakeReply::stream().send("abc").pause(5).send("de").drop(),
         "\r\n\r\n3\r\nabc\r\n2\r\nde\r\n"},
        {"stream dropped mid-chunk", FakeReply::stream().send("abc").sendRaw("9\r\nde").drop(),
         "\r\n\r\n3\r\nabc\r\n9\r\nde"},
        {"whole answer in pieces",
         FakeReply::status(200, "ab", "text/plain").send("cd").pause(5).send("e"),
         "Content-Length: 5\r\nConnection: close\r\n\r\nabcde"},
        {"whole answer dropped", FakeReply::status(200, "ab", "text/plain").drop().send("cd"),
         "Content-Length: 4\r\nConnection: close\r\n\r\nab"},
    };
    for (const auto& [label, reply, tail] : cases) {
        // All cases share one route: each new reply replaces the used one that would otherwise
        // keep answering.
        server.enqueue("GET", "/api/v1/x", reply);
        const QByteArray wire = exchangeRaw({request});
        EXPECT_TRUE(wire.endsWith(tail)) << label << ": " << wire.constData();
    }
    // A scripted drop is the server's own close and does not count either.
    EXPECT_EQ(server.clientAborts(), 0);
}

TEST(FakeOpenRouterOverTls, AnswersAClientThatTrustsTheTestCertificate)
{
    // Declared first, so it stays in place until both the client and the server are destroyed.
    const TrustTestCertificate trust;
    FakeOpenRouter server(Scheme::https);
    server.enqueue("POST", "/api/v1/chat/completions", FakeReply::stream().send(sse::done()));
    EXPECT_TRUE(server.baseUrl().startsWith("https://127.0.0.1:"));

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(server.baseUrl() + "/api/v1/chat/completions"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network.post(request, QByteArray("{}"));
    QByteArray body;
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply, &body] { body += reply->readAll(); });
    ASSERT_TRUE(
        waitUntil(reply, &QNetworkReply::finished, [reply] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << qPrintable(reply->errorString());
    // The handler has taken most of the body already; the rest is read here.
    EXPECT_EQ(body + reply->readAll(), sse::done());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().constFirst().body, "{}");
    delete reply;
}

TEST_F(FakeOpenRouterTest, CountsAClientThatLeavesMidAnswer)
{
    // The pause of a minute is far longer than safetyMs, so the answer cannot finish during the
    // test and the only way out is the client leaving.
    server.enqueue("POST", "/api/v1/chat/completions",
                   FakeReply::stream()
                       .send(sse::text(QStringLiteral("a")))
                       .pause(60 * 1000)
                       .send(sse::done()));
    int emitted = 0;
    QObject::connect(&server, &FakeOpenRouter::clientAborted, &server, [&emitted] { ++emitted; });

    QNetworkReply* reply = send("POST", "/api/v1/chat/completions");
    // Waits for the first event to arrive, so that the abort falls in the middle of the body and
    // not before the answer began.
    ASSERT_TRUE(waitUntil(reply, &QNetworkReply::readyRead,
                          [reply] { return reply->bytesAvailable() > 0; }));
    reply->abort();
    reply->deleteLater();

    // The server learns of the close only through the event loop, some time after abort() returns.
    ASSERT_TRUE(waitUntil(&server, &FakeOpenRouter::clientAborted,
                          [this] { return server.clientAborts() > 0; }));
    EXPECT_EQ(server.clientAborts(), 1);
    // The signal and the counter must agree: one departure, one report.
    EXPECT_EQ(emitted, 1);
}

TEST_F(FakeOpenRouterTest, RoutesByMethodAndPathInOrderRepeatingTheLast)
{
    server.enqueue("GET", "/api/v1/models", FakeReply::status(200, "first"));
    server.enqueue("GET", "/api/v1/models", FakeReply::status(200, "second"));
    server.enqueue("GET", "/api/v1/key", FakeReply::error(401, QStringLiteral("No auth")));

    // The calls run in this order and depend on it. The third gets "second" again because the
    // queue is used up, and POST gets a 404 because the method is part of the route.
    const struct
    {
        QByteArray method;
        QByteArray path;
        int status;
        QByteArray body;
    } calls[] = {
        {"GET", "/api/v1/models", 200, "first"},
        {"GET", "/api/v1/models?page=2", 200, "second"},
        {"GET", "/api/v1/models", 200, "second"},
        {"GET", "/api/v1/key", 401, R"({"error":{"code":401,"message":"No auth"}})"},
        {"POST", "/api/v1/models", 404,
         R"({"error":{"code":404,"message":"sem roteiro para POST /api/v1/models"}})"},
    };

    for (const auto& [method, path, status, body] : calls) {
        SCOPED_TRACE((method + ' ' + path).constData());
        const Answer answer = fetch(method, path);
        EXPECT_EQ(answer.status, status);
        EXPECT_EQ(answer.body, body);
    }
    // Requests answered with the fallback 404 are recorded too.
    EXPECT_EQ(server.requests().size(), qsizetype(std::size(calls)));
}

// A stateful route: the handler answers by default, each queued fault is used once in
// between, and a catch-all answers what no route names.
TEST_F(FakeOpenRouterTest, HandlersAnswerUnlessAFaultIsQueued)
{
    int calls = 0;
    // Captures the local counter by reference, so no request may reach this route once the test
    // body has ended.
    server.handle("GET", "/count", [&calls](const RecordedRequest& request) {
        ++calls;
        return FakeReply::status(200, QByteArray::number(calls) + ' ' + request.path, "text/plain");
    });
    server.handleOthers([](const RecordedRequest& request) {
        return FakeReply::status(404, "outra " + request.method, "text/plain");
    });
    // Queued after the handler was set, yet served before it: the choice is made when the request
    // arrives.
    server.enqueue("GET", "/count", FakeReply::status(502, "<html>gateway</html>", "text/html"));

    // The fault takes the first call without running the handler, so the second call is the one
    // numbered 1. The POST matches no route and falls to the catch-all.
    const struct
    {
        QByteArray method;
        QByteArray path;
        int status;
        QByteArray body;
    } steps[] = {
        {"GET", "/count?a=1", 502, "<html>gateway</html>"},
        {"GET", "/count?a=2", 200, "1 /count?a=2"},
        {"GET", "/count", 200, "2 /count"},
        {"POST", "/count", 404, "outra POST"},
    };
    for (const auto& [method, path, status, body] : steps) {
        SCOPED_TRACE((method + ' ' + path).constData());
        const Answer answer = fetch(method, path);
        EXPECT_EQ(answer.status, status);
        EXPECT_EQ(answer.body, body);
    }
    // Two of the four requests reached the handler.
    EXPECT_EQ(calls, 2);
}

TEST(SseEvents, CarryTextThatNeedsEscaping)
{
    // Holds a quote, a backslash, a newline, non-ASCII characters and text that looks like JSON;
    // each would damage the event or its content if it were not encoded properly.
    const QString tricky = QStringLiteral("aspas \" barra \\ nova\nlinha é ✓ {\"a\":1}");
    const std::string expected = tricky.toStdString();
    const struct
    {
        QByteArray event;
        // JSON pointer to the place where the text must come back unchanged.
        const char* pointer;
    } cases[] = {
        {sse::text(tricky), "/choices/0/delta/content"},
        {sse::toolCallStart(0, QStringLiteral("call_1"), QStringLiteral("read_file"), tricky),
         "/choices/0/delta/tool_calls/0/function/arguments"},
        {sse::toolCallArguments(2, tricky), "/choices/0/delta/tool_calls/0/function/arguments"},
        {sse::error(502, tricky), "/error/message"},
    };

    for (const auto& [event, pointer] : cases) {
        SCOPED_TRACE(pointer);
        ASSERT_TRUE(event.startsWith("data: ") && event.endsWith("\n\n")) << event.constData();
        // Strips the 6 bytes of "data: " in front and the 2 newlines at the end, 8 in all.
        const QByteArray payload = event.mid(6, event.size() - 8);
        // A raw newline would split the payload over two SSE lines; it has to appear escaped.
        ASSERT_FALSE(payload.contains('\n'));
        const auto json = nlohmann::json::parse(payload.toStdString());
        EXPECT_EQ(json.at(nlohmann::json::json_pointer(pointer)), expected);
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Sockets, timers and event loops need an application object, so it is created before any test
    // runs and lives until the last has ended.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
