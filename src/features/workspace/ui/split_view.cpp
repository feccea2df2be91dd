/*
 * Draws thin dividers and gives each a wider, invisible zone for the mouse. The zone receives the
 * pointer, tells its handle whether it is hovered or pressed, and passes drags on as positions in
 * the splitter. The handle paints the line and moves the split, and takes its zone along whenever
 * it is itself moved, resized, shown or hidden.
 */
#include "features/workspace/ui/split_view.h"

#include "theme/ui/app_theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace Tavrin::Workspace {

namespace {

class SplitHandle;

// The invisible strip over the divider and the edges of its panes that takes the drags.
class GrabZone : public QWidget
{
public:
    // The zone is a child of the splitter, not of the handle, because a child is clipped to its
    // parent and could not reach over the panes.
    GrabZone(SplitHandle* handle, QSplitter* splitter);

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SplitHandle* _handle;
    int _pressOffset = 0;
};

class SplitHandle : public QSplitterHandle
{
public:
    SplitHandle(Qt::Orientation orientation, QSplitter* parent)
        : QSplitterHandle(orientation, parent), _zone(new GrabZone(this, parent))
    {
        // Makes Qt send the hover events that event() turns into repaints; paintEvent reads
        // underMouse().
        setAttribute(Qt::WA_Hover);
    }
    // The splitter is the zone's parent, so the handle has to delete it itself. If the splitter
    // destroyed the zone first, the QPointer is null and the delete does nothing.
    ~SplitHandle() override { delete _zone; }

    // Callers change one flag and pass the other back as it was, so a drag that leaves the zone
    // keeps the line in the accent colour.
    void setActive(bool hovered, bool pressed)
    {
        _hovered = hovered;
        _pressed = pressed;
        update();
    }
    bool pressed() const { return _pressed; }
    bool hovered() const { return _hovered; }
    // Takes splitter coordinates and clamps them to what the minimum widths of the panes allow.
    void dragTo(int position) { moveSplitter(closestLegalPosition(position)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool active = _hovered || _pressed || underMouse();
        painter.fillRect(width() / 2, 0, 1, height(),
                         active ? Theme::tavrin().accent : Theme::tavrin().border);
    }
    void moveEvent(QMoveEvent* event) override
    {
        QSplitterHandle::moveEvent(event);
        _placeZone();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QSplitterHandle::resizeEvent(event);
        _placeZone();
    }
    void showEvent(QShowEvent* event) override
    {
        QSplitterHandle::showEvent(event);
        if (_zone)
            _zone->show();
        _placeZone();
    }
    void hideEvent(QHideEvent* event) override
    {
        QSplitterHandle::hideEvent(event);
        if (_zone)
            _zone->hide();
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QSplitterHandle::event(event);
    }

private:
    void _placeZone()
    {
        if (!_zone)
            return;
        // The splitter widens a one-pixel handle a little on its own; the line is its middle.
        const int zone = SplitView::grabZone;
        const QRect handle = geometry();
        // Four pixels on either side of the middle make 9: a handle centred on x = 260 gets a zone
        // from 256 to 264.
        _zone->setGeometry(handle.center().x() - zone, handle.top(), 2 * zone + 1, handle.height());
        // The panes are siblings of the zone and would take the mouse if they lay above it.
        _zone->raise();
    }

    QPointer<GrabZone> _zone;
    bool _hovered = false;
    bool _pressed = false;
};

GrabZone::GrabZone(SplitHandle* handle, QSplitter* splitter) : QWidget(splitter), _handle(handle)
{
    setObjectName(QStringLiteral("splitGrabZone"));
    setCursor(Qt::SplitHCursor);
    setMouseTracking(true);
    // Shown with its divider only; the splitter would otherwise show it on its own.
    hide();
}

void GrabZone::enterEvent(QEnterEvent*)
{
    _handle->setActive(true, _handle->pressed());
}

void GrabZone::leaveEvent(QEvent*)
{
    _handle->setActive(false, _handle->pressed());
}

void GrabZone::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Where in the zone the drag started, so the divider does not jump under the pointer.
    _pressOffset = event->position().toPoint().x() - SplitView::grabZone;
    _handle->setActive(_handle->hovered(), true);
}

void GrabZone::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking also reports moves with no button held; those must not drag.
    if (!_handle->pressed())
        return;
    // The zone travels with the divider, so its own coordinates shift during a drag while the
    // splitter's stay fixed. A press at x = 6 in the zone gives an offset of 2, and a pointer at
    // 302 in the splitter then asks for 300.
    const QPoint inSplitter = mapToParent(event->position().toPoint());
    _handle->dragTo(inSplitter.x() - _pressOffset);
}

void GrabZone::mouseReleaseEvent(QMouseEvent* event)
{
    // The pointer may be let go outside the zone, so the hover state is taken from its position.
    if (event->button() == Qt::LeftButton)
        _handle->setActive(rect().contains(event->position().toPoint()), false);
}

} // namespace

SplitView::SplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    setHandleWidth(1);
    // A drag stops at a pane's minimum width instead of folding the pane away.
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

QSplitterHandle* SplitView::createHandle()
{
    return new SplitHandle(orientation(), this);
}

} // namespace Tavrin::Workspace
