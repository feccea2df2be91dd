#pragma once

// Which of its two arrangements the workspace page uses: the agent only while no editor tab
// is open, the editor beside it otherwise. The editor tells it whether any tab is open.

#include "features/workspace/workspace_controller.h"

#include <QObject>

namespace Tavrin::Workspace {

class WorkspaceLayoutController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    WorkspaceLayout state() const { return _state; }

public slots:
    // Emits changed() only when the layout really changes.
    void setAnyTabOpen(bool anyTabOpen);

signals:
    void changed();

private:
    WorkspaceLayout _state = WorkspaceLayout::simple;
};

} // namespace Tavrin::Workspace
