#pragma once

// The title bar the application draws itself (the window has no system frame): the mark, the
// title, and "Minimizar" and "Fechar". Dragging it moves the window; a double click
// maximises or restores it.

#include "core/ui/icon_button.h"

#include <QWidget>

#include <functional>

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

    WindowBar(std::function<void()> onClose, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onClose;
};

} // namespace Tavrin::Window
