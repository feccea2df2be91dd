#include "features/workspace/ui/split_view.h"

#include "theme/ui/app_theme.h"

#include <QEvent>
#include <QPainter>

namespace Tavrin::Workspace {

namespace {

QColor paneColor(const QWidget* pane)
{
    const TavrinColors& colors = Theme::tavrin();
    const QByteArray token = pane ? pane->property("paneBackground").toByteArray() : QByteArray();
    if (token == "surface")
        return colors.surface;
    if (token == "surfaceRaised")
        return colors.surfaceRaised;
    return colors.background;
}

class SplitHandle : public QSplitterHandle
{
public:
    SplitHandle(Qt::Orientation orientation, QSplitter* parent)
        : QSplitterHandle(orientation, parent)
    {
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int index = splitter()->indexOf(this);
        const int half = width() / 2;
        painter.fillRect(0, 0, half, height(), paneColor(splitter()->widget(index - 1)));
        painter.fillRect(half + 1, 0, width() - half - 1, height(),
                         paneColor(splitter()->widget(index)));
        const bool active = underMouse() || _pressed;
        painter.fillRect(half, 0, 1, height(),
                         active ? Theme::tavrin().accent : Theme::tavrin().border);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        _pressed = true;
        QSplitterHandle::mousePressEvent(event);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        _pressed = false;
        QSplitterHandle::mouseReleaseEvent(event);
        update();
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QSplitterHandle::event(event);
    }

private:
    bool _pressed = false;
};

} // namespace

SplitView::SplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    setHandleWidth(2 * grabZone + 1);
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

QSplitterHandle* SplitView::createHandle()
{
    return new SplitHandle(orientation(), this);
}

void setPaneBackground(QWidget* pane, const char* token)
{
    pane->setProperty("paneBackground", QByteArray(token));
}

} // namespace Tavrin::Workspace
