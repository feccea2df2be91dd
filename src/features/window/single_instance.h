#pragma once

// One running application per user. A second start hands its folder (or nothing) to the
// running instance over a local socket and ends; the running instance opens the folder or
// brings its window to the front.
//
// The message is a 4-byte big-endian length followed by that many bytes of UTF-8 (the
// absolute folder, or nothing); the instance answers "ok" and closes.

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace Tavrin::Workspace {
class WorkspaceController;
}

namespace Tavrin::Window {

// Per user, so that two users of one machine never reach each other's instance.
QString singleInstanceServerName();

class SingleInstanceServer final : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxMessageBytes = 64 * 1024;

    explicit SingleInstanceServer(const QString& name = singleInstanceServerName(),
                                  QObject* parent = nullptr);
    ~SingleInstanceServer() override;

    // Only the current user can connect. A name left behind by a crashed instance is taken
    // over; a name another live instance answers on is not.
    bool listen();

signals:
    // An absolute folder, as the other start sent it.
    void openFolderRequested(const QString& folder);
    // A second start without a folder.
    void activateRequested();

private:
    void _accept(QLocalSocket* socket);
    void _read(QLocalSocket* socket);

    QString _name;
    QLocalServer* _server = nullptr;
};

// Start-up, before any window: true when a running instance took the folder (absolute, or
// empty for none) and this start should end. False at once when no instance is listening.
// Blocks for at most timeoutMs.
bool handOverToRunningInstance(const QString& folder, int timeoutMs = 2000,
                               const QString& name = singleInstanceServerName());

// The absolute form of path when it names an existing directory; empty otherwise.
QString existingFolder(const QString& path);

// What the running instance does with a folder from another start: only an existing
// directory is opened, and not while an editor tab has unsaved changes (then the request is
// dropped silently). Returns whether it opened.
bool openFolderFromOtherInstance(const QString& path, bool hasUnsavedChanges,
                                 Workspace::WorkspaceController& workspace);

} // namespace Tavrin::Window
