/*
 * Provides the frameless top-level window and guards the way it closes. A close request is first
 * refused in closeEvent, then put to confirmExit, and only consent sets _mayClose, which lets the
 * next close pass. The update controller receives two hooks from here, one that saves or asks
 * before installing and one that closes without a question. Invisible grips along the border stand
 * in for the system frame and are placed again whenever the size or window state changes.
 */
#include "features/window/ui/app_window.h"

#include "container.h"
#include "core/ui/app_dialog.h"
#include "core/ui/app_messenger.h"
#include "core/ui/enter_presses_buttons.h"
#include "core/ui/first_frame.h"
#include "features/editor/editor_controller.h"
#include "features/update/update_controller.h"
#include "features/window/ui/tavrin_app.h"
#include "l10n/app_localizations.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace Tavrin::Window {

namespace {

constexpr int gripSize = 5;

// An invisible strip along an edge or a corner that resizes the frameless window.
class ResizeGrip : public QWidget
{
public:
    ResizeGrip(Qt::Edges edges, QWidget* parent) : QWidget(parent), _edges(edges)
    {
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            // Top-left and bottom-right lie on the falling diagonal and share one cursor; the
            // other two corners lie on the rising one.
            const bool falling =
                edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
            setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
    }
    Qt::Edges edges() const { return _edges; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The native handle is null until the window has been created. From here the system runs
        // the whole drag, so no move or release events are handled.
        if (event->button() == Qt::LeftButton && window()->windowHandle())
            window()->windowHandle()->startSystemResize(_edges);
    }

private:
    Qt::Edges _edges;
};

} // namespace

QCoro::Task<bool> confirmExit(Container& container)
{
    // Without unsaved changes, or without a widget to show the question over, the answer is yes.
    if (!container.editorHooks().hasUnsaved())
        co_return true;
    QWidget* navigator = appNavigator();
    if (!navigator)
        co_return true;
    // One question at a time: a second request while it is up only brings it back to the
    // keyboard, and the first answer decides.
    static QPointer<AppDialog> asking;
    if (asking && asking->isVisible()) {
        asking->focusFirst();
        // This caller gives up; the one still awaiting the open dialog carries out the decision.
        co_return false;
    }
    const AppLocalizations& texts = AppLocalizations::of();
    co_return co_await askToConfirm(navigator, texts.exitTitle(), texts.unsavedLost(),
                                    texts.exitAnyway(), &asking);
}

AppWindow::AppWindow(Container& container, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), _container(container)
{
    setObjectName(QStringLiteral("appWindow"));
    setWindowTitle(AppLocalizations::of().appTitle());
    // Room for the three panes' minimum widths and their dividers.
    setMinimumSize(800, 520);
    resize(1280, 800);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _root = new TavrinApp(
        container, [this] { requestClose(); }, this);
    layout->addWidget(_root);
    // Edges come before corners because _placeGrips raises them in list order: where they overlap
    // the corner ends on top and resizes in both directions.
    for (Qt::Edges edges :
         {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
          Qt::Edges(Qt::BottomEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
          Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge}) {
        _grips.append(new ResizeGrip(edges, this));
    }
    _placeGrips();
    watchFirstFrame(this);
    installEnterPressesButtons();
    Update::UpdateController& updates = container.updateProvider();
    // The hooks capture this window, so the destructor has to take them back.
    updates.setBeforeInstall([this] { return _saveBeforeUpdate(); });
    updates.setCloseApp([this] { return _closeForUpdate(); });
}

AppWindow::~AppWindow()
{
    // A hook left in place would call into a destroyed window. The container must outlive the
    // window for this access.
    Update::UpdateController& updates = _container.updateProvider();
    updates.setBeforeInstall({});
    updates.setCloseApp({});
}

QCoro::Task<> AppWindow::_saveBeforeUpdate()
{
    // The window can be destroyed while the saving is awaited; members may be used again only
    // after this pointer is checked.
    QPointer<AppWindow> self(this);
    if (_container.editorHooks().hasUnsaved()) {
        auto saving = _container.editorProvider().saveAll();
        co_await std::move(saving);
        if (!self)
            co_return;
    }
    // What could not be saved is lost only with the user's word, as on exit.
    const bool agreed = co_await confirmExit(_container);
    // Refusal is reported by throwing, whereas a normal return raises no objection. If saveAll
    // saved everything, confirmExit has agreed without asking.
    if (!agreed)
        throw Update::UpdateException(
            QStringLiteral("instalação cancelada: há alterações não salvas"));
}

QCoro::Task<> AppWindow::_closeForUpdate()
{
    // Must precede close(), or closeEvent would refuse it and queue the exit question.
    _mayClose = true;
    close();
    co_return;
}

void AppWindow::requestClose()
{
    _requestClose();
}

QCoro::Task<> AppWindow::_requestClose()
{
    QPointer<AppWindow> self(this);
    bool agreed = true;
    try {
        agreed = co_await confirmExit(_container);
    } catch (...) {
        // A question that failed counts as a refusal, so the window stays open and the changes are
        // kept.
        agreed = false;
    }
    if (!self || !agreed)
        co_return;
    _mayClose = true;
    close();
}

void AppWindow::activate()
{
    // Raising alone does not bring back a minimized window.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void AppWindow::closeEvent(QCloseEvent* event)
{
    if (_mayClose) {
        event->accept();
        return;
    }
    event->ignore();
    // Queued: closing from inside this handler would be ignored as a close already under way.
    QMetaObject::invokeMethod(this, &AppWindow::requestClose, Qt::QueuedConnection);
}

void AppWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange)
        _placeGrips();
    QWidget::changeEvent(event);
}

void AppWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _placeGrips();
}

void AppWindow::_placeGrips()
{
    // A maximized or full-screen window has no border to drag, so the grips are hidden.
    const bool resizable = !isMaximized() && !isFullScreen();
    const int w = width();
    const int h = height();
    for (QWidget* widget : std::as_const(_grips)) {
        // The cast is unchecked, so _grips may hold nothing but ResizeGrip objects.
        auto* grip = static_cast<ResizeGrip*>(widget);
        const Qt::Edges edges = grip->edges();
        // At 1280 by 800 the right edge gets x 1275, y 0, 5 wide and 800 high; the bottom-right
        // corner gets 1275, 795 and 5 by 5.
        const int x = edges & Qt::RightEdge ? w - gripSize : 0;
        const int y = edges & Qt::BottomEdge ? h - gripSize : 0;
        const int gw = edges & (Qt::LeftEdge | Qt::RightEdge) ? gripSize : w;
        const int gh = edges & (Qt::TopEdge | Qt::BottomEdge) ? gripSize : h;
        grip->setGeometry(x, y, gw, gh);
        grip->setVisible(resizable);
        grip->raise();
    }
}

} // namespace Tavrin::Window
