#include "theme/ui/focus_ring.h"

#include "theme/ui/app_theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace Tavrin::Theme {

namespace {

class RingOverlay : public QWidget
{
public:
    explicit RingOverlay(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    QPointer<QWidget> target;
    QRectF ring;
    qreal radius = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tavrin().accent, FocusRing::width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, radius, radius);
    }
};

// Fields that take typing show their own focus border and caret.
bool showsOwnFocus(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || widget->inherits("QsciScintilla") ||
           qobject_cast<const QMenu*>(widget);
}

qreal cornerRadius(const QWidget* widget)
{
    const QVariant set = widget->property(FocusRing::radiusProperty);
    if (set.isValid()) {
        const qreal radius = set.toReal();
        return radius < 0 ? std::min(widget->width(), widget->height()) / 2.0 : radius;
    }
    if (qobject_cast<const QPushButton*>(widget))
        return widget->property("compact").toString() == QLatin1String("true") ? 8 : 10;
    return 8;
}

// The part of the window where the target shows: scrolled-away parts of a scroll area's
// content get no ring.
QRect visibleArea(const QWidget* target, const QWidget* window)
{
    QRect area = window->rect();
    for (const QWidget* p = target->parentWidget(); p && p != window; p = p->parentWidget()) {
        const auto* scroll = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (scroll && scroll->viewport() == p)
            area &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    }
    return area;
}

} // namespace

FocusRing& FocusRing::instance()
{
    static FocusRing ring;
    return ring;
}

void FocusRing::install()
{
    if (_installed)
        return;
    _installed = true;
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { _schedule(); });
}

QWidget* FocusRing::target() const
{
    auto* overlay = static_cast<RingOverlay*>(_overlay.data());
    return overlay && !overlay->isHidden() ? overlay->target.data() : nullptr;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!_keyboard) {
            _keyboard = true;
            _schedule();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        if (_keyboard) {
            _keyboard = false;
            _schedule();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (_overlay && watched != _overlay && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == _overlay->window())
            _schedule();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Coalesced: one layout pass moves many widgets.
void FocusRing::_schedule()
{
    if (_scheduled)
        return;
    _scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _scheduled = false;
            _update();
        },
        Qt::QueuedConnection);
}

void FocusRing::_update()
{
    QWidget* focused = QApplication::focusWidget();
    const bool wanted = _keyboard && focused && focused->isVisible() &&
                        (focused->focusPolicy() & Qt::TabFocus) && !showsOwnFocus(focused) &&
                        !(focused->window()->windowType() == Qt::Popup);
    if (!wanted) {
        if (_overlay)
            _overlay->hide();
        return;
    }
    QWidget* window = focused->window();
    if (!_overlay || _overlay->parentWidget() != window) {
        delete _overlay.data();
        _overlay = new RingOverlay(window);
    }
    auto* overlay = static_cast<RingOverlay*>(_overlay.data());
    overlay->target = focused;
    const bool inside = focused->property(insideProperty).toBool();
    const int reach = inside ? -(gap + 1) : gap + width;
    const QRect outer = QRect(focused->mapTo(window, QPoint(0, 0)), focused->size())
                            .adjusted(-reach, -reach, reach, reach);
    const QRect shown = outer & visibleArea(focused, window);
    if (shown.isEmpty()) {
        overlay->hide();
        return;
    }
    const qreal half = width / 2.0;
    overlay->ring = QRectF(outer.translated(-shown.topLeft())).adjusted(half, half, -half, -half);
    overlay->radius = inside ? cornerRadius(focused) : cornerRadius(focused) + gap + half;
    overlay->setGeometry(shown);
    overlay->show();
    overlay->raise();
    overlay->update();
}

} // namespace Tavrin::Theme
