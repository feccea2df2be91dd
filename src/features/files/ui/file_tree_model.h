#pragma once

// The tree's visible rows as a flat list model. On every change of the tree it tells the view
// only what moved: the rows a folder's expansion inserted or its collapse removed, and the
// rows whose look changed, so the view keeps its scroll position and current row, and a
// folder of 10,000 entries costs one insertion. Each row's display text is its name, for
// screen readers; its tooltip is its path relative to the project.

#include "features/files/file_tree_controller.h"

#include <QAbstractListModel>

namespace Tavrin::Files {

class FileTreeModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        DepthRole,
        IsDirRole,
        ExpandedRole,
        HighlightedRole,
    };

    explicit FileTreeModel(FileTreeController& controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const FileTreeRow& row(int index) const { return _rows.at(index); }
    // The editor's current file; its row is highlighted. Letter case does not count, as on
    // Windows.
    void setCurrentPath(const QString& absolutePath);
    bool isHighlighted(int index) const;

private:
    void _update();

    FileTreeController& _controller;
    QList<FileTreeRow> _rows;
    QString _currentKey;
};

} // namespace Tavrin::Files
