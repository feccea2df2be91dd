#pragma once

// The page of an open folder: a top bar with the folder and the global buttons, and a split of
// the file tree, the editor (while a file is open) and the side panel. It owns Ctrl+S and
// closing the folder.

#include "features/workspace/ui/side_panel.h"
#include "features/workspace/workspace_controller.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace Tavrin {
struct EditorHooks;
}
namespace Tavrin::Ai {
struct ModelConfig;
}
namespace Tavrin::Editor {
class EditorController;
}
namespace Tavrin::Files {
class FileTreeController;
}
namespace Tavrin::Settings {
class ThemeModeController;
}

namespace Tavrin::Workspace {

class SplitView;
class WorkspaceLayoutController;

// What the workspace page reads. The file tree, the editor and the layout are providers: they
// are built when the page fills its panes, after the side panel, in that order.
struct WorkspaceSources
{
    Ai::AiAccountController& account;
    std::function<const Ai::ModelConfig&()> modelConfig;
    QString appVersion;
    Settings::ThemeModeController& themeMode;
    WorkspaceController& workspace;
    EditorHooks& editorHooks;
    std::function<Files::FileTreeController&()> fileTree;
    std::function<Editor::EditorController&()> editor;
    std::function<WorkspaceLayoutController&()> layout;
    SidePanelSources sidePanel;
};

struct PaneSpec
{
    int minimum;
    std::optional<int> initial; // nothing: takes the rest of the width
};

// Left to right: file tree, editor, side panel in the editor layout; file tree and side panel
// in the simple one.
QList<PaneSpec> panesFor(WorkspaceLayout layout);

class WorkspacePage : public QWidget
{
    Q_OBJECT
public:
    WorkspacePage(WorkspaceSources sources, QString folder, QWidget* parent = nullptr);
    ~WorkspacePage() override;

    const QString& folder() const { return _folder; }
    SplitView* splitView() const { return _split; }
    SidePanel* sidePanel() const { return _sidePanel; }
    WorkspaceLayout layout() const { return _layout; }
    // Widths of the visible panes, left to right.
    QList<int> paneWidths() const;

    QCoro::Task<> closeFolder();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Ctrl+W and Ctrl+F4 close the active tab, Ctrl+Tab and Ctrl+PgDn go to the next one,
    // Ctrl+Shift+Tab and Ctrl+PgUp to the previous one; true when the key was one of them.
    bool _editorKey(int key, Qt::KeyboardModifiers modifiers);
    void _fillPanes();
    void _applyLayout(WorkspaceLayout layout);
    QList<int> _initialSizes(WorkspaceLayout layout) const;

    WorkspaceSources _sources;
    QString _folder;
    SplitView* _split = nullptr;
    QWidget* _fileTree = nullptr;
    QWidget* _editorArea = nullptr;
    SidePanel* _sidePanel = nullptr;
    WorkspaceLayout _layout = WorkspaceLayout::simple;
    bool _shownOnce = false;
    // The widths each arrangement was left with, for the life of the page.
    std::optional<QList<int>> _simpleSizes;
    std::optional<QList<int>> _editorSizes;
    bool _sized = false;
};

} // namespace Tavrin::Workspace
