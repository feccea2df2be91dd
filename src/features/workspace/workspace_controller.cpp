#include "features/workspace/workspace_controller.h"

#include "features/workspace/recent_folders_controller.h"

namespace Tavrin::Workspace {

WorkspaceLayout workspaceLayoutFor(bool anyTabOpen)
{
    return anyTabOpen ? WorkspaceLayout::editor : WorkspaceLayout::simple;
}

QString toString(WorkspaceLayout layout)
{
    switch (layout) {
    case WorkspaceLayout::simple: return QStringLiteral("simple");
    case WorkspaceLayout::editor: return QStringLiteral("editor");
    }
    return {};
}

WorkspaceController::WorkspaceController(RecentFoldersController& recentFolders,
                                         QObject* parent)
    : QObject(parent)
    , _recentFolders(recentFolders)
{}

QString folderName(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && (path[end - 1] == QLatin1Char('/') || path[end - 1] == QLatin1Char('\\')))
        --end;
    const QStringView trimmed = QStringView(path).first(end);
    const qsizetype slash = std::max(trimmed.lastIndexOf(QLatin1Char('/')),
                                     trimmed.lastIndexOf(QLatin1Char('\\')));
    const QStringView name = trimmed.mid(slash + 1);
    return name.isEmpty() ? path : name.toString();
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
