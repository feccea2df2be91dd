/*
 * Lets a second start of the program hand its folder to the running one and then end. The starting
 * side calls handOverToRunningInstance, which connects, sends one length-prefixed frame and waits
 * for the acknowledgement. The running side keeps a SingleInstanceServer, whose _accept and _read
 * collect that frame and turn it into a signal. openFolderFromOtherInstance then decides whether a
 * received folder is opened. Both sides depend on the same server name and frame layout, so frame
 * and _read have to change together.
 */
#include "features/window/single_instance.h"

#include "core/http_text.h"
#include "features/workspace/workspace_controller.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <chrono>

namespace Tavrin::Window {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "tavrin.window.instance")

constexpr qsizetype headerBytes = 4;
const QByteArray acknowledgement = QByteArrayLiteral("ok");
// A peer that connects and then says nothing must not hold its socket forever.
constexpr std::chrono::seconds silentPeerLimit{10};

QByteArray frame(const QString& folder)
{
    // The length counts UTF-8 bytes, not characters: "/é" is sent as 00 00 00 03 and three bytes.
    // An empty folder is four zero bytes and no body.
    const QByteArray body = folder.toUtf8();
    QByteArray message(headerBytes, '\0');
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

// A deadline that never expires reports -1, which the waitFor calls would take as no limit;
// clamped to 0 it cannot block forever.
int remainingMs(const QDeadlineTimer& deadline)
{
    return int(std::max<qint64>(deadline.remainingTime(), 0));
}

// Called from the socket's own signals and timer, so the object is only scheduled for deletion and
// outlives the current call.
void drop(QLocalSocket* socket)
{
    socket->abort();
    socket->deleteLater();
}

bool someoneAnswers(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    return probe.waitForConnected(500);
}

} // namespace

QString singleInstanceServerName()
{
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    // Each start must compute the same name, so it rests only on the user and the home path.
    // Sixteen hex digits of the hash keep it short and free of path characters.
    const QByteArray who = (user + QLatin1Char('\n') + QDir::homePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tavrin-code-") + QString::fromLatin1(hash.left(16));
}

SingleInstanceServer::SingleInstanceServer(const QString& name, QObject* parent)
    : QObject(parent), _name(name), _server(new QLocalServer(this))
{
    // Set before listen, because the access rights are applied when the socket is created.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection())
            _accept(socket);
    });
}

SingleInstanceServer::~SingleInstanceServer() = default;

bool SingleInstanceServer::listen()
{
    // Asked first because, with access options, Qt replaces an existing socket file on Unix
    // even when a live instance listens on it.
    if (someoneAnswers(_name)) {
        qCDebug(lcInstance) << "another instance listens on" << _name;
        return false;
    }
    if (_server->listen(_name))
        return true;
    // Nobody answered, so the name is left over from an instance that crashed.
    if (_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(_name);
        if (_server->listen(_name))
            return true;
    }
    qCDebug(lcInstance) << "not listening for other starts:" << _server->errorString();
    return false;
}

void SingleInstanceServer::_accept(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
    // The limit runs from the connection, not from the last byte, so a peer that sends too slowly
    // is cut off too. With the socket as context, the timer dies with it.
    QTimer::singleShot(silentPeerLimit, socket, [socket] { drop(socket); });
    // Bytes may have arrived before readyRead was connected, and no signal would announce those.
    _read(socket);
}

void SingleInstanceServer::_read(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < headerBytes)
        return;
    // Peeking leaves the header in the buffer, so a call that finds the body incomplete can return
    // and the next one starts again from the same four bytes.
    const quint32 length = qFromBigEndian<quint32>(socket->peek(headerBytes).constData());
    // Tested before waiting for the body: 65536 is accepted, 65537 ends the connection at once.
    if (length > quint32(maxMessageBytes))
        return drop(socket);
    if (socket->bytesAvailable() < headerBytes + qint64(length))
        return;
    socket->skip(headerBytes);
    const QByteArray body = socket->read(length);
    if (socket->bytesAvailable() > 0) // one message per connection
        return drop(socket);
    if (!isValidUtf8(body))
        return drop(socket);
    const QString folder = QString::fromUtf8(body);

    // The message is complete; bytes that came later would otherwise be parsed as a new header.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // The answer confirms receipt only. The folder may still be refused afterwards, for instance
    // because of unsaved changes.
    socket->write(acknowledgement);
    socket->disconnectFromServer();
    if (folder.isEmpty())
        emit activateRequested();
    else
        emit openFolderRequested(folder);
}

bool handOverToRunningInstance(const QString& folder, int timeoutMs, const QString& name)
{
    // One deadline covers all the steps: if connecting takes 300 of 2000 ms, 1700 remain for
    // writing and reading together.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(remainingMs(deadline)))
        return false;
    socket.write(frame(folder));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remainingMs(deadline)))
            return false;
    }
    QByteArray answer;
    // The answer can come in pieces, "o" and then "k", so each read asks only for what is still
    // lacking.
    while (answer.size() < acknowledgement.size()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remainingMs(deadline)))
            return false;
        answer += socket.read(acknowledgement.size() - answer.size());
    }
    return answer == acknowledgement;
}

QString existingFolder(const QString& path)
{
    const QFileInfo folder(path);
    return !path.isEmpty() && folder.isDir() ? folder.absoluteFilePath() : QString();
}

bool openFolderFromOtherInstance(const QString& path, bool hasUnsavedChanges,
                                 Workspace::WorkspaceController& workspace)
{
    const QString folder = existingFolder(path);
    if (folder.isEmpty() || hasUnsavedChanges)
        return false;
    workspace.open(folder);
    return true;
}

} // namespace Tavrin::Window
