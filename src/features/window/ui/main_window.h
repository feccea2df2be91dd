#pragma once

#include <QWidget>

namespace Tavrin::Window {

// The application window. Until the shell lands it is a plain, empty window.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace Tavrin::Window
