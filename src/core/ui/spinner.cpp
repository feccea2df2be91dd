#include "core/ui/spinner.h"

#include "theme/ui/app_theme.h"

#include <QPainter>
#include <QTimerEvent>

namespace Tavrin {

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(1.5, width() / 8.0);
    painter.setPen(QPen(Theme::tavrin().accent, pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.drawArc(box, -_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*)
{
    _timer.start(33, this);
}

void Spinner::hideEvent(QHideEvent*)
{
    _timer.stop();
}

void Spinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != _timer.timerId())
        return;
    _angle = (_angle + 12) % 360;
    update();
}

} // namespace Tavrin
