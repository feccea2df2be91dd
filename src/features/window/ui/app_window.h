#pragma once

// The one window: frameless, moved and resized through the application's own bar and edges.
// A close request from the system or from the bar asks confirmExit first.

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace Tavrin {
class Container;
}

namespace Tavrin::Window {

class TavrinApp;

// May the window close now? Asks only when an editor tab holds unsaved changes.
QCoro::Task<bool> confirmExit(Container& container);

class AppWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AppWindow(Container& container, QWidget* parent = nullptr);
    ~AppWindow() override;

    TavrinApp* root() const { return _root; }
    // The system or the user asked to close: close only when confirmExit agrees.
    void requestClose();
    // A second start of the program wants this window in front.
    void activate();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> _requestClose();
    // The update's hooks: the open tabs are saved (or the user agrees to lose what cannot be)
    // before the installer starts, and the window closes without asking once it runs.
    QCoro::Task<> _saveBeforeUpdate();
    QCoro::Task<> _closeForUpdate();
    void _placeGrips();

    Container& _container;
    TavrinApp* _root = nullptr;
    QList<QWidget*> _grips;
    bool _mayClose = false;
};

} // namespace Tavrin::Window
