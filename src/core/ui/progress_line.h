#pragma once

// A thin progress line in the accent colour: a bar as long as the fraction done, or, while the
// amount is unknown, a bar a third of the width sweeping across. An optional track colour
// fills the rest. Empty while not running.

#include "theme/tavrin_colors.h"

#include <QBasicTimer>
#include <QWidget>

#include <optional>

namespace Tavrin {

class ProgressLine : public QWidget
{
    Q_OBJECT
public:
    // The busy text is what screen readers hear while it runs.
    ProgressLine(int thickness, QString busyText, QWidget* parent = nullptr);

    bool running() const { return _running; }
    void setRunning(bool running);
    // 0 to 1; nothing: the amount is unknown and the bar sweeps.
    void setValue(std::optional<double> fraction);
    std::optional<double> value() const { return _value; }
    void setTrack(QColor TavrinColors::*track) { _track = track; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void _updateTimer();

    QString _busyText;
    QBasicTimer _timer;
    int _phase = 0; // 0..999 along one sweep
    bool _running = false;
    std::optional<double> _value;
    QColor TavrinColors::*_track = nullptr;
};

} // namespace Tavrin
