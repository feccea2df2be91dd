#include "core/ui/progress_line.h"

#include "theme/ui/app_theme.h"

#include <QPainter>
#include <QTimerEvent>

namespace Tavrin {

ProgressLine::ProgressLine(int thickness, QString busyText, QWidget* parent)
    : QWidget(parent), _busyText(std::move(busyText))
{
    setFixedHeight(thickness);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressLine::setRunning(bool running)
{
    if (_running == running)
        return;
    _running = running;
    _phase = 0;
    setAccessibleName(running ? _busyText : QString());
    _updateTimer();
    update();
}

void ProgressLine::setValue(std::optional<double> fraction)
{
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    if (fraction == _value)
        return;
    _value = fraction;
    _updateTimer();
    update();
}

void ProgressLine::paintEvent(QPaintEvent*)
{
    if (!_running)
        return;
    QPainter painter(this);
    const TavrinColors& colors = Theme::tavrin();
    if (_track)
        painter.fillRect(rect(), colors.*_track);
    if (_value) {
        painter.fillRect(QRectF(0, 0, width() * *_value, height()), colors.accent);
        return;
    }
    // A bar a third of the width sweeps from beyond the left edge to beyond the right one.
    const int bar = std::max(24, width() / 3);
    const int left = -bar + (width() + bar) * _phase / 1000;
    painter.fillRect(left, 0, bar, height(), colors.accent);
}

void ProgressLine::showEvent(QShowEvent*)
{
    _updateTimer();
}

void ProgressLine::hideEvent(QHideEvent*)
{
    _updateTimer();
}

void ProgressLine::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != _timer.timerId())
        return QWidget::timerEvent(event);
    _phase = (_phase + 12) % 1000;
    update();
}

// The bar sweeps only while it is on screen and the amount is unknown.
void ProgressLine::_updateTimer()
{
    if (_running && !_value && isVisible())
        _timer.start(16, this);
    else
        _timer.stop();
}

} // namespace Tavrin
