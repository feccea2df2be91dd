#pragma once

// An on/off switch: a rounded track with a sliding knob, accent-coloured when on.

#include <QAbstractButton>

namespace Tavrin {

class SwitchButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace Tavrin
