/*
 * Keeps its own copy of the controller's visible rows and turns each change of the tree into at
 * most one removal, one insertion and one range of repainted rows. The row count changes only
 * between the matching begin and end calls, so the view's idea of it stays in step. The highlight
 * is not stored per row but worked out on demand from the current file's comparison key.
 */
#include "features/files/ui/file_tree_model.h"

#include "core/path_rules.h"

namespace Tavrin::Files {

namespace {

// Identity only, not looks: a row whose arrow or kind changed must keep its place, and _update
// reports it through dataChanged instead of removing and inserting it.
bool sameRow(const FileTreeRow& a, const FileTreeRow& b)
{
    return a.depth == b.depth && a.entry.path == b.entry.path;
}

} // namespace

FileTreeModel::FileTreeModel(FileTreeController& controller, QObject* parent)
    : QAbstractListModel(parent), _controller(controller), _rows(controller.visibleRows())
{
    connect(&controller, &FileTreeController::changed, this, [this] { _update(); });
}

int FileTreeModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has rows only under the invalid root index; any other answer would give the rows
    // children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant FileTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const FileTreeRow& row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.entry.name;
    case Qt::ToolTipRole:
        return _controller.root() ? FileTreeController::_rel(*_controller.root(), row.entry.path)
                                  : row.entry.path;
    case PathRole:
        return row.entry.path;
    case DepthRole:
        return row.depth;
    case IsDirRole:
        return row.entry.isDir;
    case ExpandedRole:
        return row.expanded;
    case HighlightedRole:
        return isHighlighted(index.row());
    default:
        return {};
    }
}

void FileTreeModel::setCurrentPath(const QString& absolutePath)
{
    // An empty key stands for no current file, and isHighlighted then matches no row.
    const QString key = absolutePath.isEmpty()
                            ? QString()
                            : PathRules(PathStyle::windows).comparisonKey(absolutePath);
    if (key == _currentKey)
        return;
    _currentKey = key;
    // Only the rows in sight are painted again, so touching all of them costs nothing.
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(int(_rows.size()) - 1), {HighlightedRole});
}

bool FileTreeModel::isHighlighted(int index) const
{
    return !_currentKey.isEmpty() &&
           PathRules(PathStyle::windows).comparisonKey(_rows.at(index).entry.path) == _currentKey;
}

void FileTreeModel::_update()
{
    QList<FileTreeRow> next = _controller.visibleRows();
    const qsizetype oldCount = _rows.size();
    const qsizetype newCount = next.size();

    // What changed is one stretch between an unchanged start and an unchanged end: the
    // children of the folder that opened or closed, or the entries a reload added or removed.
    qsizetype head = 0;
    while (head < oldCount && head < newCount && sameRow(_rows[head], next[head]))
        ++head;
    qsizetype tail = 0;
    // The bounds leave out the rows already counted in head. Without them two equal lists would be
    // counted twice and the removed count would go negative.
    while (tail < oldCount - head && tail < newCount - head &&
           sameRow(_rows[oldCount - 1 - tail], next[newCount - 1 - tail]))
        ++tail;

    // Opening A in the rows A, B, C gives A, a1, a2, B, C: head is 1 and tail is 2, so 3 - 1 - 2 =
    // 0 rows go and 5 - 1 - 2 = 2 come in, at rows 1 and 2.
    const qsizetype removed = oldCount - head - tail;
    const qsizetype inserted = newCount - head - tail;

    // Rows kept in place may still look different: a folder's arrow, a link become a folder.
    qsizetype first = -1;
    qsizetype last = -1;
    // Must run before _rows is edited, since it reads the old rows by their old positions. It
    // records new positions, which are valid only after the edit, so the signal waits until the
    // end. Rows are visited in ascending order, which makes first the lowest and last the highest.
    const auto compare = [this, &next, &first, &last](qsizetype oldRow, qsizetype newRow) {
        const FileTreeRow& was = _rows[oldRow];
        const FileTreeRow& is = next[newRow];
        if (was.expanded != is.expanded || !(was.entry == is.entry)) {
            first = first < 0 ? newRow : first;
            last = newRow;
        }
    };
    for (qsizetype i = 0; i < head; ++i)
        compare(i, i);
    for (qsizetype i = 0; i < tail; ++i)
        compare(oldCount - tail + i, newCount - tail + i);

    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        _rows.remove(head, removed);
        endRemoveRows();
    }
    // After the removal _rows holds just the unchanged start and end, so head is also the place
    // where the new rows go in.
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        _rows = std::move(next);
        endInsertRows();
    } else {
        // The count already matches, but the new list is still needed for the expanded flags and
        // entries of the rows that stayed.
        _rows = std::move(next);
    }
    if (first >= 0)
        emit dataChanged(index(int(first)), index(int(last)));
}

} // namespace Tavrin::Files
