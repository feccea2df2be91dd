#pragma once

// A web server on 127.0.0.1 for the browser's tests and screenshots: fixed HTML pages by path,
// one request per connection, and a count of the requests each path got.

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace Tavrin::Testing {

class TinyWebServer : public QObject
{
public:
    TinyWebServer()
    {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] { _accept(); });
    }

    void page(const QString& path, const QByteArray& html) { _pages.insert(path, html); }
    // A page whose answer starts and never finishes: the connection stays open, silent.
    void stall(const QString& path) { _stalled.insert(path); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
    }
    int hits(const QString& path) const { return _hits.value(path); }

private:
    void _accept()
    {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { _answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void _answer(QTcpSocket* socket)
    {
        QByteArray& request = _partial[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        _partial.remove(socket);
        const QString path = line.size() > 1 ? QUrl(QString::fromLatin1(line[1])).path() : "/";
        _hits[path] += 1;
        if (_stalled.contains(path)) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Content-Length: 100000\r\n\r\n<html><head><title>Lenta</title>");
            return;
        }
        const auto found = _pages.constFind(path);
        const QByteArray body = found != _pages.constEnd() ? *found : QByteArray("not found");
        const QByteArray status = found != _pages.constEnd() ? "200 OK" : "404 Not Found";
        socket->write("HTTP/1.1 " + status +
                      "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store"
                      "\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer _server;
    QHash<QString, QByteArray> _pages;
    QHash<QString, int> _hits;
    QSet<QString> _stalled;
    QHash<QTcpSocket*, QByteArray> _partial;
};

} // namespace Tavrin::Testing
