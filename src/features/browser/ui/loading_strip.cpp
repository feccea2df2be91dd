#include "features/browser/ui/loading_strip.h"

#include "l10n/app_localizations.h"
#include "theme/ui/app_theme.h"

#include <QPainter>
#include <QTimerEvent>

namespace Tavrin::Browser {

LoadingStrip::LoadingStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("browserLoadingStrip"));
    setFixedHeight(thickness);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LoadingStrip::setRunning(bool running)
{
    if (_running == running)
        return;
    _running = running;
    _phase = 0;
    setAccessibleName(running ? AppLocalizations::of().browserLoading() : QString());
    _updateTimer();
    update();
}

void LoadingStrip::paintEvent(QPaintEvent*)
{
    if (!_running)
        return;
    QPainter painter(this);
    // A bar a third of the width sweeps from beyond the left edge to beyond the right one.
    const int bar = std::max(24, width() / 3);
    const int left = -bar + (width() + bar) * _phase / 1000;
    painter.fillRect(left, 0, bar, thickness, Theme::tavrin().accent);
}

void LoadingStrip::showEvent(QShowEvent*)
{
    _updateTimer();
}

void LoadingStrip::hideEvent(QHideEvent*)
{
    _updateTimer();
}

void LoadingStrip::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != _timer.timerId())
        return QWidget::timerEvent(event);
    _phase = (_phase + 12) % 1000;
    update();
}

// The bar moves only while it is on screen.
void LoadingStrip::_updateTimer()
{
    if (_running && isVisible())
        _timer.start(16, this);
    else
        _timer.stop();
}

} // namespace Tavrin::Browser
