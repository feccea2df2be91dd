#pragma once

// The side panel's file tree: a "ARQUIVOS" header with a refresh button, then either the rows
// of the open project or "Pasta vazia". A click or Enter/Space on a folder expands or
// collapses it, on a file asks for it to be opened; Right expands, Left collapses (or goes to
// the parent folder), Up and Down move. The view knows nothing of the editor: it highlights
// the path given to setCurrentPath and announces files through fileActivated.

#include <QWidget>

class QLabel;
class QListView;

namespace Tavrin {
class IconButton;
}

namespace Tavrin::Files {

class FileTreeController;
class FileTreeModel;

class FileTreeView : public QWidget
{
    Q_OBJECT
public:
    explicit FileTreeView(FileTreeController& controller, QWidget* parent = nullptr);

    QListView* list() const { return _list; }
    FileTreeModel* model() const { return _model; }

public slots:
    // The file in the editor's current tab; empty when none.
    void setCurrentPath(const QString& absolutePath);

signals:
    void fileActivated(const QString& absolutePath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _activate(int row);
    void _showRowsOrEmpty();

    FileTreeController& _controller;
    FileTreeModel* _model = nullptr;
    QListView* _list = nullptr;
    QLabel* _empty = nullptr;
    IconButton* _refresh = nullptr;
};

} // namespace Tavrin::Files
