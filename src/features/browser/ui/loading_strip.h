#pragma once

// The 2 px strip under the browser's toolbar: while a page loads, an indeterminate bar in the
// accent colour runs across it; otherwise it is empty.

#include <QBasicTimer>
#include <QWidget>

namespace Tavrin::Browser {

class LoadingStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int thickness = 2;

    explicit LoadingStrip(QWidget* parent = nullptr);

    bool running() const { return _running; }
    void setRunning(bool running);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void _updateTimer();

    QBasicTimer _timer;
    int _phase = 0; // 0..999 along one sweep
    bool _running = false;
};

} // namespace Tavrin::Browser
