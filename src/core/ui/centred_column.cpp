#include "core/ui/centred_column.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Tavrin {

namespace {

// The page's one scrolling area, filling it.
QScrollArea* addScrollArea(QWidget* page)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The area itself is no stop on the way through the page's controls.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    return scroll;
}

// Holds the column centred across the page. Its top is worked out from the page's height alone,
// so a request box that grows or a tile that goes away never moves what lies above it.
class SteadyCanvas : public QWidget
{
public:
    SteadyCanvas(QScrollArea* scroll, int maxWidth, const QMargins& margins)
        : QWidget(scroll), _scroll(scroll), _maxWidth(maxWidth), _margins(margins),
          _top(margins.top())
    {
        _column = new QWidget(this);
        _column->installEventFilter(this);
    }

    QWidget* column() const { return _column; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == _column && event->type() == QEvent::LayoutRequest)
            _place();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        _place();
    }

private:
    void _place()
    {
        const int sides = _margins.left() + _margins.right();
        const int width = std::max(0, std::min(_maxWidth, this->width() - sides));
        const int hfw = _column->heightForWidth(width);
        const int height = hfw >= 0 ? hfw : _column->sizeHint().height();
        const int room = _scroll->viewport()->height();
        if (room != _placedFor) {
            _placedFor = room;
            _top = std::max(_margins.top(), (room - height) / 2);
        }
        _column->setGeometry((this->width() - width) / 2, _top, width, height);
        setMinimumHeight(_top + height + _margins.bottom());
    }

    QScrollArea* _scroll;
    QWidget* _column = nullptr;
    int _maxWidth;
    QMargins _margins;
    int _placedFor = -1;
    int _top;
};

} // namespace

QWidget* addCentredColumn(QWidget* page, int maxWidth, const QMargins& margins)
{
    QScrollArea* scroll = addScrollArea(page);
    auto* canvas = new QWidget(scroll);
    scroll->setWidget(canvas);
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(margins);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centre->addStretch(1);
    centre->addWidget(column, 100, Qt::AlignVCenter);
    centre->addStretch(1);
    return column;
}

QWidget* addSteadyCentredColumn(QWidget* page, int maxWidth, const QMargins& margins)
{
    QScrollArea* scroll = addScrollArea(page);
    auto* canvas = new SteadyCanvas(scroll, maxWidth, margins);
    scroll->setWidget(canvas);
    return canvas->column();
}

} // namespace Tavrin
