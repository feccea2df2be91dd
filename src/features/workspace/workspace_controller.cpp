#include "features/workspace/workspace_controller.h"

#include "core/path_rules.h"
#include "features/workspace/recent_folders_controller.h"

#include <QFileInfo>

namespace Tavrin::Workspace {

WorkspaceLayout workspaceLayoutFor(bool anyTabOpen)
{
    return anyTabOpen ? WorkspaceLayout::editor : WorkspaceLayout::simple;
}

QString toString(WorkspaceLayout layout)
{
    switch (layout) {
    case WorkspaceLayout::simple:
        return QStringLiteral("simple");
    case WorkspaceLayout::editor:
        return QStringLiteral("editor");
    }
    return {};
}

WorkspaceController::WorkspaceController(RecentFoldersController& recentFolders, QObject* parent)
    : QObject(parent), _recentFolders(recentFolders)
{}

QString folderName(const QString& path)
{
    // Windows rules on every system: either separator ends a segment, as everywhere paths meet.
    const QString name = PathRules(PathStyle::windows).baseName(path);
    return name.isEmpty() ? path : name;
}

bool isReadableFolder(const QString& path)
{
    // Listing a folder needs read permission, and opening its entries needs search (execute)
    // permission; on Windows every folder counts as searchable.
    const QFileInfo folder(path);
    return folder.isDir() && folder.isReadable() && folder.isExecutable();
}

void WorkspaceController::open(const QString& path)
{
    _recentFolders.add(path);
    _set(WorkspaceState{path});
}

void WorkspaceController::close()
{
    _set(WorkspaceState{});
}

void WorkspaceController::_set(WorkspaceState state)
{
    _state = std::move(state);
    emit changed();
}

} // namespace Tavrin::Workspace
