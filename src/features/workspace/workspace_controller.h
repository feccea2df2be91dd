#pragma once

// The project folder the application works on, one at a time.

#include <QObject>
#include <QString>

#include <optional>

namespace Tavrin::Workspace {

class RecentFoldersController;

// The workspace page's arrangement: the side panel and the agent only, or with the editor
// area added while at least one editor tab is open.
enum class WorkspaceLayout { simple, editor };

WorkspaceLayout workspaceLayoutFor(bool anyTabOpen);
QString toString(WorkspaceLayout layout);

// The last component of a folder path ("/home/ana/site/" gives "site"); either separator counts.
QString folderName(const QString& path);

// Whether path is a folder whose entries this process may list and open.
bool isReadableFolder(const QString& path);

struct WorkspaceState
{
    // Absolute path exactly as the caller gave it; nothing while no folder is open.
    std::optional<QString> folder;
};

class WorkspaceController : public QObject
{
    Q_OBJECT
public:
    // The recent folders must outlive the controller.
    explicit WorkspaceController(RecentFoldersController& recentFolders, QObject* parent = nullptr);

    const WorkspaceState& state() const { return _state; }

    // Records path in the recent folders, then makes it the open folder. Callers check that
    // the folder exists.
    void open(const QString& path);
    // Leaves the recent folders alone.
    void close();

signals:
    void changed();

private:
    void _set(WorkspaceState state);

    RecentFoldersController& _recentFolders;
    WorkspaceState _state;
};

} // namespace Tavrin::Workspace
