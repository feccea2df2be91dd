/*
 * Builds the panel and joins the controller, the model and the list. Clicks and the activation
 * keys meet in _activate, which toggles a folder through the controller or emits fileActivated for
 * anything else. Changes of the tree come back through the model, whose row signals also decide
 * whether the list or the empty label is shown. Key presses of the list pass through eventFilter
 * first, which gives some of them their tree meaning.
 */
#include "features/files/ui/file_tree_view.h"

#include "core/ui/icon_button.h"
#include "features/files/file_tree_controller.h"
#include "features/files/ui/file_tree_delegate.h"
#include "features/files/ui/file_tree_model.h"
#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace Tavrin::Files {

FileTreeView::FileTreeView(FileTreeController& controller, QWidget* parent)
    : QWidget(parent), _controller(controller)
{
    setObjectName(QStringLiteral("fileTree"));

    auto* title = new QLabel(AppLocalizations::of().filesTitle().toUpper(), this);
    title->setObjectName(QStringLiteral("fileTreeTitle"));
    title->setProperty("role", QStringLiteral("smallLabel"));
    // Some screen readers spell out words in capitals, so they get the text as it was before
    // toUpper.
    title->setAccessibleName(AppLocalizations::of().filesTitle());

    _refresh = new IconButton(QStringLiteral("refresh"), AppLocalizations::of().refresh(), this);
    _refresh->setObjectName(QStringLiteral("fileTreeRefresh"));
    _refresh->setIconSize(16);
    _refresh->setBoxSize(26);
    connect(_refresh, &QAbstractButton::clicked, this, [this] { _controller.refresh(); });

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 6, 4);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(_refresh);

    _empty = new QLabel(AppLocalizations::of().emptyFolder(), this);
    _empty->setObjectName(QStringLiteral("fileTreeEmpty"));
    _empty->setProperty("role", QStringLiteral("smallBody"));
    _empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _empty->setContentsMargins(12, 16, 12, 16);

    _model = new FileTreeModel(controller, this);
    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("fileTreeList"));
    _list->setAccessibleName(AppLocalizations::of().filesTitle());
    _list->setModel(_model);
    // A view does not take ownership of its delegate, so the list is made its parent.
    _list->setItemDelegate(new FileTreeDelegate(_list));
    // Every row is as tall as the others, so a long folder costs no per-row layout.
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are never selected, but the current index still moves; the focus ring and the key
    // handling both depend on it.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setFocusPolicy(Qt::StrongFocus);
    _list->setAutoFillBackground(false);
    _list->viewport()->setAutoFillBackground(false);
    _list->installEventFilter(this);
    connect(_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { _activate(index.row()); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(_empty);
    layout->addWidget(_list, 1);

    connect(_model, &QAbstractItemModel::rowsInserted, this, [this] { _showRowsOrEmpty(); });
    connect(_model, &QAbstractItemModel::rowsRemoved, this, [this] { _showRowsOrEmpty(); });
    connect(_model, &QAbstractItemModel::modelReset, this, [this] { _showRowsOrEmpty(); });
    // The delegate reads the colours while painting, so a repaint is enough after a theme change.
    // With _list as the context, the connection ends when the list is destroyed.
    connect(&Theme::AppTheme::instance(), &Theme::AppTheme::changed, _list,
            [this] { _list->viewport()->update(); });
    // The model filled its rows before the signals were connected, so the first state is set by
    // hand. The layout must be in place by now, because its stretch factor is set too.
    _showRowsOrEmpty();
}

void FileTreeView::setCurrentPath(const QString& absolutePath)
{
    _model->setCurrentPath(absolutePath);
}

void FileTreeView::_showRowsOrEmpty()
{
    const bool empty = _model->rowCount() == 0;
    _empty->setVisible(empty);
    _list->setVisible(!empty);
    // The label takes the space the list leaves.
    if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout()))
        layout->setStretchFactor(_empty, empty ? 1 : 0);
}

void FileTreeView::_activate(int row)
{
    if (row < 0 || row >= _model->rowCount())
        return;
    // A copy, because toggling can make the model replace its rows while the entry is still in
    // use.
    const FsEntry entry = _model->row(row).entry;
    if (entry.isDir)
        _controller.toggle(entry);
    else
        emit fileActivated(entry.path);
}

// Returning true keeps a key from the list; returning false lets the list handle it, which is how
// Up and Down still move the current row.
bool FileTreeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _list || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shortcuts are left alone. Shift and the keypad flag are not in the mask, so the keypad's
    // Enter still activates a row.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int current = _list->currentIndex().row();
    // With no current row the index is invalid and its row is -1, so there is nothing to act on.
    if (current < 0)
        return false;
    const FileTreeRow& row = _model->row(current);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        _activate(current);
        return true;
    case Qt::Key_Right:
        // A closed folder opens; an open one passes the current row to its first child. The depth
        // check stops an open but empty folder from jumping to its next sibling.
        if (row.entry.isDir && !row.expanded)
            _controller.toggle(row.entry);
        else if (row.expanded && current + 1 < _model->rowCount() &&
                 _model->row(current + 1).depth > row.depth)
            _list->setCurrentIndex(_model->index(current + 1));
        // Consumed even when nothing happened, so the list's own handling of the key does not run.
        return true;
    case Qt::Key_Left:
        if (row.expanded) {
            _controller.toggle(row.entry);
        } else {
            // The nearest earlier row with a smaller depth is the parent. With depths 0, 1, 2, 2,
            // the last row skips its sibling and stops at the row of depth 1. A top-level row
            // finds none and stays current.
            for (int up = current - 1; up >= 0; --up) {
                if (_model->row(up).depth < row.depth) {
                    _list->setCurrentIndex(_model->index(up));
                    break;
                }
            }
        }
        return true;
    default:
        return false;
    }
}

} // namespace Tavrin::Files
