#include "features/workspace/workspace_controller.h"

#include "core/path_rules.h"
#include "features/workspace/recent_folders_controller.h"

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
