/*
 * Gives a plain widget its object name, window title and 1280 by 800 starting size.
 */
#include "features/window/ui/main_window.h"

namespace Tavrin::Window {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tavrin Code"));
    resize(1280, 800);
}

} // namespace Tavrin::Window
