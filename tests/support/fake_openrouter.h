#pragma once

// A scripted stand-in for the OpenRouter HTTP API on 127.0.0.1, over HTTP or HTTPS (with the
// test certificate of test_certificate.h).
//
// Each test queues the answers it wants per method and path; every request is recorded
// (method, path with query, headers in arrival order, body). Every body is framed: streamed
// answers use chunked transfer encoding, as the real service does, and whole answers a
// Content-Length. The test decides exactly which bytes leave in which write, when to pause, and
// when to drop or reset the connection before the body is complete.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <variant>

class QTcpServer;
class QTcpSocket;

namespace Tavrin::Testing {

struct RecordedRequest
{
    QByteArray method;
    QByteArray path; // as sent, query included
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // First header of that name (ASCII case-insensitive), or an empty array.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// One scripted answer: a status line, headers, then steps run in order.
class FakeReply
{
public:
    struct Write { QByteArray bytes; };
    struct Raw { QByteArray bytes; };
    struct Pause { int ms = 0; };
    struct Drop {};
    struct Reset {};
    using Step = std::variant<Write, Raw, Pause, Drop, Reset>;

    // A whole answer with Content-Length. Pieces added with send() belong to the same body and
    // count in its length, so a drop() before the last of them leaves the body short.
    static FakeReply status(int code, const QByteArray& body = {},
                            const QByteArray& contentType = "application/json");
    // {"error":{"code":code,"message":message}} with that status, as OpenRouter answers.
    static FakeReply error(int code, const QString& message);
    // 200, "text/event-stream", chunked; add the body with send().
    static FakeReply stream();
    // Any status with a chunked body (for streamed error bodies).
    static FakeReply chunked(int code, const QByteArray& contentType);

    FakeReply& header(const QByteArray& name, const QByteArray& value);
    // One write (one HTTP chunk when chunked), flushed at once.
    FakeReply& send(const QByteArray& bytes);
    // Writes bytes as they are, outside the body's framing: a chunk broken on purpose.
    FakeReply& sendRaw(const QByteArray& bytes);
    // Sends bytes split at the given offsets (each piece its own chunk, with a short pause
    // between pieces so they reach the client in separate reads).
    FakeReply& sendSplit(const QByteArray& bytes, const QList<int>& cuts);
    // Sends bytes one byte per chunk.
    FakeReply& sendBytewise(const QByteArray& bytes);
    FakeReply& pause(int ms);
    // Closes the connection at this point without finishing the body.
    FakeReply& drop();
    // Resets the connection (TCP RST) at this point.
    FakeReply& reset();

    int statusCode() const { return _status; }
    bool isChunked() const { return _chunked; }
    // The body and every send(), for the Content-Length of a whole answer.
    qsizetype contentLength() const;
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return _headers; }
    const QList<Step>& steps() const { return _steps; }
    const QByteArray& body() const { return _body; }

private:
    int _status = 200;
    bool _chunked = false;
    QByteArray _body;
    QList<QPair<QByteArray, QByteArray>> _headers;
    QList<Step> _steps;
};

// Builders for the stream chunks as OpenRouter sends them. Each returns one whole event
// ("data: {...}\n\n") unless said otherwise.
namespace sse {
QByteArray text(const QString& delta);
// First fragment of a tool call: index, id, type and function name, maybe a first argument piece.
QByteArray toolCallStart(int index, const QString& id, const QString& name,
                         const QString& arguments = {});
// Later fragments carry only the index and an argument piece.
QByteArray toolCallArguments(int index, const QString& piece);
// The last chunk before [DONE]: an empty delta and the usage object.
// A currency, when given, states the currency of "cost" (the cloud function's answers carry one).
QByteArray usage(int promptTokens, int completionTokens, double cost, int cachedTokens = 0,
                 const QString& currency = {});
QByteArray done();
// Keep-alive comment line as OpenRouter sends while a model is slow to start.
QByteArray keepAlive();
// An error object inside the stream, as sent after a provider fails mid-answer.
QByteArray error(int code, const QString& message);
// A whole streamed answer: the text pieces, the usage chunk and [DONE].
QByteArray answer(const QStringList& pieces, int promptTokens = 10, int completionTokens = 5,
                  double cost = 0.0001);
} // namespace sse

enum class Scheme { http, https };

class FakeOpenRouter : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<FakeReply(const RecordedRequest&)>;

    // Listens on 127.0.0.1:port; any free port when it is 0.
    explicit FakeOpenRouter(Scheme scheme = Scheme::http, QObject* parent = nullptr,
                            quint16 port = 0);
    ~FakeOpenRouter() override;

    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT"
    QString baseUrl() const;

    // Queues an answer for method and path (path compared without the query). Answers for the
    // same route are used in order; once used up, the last one keeps answering until another
    // is queued. A request with no route gets 404 with an OpenRouter error body.
    void enqueue(const QByteArray& method, const QByteArray& path, const FakeReply& reply);
    // Answers method and path (compared without the query) by calling handler, for servers
    // that keep state. Answers queued for the same route still come first, each used once,
    // so a test can slip a fault in between the handler's answers.
    void handle(const QByteArray& method, const QByteArray& path, Handler handler);
    // Answers every request that has neither queued answers nor a handler.
    void handleOthers(Handler handler);

    QList<RecordedRequest> requests() const { return _requests; }
    // Requests whose connection the client closed before the scripted answer was complete.
    int clientAborts() const { return _clientAborts; }

signals:
    void requestReceived(const Tavrin::Testing::RecordedRequest& request);
    void clientAborted();

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void startReply(const std::shared_ptr<Connection>& connection, const FakeReply& reply);
    void runSteps(const std::shared_ptr<Connection>& connection);

    Scheme _scheme;
    QTcpServer* _server = nullptr;
    std::map<QByteArray, std::deque<FakeReply>> _routes;
    std::set<QByteArray> _repeating; // routes whose only answer was already used
    std::map<QByteArray, Handler> _handlers;
    Handler _others;
    QList<RecordedRequest> _requests;
    int _clientAborts = 0;
};

} // namespace Tavrin::Testing
