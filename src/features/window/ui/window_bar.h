#pragma once

// The title bar the application draws itself (the window has no system frame): the mark, the
// title, and "Minimizar" and "Fechar". Dragging it moves the window; a double click
// maximises or restores it. The move starts only once the pointer has travelled a few pixels,
// because a system move begun on the press swallows the second click of a double click.

#include "core/ui/icon_button.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace Tavrin::Window {

class BarButton : public HoverButton
{
    Q_OBJECT
public:
    BarButton(const QString& label, QString iconName, bool destructive, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _iconName;
    bool _destructive;
};

class WindowBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 32;

    static constexpr int moveThreshold = 4;

    WindowBar(std::function<void()> onClose, QWidget* parent = nullptr);

signals:
    // The window system took over the pointer to move the window.
    void moveStarted();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onClose;
    std::optional<QPointF> _pressedAt;
};

} // namespace Tavrin::Window
