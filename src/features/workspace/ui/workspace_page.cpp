/*
 * Builds the page of an open folder, a top bar over a split of file tree, editor and side panel,
 * and wires the parts together. Both layouts use the same three panes: the simple one hides the
 * editor and widens the side panel. Minimum widths and visibility apply at once, but sizes are set
 * only after the first real resize, and from then on each layout remembers its own. While it
 * exists, the page filters the application's key presses for the editor's shortcuts. Closing the
 * folder asks first if work is unsaved, then tells the workspace controller.
 */
#include "features/workspace/ui/workspace_page.h"

#include "core/editor_hooks.h"
#include "core/ui/app_dialog.h"
#include "core/ui/brand.h"
#include "core/ui/icon_button.h"
#include "features/about/ui/about_button.h"
#include "features/ai/ui/account_menu_button.h"
#include "features/editor/editor_controller.h"
#include "features/editor/ui/editor_view.h"
#include "features/editor/ui/file_actions.h"
#include "features/files/ui/file_tree_view.h"
#include "features/settings/ui/theme_toggle_button.h"
#include "features/workspace/ui/side_panel.h"
#include "features/workspace/ui/split_view.h"
#include "features/workspace/workspace_layout_controller.h"
#include "l10n/app_localizations.h"
#include "theme/ui/style_role.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Tavrin::Workspace {

namespace {

constexpr int topBarHeight = 40;

// The folder's name and path, each cut with an ellipsis when the bar runs out of room. The path
// keeps a share of the room as long as there is any, so it never drops out while the name
// still fits.
class FolderTitle : public QWidget
{
public:
    static constexpr int gap = 10;
    static constexpr int pathShare = 140;
    static constexpr int nameMinimum = 48;

    FolderTitle(const QString& folder, QWidget* parent) : QWidget(parent), _folder(folder)
    {
        _name = new QLabel(this);
        _name->setObjectName(QStringLiteral("folderName"));
        // The labels may show shortened text, so the accessible names carry it in full.
        _name->setAccessibleName(folderName(folder));
        setStyleRole(_name, "role", QStringLiteral("folderName"));
        _path = new QLabel(this);
        _path->setObjectName(QStringLiteral("folderPath"));
        _path->setAccessibleName(folder);
        _path->setToolTip(folder);
        setStyleRole(_path, "role", QStringLiteral("smallLabel"));
        // The title asks for no width and takes what the bar has left, so a long path cannot force
        // the window wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    QSize sizeHint() const override
    {
        return QSize(0, std::max(_name->sizeHint().height(), _path->sizeHint().height()));
    }

protected:
    bool event(QEvent* event) override
    {
        // The style sheet sets the fonts once the labels are polished.
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::Polish)
            _place();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        _place();
    }

private:
    void _place()
    {
        const QString name = folderName(_folder);
        const int room = width();
        const int nameFull = _name->fontMetrics().horizontalAdvance(name) + 1;
        const int pathFull = _path->fontMetrics().horizontalAdvance(_folder) + 1;
        const int pathKept = std::min(pathFull, pathShare);
        // The name gives way first, down to 48 pixels, to leave the path up to 140. With a name of
        // 100 and a path of 300, a room of 400 gives 100 and 290, a room of 200 gives 50 and 140,
        // and a room of 120 gives 48 and 62.
        const int nameWanted = std::min(nameFull, std::max(room - gap - pathKept, nameMinimum));
        // With less room than the minimum the name takes all of it, and the path's width becomes
        // 0, never negative.
        const int nameShown = std::clamp(nameWanted, 0, std::max(0, room));
        const int pathWidth = std::max(0, room - nameShown - gap);
        _name->setText(_name->fontMetrics().elidedText(name, Qt::ElideRight, nameShown));
        _path->setText(_path->fontMetrics().elidedText(_folder, Qt::ElideRight, pathWidth));
        const int nameHeight = _name->sizeHint().height();
        const int pathHeight = _path->sizeHint().height();
        _name->setGeometry(0, (height() - nameHeight) / 2, nameShown, nameHeight);
        _path->setGeometry(nameShown + gap, (height() - pathHeight) / 2, pathWidth, pathHeight);
    }

    QString _folder;
    QLabel* _name = nullptr;
    QLabel* _path = nullptr;
};

} // namespace

// The first number of each pair is the minimum width that _applyLayout sets. The simple layout has
// no editor entry, so the side panel is at index 1 there and at index 2 in the editor layout.
QList<PaneSpec> panesFor(WorkspaceLayout layout)
{
    if (layout == WorkspaceLayout::editor)
        return {{160, 260}, {320, std::nullopt}, {280, 440}};
    return {{160, 260}, {360, std::nullopt}};
}

WorkspacePage::WorkspacePage(WorkspaceSources sources, QString folder, QWidget* parent)
    : QWidget(parent), _sources(std::move(sources)), _folder(std::move(folder))
{
    const AppLocalizations& texts = AppLocalizations::of();
    setObjectName(QStringLiteral("workspacePage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleRole(this, "role", QStringLiteral("background"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    setStyleRole(bar, "role", QStringLiteral("topBar"));
    bar->setFixedHeight(topBarHeight);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(14, 0, 8, 1);
    barRow->setSpacing(10);
    barRow->addWidget(new TavrinMark(18, bar));
    barRow->addWidget(new FolderTitle(_folder, bar), 1);
    barRow->addWidget(new Ai::AccountMenuButton(_sources.account, _sources.modelConfig, bar));
    barRow->addWidget(new About::AboutButton(_sources.appVersion, bar));
    barRow->addWidget(new Settings::ThemeToggleButton(_sources.themeMode, bar));
    auto* close = new QPushButton(texts.closeFolder(), bar);
    close->setObjectName(QStringLiteral("closeFolderButton"));
    close->setCursor(Qt::PointingHandCursor);
    setStyleRole(close, "kind", QStringLiteral("text"));
    setThemedIcon(close, QStringLiteral("close"), 16);
    // The returned task is dropped; the coroutine carries on by itself until it finishes.
    connect(close, &QPushButton::clicked, this, [this] { closeFolder(); });
    barRow->addWidget(close);
    column->addWidget(bar);

    _split = new SplitView(this);
    _split->setObjectName(QStringLiteral("workspaceSplit"));
    _fileTree = new QWidget(_split);
    _fileTree->setObjectName(QStringLiteral("fileTreePane"));
    _fileTree->setAttribute(Qt::WA_StyledBackground);
    setStyleRole(_fileTree, "role", QStringLiteral("surface"));
    _editorArea = new QWidget(_split);
    _editorArea->setObjectName(QStringLiteral("editorPane"));
    _editorArea->setAttribute(Qt::WA_StyledBackground);
    setStyleRole(_editorArea, "role", QStringLiteral("background"));
    _sidePanel = new SidePanel(_sources.sidePanel, _split);
    _fillPanes();
    // This order fixes the pane indexes that the stretch factors and the size lists rely on.
    _split->addWidget(_fileTree);
    _split->addWidget(_editorArea);
    _split->addWidget(_sidePanel);
    // Surplus width goes to the last pane, and it is the first to give width back.
    _split->setStretchFactor(0, 0);
    _split->setStretchFactor(1, 0);
    _split->setStretchFactor(2, 1);
    column->addWidget(_split, 1);
    // The split is hidden rather than left out, so the code that reads the panes needs no special
    // case.
    if (!isReadableFolder(_folder)) {
        // An empty tree would look like an empty folder; say why there is nothing instead.
        _split->hide();
        auto* unreadable = new QLabel(texts.folderUnreadable(), this);
        unreadable->setObjectName(QStringLiteral("folderUnreadable"));
        unreadable->setAlignment(Qt::AlignCenter);
        setStyleRole(unreadable, "role", QStringLiteral("muted"));
        column->addWidget(unreadable, 1);
    }

    WorkspaceLayoutController& layout = _sources.layout();
    connect(&layout, &WorkspaceLayoutController::changed, this,
            [this, &layout] { _applyLayout(layout.state()); });
    // Nothing has been sized yet, so this first call sets only the minimum widths, the visibility
    // and the panel's mode.
    _layout = layout.state();
    _applyLayout(_layout);
    // Installed on the application so that the shortcuts work whichever widget has the focus, and
    // before that widget sees the key.
    qApp->installEventFilter(this);
}

WorkspacePage::~WorkspacePage()
{
    qApp->removeEventFilter(this);
}

QList<int> WorkspacePage::paneWidths() const
{
    QList<int> widths;
    const QList<int> sizes = _split->sizes();
    for (int i = 0; i < sizes.size(); ++i) {
        // The hidden editor is skipped, so the simple layout reports two widths. isHidden() is
        // used because isVisible() would also be false for each pane while the page itself is not
        // on screen.
        if (!_split->widget(i)->isHidden())
            widths.append(sizes[i]);
    }
    return widths;
}

// Starting sizes for a layout that has none remembered. A split of 1202 pixels leaves 1200 after
// two handles, so the editor layout gets 260, 500 and 440. At 1001 the simple layout has one
// handle and gets 260, 0 and 740. In a narrow window the lower bounds can add up to more than the
// total, and the splitter then shares out what there is.
QList<int> WorkspacePage::_initialSizes(WorkspaceLayout layout) const
{
    const int handles = _split->handleWidth() * (layout == WorkspaceLayout::editor ? 2 : 1);
    const int total = std::max(0, _split->width() - handles);
    if (layout == WorkspaceLayout::editor)
        return {260, std::max(320, total - 260 - 440), 440};
    return {260, 0, std::max(360, total - 260)};
}

void WorkspacePage::_applyLayout(WorkspaceLayout layout)
{
    // Saves the sizes under the layout being left, so it must come before _layout changes and
    // before the editor is shown or hidden, which redistributes the widths.
    if (_sized) {
        QList<int> sizes = _split->sizes();
        (_layout == WorkspaceLayout::editor ? _editorSizes : _simpleSizes) = sizes;
    }
    _layout = layout;
    const bool editor = layout == WorkspaceLayout::editor;
    const QList<PaneSpec> panes = panesFor(layout);
    _fileTree->setMinimumWidth(panes[0].minimum);
    // No minimum is kept for the editor while it is hidden.
    _editorArea->setMinimumWidth(editor ? panes[1].minimum : 0);
    _sidePanel->setMinimumWidth(editor ? panes[2].minimum : panes[1].minimum);
    _editorArea->setVisible(editor);
    _sidePanel->setWide(!editor);
    // Until the first resize there are no sizes worth restoring; resizeEvent applies the starting
    // ones for whatever _layout is by then.
    if (!_sized)
        return;
    const std::optional<QList<int>>& kept = editor ? _editorSizes : _simpleSizes;
    _split->setSizes(kept ? *kept : _initialSizes(layout));
}

bool WorkspacePage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Other modifiers, such as the keypad flag, are masked out so that the comparison with
        // Ctrl alone is exact.
        const Qt::KeyboardModifiers modifiers =
            key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        // Only while this page is what the user sees: no dialog or menu above it.
        auto* target = qobject_cast<QWidget*>(watched);
        const bool ours = isVisible() && !QApplication::activeModalWidget() &&
                          !QApplication::activePopupWidget() && !AppDialog::anyOpenIn(window()) &&
                          (!target || target->window() == window());
        if (ours && key->key() == Qt::Key_S && modifiers == Qt::ControlModifier) {
            // A save hook takes precedence over the editor's own save when one is set.
            if (_sources.editorHooks.saveCurrent)
                _sources.editorHooks.saveCurrent();
            else
                Editor::saveCurrent(_sources.editor(), this);
            // The key is consumed here, so the focused widget does not act on it too.
            return true;
        }
        if (ours && _editorKey(key->key(), modifiers))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool WorkspacePage::_editorKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Each shortcut below needs Ctrl. Alt is refused because some keyboard layouts send Ctrl and
    // Alt together to type characters.
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier))
        return false;
    const bool shift = modifiers & Qt::ShiftModifier;
    Editor::EditorController& editor = _sources.editor();
    const Editor::EditorState& state = editor.state();
    const int count = int(state.tabs.size());
    // The editor lets go of the keyboard as a tabbed editor does: these keys are the window's,
    // Tab alone still indents.
    if ((key == Qt::Key_W || key == Qt::Key_F4) && !shift) {
        // With no active tab there is nothing to close, yet the key still counts as handled.
        if (state.active >= 0)
            Editor::closeTab(editor, this, state.active);
        return true;
    }
    int step = 0;
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift, so both step back.
    if ((key == Qt::Key_Tab && !shift) || (key == Qt::Key_PageDown && !shift))
        step = 1;
    else if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift) ||
             (key == Qt::Key_PageUp && !shift))
        step = -1;
    if (step == 0)
        return false;
    // Wraps at both ends. With 3 tabs, stepping back from 0 gives (0 - 1 + 3) % 3 = 2; without
    // adding count the remainder would be -1. Stepping on from 2 gives 6 % 3 = 0.
    if (count > 1)
        editor.activate((state.active + step + count) % count);
    return true;
}

void WorkspacePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows, such as after minimising, leave the focus alone.
    if (_shownOnce)
        return;
    _shownOnce = true;
    // A folder just opened: what the user types next goes to the agent, unless the keyboard
    // already found a place on this page (a dialog, a click) in the meantime.
    QTimer::singleShot(0, this, [this] {
        // Runs on the next turn of the event loop, when the focus has settled. The page is the
        // timer's context, so nothing runs if it is destroyed first.
        QWidget* focused = QApplication::focusWidget();
        if (!focused || (focused->window() == window() && !isAncestorOf(focused) &&
                         !AppDialog::anyOpenIn(window())))
            _sidePanel->focusEntry();
    });
}

void WorkspacePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Happens once; afterwards the splitter shares out width changes by its stretch factors.
    if (!_sized && _split->width() > 0) {
        _sized = true;
        _split->setSizes(_initialSizes(_layout));
    }
}

void WorkspacePage::_fillPanes()
{
    auto* treeColumn = new QVBoxLayout(_fileTree);
    treeColumn->setContentsMargins(0, 0, 0, 0);
    auto* tree = new Files::FileTreeView(_sources.fileTree(), _fileTree);
    treeColumn->addWidget(tree);
    Editor::EditorController& editor = _sources.editor();
    auto* editorColumn = new QVBoxLayout(_editorArea);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    editorColumn->addWidget(new Editor::EditorView(_sources.editor(), _editorArea));

    // Opening a file changes the editor, and that change comes back through followEditor to mark
    // the file in the tree.
    connect(tree, &Files::FileTreeView::fileActivated, this, [this](const QString& path) {
        Editor::openFileInEditor(_sources.editor(), this, path);
    });
    // With no current tab the tree is given an empty path.
    const auto followEditor = [tree, &editor] {
        const Editor::EditorTab* current = editor.state().current();
        tree->setCurrentPath(current ? current->path() : QString());
    };
    connect(&editor, &Editor::EditorController::changed, tree, followEditor);
    // The signal reports only later changes, so a file that is already open is marked here.
    followEditor();
}

QCoro::Task<> WorkspacePage::closeFolder()
{
    // The page may be destroyed while the question is on screen; the guarded pointer tells
    // afterwards.
    QPointer<WorkspacePage> self(this);
    // Taken before the wait, so the last step does not have to reach the controller through the
    // page.
    WorkspaceController& workspace = _sources.workspace;
    if (_sources.editorHooks.hasUnsaved()) {
        const AppLocalizations& texts = AppLocalizations::of();
        bool confirmed = false;
        try {
            confirmed =
                co_await askToConfirm(dialogHost(this), texts.closeFolderTitle(),
                                              texts.unsavedLost(), texts.closeAnyway());
        } catch (...) {
            // If the question cannot be asked, the answer counts as no and the folder stays open
            // with its unsaved work.
            confirmed = false;
        }
        if (!self || !confirmed)
            co_return;
    }
    // Nothing may use the page after this call, since closing the folder can take the page away.
    workspace.close();
}

} // namespace Tavrin::Workspace
