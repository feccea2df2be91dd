#pragma once

// The editor area of the workspace: a row of tab chips, the code area of the current tab and,
// with no tab open, a short hint. Each tab keeps its own code area (with its undo history and
// scroll position) until it is closed.

#include "features/editor/editor_controller.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace Tavrin {
class IconButton;
} // namespace Tavrin

namespace Tavrin::Editor {

class CodeArea;

// One tab of the tab row: the file name and either the unsaved dot or a close button.
class TabChip : public QWidget
{
    Q_OBJECT
public:
    TabChip(EditorTab* tab, QWidget* parent);

    EditorTab* tab() const { return _tab; }
    void setActive(bool active);
    QSize sizeHint() const override;

signals:
    void activated();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void _followDirty();

    QPointer<EditorTab> _tab;
    QLabel* _dot = nullptr;
    IconButton* _close = nullptr;
    QTimer _tooltip;
    bool _active = false;
    bool _hovered = false;
};

class EditorView : public QWidget
{
    Q_OBJECT
public:
    EditorView(EditorController& editor, QWidget* parent = nullptr);

    // The code area of the current tab, if any.
    CodeArea* currentArea() const;

private:
    void _render();
    void _renderChips();
    void _showConflict();

    EditorController& _editor;
    QScrollArea* _tabScroll = nullptr;
    QWidget* _tabRow = nullptr;
    QHBoxLayout* _tabLayout = nullptr;
    QList<TabChip*> _chips;
    QLabel* _conflict = nullptr;
    QStackedWidget* _stack = nullptr;
    QWidget* _empty = nullptr;
    QHash<EditorTab*, QPointer<CodeArea>> _areas;
    QPointer<EditorTab> _shown;
};

} // namespace Tavrin::Editor
