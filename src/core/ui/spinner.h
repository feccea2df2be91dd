#pragma once

// A small turning progress circle in the accent colour. It turns only while it is shown.

#include <QBasicTimer>
#include <QWidget>

namespace Tavrin {

class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer _timer;
    int _angle = 0;
};

} // namespace Tavrin
