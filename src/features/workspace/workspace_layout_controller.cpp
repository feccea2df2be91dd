#include "features/workspace/workspace_layout_controller.h"

namespace Tavrin::Workspace {

void WorkspaceLayoutController::setAnyTabOpen(bool anyTabOpen)
{
    const WorkspaceLayout layout = workspaceLayoutFor(anyTabOpen);
    if (layout == _state)
        return;
    _state = layout;
    emit changed();
}

} // namespace Tavrin::Workspace
